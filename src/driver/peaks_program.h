// magnolite-peaks: the files around the extraction, and the search on what it wrote.
#pragma once

#include <cstdint>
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

// How many peaks the search of --search may leave unexplained (an extracted list carries a residue
// or an impurity line now and then): one from 7 peaks on, so that six still determine a general
// vector twice over, none below. When that search accepts nothing, it runs once more with
// NOBS / 6 (at least 2, at most 3, and 2 N < NOBS); no second search when that is not more.
// Each peak left out multiplies what a search accepts, so the bounds keep it to seconds.
int unexplained_first(int n_obs);
int unexplained_again(int n_obs);

// The accepted vectors the results file of --search lists: on a few peaks nearly every grid
// vector is accepted, and listing them all would take minutes and hundreds of megabytes.
inline constexpr std::int64_t peaks_max_listed = 2000;

// Runs magnolite-peaks on `args` (without the program's name). Returns the exit status: 0 done
// (also when no extra peak was found), 1 stopped with a message, 2 a value that cannot be read.
int run_peaks_program(const std::vector<std::string>& args, const PeaksEnvironment& env);

}  // namespace magnolite
