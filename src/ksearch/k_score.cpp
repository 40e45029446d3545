// The figure of merit of a propagation vector and the rank of one candidate against another.
#include "ksearch/k_score.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ksearch/k_fom.h"

namespace magnolite {

std::optional<double> figure_of_merit(int n_obs, int p, int n_poss, double sum_abs_ds,
                                      double floor) {
  const int left = n_obs - p;
  if (left <= 0 || n_poss <= 0) return std::nullopt;
  const double denominator = std::max(sum_abs_ds / left, floor);
  if (!(denominator > 0) || !std::isfinite(denominator)) return std::nullopt;
  return (static_cast<double>(left) / n_poss) / denominator;
}

bool ranks_before(const KFit& a, const KScanOrder& index_a, const KFit& b,
                  const KScanOrder& index_b) {
  if (a.underdetermined != b.underdetermined) return !a.underdetermined;
  if (!a.underdetermined) {
    if (a.F != b.F) return a.F > b.F;
    if (a.n_poss != b.n_poss) return a.n_poss < b.n_poss;
  }
  if (a.R != b.R) return a.R < b.R;
  return index_a < index_b;
}

KScorer::KScorer(const ProblemRecord& searched, const KMetric& metric, const ParentTable& parents)
    : pr_(searched), metric_(metric), parents_(parents) {
  double smallest = std::numeric_limits<double>::infinity(), sum = 0;
  for (int i = 0; i < pr_.NOBS; ++i) {
    const float s = pr_.sobs[i] + pr_.sobs_error[i];
    if (s > s_top_) s_top_ = s;
    smallest = std::min(smallest, static_cast<double>(pr_.sobs_error[i]));
    sum += pr_.sobs_error[i];
  }
  merge_eps_ = pr_.NOBS > 0 ? 1e-3 * smallest : 0.0;
  floor_ = pr_.NOBS > 0 ? 0.1 * sum / pr_.NOBS : 0.0;
  parent_s_.resize(static_cast<std::size_t>(parents.n_parent));
  for (int j = 0; j < parents.n_parent; ++j) {
    parent_s_[static_cast<std::size_t>(j)] =
        std::sqrt(k_q(metric, static_cast<double>(parents.h[j]), static_cast<double>(parents.k[j]),
                      static_cast<double>(parents.l[j])));
  }
}

KScorer::Scratch::Scratch(const KScorer& s)
    : scan(s.metric_, s.parents_, s.pr_.harmonic_index, s.pr_.NOBS, s.pr_.sobs, s.pr_.sobs_error) {}

double KScorer::satellite_s(int p, int order, const std::array<double, 3>& k) const {
  const double n = order;
  return std::sqrt(k_q(metric_, static_cast<double>(parents_.h[p]) - n * k[0],
                       static_cast<double>(parents_.k[p]) - n * k[1],
                       static_cast<double>(parents_.l[p]) - n * k[2]));
}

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
  // |h - n k| >= |h| - |n k|: a parent farther than s_top + |n k| (with a margin for rounding)
  // has no satellite in range.
  std::vector<double>& positions = scratch.positions;
  positions.clear();
  const double k_len = std::sqrt(std::max(0.0, k_q(metric_, k[0], k[1], k[2])));
  const int orders = pr_.harmonic_index != 0 ? 2 : 1;
  for (int o = 0; o < orders; ++o) {
    const int order = o == 0 ? 1 : pr_.harmonic_index;
    const double reach =
        (static_cast<double>(s_top_) + std::fabs(order) * k_len) * (1 + 1e-9) + 1e-12;
    for (int j = 0; j < n_parent; ++j) {
      if (parent_s_[static_cast<std::size_t>(j)] > reach) continue;
      const double s = satellite_s(j, order, k);
      if (s > 0 && s <= static_cast<double>(s_top_)) positions.push_back(s);
    }
  }
  f.n_poss = count_distinct_positions(positions, merge_eps_);
  const std::optional<double> F = figure_of_merit(pr_.NOBS, p, f.n_poss, f.sum_ds, floor_);
  f.underdetermined = !F.has_value();
  f.F = F.value_or(0.0);
  return f;
}

}  // namespace magnolite
