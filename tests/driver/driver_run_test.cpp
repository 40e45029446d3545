// The driver's steps around the reader: options, the dialog, the results file, the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver/driver.h"
#include "support/golden.h"
#include "support/memory_kit.h"

namespace magnolite {
namespace {

namespace fs = std::filesystem;
using testing::FixedClock;
using testing::MemoryKit;
using testing::read_file;
using testing::ScratchDir;
using testing::source_path;

struct Harness {
  MemoryKit kit;
  FixedClock clock;
  std::string veridane;
  std::vector<std::string> errors;
  int run(const std::vector<std::string>& args) {
    Environment env{[this](const std::string& n) { return n == "VERIDANE" ? veridane : ""; },
                    [this](const std::string& l) { errors.push_back(l); }};
    return run_program(args, kit, clock, env);
  }
};

void copy_fixture(const char* name, const fs::path& to) {
  fs::copy_file(source_path(std::string("tests/data/") + name), to);
}

TEST(DriverRun, HelpAndVersionPrintAndExitZero) {
  Harness h;
  EXPECT_EQ(h.run({"--help"}), 0);
  ASSERT_FALSE(h.kit.shown.empty());
  EXPECT_EQ(h.kit.shown[0], "Usage: magnolite [options] [NAME[.sat]]");
  Harness v;
  EXPECT_EQ(v.run({"--version"}), 0);
  EXPECT_EQ(v.kit.shown.at(0).rfind("magnolite ", 0), 0u);
  EXPECT_EQ(v.kit.waits, 0);
}

TEST(DriverRun, BadThreadsOptionIsAnInputError) {
  Harness h;
  EXPECT_EQ(h.run({"--threads", "zero", "x"}), 2);
  ASSERT_EQ(h.errors.size(), 1u);
  EXPECT_NE(h.errors[0].find("\"zero\""), std::string::npos);
}

TEST(DriverRun, NoWaitSkipsEveryWaitAndIsNotPartOfTheName) {
  ScratchDir dir;
  copy_fixture("echo_2theta.sat", dir.path() / "echo_2theta.sat");
  Harness h;
  EXPECT_EQ(h.run({"echo_2theta", "--no-wait"}), 0);
  EXPECT_EQ(h.kit.waits, 0);
  EXPECT_TRUE(fs::exists(dir.path() / "echo_2theta.sup"));
  EXPECT_EQ(h.kit.shown.back(),
            " ==> Results stored in the echo_2theta.sup file ... press <enter> to close");
}

TEST(DriverRun, ResultsFileThatCannotBeCreatedStopsTheRun) {
  ScratchDir dir;
  copy_fixture("echo_2theta.sat", dir.path() / "echo_2theta.sat");
  fs::create_directory(dir.path() / "echo_2theta.sup");
  Harness h;
  EXPECT_EQ(h.run({"echo_2theta"}), 1);
  EXPECT_EQ(h.kit.shown.at(h.kit.shown.size() - 2),
            " => Error! ... File: echo_2theta.sup cannot be created! ... press <enter> to close");
}

TEST(DriverRun, DialogChoiceSetsDirectoryAndResultsName) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "data");
  copy_fixture("echo_2theta.sat", dir.path() / "data" / "run.1.sat");
  std::ofstream(dir.path() / "vdn.set") << "Top=1\nLastDirectory=/somewhere/else\nTail\n";
  Harness h;
  h.veridane = dir.path().string();
  // The in-memory dialog does not change directory itself: the path it returns is absolute and
  // the driver opens the bare names, so enter the folder as the real dialog does.
  h.kit.dialog.push_back((dir.path() / "data" / "run.1.sat").string());
  fs::current_path(dir.path() / "data");
  EXPECT_EQ(h.run({}), 0);
  EXPECT_EQ(h.kit.dialog_start_dir, "/somewhere/else/");
  EXPECT_TRUE(fs::exists(dir.path() / "data" / "run.sup"));
  EXPECT_EQ(read_file(dir.path() / "vdn.set"),
            "Top=1\nLastDirectory=" + (dir.path() / "data").string() + "/\nTail\n");
}

TEST(DriverRun, ResultsFileThatIsTheObservationFileIsRefused) {
  ScratchDir dir;
  copy_fixture("echo_2theta.sat", dir.path() / "run.sup");  // chosen in the dialog
  const std::string before = read_file(dir.path() / "run.sup");
  Harness h;
  h.kit.dialog.push_back((dir.path() / "run.sup").string());
  EXPECT_EQ(h.run({}), 1);
  EXPECT_EQ(h.kit.shown.at(h.kit.shown.size() - 2),
            " => Error! ... File: run.sup is the observation file itself! ... press <enter> to "
            "close");
  EXPECT_EQ(read_file(dir.path() / "run.sup"), before);
}

TEST(DriverRun, CancelledDialogEndsWithTheMissingFileText) {
  ScratchDir dir;
  Harness h;
  h.kit.dialog.push_back("");
  EXPECT_EQ(h.run({}), 1);
  EXPECT_EQ(h.kit.shown.at(h.kit.shown.size() - 2),
            " => Warning! ... File:  not found! ... press <enter> to close");
}

TEST(DriverRun, FatalStopLeavesTheSettingsFileUntouched) {
  ScratchDir dir;
  copy_fixture("msg4_short.sat", dir.path() / "short.sat");
  const std::string settings = "LastDirectory=/kept/here\n";
  std::ofstream(dir.path() / "vdn.set") << settings;
  Harness h;
  h.veridane = dir.path().string();
  EXPECT_EQ(h.run({"short"}), 1);
  EXPECT_EQ(h.kit.waits, 1);
  EXPECT_EQ(read_file(dir.path() / "vdn.set"), settings);
}

TEST(DriverRun, NormalEndWritesBackTheDirectoryRead) {
  ScratchDir dir;
  copy_fixture("echo_2theta.sat", dir.path() / "e.sat");
  std::ofstream(dir.path() / "vdn.set") << "LastDirectory=  /from/before\n";
  Harness h;
  h.veridane = dir.path().string();
  EXPECT_EQ(h.run({"e.sat"}), 0);
  EXPECT_EQ(read_file(dir.path() / "vdn.set"), "LastDirectory=/from/before/\n");
}

}  // namespace
}  // namespace magnolite
