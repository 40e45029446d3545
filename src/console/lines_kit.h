// A console kit without a terminal: it keeps the lines shown and answers standard input from a
// script (for the Python module and the page, where nobody types).
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/kit.h"

namespace magnolite {

class LinesKit : public ConsoleKit {
 public:
  std::vector<std::string> shown;       // every line written, in order
  std::deque<std::string> stdin_lines;  // what standard input answers, first line first

  int select_font(std::string_view, int) override { return 1; }
  int create_main_window(const WindowSpec&) override { return 1; }
  void write_scroll_line(int, std::string_view text) override { shown.emplace_back(text); }
  void read_scroll_line(int, std::string& line) override { line.clear(); }
  bool get_open_file_name(std::string&, std::string_view, std::string_view,
                          const FileFilter&) override {
    return false;
  }
  bool read_stdin_line(std::string& line) override {
    if (stdin_lines.empty()) return false;
    line = std::move(stdin_lines.front());
    stdin_lines.pop_front();
    return true;
  }
  void flush() override {}
};

}  // namespace magnolite
