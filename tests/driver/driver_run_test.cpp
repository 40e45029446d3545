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

// Runs the whole program inside the test process, with the kit, the clock and the environment
// replaced. Shown lines, waits and errors pile up over the life of one Harness, so a test that
// looks at the first line of a second run takes a new one.
struct Harness {
  MemoryKit kit;
  FixedClock clock;
  std::string veridane;
  std::vector<std::string> errors;
  int run(const std::vector<std::string>& args) {
    // Only VERIDANE is answered; other variables read as empty. The lookup happens during the run,
    // so a test can set veridane any time before calling run.
    Environment env{[this](const std::string& n) { return n == "VERIDANE" ? veridane : ""; },
                    [this](const std::string& l) { errors.push_back(l); }};
    return run_program(args, kit, clock, env);
  }
};

// Works on a copy, so the fixture itself stays unchanged. copy_file throws if the target already
// exists, which fails the test.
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
  // rfind with position 0 asks whether the line starts with the text, which leaves the version
  // number open.
  EXPECT_EQ(v.kit.shown.at(0).rfind("magnolite ", 0), 0u);
  EXPECT_EQ(v.kit.waits, 0);
}

TEST(DriverRun, BadThreadsOptionIsAnInputError) {
  Harness h;
  // A bad option gives status 2 and a line among the errors, whereas the fatal stops in the tests
  // below give 1 and show their text through the kit.
  EXPECT_EQ(h.run({"--threads", "zero", "x"}), 2);
  ASSERT_EQ(h.errors.size(), 1u);
  EXPECT_NE(h.errors[0].find("\"zero\""), std::string::npos);
}

TEST(DriverRun, NoWaitSkipsEveryWaitAndIsNotPartOfTheName) {
  ScratchDir dir;
  copy_fixture("echo_2theta.sat", dir.path() / "echo_2theta.sat");
  Harness h;
  // The option follows the name on purpose: blanks and text after a name are otherwise kept as
  // part of it, so it has to be taken out before the file names are made.
  EXPECT_EQ(h.run({"echo_2theta", "--no-wait"}), 0);
  EXPECT_EQ(h.kit.waits, 0);
  EXPECT_TRUE(fs::exists(dir.path() / "echo_2theta.sup"));
  // The closing line still asks for Enter although nothing waits: the option changes the waiting,
  // not the text.
  EXPECT_EQ(h.kit.shown.back(),
            " ==> Results stored in the echo_2theta.sup file ... press <enter> to close");
}

TEST(DriverRun, ResultsFileThatCannotBeCreatedStopsTheRun) {
  ScratchDir dir;
  copy_fixture("echo_2theta.sat", dir.path() / "echo_2theta.sat");
  // A directory that already has the results name makes opening the file fail, whatever
  // permissions the user running the tests has.
  fs::create_directory(dir.path() / "echo_2theta.sup");
  Harness h;
  EXPECT_EQ(h.run({"echo_2theta"}), 1);
  // The message is the last line but one, because the Enter wait adds an empty line after it.
  EXPECT_EQ(h.kit.shown.at(h.kit.shown.size() - 2),
            " => Error! ... File: echo_2theta.sup cannot be created! ... press <enter> to close");
}

// A results file on a full disk: the run ends with the error message and status 1, and never says
// that the results were stored. Small results fail at the last flush; a k search whose solution
// lines pass the buffer fails in the middle of the scan, on two threads.
TEST(DriverRun, ResultsFileThatCannotBeWrittenStopsTheRun) {
  struct Case {
    const char* name;
    const char* observations;  // the observation file, written as it stands
    bool stops_in_scan;        // the failure comes before the list of best vectors
  };
  const Case cases[] = {
      {"echo_2theta", nullptr, false},  // copied from the fixtures
      {"many_k",
       "Every grid point within a huge tolerance: many solution lines\n"
       "6 20.0 5 1 1 1\n4.445 4.445 4.445 90 90 90 2.41\n"
       "27.156\n53.430\n72.432\n89.549\n106.624\n125.454\n"
       "3 0\n0 0 0 0 0 0 0 1\n0 1 0 1 0 1\n20 20 20\n100.0\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string sat = std::string(c.name) + ".sat";
    // Null observations mean that the case uses the fixture of the same name; otherwise the text
    // is written out as the input file.
    if (c.observations == nullptr) {
      copy_fixture(sat.c_str(), dir.path() / sat);
    } else {
      std::ofstream(dir.path() / sat) << c.observations;
    }
    // On Linux /dev/full opens normally but refuses written data with "no space left", so creation
    // succeeds and the failure comes only when the buffer is flushed. A directory in its place
    // would test the creation error instead.
    fs::create_symlink("/dev/full", dir.path() / (std::string(c.name) + ".sup"));
    // A known settings file is laid down first, so that the last check can show that a failed run
    // leaves it byte for byte as it was.
    const std::string settings = "LastDirectory=/kept/here\n";
    std::ofstream(dir.path() / "vdn.set") << settings;
    Harness h;
    h.veridane = dir.path().string();
    EXPECT_EQ(h.run({"--threads", "2", c.name}), 1);
    ASSERT_GE(h.kit.shown.size(), 2u);
    EXPECT_EQ(h.kit.shown[h.kit.shown.size() - 2], " => Error! ... File: " + std::string(c.name) +
                                                       ".sup cannot be written! ... press "
                                                       "<enter> to close");
    // A single wait shows that the write failure is reported once, even with two threads.
    EXPECT_EQ(h.kit.waits, 1);
    bool listed = false;
    for (const std::string& line : h.kit.shown) {
      EXPECT_EQ(line.find(" ==> Results stored in the"), std::string::npos) << line;
      listed = listed || line.rfind(" => List of the best", 0) == 0;
    }
    // Only the large case can promise that the list is absent. The small one fails at the last
    // flush, so whether a list was shown before that is left open.
    if (c.stops_in_scan) {
      EXPECT_FALSE(listed);
    }
    EXPECT_EQ(read_file(dir.path() / "vdn.set"), settings);
  }
}

// Follows one dialog choice through to its effects: the start folder comes from the settings file,
// the results name from the chosen file, and the chosen folder goes back into the settings.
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
  // The stored directory has no final slash; reading the settings adds it before the dialog gets
  // it.
  EXPECT_EQ(h.kit.dialog_start_dir, "/somewhere/else/");
  // Names from the dialog are cut at the first period, so run.1.sat gives run.sup and not
  // run.1.sup.
  EXPECT_TRUE(fs::exists(dir.path() / "data" / "run.sup"));
  // Only the value of the key line changes; the lines before and after it are kept.
  EXPECT_EQ(read_file(dir.path() / "vdn.set"),
            "Top=1\nLastDirectory=" + (dir.path() / "data").string() + "/\nTail\n");
}

TEST(DriverRun, ResultsFileThatIsTheObservationFileIsRefused) {
  ScratchDir dir;
  // The dialog rule turns run.sup into the results name run.sup, the same file, so creating the
  // results would wipe out the observations. The command line would look for run.sup.sat instead.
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
  // An empty path is how the in-memory dialog reports a cancel. The file name then stays empty,
  // which leaves the two blanks in the middle of the expected message.
  h.kit.dialog.push_back("");
  EXPECT_EQ(h.run({}), 1);
  EXPECT_EQ(h.kit.shown.at(h.kit.shown.size() - 2),
            " => Warning! ... File:  not found! ... press <enter> to close");
}

TEST(DriverRun, FatalStopLeavesTheSettingsFileUntouched) {
  ScratchDir dir;
  copy_fixture("missing_observation.sat", dir.path() / "short.sat");
  const std::string settings = "LastDirectory=/kept/here\n";
  std::ofstream(dir.path() / "vdn.set") << settings;
  Harness h;
  h.veridane = dir.path().string();
  // The stop comes before the step that writes the directory back, so the file must keep even its
  // missing final slash.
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
  // No dialog was used, yet the line is rewritten in its normal form: the blanks after the equals
  // sign go and the final slash is added.
  EXPECT_EQ(read_file(dir.path() / "vdn.set"), "LastDirectory=/from/before/\n");
}

}  // namespace
}  // namespace magnolite
