// The settings rewrite killed with SIGKILL at many moments: the file is always the old one or the
// new one, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "driver/settings.h"
#include "support/golden.h"

namespace magnolite {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;

std::string settings_with(const std::string& dir) {
  std::string text = "[Suite]\nVersion=3\nLastDirectory=" + dir + "\n";
  // Lines after the key line make each rewrite long enough to be caught in the middle.
  for (int i = 0; i < 2000; ++i)
    text += "Recent" + std::to_string(i) + "=/data/run" + std::to_string(i) + ".sat\n";
  return text;
}

TEST(SettingsKill, EveryKillLeavesTheOldOrTheNewFileWhole) {
  ScratchDir dir;
  const std::string a = "/data/first/", b = "/data/second/";
  const std::string with_a = settings_with(a), with_b = settings_with(b);
  const fs::path file = dir.path() / "vdn.set";
  std::mt19937 rng(12345);
  int saw_a = 0, saw_b = 0;
  for (int round = 0; round < 30; ++round) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << with_a;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child rewrites the key line back and forth until it is killed.
      ::close(ready[0]);
      RememberedDirectory st = read_last_directory(dir.path().string());
      for (long i = 0;; ++i) {
        st.input_dir = i % 2 == 0 ? b : a;
        write_last_directory(st);
        if (i == 0) {
          [[maybe_unused]] auto n = ::write(ready[1], "x", 1);
        }
      }
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);  // one rewrite is done: the loop is running
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string now = read_file(file);
    ASSERT_TRUE(now == with_a || now == with_b)
        << "round " << round << ": " << now.size() << " bytes";
    (now == with_a ? saw_a : saw_b)++;
  }
  // Both versions turned up, so the kills did land while the rewrites were going on.
  EXPECT_GT(saw_a, 0);
  EXPECT_GT(saw_b, 0);
}

}  // namespace
}  // namespace magnolite
