// The k searches behind tests/golden/ksearch: problems filled as the reader fills them, searched in
// memory. ksearch_tests holds them against the golden files natively; tools/ksearch_goldens.cpp
// writes them from the browser build (tools/web_check.sh).
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ksearch/search.h"
#include "problem/problem_record.h"

namespace magnolite::testing {

// Observations as 2theta in degrees (Idat = 1): S and its tolerance as the reader derives them.
void observe_2theta(ProblemRecord& pr, std::initializer_list<float> tth, float tol, float lambda);
// Observations as d* in 1/angstrom (Idat = 2).
void observe_dstar(ProblemRecord& pr, std::initializer_list<float> dstar, float tol, float lambda);
void given_ranges(ProblemRecord& pr, float kx0, float kx1, int nx, float ky0, float ky1, int ny,
                  float kz0, float kz1, int nz);
void set_cubic(ProblemRecord& pr, float a);

void commensurate_f_centred(ProblemRecord& pr);
void index_limits_last_observation(ProblemRecord& pr);
void incommensurate_given_ranges(ProblemRecord& pr);
void second_harmonic(ProblemRecord& pr);
void equal_to_best_takes_first_place(ProblemRecord& pr);
void equal_to_later_entry_goes_behind(ProblemRecord& pr);
void above_thirty_no_best_record(ProblemRecord& pr);
void satellite_without_angle(ProblemRecord& pr);

struct KGoldenCase {
  const char* name;  // tests/golden/ksearch/<name>.sup and .console
  void (*setup)(ProblemRecord&);
};

inline constexpr std::array<KGoldenCase, 8> k_golden_cases{{
    {"commensurate_f_centred", commensurate_f_centred},
    {"index_limits_last_observation", index_limits_last_observation},
    {"incommensurate_given_ranges", incommensurate_given_ranges},
    {"second_harmonic", second_harmonic},
    {"equal_to_best_takes_first_place", equal_to_best_takes_first_place},
    {"equal_to_later_entry_goes_behind", equal_to_later_entry_goes_behind},
    {"above_thirty_no_best_record", above_thirty_no_best_record},
    {"satellite_without_angle", satellite_without_angle},
}};

struct KGoldenRun {
  KSearchOutcome outcome;
  std::string results;     // the results file
  std::string transcript;  // the console
};

// The case searched as the program searches a k problem (Kvt = 1), on the default threads.
KGoldenRun run_k_golden(const KGoldenCase& c);

}  // namespace magnolite::testing
