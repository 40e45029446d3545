// The program driver: one run from the command line to the final Enter wait, the files, the waits
// and the terminal around the in-memory run (driver/session.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/kit.h"
#include "console/progress_meter.h"
#include "parallel/stop_token.h"

namespace magnolite {

struct Environment {
  // Value of an environment variable, "" when unset.
  std::function<std::string(const std::string&)> getenv;
  // Writes one diagnostic line to standard error.
  std::function<void(const std::string&)> error_line;
  // Live indicator of long scans (standard error on a terminal); none when null.
  WorkProgress* progress = nullptr;
  // Set by the signal handlers; the run stops at its next check point. None when null.
  const StopToken* stop = nullptr;
};

// Runs the program on `args` (without the program's own name). Returns the exit status:
// 0 normal end, 1 after fatal_stop, 2 input error (strict reading, bad option).
// Interrupted (SIGINT/SIGHUP) propagates to the caller after the files are flushed and closed.
int run_program(const std::vector<std::string>& args, ConsoleKit& kit, Clock& clock,
                const Environment& env);

}  // namespace magnolite
