// The message console: mess, fatal_stop, get_name_directory.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/kit.h"
#include "parallel/stop_token.h"

namespace magnolite {

// Thrown by fatal_stop after its Enter wait; main turns it into exit status 1.
struct FatalStop : std::runtime_error {
  explicit FatalStop(const std::string& text) : std::runtime_error(text) {}
};

class Console {
 public:
  explicit Console(ConsoleKit& kit, bool no_wait = false) : kit_(kit), no_wait_(no_wait) {}

  ConsoleKit& kit() { return kit_; }
  int main_window = 0;
  std::string message_line;  // shared scratch line

  // Shows one line: the text without its trailing blanks (an empty line for a blank text).
  void mess(std::string_view text);
  // Waits for Enter (skipped with --no-wait); everything written so far is flushed first.
  void wait_enter();
  // Shows the text, waits for Enter, ends the run (throws FatalStop).
  [[noreturn]] void fatal_stop(std::string_view text);

  // Called before every wait, so that files already written are on disk when the user closes.
  void set_before_wait(std::function<void()> hook) { before_wait_ = std::move(hook); }

 private:
  ConsoleKit& kit_;
  bool no_wait_;
  std::function<void()> before_wait_;
};

// Splits a path at its last '/': directory keeps its trailing '/', name is the rest.
// `name` may be the same object as `path`.
void get_name_directory(const std::string& path, std::string& name, std::string& directory);

}  // namespace magnolite
