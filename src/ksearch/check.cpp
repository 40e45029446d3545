// What the k search refuses before it starts.
#include "ksearch/check.h"

#include "io/numbers.h"
#include "problem/validation.h"

namespace magnolite {

// Turns away a problem the search cannot scan, stopping at the first refusal in the order count,
// metric, S; the second function puts the same conditions without a message, so the two must
// change together.
void check_k_problem(const ProblemRecord& pr, const KMetric& metric, Console& console) {
  check_observation_count(pr, console);
  if (!metric.valid) {
    console.fatal_stop({.message = "Invalid basic cell: no valid reciprocal metric",
                        .value = numbers::shortest_text(pr.cell)});
  }
  if (const int bad = first_observation_without_s(pr); bad >= 0) {
    console.fatal_stop({.message = "Invalid observation: S=2sin(theta)/Lambda must be positive",
                        .value = numbers::shortest_text(pr.sobs[bad])});
  }
}

bool k_search_starts(const ProblemRecord& pr, const KMetric& metric) {
  // The count comes first, so observations are read only for a NOBS within range.
  return pr.NOBS >= 1 && pr.NOBS <= max_obs && metric.valid && first_observation_without_s(pr) < 0;
}

}  // namespace magnolite
