// magnolite-peaks: the files around the extraction, and the search on what it wrote.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/progress_meter.h"
#include "parallel/stop_token.h"

namespace magnolite {

struct PeaksEnvironment {
  std::function<void(const std::string&)> out_line;    // standard output
  std::function<void(const std::string&)> error_line;  // standard error
  WorkProgress* progress = nullptr;                    // live indicator of the search
  const StopToken* stop = nullptr;                     // set by the signal handlers
};

// When --search runs: first every peak must be explained; when nothing is accepted that way, once
// more with a few peaks left unexplained, as many as unexplained_for(NOBS) says.
int unexplained_for(int n_obs);

// Runs magnolite-peaks on `args` (without the program's name). Returns the exit status: 0 done
// (also when no extra peak was found), 1 stopped with a message, 2 a value that cannot be read.
int run_peaks_program(const std::vector<std::string>& args, const PeaksEnvironment& env);

}  // namespace magnolite
