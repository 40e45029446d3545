// Comparison with the expected files under tests/golden/, reported through GoogleTest.
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace magnolite::testing {

namespace fs = std::filesystem;

// Compares text with a stored file byte for byte and, on a mismatch, walks both line by line to
// report the first difference with a caret under its column. With UPDATE_GOLDEN set to exactly 1
// it writes the file and returns without comparing.
void expect_golden(const std::string& name, const std::string& actual) {
  const fs::path path = source_path("tests/golden/" + name);
  if (const char* u = std::getenv("UPDATE_GOLDEN"); u != nullptr && std::string(u) == "1") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << "missing golden file " << path << " (UPDATE_GOLDEN=1 writes it)";
  const std::string expected = read_file(path);
  if (expected == actual) return;
  std::istringstream e(expected), a(actual);
  std::string le, la;
  int line = 0;
  for (;;) {
    ++line;
    const bool ge = static_cast<bool>(std::getline(e, le));
    const bool ga = static_cast<bool>(std::getline(a, la));
    if (!ge && !ga) break;
    // The ge != ga test catches a file that ends early, even when the other one's next line is
    // empty.
    if (ge != ga || le != la) {
      std::size_t col = 0;
      while (col < le.size() && col < la.size() && le[col] == la[col]) ++col;
      ADD_FAILURE() << name << ": first difference at line " << line << ", column " << col + 1
                    << "\n  expected: " << (ge ? le : "<end of file>")
                    << "\n  actual:   " << (ga ? la : "<end of file>") << "\n            "
                    << std::string(col, ' ') << "^";
      return;
    }
  }
  // Reached when the lines agree but the bytes do not: getline yields the same single line for "a"
  // and "a\n".
  ADD_FAILURE() << name << ": files differ (line endings or final newline)";
}

}  // namespace magnolite::testing
