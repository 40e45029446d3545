/*
 * Stands in for the window, the keyboard and the file dialog: output collects in shown, while
 * answers come off the front of queues the test fills before the run. An empty queue never blocks:
 * it yields an empty line, a cancelled dialog or the end of input.
 */
#include "support/memory_kit.h"

namespace magnolite::testing {

void MemoryKit::write_scroll_line(int, std::string_view text) {
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  shown.push_back(std::move(s));
}

void MemoryKit::read_scroll_line(int, std::string& line) {
  ++waits;
  line.clear();
  if (!typed.empty()) {
    line = typed.front();
    typed.pop_front();
  }
  shown.push_back(line);  // the typed text stays visible in the window
}

bool MemoryKit::get_open_file_name(std::string& result, std::string_view,
                                   std::string_view start_dir, const FileFilter&) {
  dialog_start_dir = std::string(start_dir);
  // An empty queue and a queued "" both cancel, but the "" is used up, so the next dialog gets the
  // answer behind it.
  if (dialog.empty() || dialog.front().empty()) {
    if (!dialog.empty()) dialog.pop_front();
    return false;
  }
  result = dialog.front();
  dialog.pop_front();
  return true;
}

bool MemoryKit::read_stdin_line(std::string& line) {
  if (stdin_lines.empty()) return false;
  line = stdin_lines.front();
  stdin_lines.pop_front();
  return true;
}

std::string MemoryKit::transcript() const {
  std::string all;
  for (const auto& s : shown) {
    all += s;
    all += '\n';
  }
  return all;
}

}  // namespace magnolite::testing
