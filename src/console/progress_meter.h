// A live one-line indicator of a long scan (points done of the total, rate, time left).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace magnolite {

class WorkProgress {
 public:
  virtual ~WorkProgress() = default;
  virtual void start(std::int64_t total) = 0;
  // Cheap enough to call after every block of work.
  virtual void advance(std::int64_t done) = 0;
  // Erases the indicator.
  virtual void finish() = 0;
};

// Draws on a terminal (standard error): nothing during the first half second, then a redraw at
// most four times a second, each over the last with a carriage return; finish() erases it.
class TerminalProgress : public WorkProgress {
 public:
  using Write = std::function<void(std::string_view)>;
  using Now = std::function<double()>;  // seconds, monotonic
  // Writes to standard error and reads the steady clock unless told otherwise.
  explicit TerminalProgress(Write write = nullptr, Now now = nullptr);

  void start(std::int64_t total) override;
  void advance(std::int64_t done) override;
  void finish() override;
  // Takes the indicator off the screen until the next redraw.
  void erase();

  // The indicator's text for `done` of `total` points after `seconds`.
  static std::string text(std::int64_t done, std::int64_t total, double seconds);

 private:
  Write write_;
  Now now_;
  std::int64_t total_ = 0;
  double start_ = 0, last_draw_ = 0;
  bool shown_ = false;
  std::string line_;
};

}  // namespace magnolite
