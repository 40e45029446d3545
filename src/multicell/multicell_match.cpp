// Matching observations against a reflection table: the plain scan and the binned single pass.
#include "multicell/multicell_match.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace magnolite {

namespace {

constexpr int kBins = 4096;
// A float |ref_s - sobs| <= sobs_error holds only if the exact difference is within
// sobs_error * (1 + 2^-23); the bins use a wider window so the exact test alone decides.
constexpr double kRelativeMargin = 1e-6;
constexpr double kAbsoluteMargin = 1e-37;

inline bool within(float s, float sobs, float sobs_error) {
  return std::fabs(s - sobs) <= sobs_error;
}

// The table entry closest to s on the S scale, the first among equal ones; 0 for an empty table.
int nearest_entry(const ReflectionTable& table, float s) {
  int nearest = 0;
  float best = std::numeric_limits<float>::infinity();
  for (int j = 0; j < table.NRef; ++j) {
    const float d = std::fabs(table.ref_s[j] - s);
    if (d < best) {
      best = d;
      nearest = j;
    }
  }
  return nearest;
}

}  // namespace

bool match_literal(const ReflectionTable& table, std::span<const float> sobs,
                   std::span<const float> sobs_error, MatchTable& match, int max_unexplained) {
  const int nobs = static_cast<int>(sobs.size());
  int unexplained = 0;
  for (int i = 0; i < nobs; ++i) {
    int n = 0;
    for (int j = 0; j < table.NRef; ++j) {
      if (within(table.ref_s[j], sobs[i], sobs_error[i])) {
        if (n == max_match) break;
        match.match_list[i][n++] = j;
      }
    }
    match.n_match[i] = n;
    if (n == 0 && ++unexplained > max_unexplained) return false;
  }
  return true;
}

ObservationBins::ObservationBins(std::span<const float> sobs, std::span<const float> sobs_error,
                                 float smax, int max_unexplained)
    : sobs_(sobs.begin(), sobs.end()),
      sobs_error_(sobs_error.begin(), sobs_error.end()),
      max_unexplained_(max_unexplained) {
  if (std::isfinite(smax) && smax > 0.0f) {
    n_bins_ = kBins;
    bins_per_s_ = kBins / static_cast<double>(smax);
  }
  const int nobs = static_cast<int>(sobs_.size());
  // Bin range of every observation that can match at all; every bin when the window is not
  // finite.
  std::vector<std::array<int, 2>> range(nobs, {1, 0});
  for (int i = 0; i < nobs; ++i) {
    const double err = sobs_error_[i];
    if (!(err >= 0)) continue;  // negative or NaN: nothing matches
    const double half = err * (1 + kRelativeMargin) + kAbsoluteMargin;
    const double lo = sobs_[i] - half, hi = sobs_[i] + half;
    if (std::isfinite(lo) && std::isfinite(hi))
      range[i] = {bin_of(lo), bin_of(hi)};
    else
      range[i] = {0, n_bins_ - 1};
  }
  bin_start_.assign(n_bins_ + 1, 0);
  for (const auto& r : range)
    for (int b = r[0]; b <= r[1]; ++b) ++bin_start_[b + 1];
  for (int b = 0; b < n_bins_; ++b) bin_start_[b + 1] += bin_start_[b];
  bin_obs_.resize(bin_start_[n_bins_]);
  std::vector<int> fill(bin_start_.begin(), bin_start_.end() - 1);
  for (int i = 0; i < nobs; ++i)  // ascending observation numbers within each bin
    for (int b = range[i][0]; b <= range[i][1]; ++b) bin_obs_[fill[b]++] = i;
}

// Monotone in s, so a window [lo, hi] around sobs covers the bin of every S inside it.
int ObservationBins::bin_of(double s) const {
  const double x = s * bins_per_s_;
  if (!(x >= 0)) return 0;
  if (x >= n_bins_) return n_bins_ - 1;
  return static_cast<int>(x);
}

bool ObservationBins::match(const ReflectionTable& table, MatchTable& match) const {
  const int nobs = static_cast<int>(sobs_.size());
  std::fill_n(match.n_match.begin(), nobs, 0);
  const float* const ref_s = table.ref_s.data();
  const int* const start = bin_start_.data();
  const int* const obs = bin_obs_.data();
  for (int j = 0; j < table.NRef; ++j) {
    const float s = ref_s[j];
    const int b = bin_of(s);
    for (int q = start[b]; q < start[b + 1]; ++q) {
      const int i = obs[q];
      int& n = match.n_match[i];
      if (n < max_match && within(s, sobs_[i], sobs_error_[i])) match.match_list[i][n++] = j;
    }
  }
  int unexplained = 0;
  for (int i = 0; i < nobs; ++i)
    if (match.n_match[i] == 0 && ++unexplained > max_unexplained_) return false;
  return true;
}

float r_factor(const ReflectionTable& table, std::span<const float> sobs,
               std::span<const float> sobs_error, const MatchTable& match,
               std::array<int, max_obs>& closest) {
  float r = 0.0f;
  const int nobs = static_cast<int>(sobs.size());
  for (int i = 0; i < nobs; ++i) {
    if (match.n_match[i] == 0) {
      closest[i] = nearest_entry(table, sobs[i]);
      r = r + sobs_error[i] / sobs[i];
      continue;
    }
    float best = 1.0e30f;
    closest[i] = match.match_list[i][0];
    for (int q = 0; q < match.n_match[i]; ++q) {
      const int j = match.match_list[i][q];
      const float dev = std::fabs(sobs[i] - table.ref_s[j]) / sobs[i];
      if (dev < best) {
        best = dev;
        closest[i] = j;
      }
    }
    r = r + best;
  }
  return r;
}

}  // namespace magnolite
