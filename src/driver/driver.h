// The program driver: one run from the command line to the final Enter wait.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/kit.h"

namespace magnolite {

struct Environment {
  // Value of an environment variable, "" when unset.
  std::function<std::string(const std::string&)> getenv;
};

// Runs the program on `args` (without the program's own name). Returns the exit status:
// 0 normal end, 1 after fatal_stop, 2 strict-reading input error.
int run_program(const std::vector<std::string>& args, ConsoleKit& kit, Clock& clock,
                const Environment& env);

}  // namespace magnolite
