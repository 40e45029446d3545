// A whole file read as bytes: every byte as it stands, or false and nothing touched.
#include "io/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_run.h"

namespace magnolite {
namespace {

using testing::ScratchDir;

TEST(WholeFile, ReadsEveryByteOrNothing) {
  ScratchDir dir;
  // Line ends of every kind, a NUL, bytes that are not UTF-8, no final line end; and a file
  // larger than a stream buffer.
  static constexpr char kOdd[] = "one\r\ntwo\rthree\n\0\xff\xfe end";
  const std::string odd(kOdd, sizeof kOdd - 1);  // all 22 bytes, the NUL among them
  std::string large;
  for (int i = 0; large.size() < 200000; ++i) large += std::to_string(i) + (i % 7 ? " " : "\n");
  for (const std::string& bytes : {odd, large, std::string()}) {
    const auto path = dir.path() / "f.bin";
    std::ofstream(path, std::ios::binary) << bytes;
    std::string read = "before";
    ASSERT_TRUE(read_whole_file(path.string(), read)) << bytes.size();
    EXPECT_EQ(read, bytes) << bytes.size();
  }
  std::string kept = "kept";
  EXPECT_FALSE(read_whole_file((dir.path() / "missing.sat").string(), kept));
  EXPECT_EQ(kept, "kept");
}

}  // namespace
}  // namespace magnolite
