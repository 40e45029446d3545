// What the program needs of a console: a window of lines, typed-line input, a file-open dialog.
#pragma once

#include <string>
#include <string_view>

namespace magnolite {

struct WindowSpec {
  std::string title;
  float left = 0, top = 0, width = 0, height = 0;  // fractions of the desktop
  int font = 0;
};

struct FileFilter {
  std::string description;  // "Input Magnolite files"
  std::string pattern;      // "*.sat; *.pic"
};

// The console kit. The terminal implementation writes to standard output and reads standard
// input; the in-memory one (tests) scripts typed lines and captures shown lines.
class ConsoleKit {
 public:
  virtual ~ConsoleKit() = default;

  virtual int select_font(std::string_view face, int size) = 0;
  virtual int create_main_window(const WindowSpec& window) = 0;
  // Appends `text` (trailing blanks dropped) as the last line of the window.
  virtual void write_scroll_line(int window, std::string_view text) = 0;
  // Waits for one typed line ended by Enter; `line` receives it (end of input counts as Enter
  // alone, giving an empty line).
  virtual void read_scroll_line(int window, std::string& line) = 0;
  // Modal file-open dialog: true with the full path in `result` when a file was chosen, false
  // (result unchanged) when cancelled. After a choice the current directory is the file's one.
  virtual bool get_open_file_name(std::string& result, std::string_view title,
                                  std::string_view start_dir, const FileFilter& filter) = 0;
  // One line of the process's standard input (the tolerance question); false at end of input.
  virtual bool read_stdin_line(std::string& line) = 0;
  // Pushes buffered output out (before every wait and at exit).
  virtual void flush() = 0;
};

// Processor time consumed by the process, in seconds.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual float cpu_seconds() = 0;
};

}  // namespace magnolite
