// Buffered report output.
#include "io/text_out.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace magnolite {

// Report text gathers in one buffer that goes to the descriptor in large pieces, and a failed
// write is remembered and reported through the hook at most once.
TextOut::TextOut(int fd) : fd_(fd) { buf_.reserve(kFlushAt * 2); }

TextOut::~TextOut() {
  on_failure_ = nullptr;  // a destructor must not throw: the owner checks failed() itself
  flush();
}

void TextOut::write(const Layout& layout, std::span<const LayoutValue> values) {
  layout.append(buf_, values);
  maybe_flush();
}

void TextOut::line(std::string_view text) {
  buf_.append(text);
  buf_.push_back('\n');
  maybe_flush();
}

void TextOut::flush() {
  if (fd_ < 0) return;
  std::size_t done = 0;
  while (done < buf_.size()) {
    // A write may take only part of the bytes, so the next one starts at `done`.
    ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Emptied even after a failure, so unwritten text is dropped.
  buf_.clear();
  if (failed_ && !failure_reported_ && on_failure_) {
    // Set before the call because the hook may throw.
    failure_reported_ = true;
    on_failure_();
  }
}

}  // namespace magnolite
