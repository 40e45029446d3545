// magnolite-peaks: the files around the extraction, and the search on what it wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/progress_meter.h"
#include "driver/session.h"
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

// The automatic k grid's step follows the smallest tolerance: on a large cell with a fine
// tolerance it holds a billion points. Four peaks or more prune it at once, and the search takes
// a fraction of a second; on fewer (less those that may stay unexplained) nearly every point is
// accepted, and it ran for minutes. There --search answers the tolerance question with the
// tolerance that brings the grid under kMaxGridPoints points (the step grows with the
// tolerance, the points as its cube), which also widens every peak's window by as much: a list
// of two or three peaks determines no general vector anyway. bounded_grid_tolerance gives that
// tolerance (1/angstrom, the S scale), or none when the grid is within the bound or the run asks
// no question.
inline constexpr int kPeaksToPruneGrid = 4;
inline constexpr std::int64_t kMaxGridPoints = 100'000'000;
std::optional<float> bounded_grid_tolerance(const RunProblem& problem, const RunOptions& options,
                                            std::int64_t max_points = kMaxGridPoints);

// The accepted vectors the results file of --search lists: on a few peaks nearly every grid
// vector is accepted, and listing them all would take minutes and hundreds of megabytes.
inline constexpr std::int64_t peaks_max_listed = 2000;

// Runs magnolite-peaks on `args` (without the program's name). Returns the exit status: 0 done
// (also when no extra peak was found), 1 stopped with a message, 2 a value that cannot be read.
int run_peaks_program(const std::vector<std::string>& args, const PeaksEnvironment& env);

}  // namespace magnolite
