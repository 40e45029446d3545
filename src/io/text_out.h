// Buffered output of report lines: to a file descriptor, or kept in memory for tests.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "io/layout.h"

namespace magnolite {

class TextOut {
 public:
  TextOut() = default;       // in memory: everything kept, see contents()
  explicit TextOut(int fd);  // file: written out on flush() and whenever the buffer is large
  ~TextOut();
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  void write(const Layout& layout, std::span<const LayoutValue> values);
  void write(const Layout& layout, std::initializer_list<LayoutValue> values) {
    write(layout, std::span<const LayoutValue>(values.begin(), values.size()));
  }
  // One line as it stands (a '\n' is added).
  void line(std::string_view text);
  // Raw bytes for callers that format themselves (hot paths); must end lines with '\n'.
  std::string& buffer() { return buf_; }
  void maybe_flush() {
    if (fd_ >= 0 && buf_.size() >= kFlushAt) flush();
  }
  void flush();
  // True once a write to the file failed (the disk is full, the file is gone...).
  bool failed() const { return failed_; }
  // Called once, from flush(), at the first failed write; it may throw to end the run. Never
  // called from the destructor.
  void set_on_failure(std::function<void()> hook) { on_failure_ = std::move(hook); }
  // In-memory output: every byte written. For a file: what is not yet flushed.
  const std::string& contents() const { return buf_; }

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  int fd_ = -1;
  bool failed_ = false;
  bool failure_reported_ = false;
  std::function<void()> on_failure_;
  std::string buf_;
};

}  // namespace magnolite
