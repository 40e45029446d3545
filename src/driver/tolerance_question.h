// The tolerance question of the automatic k grid, answered on standard input or by the caller.
#pragma once

#include <optional>

#include "console/console.h"
#include "io/search_context.h"

namespace magnolite {

// Shows " => Do you want to chage the tolerance? (y/n): " and reads one line of standard input,
// of which only the first character counts; after a y or Y, asks for the new tolerance and reads
// it in free format, going on to the next line while no value was found.
ToleranceQuestion tolerance_question_on_stdin(Console& console);

// The same question answered by the caller: the console shows the lines the program shows, and
// `answer` (when given) is taken the first time the question is asked, as if typed.
ToleranceQuestion tolerance_answered(Console& console, std::optional<float> answer);

}  // namespace magnolite
