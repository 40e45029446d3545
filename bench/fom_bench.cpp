// The cost of the candidate list (figure of merit, special vectors, merging, refinement, names)
// beside the k search itself: each problem run without and with it, the shortest of a few runs
// taken in turn, on one and two threads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/run_search.h"
#include "io/observation_file.h"
#include "io/reader.h"
#include "io/search_context.h"
#include "support/memory_kit.h"
#include "support/program_run.h"

namespace {

using namespace magnolite;

double run_once(const ProblemRecord& p, bool candidates, int threads, std::size_t& n_candidates) {
  TextOut out;
  testing::MemoryKit kit;
  Console console(kit, true);
  SearchContext ctx(out, console);
  ctx.threads = threads;
  KSearchOptions options;
  options.candidates = candidates;
  options.fom_section = candidates;
  const auto t0 = std::chrono::steady_clock::now();
  const KSearchOutcome k = run_search(p, ctx, options).outcome.k;
  const auto t1 = std::chrono::steady_clock::now();
  n_candidates = k.candidates.candidates.size();
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main() {
  const std::string root = MAGNOLITE_SOURCE_DIR;
  const char* const files[] = {"examples/mno_antiferro.sat", "examples/cuo_monoclinic.sat",
                               "examples/holmium_few_peaks.sat", "tests/data/report_general_k.sat",
                               "bench/fom_many_accepted.sat"};
  std::printf("%-34s %7s %12s %12s %7s %6s\n", "problem", "threads", "scan (s)", "--fom (s)",
              "ratio", "cands");
  for (const char* f : files) {
    const ProblemRecord p = testing::read_problem_file(root + "/" + f);
    for (int threads : {1, 2}) {
      double plain = 1e30, fom = 1e30;
      std::size_t n = 0, unused = 0;
      for (int rep = 0; rep < 5; ++rep) {
        plain = std::min(plain, run_once(p, false, threads, unused));
        fom = std::min(fom, run_once(p, true, threads, n));
      }
      std::printf("%-34s %7d %12.4f %12.4f %7.2f %6zu\n", f, threads, plain, fom, fom / plain, n);
    }
  }
  return 0;
}
