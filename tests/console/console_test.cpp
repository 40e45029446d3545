#include "console/console.h"

#include <gtest/gtest.h>

#include "support/memory_kit.h"

namespace magnolite {
namespace {

TEST(Console, MessKeepsLeadingAndDropsTrailingBlanks) {
  testing::MemoryKit kit;
  Console console(kit);
  console.mess("   x     ");
  console.mess("");
  console.mess("     ");
  console.message_line = " => value" + std::string(119, ' ');
  console.mess(console.message_line);
  EXPECT_EQ(kit.shown, (std::vector<std::string>{"   x", "", "", " => value"}));
}

TEST(Console, FatalStopWaitsThenThrowsWithItsText) {
  testing::MemoryKit kit;
  Console console(kit);
  bool flushed = false;
  console.set_before_wait([&] { flushed = true; });
  console.message_line = " => stop ... press <enter> to close";
  try {
    console.fatal_stop(console.message_line);  // message_line is cleared by the wait
    FAIL() << "fatal_stop returned";
  } catch (const FatalStop& e) {
    EXPECT_STREQ(e.what(), " => stop ... press <enter> to close");
  }
  EXPECT_TRUE(flushed);
  EXPECT_EQ(kit.waits, 1);
  EXPECT_EQ(kit.shown, (std::vector<std::string>{" => stop ... press <enter> to close", ""}));
}

TEST(Console, NoWaitSkipsTheEnterWait) {
  testing::MemoryKit kit;
  Console console(kit, /*no_wait=*/true);
  EXPECT_THROW(console.fatal_stop(" => x"), FatalStop);
  EXPECT_EQ(kit.waits, 0);
}

}  // namespace
}  // namespace magnolite
