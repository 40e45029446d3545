// A k search that lists only its first accepted vectors finds the same as one that lists them all.
#include <gtest/gtest.h>

#include <string>

#include "driver/session.h"
#include "io/whole_file.h"

namespace magnolite {
namespace {

// The next search starts one character past the last hit, so overlapping matches would count too;
// the marker used below cannot overlap itself.
int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Both runs read the same content and differ only in k_max_listed, so the counts, best vectors and
// candidates must agree while the listing gets shorter.
TEST(KListing, ListsTheFirstVectorsAndFindsTheSame) {
  std::string content;
  const std::string file = std::string(MAGNOLITE_SOURCE_DIR) + "/examples/holmium_few_peaks.sat";
  ASSERT_TRUE(read_whole_file(file, content));
  RunOptions options;
  options.fom = true;
  const RunOutcome all = run_in_memory(content, file, options);
  options.k_max_listed = 5;
  const RunOutcome some = run_in_memory(content, file, options);
  ASSERT_EQ(all.status, 0);
  ASSERT_EQ(some.status, 0);
  const KSearchOutcome& a = all.search.outcome.k;
  const KSearchOutcome& b = some.search.outcome.k;
  // With five or fewer accepted vectors the limit would cut nothing and the "more vectors" line
  // checked below would have no positive count.
  ASSERT_GT(a.n_accepted, 5);
  EXPECT_EQ(b.n_accepted, a.n_accepted);
  EXPECT_EQ(b.n_found, a.n_found);
  EXPECT_EQ(b.top_k, a.top_k);
  EXPECT_EQ(b.top_r, a.top_r);
  // Stops the test on unequal sizes, because the loop indexes both lists with the same i.
  ASSERT_EQ(b.candidates.candidates.size(), a.candidates.candidates.size());
  for (std::size_t i = 0; i < a.candidates.candidates.size(); ++i)
    EXPECT_EQ(b.candidates.candidates[i].shown(), a.candidates.candidates[i].shown()) << i;
  auto progress_lines = [](const RunOutcome& run) {
    std::string s;
    for (const std::string& line : run.console) s += line + "\n";
    return count(s, "%  S:");
  };
  // Without a limit each accepted vector shows one progress line; with the limit of 5 the console
  // stops at five.
  EXPECT_EQ(progress_lines(all), a.n_accepted);
  EXPECT_EQ(progress_lines(some), 5);
  EXPECT_NE(some.results.find(" => " + std::to_string(a.n_accepted - 5) +
                              " more vectors accepted, not listed (the first 5 are)"),
            std::string::npos);
  EXPECT_LT(some.results.size(), all.results.size());
}

}  // namespace
}  // namespace magnolite
