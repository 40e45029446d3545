// The real program interrupted by SIGINT and SIGHUP: at the final Enter wait and in the middle
// of a long propagation-vector scan. What was written stays whole; the settings file is left as
// it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "process/child_process.h"
#include "support/golden.h"

namespace magnolite {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::read_file;
using testing::ScratchDir;
using testing::source_path;

// A normal end rewrites this key line (to "LastDirectory=/old/place/"), so an untouched file
// shows that the run did not get there.
constexpr const char* kSettings = "Theme=dark\nLastDirectory = /old/place\nFonts=8\n";

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

struct Folder {
  ScratchDir dir;
  fs::path suite = dir.path() / "suite";
  fs::path settings = suite / "vdn.set";
  Folder() {
    fs::create_directory(suite);
    write_text(settings, kSettings);
  }
};

// A k search over 10^9 given-range points, half of each early line a solution (the peak at
// S = 0.05 within 0.05 of the satellite of (0,0,0), few parents): the scan writes a progress line
// and a solution line per accepted point until it is stopped.
constexpr const char* kLongScan =
    "Long scan\n"
    "1 0.05 5 2 1 1\n"
    "5 5 5 90 90 90 1.54\n"
    "0.05\n"
    "1 0\n"
    "0 0 0 0 0 0 0 1\n"
    "0 1 0 1 0 1\n"
    "1000 1000 1000\n"
    "1000\n";

class Interrupt : public ::testing::TestWithParam<int> {};

TEST_P(Interrupt, AtTheEnterWaitKeepsTheResultsAndTheSettings) {
  const int sig = GetParam();
  Folder f;
  fs::copy_file(source_path("examples/mno_antiferro.sat"), f.dir.path() / "mno.sat");

  // The same run to its end, for comparison; it does rewrite the settings file.
  ChildProcess whole(MAGNOLITE_EXE, {"--no-wait", "mno"}, f.dir.path(), f.suite.string());
  whole.close_stdin();
  ASSERT_EQ(whole.wait(), 0) << whole.err;
  const std::string expected = read_file(f.dir.path() / "mno.sup");
  ASSERT_NE(expected.find("Best R-factor"), std::string::npos);
  ASSERT_NE(read_file(f.settings), kSettings);
  write_text(f.settings, kSettings);
  fs::remove(f.dir.path() / "mno.sup");

  ChildProcess run(MAGNOLITE_EXE, {"mno"}, f.dir.path(), f.suite.string());
  ASSERT_TRUE(run.wait_for_output("mno.sup file ... press <enter> to close")) << run.out;
  EXPECT_FALSE(run.exited());
  run.signal(sig);
  const int status = run.wait();
  EXPECT_FALSE(run.deadline_passed);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), sig);
  EXPECT_EQ(read_file(f.dir.path() / "mno.sup"), expected);
  EXPECT_EQ(read_file(f.settings), kSettings);
}

TEST_P(Interrupt, DuringAScanKeepsEveryLineWrittenBefore) {
  const int sig = GetParam();
  Folder f;
  write_text(f.dir.path() / "long.sat", kLongScan);
  struct stat before {};
  ASSERT_EQ(::stat(f.settings.c_str(), &before), 0);

  ChildProcess run(MAGNOLITE_EXE, {"--no-wait", "long"}, f.dir.path(), f.suite.string());
  run.close_stdin();
  // Progress lines reach standard output in blocks: wait for a good number of them.
  ASSERT_TRUE(run.wait_for_count("%  S:", 2000)) << run.out.substr(0, 2000) << run.err;
  const std::size_t shown = run.count("%  S:");
  run.signal(sig);
  const int status = run.wait();
  EXPECT_FALSE(run.deadline_passed);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), sig);

  // The echo, then solution lines numbered 1, 2, 3 ... with none missing, at least as many as
  // the progress lines shown, and the last one whole.
  const std::string results = read_file(f.dir.path() / "long.sup");
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.back(), '\n');
  EXPECT_NE(results.find(" => Title: "), std::string::npos);
  std::size_t n = 0;
  for (std::size_t p = results.find("  Solution: "); p != std::string::npos;
       p = results.find("  Solution: ", p + 1)) {
    ++n;
    const std::size_t end = results.find('\n', p);
    ASSERT_NE(end, std::string::npos);
    const std::string number = results.substr(p + 12, 5);
    if (n > 99999) continue;  // the I5 field overflows to asterisks
    ASSERT_EQ(std::stol(number), static_cast<long>(n)) << results.substr(p, end - p);
  }
  EXPECT_GE(n, shown);
  EXPECT_EQ(results.rfind('\n', results.size() - 2), results.rfind("  Solution: ") - 1);

  struct stat after {};
  ASSERT_EQ(::stat(f.settings.c_str(), &after), 0);
  EXPECT_EQ(read_file(f.settings), kSettings);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// A multiple-cell search over 200 trial cells of up to 30a x 30b x 30c each: minutes of work.
constexpr const char* kLongCellSearch =
    "Long cell search\n"
    "3 0.01 5 1 1 0\n"
    "5.1 5.2 5.3 90 90 90 1.54\n"
    "20.1\n"
    "31.7\n"
    "45.2\n"
    "30 30 30\n"
    "200 1\n"
    "0.1 0.1 0.1 0 0 0\n";

TEST_P(Interrupt, DuringAMultipleCellSearchEndsItAtOnce) {
  const int sig = GetParam();
  Folder f;
  write_text(f.dir.path() / "cells.sat", kLongCellSearch);
  ChildProcess run(MAGNOLITE_EXE, {"--no-wait", "cells"}, f.dir.path(), f.suite.string());
  run.close_stdin();
  ASSERT_TRUE(run.wait_for_cpu(20)) << run.out << run.err;  // well into the search
  run.signal(sig);
  const int status = run.wait(std::chrono::seconds(5));
  EXPECT_FALSE(run.deadline_passed) << "the search went on after the signal";
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), sig);
  const std::string results = read_file(f.dir.path() / "cells.sup");
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.back(), '\n');
  EXPECT_NE(results.find(" => Writing partial results ..."), std::string::npos);
  EXPECT_EQ(read_file(f.settings), kSettings);
}

std::string signal_name(const ::testing::TestParamInfo<int>& p) {
  return p.param == SIGINT ? "SIGINT" : "SIGHUP";
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt, ::testing::Values(SIGINT, SIGHUP), signal_name);

}  // namespace
}  // namespace magnolite
