// The message console: mess, fatal_stop, get_name_directory.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "console/kit.h"
#include "parallel/stop_token.h"

namespace magnolite {

// What a stop knows of its cause, apart from the way the console shows it. Unknown texts are
// empty, an unknown line is 0. (Every member has an initializer, so that a designated
// initializer may leave any of them out.)
struct StopReason {
  std::string message{};  // what is wrong, plainly: "Error reading k-vector ranges"
  std::string file{};     // the file concerned
  int line = 0;           // its line, from 1
  std::string record{};   // the record of the observation file: "2", "M1", "K3"
  std::string value{};    // the value at fault, as read or as the problem holds it
  std::string option{};   // an option of the run at fault, by its command-line name: "--omit"
};

// "FILE, line N (record R): MESSAGE" when the line is known, the message alone otherwise.
std::string located_message(const StopReason& reason);

// Thrown by fatal_stop after its Enter wait; main turns it into exit status 1. what() is the
// console line, `reason` says the same for a caller that is not a console.
struct FatalStop : std::runtime_error {
  FatalStop(const std::string& text, StopReason why)
      : std::runtime_error(text), reason(std::move(why)) {}
  StopReason reason;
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
  // Shows the line " => MESSAGE" + gap + "press <enter> to close", waits for Enter, ends the run
  // (throws FatalStop with the reason). The gap is what the line has between the message and the
  // request: " ... ", "... ", "   ... ".
  [[noreturn]] void fatal_stop(StopReason reason, std::string_view gap = " ... ");
  // The same with a line of its own, for a line that says more than the message.
  [[noreturn]] void fatal_stop(std::string_view text, StopReason reason);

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
