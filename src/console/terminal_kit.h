// The console on a terminal: lines on standard output, typed lines and dialog on standard input.
#pragma once

#include <functional>
#include <string>

#include "console/kit.h"
#include "parallel/stop_token.h"

namespace magnolite {

// Reads lines of standard input with read(2), so that a signal interrupts a wait.
class StdinLines {
 public:
  explicit StdinLines(const StopToken* stop) : stop_(stop) {}

  // False at end of input. Throws Interrupted when a signal arrives during the wait.
  bool next(std::string& line);

 private:
  const StopToken* stop_;
  std::string buf_;
  bool eof_ = false;
};

class TerminalKit : public ConsoleKit {
 public:
  // `stop` (may be null) ends a wait for input when a signal arrives.
  explicit TerminalKit(const StopToken* stop = nullptr);
  ~TerminalKit() override;

  int select_font(std::string_view face, int size) override;
  int create_main_window(const WindowSpec& window) override;
  void write_scroll_line(int window, std::string_view text) override;
  void read_scroll_line(int window, std::string& line) override;
  bool get_open_file_name(std::string& result, std::string_view title, std::string_view start_dir,
                          const FileFilter& filter) override;
  bool read_stdin_line(std::string& line) override;
  void flush() override;
  // Runs before buffered lines go out (a progress indicator on the same terminal erases itself).
  void set_before_flush(std::function<void()> hook) { before_flush_ = std::move(hook); }

 private:
  std::string out_;
  std::function<void()> before_flush_;
  StdinLines stdin_;
};

class ProcessClock : public Clock {
 public:
  float cpu_seconds() override;
};

}  // namespace magnolite
