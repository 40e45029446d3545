// Checks shared by both searches before they start.
#include "problem/validation.h"

#include <cmath>
#include <string>

namespace magnolite {

// Guards a search against an observation count it cannot use: zero or fewer stops here, and the
// upper limit is left to the shared check.
void check_observation_count(const ProblemRecord& p, Console& console) {
  if (p.NOBS <= 0) {
    console.fatal_stop({.message = "No observations to index", .value = std::to_string(p.NOBS)});
  }
  check_observation_limit(p, console);
}

void check_observation_limit(const ProblemRecord& p, Console& console) {
  if (p.NOBS > max_obs) {
    static_assert(max_obs >= 10 && max_obs <= 99, "the message has two columns for the maximum");
    console.fatal_stop({.message = "Too many lines!, the maximum is: " + std::to_string(max_obs),
                        .value = std::to_string(p.NOBS)},
                       "   ... ");
  }
}

int first_observation_without_s(const ProblemRecord& p) {
  // The max_obs bound keeps the index in range even if NOBS has not been checked yet.
  for (int i = 0; i < p.NOBS && i < max_obs; ++i) {
    // Zero, negative and NaN values fail the > 0 test; isfinite is there for +infinity, which
    // passes it.
    if (!(p.sobs[i] > 0.0f && std::isfinite(p.sobs[i]))) return i;
  }
  return -1;
}

}  // namespace magnolite
