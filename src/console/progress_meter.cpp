// The terminal progress indicator.
#include "console/progress_meter.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace magnolite {

namespace {

constexpr double kFirstDraw = 0.5;  // seconds of silence before the first draw
constexpr double kRedrawEvery = 0.25;

// write may accept part of the bytes, so the rest is sent again. An interrupted call is repeated;
// another error drops the remainder, as progress output must not stop a search.
void write_stderr(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(2, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A monotonic clock, so changes to the system time do not disturb the rate.
double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// "1.25 G", "830 M", "12.0 k": three significant digits and a decimal prefix.
std::string short_count(double v) {
  static const char* const kPrefix[] = {"", " k", " M", " G", " T", " P"};
  int p = 0;
  // The limit is 999.5 because "%.0f" would round that up to 1000; it becomes "1.00 k" instead.
  // The prefix index stops at 5, the last entry.
  while (v >= 999.5 && p < 5) {
    v /= 1000;
    ++p;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf,
                v < 9.995 && p > 0   ? "%.2f%s"
                : v < 99.95 && p > 0 ? "%.1f%s"
                                     : "%.0f%s",
                v, kPrefix[p]);
  return buf;
}

std::string clock_time(double seconds) {
  // A negative time is how text() says that no estimate exists yet.
  if (!std::isfinite(seconds) || seconds < 0) return "--:--";
  // Rounded to whole seconds before splitting, so 59.6 shows as "1:00" and never as "0:60".
  const auto s = static_cast<long long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  }
  return buf;
}

}  // namespace

TerminalProgress::TerminalProgress(Write write, Now now)
    : write_(write ? std::move(write) : Write(write_stderr)),
      now_(now ? std::move(now) : Now(steady_seconds)) {}

void TerminalProgress::start(std::int64_t total) {
  total_ = total;
  start_ = last_draw_ = now_();
  shown_ = false;
}

std::string TerminalProgress::text(std::int64_t done, std::int64_t total, double seconds) {
  const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1;
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  // For 250 of 1000 points after 10 seconds the rate is 25 per second, leaving 750 / 25 = 30
  // seconds, "0:30".
  const double left = rate > 0 ? static_cast<double>(total - done) / rate : -1;
  char pct[16];
  std::snprintf(pct, sizeof pct, "%5.1f%%", 100 * fraction);
  return std::string(" ") + pct + "  " + short_count(static_cast<double>(done)) + " of " +
         short_count(static_cast<double>(total)) + " points  " + short_count(rate) + " points/s  " +
         clock_time(left) + " left";
}

void TerminalProgress::advance(std::int64_t done) {
  const double t = now_();
  // Both limits must have passed; start() sets the two times equal, so the first draw waits the
  // full half second.
  if (t - start_ < kFirstDraw || t - last_draw_ < kRedrawEvery) return;
  last_draw_ = t;
  // Returns to the first column and clears the line, so a shorter text leaves no remains of a
  // longer one.
  line_ = "\r\033[K" + text(done, total_, t - start_);
  write_(line_);
  shown_ = true;
}

void TerminalProgress::erase() {
  // Nothing is written when nothing was drawn, so a short search leaves the terminal untouched.
  if (shown_) write_("\r\033[K");
  shown_ = false;
}

void TerminalProgress::finish() {
  erase();
  total_ = 0;
}

}  // namespace magnolite
