/*
 * Checks the rules that turn a typed or chosen name into file names, and the split of a path into
 * folder and name, all as plain text. The command line cuts at the last ".sat" and the dialog at
 * the first period, so run.1.sat yields run.1.sup from one and run.sup from the other.
 */
#include "driver/file_names.h"

#include <gtest/gtest.h>

#include "console/console.h"

namespace magnolite {
namespace {

TEST(FileNames, FromCommandLine) {
  struct Case {
    const char* command_line;
    const char* input;
    const char* results;
  } cases[] = {
      {"run1", "run1.sat", "run1.sup"},
      {"run1.sat", "run1.sat", "run1.sup"},
      {"a.sat b", "a.sat b", "a.sup"},      // text after ".sat" stays in the name
      {"x.SAT", "x.SAT.sat", "x.SAT.sup"},  // letter case matters
      {"x.pic", "x.pic.sat", "x.pic.sup"},
      {"a.sat.sat", "a.sat.sat", "a.sat.sup"},  // the last ".sat" counts
      {"dir/run.1   ", "dir/run.1.sat", "dir/run.1.sup"},
  };
  for (const auto& c : cases) {
    // Trailing blanks are dropped before a suffix is added, and a name without ".sat" gets the
    // suffix after its whole text.
    const FileNames n = names_from_command_line(c.command_line);
    EXPECT_EQ(n.input_file, c.input) << c.command_line;
    EXPECT_EQ(n.results_file, c.results) << c.command_line;
  }
}

TEST(FileNames, FromDialogCutsAtFirstPeriod) {
  EXPECT_EQ(names_from_dialog("run.1.sat").results_file, "run.sup");
  EXPECT_EQ(names_from_dialog("run.1.sat").input_file, "run.1.sat");
  EXPECT_EQ(names_from_dialog("run").results_file, "run.sup");
  EXPECT_EQ(names_from_dialog("x.pic").results_file, "x.sup");
}

// The directory keeps its slash, so directory plus name gives the path back without its trailing
// blanks.
TEST(GetNameDirectory, SplitsAtLastSlash) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
  } cases[] = {
      {"/data/run.sat", "run.sat", "/data/"},
      {"run.sat", "run.sat", ""},
      {"/data/", "", "/data/"},
      {"/a/b/c.sat   ", "c.sat", "/a/b/"},
  };
  for (const auto& c : cases) {
    std::string name, dir;
    get_name_directory(c.path, name, dir);
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
    // Here input and output are one string, so the path must be fully used before the name is
    // stored.
    std::string same = c.path;  // name may be the path itself
    get_name_directory(same, same, dir);
    EXPECT_EQ(same, c.name) << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
  }
}

}  // namespace
}  // namespace magnolite
