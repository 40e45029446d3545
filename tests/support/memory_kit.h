// An in-memory console kit and a fixed clock for tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/kit.h"

namespace magnolite::testing {

class MemoryKit : public ConsoleKit {
 public:
  std::vector<std::string> shown;       // every line written to the window, in order
  std::deque<std::string> typed;        // lines the user will type at Enter waits
  std::deque<std::string> stdin_lines;  // lines of standard input (tolerance question)
  std::deque<std::string> dialog;       // answers of the file dialog: a path, or "" to cancel
  int waits = 0;                        // Enter waits performed
  std::string dialog_start_dir;         // starting directory the dialog was given

  int select_font(std::string_view, int) override { return 1; }
  int create_main_window(const WindowSpec&) override { return 1; }
  void write_scroll_line(int, std::string_view text) override;
  void read_scroll_line(int, std::string& line) override;
  bool get_open_file_name(std::string& result, std::string_view title, std::string_view start_dir,
                          const FileFilter& filter) override;
  bool read_stdin_line(std::string& line) override;
  void flush() override {}

  // The whole transcript, one '\n'-ended line per shown line.
  std::string transcript() const;
};

class FixedClock : public Clock {
 public:
  float seconds = 0;
  float cpu_seconds() override { return seconds; }
};

}  // namespace magnolite::testing
