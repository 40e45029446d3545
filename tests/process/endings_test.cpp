// How the real program ends on a missing observation file and on a strict-reading error: exit
// status, where the message goes, and what the results file holds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "process/child_process.h"
#include "support/golden.h"

namespace magnolite {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::read_file;
using testing::ScratchDir;
using testing::source_path;

TEST(Endings, MissingFileWarnsWaitsForEnterAndExitsOne) {
  ScratchDir dir;
  ChildProcess run(MAGNOLITE_EXE, {"missing_name"}, dir.path(), (dir.path() / "none").string());
  ASSERT_TRUE(run.wait_for_output(
      " => Warning! ... File: missing_name.sat not found! ... press <enter> to close\n"))
      << run.out;
  EXPECT_FALSE(run.exited());  // waiting for Enter
  run.type("\n");
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(fs::exists(dir.path() / "missing_name.sup"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Endings, StrictReadingErrorGoesToStandardErrorWithExitTwo) {
  ScratchDir dir;
  fs::copy_file(source_path("tests/data/strict_k2.sat"), dir.path() / "strict_k2.sat");
  ChildProcess run(MAGNOLITE_EXE, {"strict_k2"}, dir.path(), (dir.path() / "none").string());
  const int status = run.wait();  // no Enter wait: standard input stays open and unused
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(run.err,
            "magnolite: strict_k2.sat, line 7 (record K2): expected 8 integers, got \"1 0 x\" "
            "(\"x\" is not an integer)\n");
  EXPECT_EQ(run.out.find("press <enter>"), std::string::npos);
  // The echo written before the bad record stays, as the in-process run writes it.
  EXPECT_EQ(read_file(dir.path() / "strict_k2.sup"),
            read_file(source_path("tests/golden/reader/strict_k2.sup")));
}

}  // namespace
}  // namespace magnolite
