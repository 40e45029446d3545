// The tolerance question of the automatic k grid, answered on standard input.
#include "driver/tolerance_question.h"

#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "io/free_format.h"

namespace magnolite {

namespace {

// Turns a console dialogue into an optional tolerance: the callback given to the search ignores
// both its arguments, asks its question, and returns nothing unless a usable number was entered.
std::optional<float> ask_on_stdin(Console& console) {
  console.mess(" => Do you want to chage the tolerance? (y/n): ");
  std::string answer;
  const bool yes = console.kit().read_stdin_line(answer) && !answer.empty() &&
                   (answer[0] == 'y' || answer[0] == 'Y');
  if (!yes) return std::nullopt;
  console.mess(" => New tolerance in (1/Angstroms): ");
  float value = -1.0f;
  const FreeField field = &value;
  const ReadResult r =
      read_free_lines([&](std::string& line) { return console.kit().read_stdin_line(line); },
                      std::span<const FreeField>(&field, 1));
  // The negated comparison refuses NaN as well as zero and negatives; infinity needs its own test.
  if (!r || !(value > 0) || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

ToleranceQuestion tolerance_question_on_stdin(Console& console) {
  // The console is captured by reference, so it must outlive the callback.
  return [&console](std::int64_t, float) { return ask_on_stdin(console); };
}

}  // namespace magnolite
