// The figure of merit of a propagation vector and the rank of one candidate against another.
#include "ksearch/k_score.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ksearch/k_fom.h"
#include "ksearch/k_kernel.h"

namespace magnolite {

namespace {

// Sorts `v`, whose values lie in (0, top], ascending: by bucket of value first (a counting pass;
// the bucket never decreases with the value), then by insertion, which only has to order the
// values within each bucket. Linear for spread values, where std::sort takes n log n.
void sort_positions(std::vector<double>& v, double top, std::vector<double>& sorted,
                    std::vector<int>& start) {
  const std::size_t n = v.size();
  const double scale = static_cast<double>(n) / top;
  // Small inputs and a useless scale go to std::sort. An infinite top gives scale 0 and a zero top
  // an infinite one, and a NaN fails the test as well, so no such scale reaches the cast to an
  // index.
  if (n < 16 || !(scale > 0) || !std::isfinite(scale)) {
    std::sort(v.begin(), v.end());
    return;
  }
  const auto bucket = [&](double x) {
    // With 20 values and top 2.0 the scale is 10, so 0.55 falls in bucket 5. The value 2.0 itself
    // would give 20, one past the last bucket, hence the clamp to 19.
    return std::min(static_cast<std::size_t>(x * scale), n - 1);
  };
  start.assign(n + 1, 0);
  // Counts are kept one place up, so that the running sum turns start[b] into the number of values
  // in lower buckets, which is the first slot of bucket b. Bucket counts 1, 0, 2 become starts 0,
  // 1, 1, 3.
  for (double x : v) ++start[bucket(x) + 1];
  for (std::size_t b = 1; b <= n; ++b) start[b] += start[b - 1];
  sorted.resize(n);
  for (double x : v) sorted[static_cast<std::size_t>(start[bucket(x)]++)] = x;
  for (std::size_t i = 1; i < n; ++i) {
    const double x = sorted[i];
    std::size_t j = i;
    // A value never has to cross into a lower bucket, so the shifts stay short. The strict
    // comparison stops at an equal value.
    for (; j > 0 && x < sorted[j - 1]; --j) sorted[j] = sorted[j - 1];
    sorted[j] = x;
  }
  // The old buffer of `v` goes to `sorted`, so the next call can reuse the storage of both.
  v.swap(sorted);
}

}  // namespace

std::optional<double> figure_of_merit(int n_obs, int p, int n_poss, double sum_abs_ds,
                                      double floor) {
  // Each fitted parameter uses up one observation. Without at least one left over there is no
  // figure, and the caller gets nullopt rather than a zero or negative one.
  const int left = n_obs - p;
  if (left <= 0 || n_poss <= 0) return std::nullopt;
  // The floor keeps a nearly perfect fit from growing without bound. For 12 observations, p = 2,
  // n_poss = 20, a sum of 0.01 and a lower floor, the mean is 0.01 / 10 = 0.001 and the result (10
  // / 20) / 0.001 = 500. A NaN sum passes through std::max in this argument order and is refused
  // below.
  const double denominator = std::max(sum_abs_ds / left, floor);
  if (!(denominator > 0) || !std::isfinite(denominator)) return std::nullopt;
  return (static_cast<double>(left) / n_poss) / denominator;
}

bool ranks_before(const KFit& a, const KScanOrder& index_a, const KFit& b,
                  const KScanOrder& index_b) {
  // A determined fit goes ahead of an underdetermined one whatever their R. F is compared only
  // when both are determined, because fit stores a placeholder 0 otherwise. Equal F prefers fewer
  // possible positions, then the smaller R, and the scan order settles what remains.
  if (a.underdetermined != b.underdetermined) return !a.underdetermined;
  if (!a.underdetermined) {
    if (a.F != b.F) return a.F > b.F;
    if (a.n_poss != b.n_poss) return a.n_poss < b.n_poss;
  }
  if (a.R != b.R) return a.R < b.R;
  return index_a < index_b;
}

// Takes the limits of scoring from the observations, then stores the parents' indices sorted by
// their own s. positions_in_range relies on that order to stop at the first parent out of reach.
KScorer::KScorer(const ProblemRecord& searched, const KMetric& metric, const ParentTable& parents)
    : pr_(searched), metric_(metric), parents_(parents) {
  double smallest = std::numeric_limits<double>::infinity(), sum = 0;
  for (int i = 0; i < pr_.NOBS; ++i) {
    const float s = pr_.sobs[i] + pr_.sobs_error[i];
    if (s > s_top_) s_top_ = s;
    smallest = std::min(smallest, static_cast<double>(pr_.sobs_error[i]));
    sum += pr_.sobs_error[i];
  }
  // Errors 0.002 and 0.004 give a merge width of 2e-6 and a floor of 0.1 * 0.006 / 2 = 0.0003.
  // With no observations `smallest` is still infinite and the mean would divide by zero, so both
  // are set to 0.
  merge_eps_ = pr_.NOBS > 0 ? 1e-3 * smallest : 0.0;
  floor_ = pr_.NOBS > 0 ? 0.1 * sum / pr_.NOBS : 0.0;
  const std::size_t n = static_cast<std::size_t>(std::max(parents.n_parent, 0));
  std::vector<double> parent_s(n);
  std::vector<int> order(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double s =
        std::sqrt(k_q(metric, static_cast<double>(parents.h[j]), static_cast<double>(parents.k[j]),
                      static_cast<double>(parents.l[j])));
    // A NaN would break the ordering that the sort and the later binary search need. As minus
    // infinity such a parent sorts first and stays within any finite reach, so its satellites are
    // still tested one by one.
    parent_s[j] = std::isnan(s) ? -std::numeric_limits<double>::infinity() : s;
    order[j] = static_cast<int>(j);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return parent_s[a] < parent_s[b]; });
  // Rounded up to an even count, 5 to 6 for example, because the SSE2 loop takes parents two at a
  // time. near_s_ needs no padding, since only the binary search reads it.
  const std::size_t padded = (n + 1) & ~std::size_t{1};
  near_s_.resize(n);
  near_h_.assign(padded, 0.0);
  near_k_.assign(padded, 0.0);
  near_l_.assign(padded, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const int j = order[i];
    near_s_[i] = parent_s[j];
    near_h_[i] = static_cast<double>(parents.h[j]);
    near_k_[i] = static_cast<double>(parents.k[j]);
    near_l_[i] = static_cast<double>(parents.l[j]);
  }
}

KScanInput KScorer::scan_input() const { return scan_input_of(pr_, metric_, parents_); }

KScorer::Scratch::Scratch(const KScorer& s) : scan(s.scan_input()) {
  const int orders = s.pr_.harmonic_index != 0 ? 2 : 1;
  // Room for one position per parent and order, the most that fit can collect, so collecting them
  // does not reallocate. fit overwrites the scratch, so calls running at the same time each need
  // their own.
  positions.reserve(static_cast<std::size_t>(orders) * s.near_h_.size());
}

// Works in double from the unrounded k, unlike the float positions of the scan, so the deviations
// fit sums up do not carry the rounding of k to float.
double KScorer::satellite_s(int p, int order, const std::array<double, 3>& k) const {
  const double n = order;
  return std::sqrt(k_q(metric_, static_cast<double>(parents_.h[p]) - n * k[0],
                       static_cast<double>(parents_.k[p]) - n * k[1],
                       static_cast<double>(parents_.l[p]) - n * k[2]));
}

void KScorer::positions_in_range(const std::array<double, 3>& k, int order, double k_len,
                                 std::vector<double>& out) const {
  // |h - n k| >= |h| - |n k|: a parent farther than s_top + |n k| (with a margin for rounding)
  // has no satellite in range, and neither has any after it.
  const double reach =
      (static_cast<double>(s_top_) + std::fabs(order) * k_len) * (1 + 1e-9) + 1e-12;
  // Parents exactly at the reach are kept. The cut only saves work: each satellite is still tested
  // against s_top_ below.
  const int n_near =
      static_cast<int>(std::upper_bound(near_s_.begin(), near_s_.end(), reach) - near_s_.begin());
  const double top = s_top_;
  // h - n k with n k formed in double, as satellite_s forms it.
  const double n = order, x = n * k[0], y = n * k[1], z = n * k[2];
  const double *h = near_h_.data(), *kk = near_k_.data(), *l = near_l_.data();
#if defined(__SSE2__)
  const SatelliteQPairs pairs(metric_, x, y, z);
  for (int j = 0; j < n_near; j += 2) {
    alignas(16) double s[2];
    _mm_store_pd(s, _mm_sqrt_pd(pairs.at(h + j, kk + j, l + j)));
    // Both comparisons are false for NaN, so a satellite without a real length is dropped along
    // with one at zero.
    if (s[0] > 0 && s[0] <= top) out.push_back(s[0]);
    // The second lane counts only while it is inside the cut. With n_near = 5 the last pass starts
    // at j = 4, and its second lane holds either a parent out of reach or the zero padding, which
    // would add a position belonging to no parent.
    if (j + 1 < n_near && s[1] > 0 && s[1] <= top) out.push_back(s[1]);
  }
#else
  for (int j = 0; j < n_near; ++j) {
    const double s = std::sqrt(k_q(metric_, h[j] - x, kk[j] - y, l[j] - z));
    if (s > 0 && s <= top) out.push_back(s);
  }
#endif
}

// The scan matches satellites in float and decides whether k is accepted at all. An accepted k is
// then measured again in double, and its possible positions are counted for the figure of merit.
std::optional<KFit> KScorer::fit(const std::array<double, 3>& k, int p, Scratch& scratch) const {
  SatelliteScan& scan = scratch.scan;
  const float kx = static_cast<float>(k[0]), ky = static_cast<float>(k[1]),
              kz = static_cast<float>(k[2]);
  if (!scan.evaluate(kx, ky, kz)) return std::nullopt;
  KFit f;
  f.R = scan.r_factor;
  f.p = p;
  const int n_parent = parents_.n_parent;
  double sum_dd = 0;
  f.closest.reserve(static_cast<std::size_t>(pr_.NOBS));
  f.s_cal.reserve(static_cast<std::size_t>(pr_.NOBS));
  for (int i = 0; i < pr_.NOBS; ++i) {
    // The satellite the R-factor uses: the first of the closest matches.
    int best = -1;
    float closest = std::numeric_limits<float>::infinity();
    for (int j = 0; j < scan.n_match[i]; ++j) {
      const int s = scan.match_list[i][j];
      const float dev = std::fabs(scan.sat_s()[s] - pr_.sobs[i]);
      if (dev < closest) {
        closest = dev;
        best = s;
      }
    }
    // Satellites are numbered with all parents at order 1 first, then the same parents at the
    // harmonic order. With 50 parents, satellite 57 is parent 7 of the harmonic.
    const bool harmonic = best >= n_parent;
    const int parent = harmonic ? best - n_parent : best;
    const int order = harmonic ? pr_.harmonic_index : 1;
    const double s_cal = satellite_s(parent, order, k);
    const double ds = std::fabs(static_cast<double>(pr_.sobs[i]) - s_cal);
    f.sum_ds += ds;
    f.max_ds = std::max(f.max_ds, ds);
    sum_dd += s_cal > 0 ? ds / s_cal : 0.0;
    f.closest.push_back({static_cast<int>(parents_.h[parent]), static_cast<int>(parents_.k[parent]),
                         static_cast<int>(parents_.l[parent]), order});
    f.s_cal.push_back(s_cal);
  }
  f.mean_ds = f.sum_ds / pr_.NOBS;
  f.mean_dd_over_d = sum_dd / pr_.NOBS;
  std::vector<double>& positions = scratch.positions;
  positions.clear();
  // Rounding could leave the squared length slightly below zero, and the clamp keeps a NaN out of
  // the reach computed from it.
  const double k_len = std::sqrt(std::max(0.0, k_q(metric_, k[0], k[1], k[2])));
  positions_in_range(k, 1, k_len, positions);
  // The harmonic's positions follow those of order 1 in the same vector, so both orders are sorted
  // and counted together, and coinciding peaks can merge across orders.
  if (pr_.harmonic_index != 0) positions_in_range(k, pr_.harmonic_index, k_len, positions);
  // Already in order, the sort within the count costs little.
  sort_positions(positions, static_cast<double>(s_top_), scratch.sorted, scratch.bucket_start);
  f.n_poss = count_distinct_positions(positions, merge_eps_);
  const std::optional<double> F = figure_of_merit(pr_.NOBS, p, f.n_poss, f.sum_ds, floor_);
  // An F of 0 here stands for no figure, so readers have to look at this flag first, as
  // ranks_before does.
  f.underdetermined = !F.has_value();
  f.F = F.value_or(0.0);
  return f;
}

}  // namespace magnolite
