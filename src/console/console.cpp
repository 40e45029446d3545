// The message console.
#include "console/console.h"

namespace magnolite {

namespace {
// Counts spaces only, so a trailing tab stays: "ab  " gives 2, a text of spaces gives 0.
std::size_t trimmed_length(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}
}  // namespace

void Console::mess(std::string_view text) {
  // Texts longer than the console line are shown whole.
  kit_.write_scroll_line(main_window, text.substr(0, trimmed_length(text)));
}

void Console::wait_enter() {
  // The hook comes before the flush, so console output it produces is pushed out too.
  if (before_wait_) before_wait_();
  kit_.flush();
  // Cleared ahead of the no-wait return, so an earlier text is not taken for typed input.
  message_line.clear();
  if (no_wait_) return;
  kit_.read_scroll_line(main_window, message_line);
}

void Console::fatal_stop(StopReason reason, std::string_view gap) {
  std::string text = " => " + reason.message;
  text += gap;
  text += "press <enter> to close";
  fatal_stop(text, std::move(reason));
}

void Console::fatal_stop(std::string_view text, StopReason reason) {
  std::string kept(text);  // the text may be message_line itself, which the wait clears
  mess(kept);
  wait_enter();
  throw FatalStop(kept, std::move(reason));
}

std::string located_message(const StopReason& reason) {
  // Without a line number the file and record are left out as well, even when known.
  if (reason.line <= 0) return reason.message;
  std::string text = reason.file + ", line " + std::to_string(reason.line);
  if (!reason.record.empty()) text += " (record " + reason.record + ")";
  return text + ": " + reason.message;
}

void get_name_directory(const std::string& path, std::string& name, std::string& directory) {
  const std::size_t slash = path.rfind('/');
  const std::size_t n = trimmed_length(path);
  if (slash == std::string::npos) {
    directory.clear();
    name = path.substr(0, n);
    return;
  }
  // Built before name is assigned, because name may be the same object as path. "a/b.sat " gives
  // "a/" and "b.sat"; "a/" gives an empty name.
  std::string dir = path.substr(0, slash + 1);
  name = slash + 1 < n ? path.substr(slash + 1, n - slash - 1) : std::string();
  directory = std::move(dir);
}

}  // namespace magnolite
