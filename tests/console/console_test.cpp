/*
 * Checks the text a Console hands to its kit and how a fatal stop ends. The console tests wrap an
 * in-memory kit in a Console, drive it, then read back the lines shown and the number of Enter
 * waits. A fatal stop shows its line, waits unless waiting is turned off, and leaves by throwing
 * FatalStop, which carries both the line and the reason. located_message is pure text and is
 * checked without a console.
 */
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
  // The trailing blanks pad the 9 characters to 128; they must go while the leading blank stays.
  console.message_line = " => value" + std::string(119, ' ');
  console.mess(console.message_line);
  EXPECT_EQ(kit.shown, (std::vector<std::string>{"   x", "", "", " => value"}));
}

TEST(Console, FatalStopWaitsThenThrowsWithItsTextAndReason) {
  testing::MemoryKit kit;
  Console console(kit);
  bool flushed = false;
  console.set_before_wait([&] { flushed = true; });
  console.message_line = " => Error! ... stop ... press <enter> to close";
  try {
    console.fatal_stop(console.message_line,  // message_line is cleared by the wait
                       {.message = "stop", .file = "t.sup"});
    FAIL() << "fatal_stop returned";
  } catch (const FatalStop& e) {
    // The wait has emptied message_line by now, so the full text survives only if it was copied
    // before the wait.
    EXPECT_STREQ(e.what(), " => Error! ... stop ... press <enter> to close");
    EXPECT_EQ(e.reason.message, "stop");
    EXPECT_EQ(e.reason.file, "t.sup");
  }
  EXPECT_TRUE(flushed);
  EXPECT_EQ(kit.waits, 1);
  // The empty second line belongs to the Enter wait; a console built with no_wait shows the
  // message line alone.
  EXPECT_EQ(kit.shown,
            (std::vector<std::string>{" => Error! ... stop ... press <enter> to close", ""}));
}

// The line made from the reason: its message between " => " and the request to close, with the
// gap given; the reason goes with the exception as it was given.
TEST(Console, FatalStopMakesItsLineFromTheMessage) {
  struct Case {
    const char* gap;
    const char* line;
  } cases[] = {
      {nullptr, " => Error reading x ... press <enter> to close"},
      {"... ", " => Error reading x... press <enter> to close"},
      {"   ... ", " => Error reading x   ... press <enter> to close"},
  };
  for (const Case& c : cases) {
    testing::MemoryKit kit;
    Console console(kit, true);
    const StopReason reason{.message = "Error reading x", .file = "a.sat", .record = "K3"};
    try {
      // A null gap stands for the call without a second argument, whose default must act like "
      // ... ".
      if (c.gap) {
        console.fatal_stop(reason, c.gap);
      } else {
        console.fatal_stop(reason);
      }
      FAIL() << "fatal_stop returned";
    } catch (const FatalStop& e) {
      EXPECT_EQ(e.what(), std::string(c.line));
      EXPECT_EQ(kit.shown, std::vector<std::string>{c.line});
      EXPECT_EQ(e.reason.message, "Error reading x");
      EXPECT_EQ(e.reason.file, "a.sat");
      EXPECT_EQ(e.reason.record, "K3");
      // A reason given without a line keeps 0, which located_message treats as no known place.
      EXPECT_EQ(e.reason.line, 0);
    }
  }
}

TEST(Console, LocatedMessageNamesThePlaceOnlyWithItsLine) {
  EXPECT_EQ(located_message({.message = "bad", .file = "a.sat", .record = "K1"}), "bad");
  EXPECT_EQ(located_message({.message = "bad", .file = "a.sat", .line = 7, .record = "K2"}),
            "a.sat, line 7 (record K2): bad");
  EXPECT_EQ(located_message({.message = "bad", .file = "a.sat", .line = 3}), "a.sat, line 3: bad");
}

TEST(Console, NoWaitSkipsTheEnterWait) {
  testing::MemoryKit kit;
  Console console(kit, /*no_wait=*/true);
  EXPECT_THROW(console.fatal_stop({"x"}), FatalStop);
  EXPECT_EQ(kit.waits, 0);
}

}  // namespace
}  // namespace magnolite
