// Matching observed peaks against a reflection table, and the R-factor of an accepted candidate.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "geometry/reflections.h"
#include "problem/problem_record.h"

namespace magnolite {

constexpr int max_match = 24;  // matches kept per observation

// For each observation, the first max_match table entries (0-based table numbers, in table
// order) whose S lies within the observation's tolerance: |ref_s - sobs| <= sobs_error.
struct MatchTable {
  std::array<int, max_obs> n_match{};
  std::array<std::array<int, max_match>, max_obs> match_list{};
};

// The plain loops: for each observation in order, a scan of the whole table that stops at
// max_match matches. Returns false as soon as more than `max_unexplained` observations have no
// match (the lists of later observations are then not filled); with 0, at the first one. sobs and
// sobs_error hold one entry per observation (at most max_obs).
bool match_literal(const ReflectionTable& table, std::span<const float> sobs,
                   std::span<const float> sobs_error, MatchTable& match, int max_unexplained = 0);

// The same matches from one pass over the table. The observations' tolerance windows are binned
// once, over S from 0 to smax; each table entry then meets only the observations of its bin, and
// the exact test above decides. Gives the lists of match_literal whenever at most
// `max_unexplained` observations have no match, and false exactly when match_literal does.
class ObservationBins {
 public:
  ObservationBins(std::span<const float> sobs, std::span<const float> sobs_error, float smax,
                  int max_unexplained = 0);
  bool match(const ReflectionTable& table, MatchTable& match) const;

 private:
  int bin_of(double s) const;

  std::vector<float> sobs_, sobs_error_;
  int max_unexplained_ = 0;
  int n_bins_ = 1;
  double bins_per_s_ = 0;
  std::vector<int> bin_start_;  // observations of bin b: bin_obs_[bin_start_[b] .. bin_start_[b+1])
  std::vector<int> bin_obs_;
};

// Scores an accepted candidate: for each observation the match with the smallest relative
// deviation |sobs - ref_s| / sobs (the first in list order among equal ones) goes into `closest`,
// and the sum of those deviations, in observation order, is returned. An observation without a
// match counts as fitted at the edge of its window, sobs_error / sobs; its `closest` is the
// table entry nearest to it in S (the first among equal ones; 0 for an empty table).
float r_factor(const ReflectionTable& table, std::span<const float> sobs,
               std::span<const float> sobs_error, const MatchTable& match,
               std::array<int, max_obs>& closest);

}  // namespace magnolite
