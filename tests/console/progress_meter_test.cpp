// The live progress indicator: silent at first, redrawn a few times a second, erased at the end.
#include "console/progress_meter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace magnolite {
namespace {

TEST(TerminalProgress, SilentAtFirstThenRateLimitedThenErased) {
  std::vector<std::string> written;
  double now = 100.0;
  TerminalProgress meter([&](std::string_view s) { written.emplace_back(s); }, [&] { return now; });
  meter.start(1000);
  now = 100.3;
  meter.advance(100);  // a short scan shows nothing
  EXPECT_TRUE(written.empty());
  now = 101.0;
  meter.advance(500);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], "\r\033[K" + TerminalProgress::text(500, 1000, 1.0));
  now = 101.1;
  meter.advance(550);  // too soon for a redraw
  EXPECT_EQ(written.size(), 1u);
  now = 101.3;
  meter.advance(600);
  EXPECT_EQ(written.size(), 2u);
  meter.finish();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[2], "\r\033[K");
  meter.finish();  // nothing left to erase
  EXPECT_EQ(written.size(), 3u);
}

TEST(TerminalProgress, Text) {
  EXPECT_EQ(TerminalProgress::text(500, 1000, 2.0),
            "  50.0%  500 of 1.00 k points  250 points/s  0:02 left");
  EXPECT_EQ(TerminalProgress::text(1250000000, 2500000000, 1.0),
            "  50.0%  1.25 G of 2.50 G points  1.25 G points/s  0:01 left");
  EXPECT_EQ(TerminalProgress::text(0, 10, 1.0), "   0.0%  0 of 10 points  0 points/s  --:-- left");
  EXPECT_EQ(TerminalProgress::text(36000, 7236000, 1.0),
            "   0.5%  36.0 k of 7.24 M points  36.0 k points/s  3:20 left");
}

}  // namespace
}  // namespace magnolite
