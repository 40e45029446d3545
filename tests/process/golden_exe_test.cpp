// The real executable on the golden fixtures: the same results file byte for byte, the same
// console lines on standard output (but for the processor time), and the same exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "process/child_process.h"
#include "support/golden.h"

namespace magnolite {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::read_file;
using testing::ScratchDir;
using testing::source_path;

// The in-process transcript as the terminal shows it: the typed (empty) line of the Enter wait
// is echoed by the terminal, not written by the program; stderr and exit lines are dropped.
std::string as_stdout(const std::string& transcript) {
  std::istringstream in(transcript);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[stderr] ", 0) == 0 || line.rfind("[exit ", 0) == 0) continue;
    lines.push_back(line);
  }
  if (!lines.empty() && lines.back().empty() && lines.size() >= 2 &&
      lines[lines.size() - 2].find("press <enter> to close") != std::string::npos)
    lines.pop_back();
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::string mask_time(const std::string& text) {
  static const std::regex kTime(R"((CPU-(seconds|minutes|hours  ): ) *[0-9.*]+)");
  return std::regex_replace(text, kTime, "$1<time>");
}

struct ExeCase {
  const char* source;  // fixture path in the repository
  const char* golden;  // golden stem under tests/golden/
  int status;
};

class GoldenExecutable : public ::testing::TestWithParam<ExeCase> {};

TEST_P(GoldenExecutable, SameResultsConsoleAndStatus) {
  const ExeCase& c = GetParam();
  ScratchDir dir;
  const fs::path src = source_path(c.source);
  fs::copy_file(src, dir.path() / src.filename());
  const std::string stem = src.stem().string();
  ChildProcess run(MAGNOLITE_EXE, {stem}, dir.path(), (dir.path() / "none").string());
  run.close_stdin();  // end of input counts as Enter
  const int status = run.wait(std::chrono::seconds(60));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), c.status);
  const std::string golden = std::string(c.golden);
  EXPECT_EQ(read_file(dir.path() / (stem + ".sup")),
            read_file(source_path("tests/golden/" + golden + ".sup")));
  EXPECT_EQ(mask_time(run.out),
            mask_time(as_stdout(read_file(source_path("tests/golden/" + golden + ".console")))));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GoldenExecutable,
    ::testing::Values(
        ExeCase{"examples/mno_antiferro.sat", "examples/mno_antiferro", 0},
        ExeCase{"examples/holmium_cone.sat", "examples/holmium_cone", 0},
        ExeCase{"examples/cuo_monoclinic.sat", "examples/cuo_monoclinic", 0},
        ExeCase{"tests/data/echo_2theta.sat", "reader/echo_2theta", 0},
        ExeCase{"tests/data/nobs0.sat", "reader/nobs0", 0},
        ExeCase{"tests/data/missing_observation.sat", "reader/missing_observation", 1},
        ExeCase{"tests/data/missing_divisions_record.sat", "reader/missing_divisions_record", 1},
        ExeCase{"tests/data/strict_k2.sat", "reader/strict_k2", 2},
        ExeCase{"tests/data/bad_dstar.sat", "reader/bad_dstar", 1}),
    [](const auto& param_info) {
      std::string n = fs::path(param_info.param.source).stem().string();
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
}  // namespace magnolite
