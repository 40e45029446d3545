// Checks shared by both searches before they start.
#pragma once

#include "console/console.h"
#include "problem/problem_record.h"

namespace magnolite {

// Ends the run (fatal_stop) with more than max_obs observations.
void check_observation_limit(const ProblemRecord& p, Console& console);

// Ends the run (fatal_stop) without observations or with more than max_obs of them.
void check_observation_count(const ProblemRecord& p, Console& console);

// The first observation (0-based) whose S is not a positive finite number, or -1.
int first_observation_without_s(const ProblemRecord& p);

}  // namespace magnolite
