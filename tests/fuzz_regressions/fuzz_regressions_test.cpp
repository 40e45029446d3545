// Every input that ever made a fuzz target fail (tests/data/fuzz/<target>/), and the fuzz seed
// corpus (fuzz/corpus/<target>/), run through the same checks as the fuzz targets.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/harness/free_format_harness.h"
#include "support/harness/layout_harness.h"
#include "support/harness/reader_search_harness.h"
#include "support/harness/settings_harness.h"

namespace magnolite {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::source_path;

// Stored input files are replayed through the fuzz checks as ordinary tests. The files of a target
// are gathered from two folders, and the bytes of each go to that target's check, which returns an
// empty string for a pass and other text for a failure. The layout check also needs a list of
// probed layouts, so it is wrapped in a lambda. The JSON word finder is tested directly from a
// small table.
std::vector<fs::path> inputs_of(const std::string& target) {
  std::vector<fs::path> files;
  for (const auto* base : {"tests/data/fuzz/", "fuzz/corpus/"}) {
    const fs::path dir = source_path(base + target);
    // A target may have just one of the two folders; iterating over a missing one would throw.
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  // Directory order is unspecified, so sorting keeps the order of failures the same between
  // machines.
  std::sort(files.begin(), files.end());
  return files;
}

void run_all(const std::string& target, const std::function<std::string(std::string_view)>& check) {
  const auto files = inputs_of(target);
  // Without this an empty or misnamed folder would pass with nothing checked.
  ASSERT_FALSE(files.empty()) << "no inputs for " << target;
  for (const auto& f : files) EXPECT_EQ(check(read_file(f)), "") << f;
}

TEST(FuzzRegressions, FreeFormat) { run_all("free_format", fuzz::check_free_format); }

TEST(FuzzRegressions, Layout) {
  std::vector<fuzz::ProbedLayout> layouts;
  // The layouts are built once and shared by reference across all inputs.
  for (const auto& n : fuzz::collect_layouts(MAGNOLITE_SOURCE_DIR)) layouts.emplace_back(n);
  ASSERT_GT(layouts.size(), 20u);
  run_all("layout", [&](std::string_view d) { return fuzz::check_layout(d, layouts); });
}

TEST(FuzzRegressions, ReaderAndSearch) { run_all("reader_search", fuzz::check_reader_search); }

// The reader-and-search check's JSON test: numbers, strings and the three words, nothing else.
TEST(FuzzRegressions, JsonCheckFindsBareWords) {
  struct Case {
    const char* json;
    const char* bad;
  };
  // Words inside strings do not count, and an escaped quote does not end a string. For -Infinity
  // the word is reported without its sign.
  const Case cases[] = {
      {R"({"a": 1.5e-05, "b": [null, true, false], "c": "nan inf"})", ""},
      {R"({"t": "quote \" then nan"})", ""},
      {R"({"a": nan})", "nan"},
      {R"([1, inf])", "inf"},
      {R"([-Infinity])", "Infinity"},
      {R"({"open": "never closed)", "an unterminated string"},
  };
  for (const Case& c : cases) EXPECT_EQ(fuzz::bare_json_word(c.json), c.bad) << c.json;
}

TEST(FuzzRegressions, SettingsRewrite) { run_all("settings", fuzz::check_settings); }

}  // namespace
}  // namespace magnolite
