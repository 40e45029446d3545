// The rule that accepts a trial propagation vector and gives its R-factor, as every scan and the
// scorer apply it.
//
// Observation i matches the satellites within its tolerance, |S - Sobs| <= err in float. It keeps
// the first max_k_matches of them in the order of the satellite table and takes the closest of
// those, the first in table order on a tie. A vector is accepted when at most max_unexplained
// observations keep none. Its R-factor is 100 x the float sum, in the observations' order, of
// |S - Sobs| / Sobs for the satellite taken, a peak left without one counted as fitted at its
// tolerance, err / Sobs.
#pragma once

#include <array>
#include <cmath>
#include <limits>

#include "problem/problem_record.h"

namespace magnolite {

constexpr int max_k_matches = 24;  // satellites kept per observation

// The satellites one observation keeps, in table order.
using KMatchList = std::array<int, max_k_matches>;

// The float test of one satellite against one observation.
inline bool within_tolerance(float s, float sobs, float err) { return std::fabs(s - sobs) <= err; }

// Into `list`, the first max_k_matches satellites s of 0 .. n_sat - 1 for which within(s) holds;
// returns how many.
template <class Within>
inline int keep_matches(int n_sat, Within&& within, int* list) {
  int n = 0;
  for (int s = 0; s < n_sat; ++s) {
    if (within(s)) {
      if (n == max_k_matches) break;
      list[n++] = s;
    }
  }
  return n;
}

// The satellite an observation takes of those it keeps, offered in any order: the smallest
// deviation, the lowest index in the table on a tie (in table order, the first).
struct KClosest {
  int index = -1;  // -1 while none was offered
  float deviation = std::numeric_limits<float>::infinity();
  void offer(int s, float dev) {
    if (dev < deviation || (dev == deviation && s < index)) {
      deviation = dev;
      index = s;
    }
  }
};

// The count of observations without a match and the R sum of one vector, the observations given
// in order.
class KRSum {
 public:
  explicit KRSum(int max_unexplained) : max_unexplained_(max_unexplained) {}
  // An observation that keeps n satellites; false when it keeps none and is one more than
  // max_unexplained: the vector is rejected.
  bool admit(int n) { return n != 0 || ++unexplained_ <= max_unexplained_; }
  // The term of an observation: the deviation of the satellite taken, or its tolerance when it
  // keeps none.
  void add(float sobs, float err, int n, float closest) { sum_ += (n != 0 ? closest : err) / sobs; }
  float r_factor() const { return 100.0f * sum_; }  // percent

 private:
  int max_unexplained_;
  int unexplained_ = 0;
  float sum_ = 0.0f;
};

// The rule over a satellite table: within_of(i) the tolerance test of observation i, a predicate
// of the satellite's index, s_of(s) the float S of satellite s (asked only of the satellites kept,
// and only once the vector is accepted). Fills n_match, match_list and taken (the satellite each
// observation takes, -1 for none) and sets r_factor; false, as soon as an observation rejects
// the vector, with the observations after it left as they were and r_factor unchanged.
template <class WithinOf, class SOf>
inline bool accept_vector(int nobs, int n_sat, const std::array<float, max_obs>& sobs,
                          const std::array<float, max_obs>& sobs_error, int max_unexplained,
                          WithinOf&& within_of, SOf&& s_of, std::array<int, max_obs>& n_match,
                          std::array<KMatchList, max_obs>& match_list,
                          std::array<int, max_obs>& taken, float& r_factor) {
  KRSum r(max_unexplained);
  for (int i = 0; i < nobs; ++i) {
    const int n = keep_matches(n_sat, within_of(i), match_list[i].data());
    n_match[i] = n;
    if (!r.admit(n)) return false;
  }
  for (int i = 0; i < nobs; ++i) {
    KClosest c;
    for (int t = 0; t < n_match[i]; ++t) {
      const int s = match_list[i][t];
      c.offer(s, std::fabs(s_of(s) - sobs[i]));
    }
    taken[i] = c.index;
    r.add(sobs[i], sobs_error[i], n_match[i], c.deviation);
  }
  r_factor = r.r_factor();
  return true;
}

}  // namespace magnolite
