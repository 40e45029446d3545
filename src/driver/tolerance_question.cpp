// The tolerance question of the automatic k grid, answered on standard input.
#include "driver/tolerance_question.h"

#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "io/free_format.h"

namespace magnolite {

namespace {

constexpr const char* kQuestion = " => Do you want to chage the tolerance? (y/n): ";
constexpr const char* kNewTolerance = " => New tolerance in (1/Angstroms): ";

std::optional<float> ask_on_stdin(Console& console) {
  console.mess(kQuestion);
  std::string answer;
  // End of input, an empty line and a leading blank all count as no: " y" keeps the grid.
  const bool yes = console.kit().read_stdin_line(answer) && !answer.empty() &&
                   (answer[0] == 'y' || answer[0] == 'Y');
  if (!yes) return std::nullopt;
  console.mess(kNewTolerance);
  // Starts negative so that a read that stores nothing fails the test below, which also turns down
  // zero, NaN and infinity.
  float value = -1.0f;
  const FreeField field = &value;
  const ReadResult r =
      read_free_lines([&](std::string& line) { return console.kit().read_stdin_line(line); },
                      std::span<const FreeField>(&field, 1));
  if (!r || !(value > 0) || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

ToleranceQuestion tolerance_question_on_stdin(Console& console) {
  // The console is held by reference and must outlive the returned function.
  return [&console](std::int64_t, float) { return ask_on_stdin(console); };
}

ToleranceQuestion tolerance_answered(Console& console, std::optional<float> answer) {
  // An unusable answer becomes none: the question is still shown, but the grid is kept.
  if (answer && !(*answer > 0 && std::isfinite(*answer))) answer.reset();
  return [&console, answer, asked = false](std::int64_t, float) mutable -> std::optional<float> {
    console.mess(kQuestion);
    // The answer serves once. With 0.01 given, the first call returns 0.01 and the next shows the
    // question and returns none.
    if (asked || !answer) return std::nullopt;
    asked = true;
    console.mess(kNewTolerance);
    return answer;
  };
}

}  // namespace magnolite
