/*
 * Checks the round trip of the last directory through vdn.set: reading finds the key line and
 * normalizes its value, and writing puts the directory back into that line alone. The state
 * returned by the read carries the file path, the line count and the directory to the write. The
 * write changes an existing file only where the read found the key, and it creates no file.
 */
#include "driver/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/golden.h"

namespace magnolite {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;

// Binary mode keeps "\r\n" and "\n" exactly as given, which the line-end checks depend on.
void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(Settings, NoVariableOrNoFileReadsNothing) {
  ScratchDir dir;
  EXPECT_EQ(read_last_directory("").n_settings_lines, 0);
  const auto st = read_last_directory(dir.path().string());
  EXPECT_EQ(st.settings_file, dir.path().string() + "/vdn.set");
  EXPECT_EQ(st.n_settings_lines, 0);
  EXPECT_EQ(st.input_dir, "");
  // With no lines read there is nothing to replace, so the write must not create the file.
  write_last_directory(st);
  EXPECT_FALSE(fs::exists(dir.path() / "vdn.set"));
}

TEST(Settings, ReadsKeyLine) {
  struct Case {
    const char* contents;
    const char* input_dir;
  } cases[] = {
      {"LastDirectory=/data\n", "/data/"},
      {"LastDirectory=   /data\n", "/data/"},
      {"LastDirectory=/data/\n", "/data/"},
      {"LastDirectory=D:\n", "D:"},                       // three characters or fewer: unchanged
      {"lastdirectory=/data\n", ""},                      // other letter case: not the key
      {"MyLastDirectory=/xyz\n", "/xyz/"},                // key inside a longer word
      {"a=b LastDirectory /y\n", "b LastDirectory /y/"},  // a '=' before the key starts the value
      {"LastDirectory\n", ""},                            // no '='
      {"one\r\nLastDirectory=/www\r\n", "/www/"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    write(dir.path() / "vdn.set", c.contents);
    // The folder is passed with a final slash here and without one in the other tests; both must
    // reach the same file.
    EXPECT_EQ(read_last_directory(dir.path().string() + "/").input_dir, c.input_dir) << c.contents;
  }
}

TEST(Settings, KeyOnLine41IsNotFound) {
  ScratchDir dir;
  std::string contents;
  for (int i = 0; i < 40; ++i) contents += "line\n";
  contents += "LastDirectory=/late\n";
  write(dir.path() / "vdn.set", contents);
  const auto st = read_last_directory(dir.path().string());
  EXPECT_EQ(st.input_dir, "");
  EXPECT_EQ(st.n_settings_lines, 40);
  write_last_directory(st);
  EXPECT_EQ(read_file(dir.path() / "vdn.set"), contents);
}

TEST(Settings, RewriteReplacesOnlyTheKeyLine) {
  ScratchDir dir;
  const std::string long_line(100, 'x');
  // Trailing blanks, a 100-character line and mixed line ends are the parts a careless rewrite
  // would lose; the key line must keep its own "\r\n".
  const std::string before = "Other=1   \n" + long_line + "\nLastDirectory=/old\r\nAfter=2  \n";
  write(dir.path() / "vdn.set", before);
  auto st = read_last_directory(dir.path().string());
  EXPECT_EQ(st.input_dir, "/old/");
  st.input_dir = "/new/";
  write_last_directory(st);
  EXPECT_EQ(read_file(dir.path() / "vdn.set"),
            "Other=1   \n" + long_line + "\nLastDirectory=/new/\r\nAfter=2  \n");
  // No temporary file left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(Settings, KeyWithoutValueGetsTheDirectory) {
  ScratchDir dir;
  write(dir.path() / "vdn.set", "LastDirectory\n");
  auto st = read_last_directory(dir.path().string());
  // The directory read is empty, so the rewrite adds the missing equals sign with nothing after
  // it.
  write_last_directory(st);
  EXPECT_EQ(read_file(dir.path() / "vdn.set"), "LastDirectory=\n");
}

TEST(Settings, FileRemovedBeforeTheEndIsNotRecreated) {
  ScratchDir dir;
  write(dir.path() / "vdn.set", "LastDirectory=/a\n");
  auto st = read_last_directory(dir.path().string());
  // The state still holds the key line from the read, so the write has to look at the disk again
  // rather than rely on the line count.
  fs::remove(dir.path() / "vdn.set");
  write_last_directory(st);
  EXPECT_FALSE(fs::exists(dir.path() / "vdn.set"));
}

}  // namespace
}  // namespace magnolite
