// ksearch_goldens DIR: the k searches behind tests/golden/ksearch, run in memory as ksearch_tests
// runs them, written as DIR/<name>.sup and DIR/<name>.console. tools/web_check.sh builds it with
// emscripten and compares what it writes under node with the golden files.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/k_golden_cases.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ksearch_goldens DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  auto write = [](const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    if (f.flush()) return true;
    std::fprintf(stderr, "ksearch_goldens: cannot write %s\n", path.c_str());
    return false;
  };
  for (const magnolite::testing::KGoldenCase& c : magnolite::testing::k_golden_cases) {
    const magnolite::testing::KGoldenRun r = magnolite::testing::run_k_golden(c);
    const std::string stem = dir + "/" + c.name;
    if (!write(stem + ".sup", r.results) || !write(stem + ".console", r.transcript)) return 1;
  }
  std::printf("%zu k searches written to %s\n", magnolite::testing::k_golden_cases.size(),
              dir.c_str());
  return 0;
}
