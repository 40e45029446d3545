// The figure of merit of a propagation vector and the rank of one candidate against another.
#include "ksearch/candidates/score.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ksearch/grid/constraints.h"
#include "ksearch/scan/pair_lengths.h"

namespace magnolite {

namespace {

// Sorts `v`, whose values lie in (0, top], ascending: by bucket of value first (a counting pass;
// the bucket never decreases with the value), then by insertion, which only has to order the
// values within each bucket. Linear for spread values, where std::sort takes n log n.
void sort_positions(ScratchVector<double>& v, double top, ScratchVector<double>& sorted,
                    std::vector<int>& start) {
  const std::size_t n = v.size();
  const double scale = static_cast<double>(n) / top;
  if (n < 16 || !(scale > 0) || !std::isfinite(scale)) {
    std::sort(v.begin(), v.end());
    return;
  }
  const auto bucket = [&](double x) {
    return std::min(static_cast<std::size_t>(x * scale), n - 1);
  };
  start.assign(n + 1, 0);
  for (double x : v) ++start[bucket(x) + 1];
  for (std::size_t b = 1; b <= n; ++b) start[b] += start[b - 1];
  sorted.resize(n);
  for (double x : v) sorted[static_cast<std::size_t>(start[bucket(x)]++)] = x;
  for (std::size_t i = 1; i < n; ++i) {
    const double x = sorted[i];
    std::size_t j = i;
    for (; j > 0 && x < sorted[j - 1]; --j) sorted[j] = sorted[j - 1];
    sorted[j] = x;
  }
  v.swap(sorted);
}

constexpr double kNearMargin = 1e-5;  // relative: satellites kept for matching beyond s_top

}  // namespace

std::optional<double> figure_of_merit(int n_obs, int p, int n_poss, double sum_abs_ds,
                                      double floor) {
  const int left = n_obs - p;
  if (left <= 0 || n_poss <= 0) return std::nullopt;
  const double denominator = std::max(sum_abs_ds / left, floor);
  if (!(denominator > 0) || !std::isfinite(denominator)) return std::nullopt;
  return (static_cast<double>(left) / n_poss) / denominator;
}

bool ranks_before(const KRank& a, const KScanOrder& index_a, const KRank& b,
                  const KScanOrder& index_b) {
  if (a.underdetermined != b.underdetermined) return !a.underdetermined;
  if (!a.underdetermined) {
    if (a.F != b.F) return a.F > b.F;
    if (a.p != b.p) return a.p < b.p;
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
  const std::size_t n = static_cast<std::size_t>(std::max(parents.n_parent, 0));
  std::vector<double> parent_s(n);
  std::vector<int> order(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double s =
        std::sqrt(k_q(metric, static_cast<double>(parents.h[j]), static_cast<double>(parents.k[j]),
                      static_cast<double>(parents.l[j])));
    parent_s[j] = std::isnan(s) ? -std::numeric_limits<double>::infinity() : s;
    order[j] = static_cast<int>(j);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return parent_s[a] < parent_s[b]; });
  const std::size_t padded = (n + 1) & ~std::size_t{1};
  near_s_.resize(n);
  near_parent_.resize(n);
  near_h_.assign(padded, 0.0);
  near_k_.assign(padded, 0.0);
  near_l_.assign(padded, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const int j = order[i];
    near_s_[i] = parent_s[j];
    near_parent_[i] = j;
    near_h_[i] = static_cast<double>(parents.h[j]);
    near_k_[i] = static_cast<double>(parents.k[j]);
    near_l_[i] = static_cast<double>(parents.l[j]);
  }
  build_box();
}

void KScorer::build_box() {
  const KMetric& m = metric_;
  const double minor[3] = {m.g22 * m.g33 - m.g23 * m.g23, m.g11 * m.g33 - m.g13 * m.g13,
                           m.g11 * m.g22 - m.g12 * m.g12};
  const double det = m.g11 * minor[0] - m.g12 * (m.g12 * m.g33 - m.g23 * m.g13) +
                     m.g13 * (m.g12 * m.g23 - m.g22 * m.g13);
  if (!(det > 0) || !std::isfinite(det) || !(m.g33 > 0) || !std::isfinite(m.g33)) return;
  for (int i = 0; i < 3; ++i) {
    unit_[i] = std::sqrt(minor[i] / det);
    if (!(unit_[i] > 0) || !std::isfinite(unit_[i])) return;
  }
  const std::size_t n = static_cast<std::size_t>(std::max(parents_.n_parent, 0));
  if (n == 0) return;
  // In double: the indices of a table cut at max_parents can reach far along its first axis.
  std::array<double, 3> half{};
  for (std::size_t j = 0; j < n; ++j) {
    half[0] = std::max(half[0], std::fabs(static_cast<double>(parents_.h[j])));
    half[1] = std::max(half[1], std::fabs(static_cast<double>(parents_.k[j])));
    half[2] = std::max(half[2], std::fabs(static_cast<double>(parents_.l[j])));
  }
  const double cells = (2 * half[0] + 1) * (2 * half[1] + 1) * (2 * half[2] + 1);
  if (!(cells <= 8.0 * static_cast<double>(n) + 4096.0)) return;
  for (int a = 0; a < 3; ++a) box_half_[a] = static_cast<std::int64_t>(half[a]);
  density_ = static_cast<double>(n) / cells;
  box_parent_.assign(static_cast<std::size_t>(cells), -1);
  for (std::size_t j = 0; j < n; ++j)
    box_parent_[box_cell(parents_.h[j], parents_.k[j], parents_.l[j])] =
        static_cast<std::int32_t>(j);
}

std::size_t KScorer::box_cell(std::int64_t h, std::int64_t k, std::int64_t l) const {
  return static_cast<std::size_t>(((h + box_half_[0]) * (2 * box_half_[1] + 1) + k + box_half_[1]) *
                                      (2 * box_half_[2] + 1) +
                                  l + box_half_[2]);
}

namespace {

// The smallest integer >= t and the largest <= t, for |t| well inside the int64 range.
double ceil_small(double t) {
  const double i = static_cast<double>(static_cast<std::int64_t>(t));
  return i < t ? i + 1 : i;
}
double floor_small(double t) {
  const double i = static_cast<double>(static_cast<std::int64_t>(t));
  return i > t ? i - 1 : i;
}

}  // namespace

template <class Take>
bool KScorer::walk_ball(const std::array<double, 3>& nk, double radius, int n_near,
                        Take&& take) const {
  if (box_parent_.empty()) return false;
  // The indices lo..hi of the box within reach t0..t1 along one axis; false when none is.
  const auto clip = [](double t0, double t1, double half, double& lo, double& hi) {
    if (!(t1 >= -half) || !(t0 <= half)) return false;
    lo = t0 > -half ? ceil_small(t0) : -half;
    hi = t1 < half ? floor_small(t1) : half;
    return lo <= hi;
  };
  std::array<double, 3> w{};
  for (int a = 0; a < 3; ++a) w[a] = radius * unit_[a] * (1 + 1e-6) + 1e-6;
  double h_lo, h_hi, k_lo, k_hi;
  if (!clip(nk[0] - w[0], nk[0] + w[0], static_cast<double>(box_half_[0]), h_lo, h_hi) ||
      !clip(nk[1] - w[1], nk[1] + w[1], static_cast<double>(box_half_[1]), k_lo, k_hi))
    return true;  // no parent near: nothing to take
  // A row costs about two parents, and the ball holds about 4/3 pi w0 w1 w2 of the box's points
  // (fewer on an oblique metric): walk it only where that is less than the parents by |h|.
  const double rows = (h_hi - h_lo + 1) * (k_hi - k_lo + 1);
  const double in_ball = 4.19 * w[0] * w[1] * w[2] * density_;
  if (2 * rows + in_ball >= static_cast<double>(n_near)) return false;
  const KMetric& m = metric_;
  const double r2 = radius * radius;
  const double l_half = static_cast<double>(box_half_[2]);
  for (double h = h_lo; h <= h_hi; ++h) {
    const double dx = h - nk[0];
    for (double k = k_lo; k <= k_hi; ++k) {
      const double dy = k - nk[1];
      // |(dx, dy, l - nk_z)|^2 <= radius^2, a quadratic in t = l - nk_z.
      const double b = m.g13 * dx + m.g23 * dy;
      const double c = m.g11 * dx * dx + m.g22 * dy * dy + 2 * m.g12 * dx * dy;
      const double disc = b * b - m.g33 * (c - r2);
      if (!(disc >= 0)) continue;
      const double root = std::sqrt(disc);
      double l_lo, l_hi;
      if (!clip(nk[2] + (-b - root) / m.g33 - 1e-6, nk[2] + (-b + root) / m.g33 + 1e-6, l_half,
                l_lo, l_hi))
        continue;
      const std::size_t row =
          box_cell(static_cast<std::int64_t>(h), static_cast<std::int64_t>(k), 0);
      for (double l = l_lo; l <= l_hi; ++l) {
        const std::int32_t j =
            box_parent_[row + static_cast<std::size_t>(static_cast<std::int64_t>(l))];
        if (j < 0) continue;
        // The satellite as the walk by |h| forms it: h - n k in double, then its q.
        take(j, std::sqrt(k_q(m, h - nk[0], k - nk[1], l - nk[2])));
      }
    }
  }
  return true;
}

KScanInput KScorer::scan_input() const { return scan_input_of(pr_, metric_, parents_); }

KScorer::Scratch::Scratch(const KScorer& s) : scan(s.scan_input()) {
  const int orders = s.pr_.harmonic_index != 0 ? 2 : 1;
  positions.reserve(static_cast<std::size_t>(orders) * s.near_h_.size());
}

double KScorer::satellite_s(int p, int order, const std::array<double, 3>& k) const {
  const double n = order;
  return std::sqrt(k_q(metric_, static_cast<double>(parents_.h[p]) - n * k[0],
                       static_cast<double>(parents_.k[p]) - n * k[1],
                       static_cast<double>(parents_.l[p]) - n * k[2]));
}

void KScorer::positions_in_range(const std::array<double, 3>& k, int order, double k_len,
                                 ScratchVector<double>* out, ScratchVector<NearSatellite>* near,
                                 int first) const {
  // |h - n k| >= |h| - |n k|: a parent farther than s_top + |n k| (with a margin for rounding)
  // has no satellite in range, and neither has any after it. A satellite the float test matches
  // lies within s_top to rounding: those within kNearMargin are kept for matching.
  const double top = s_top_;
  const double near_top = near != nullptr ? top * (1 + kNearMargin) : top;
  const double reach = (near_top + std::fabs(order) * k_len) * (1 + 1e-9) + 1e-12;
  const int n_near =
      static_cast<int>(std::upper_bound(near_s_.begin(), near_s_.end(), reach) - near_s_.begin());
  // h - n k with n k formed in double, as satellite_s forms it.
  const double n = order, x = n * k[0], y = n * k[1], z = n * k[2];
  const double *h = near_h_.data(), *kk = near_k_.data(), *l = near_l_.data();
  // Written in place and kept by advancing the count (no branch per satellite): room for every
  // satellite first, the unused tail cut after.
  const std::size_t out_base = out != nullptr ? out->size() : 0;
  const std::size_t near_base = near != nullptr ? near->size() : 0;
  const std::size_t room = static_cast<std::size_t>(n_near) + 1;
  double* o = nullptr;
  NearSatellite* nr = nullptr;
  if (out != nullptr) {
    out->resize(out_base + room);
    o = out->data() + out_base;
  }
  if (near != nullptr) {
    near->resize(near_base + room);
    nr = near->data() + near_base;
  }
  std::size_t n_out = 0, n_nr = 0;
  // j: the parent's index in the table.
  const auto take_parent = [&](int j, double s) {
    if (o != nullptr) {
      o[n_out] = s;
      n_out += static_cast<std::size_t>(s > 0) & static_cast<std::size_t>(s <= top);
    }
    if (nr != nullptr) {
      nr[n_nr] = {first + j, static_cast<float>(s)};
      n_nr += static_cast<std::size_t>(s <= near_top);
    }
  };
  // j: the parent's place by |h|.
  const auto take = [&](int j, double s) {
    take_parent(near_parent_[static_cast<std::size_t>(j)], s);
  };
  // Every satellite kept lies within near_top of the origin, so within it (and rounding) of n k.
  if (walk_ball({x, y, z}, near_top * (1 + 1e-9) + 1e-12, n_near, take_parent)) {
    if (out != nullptr) out->resize(out_base + n_out);
    if (near != nullptr) near->resize(near_base + n_nr);
    return;
  }
#if defined(__SSE2__)
  const SatelliteQPairs pairs(metric_, x, y, z);
  for (int j = 0; j < n_near; j += 2) {
    alignas(16) double s[2];
    _mm_store_pd(s, _mm_sqrt_pd(pairs.at(h + j, kk + j, l + j)));
    take(j, s[0]);
    if (j + 1 < n_near) take(j + 1, s[1]);
  }
#else
  for (int j = 0; j < n_near; ++j) take(j, std::sqrt(k_q(metric_, h[j] - x, kk[j] - y, l[j] - z)));
#endif
  if (out != nullptr) out->resize(out_base + n_out);
  if (near != nullptr) near->resize(near_base + n_nr);
}

bool KScorer::match_in_range(Scratch& scratch, float& r_factor, std::vector<int>& best) const {
  std::vector<std::pair<int, float>>& found = scratch.found;
  best.assign(static_cast<std::size_t>(pr_.NOBS), -1);
  // accept_vector's rule, with the satellites offered out of table order: the kept ones are the
  // first max_k_matches by index, and KClosest takes the lowest index on a tie.
  KRSum r(pr_.max_unexplained);
  for (int i = 0; i < pr_.NOBS; ++i) {
    const float so = pr_.sobs[i];
    const float err = pr_.sobs_error[i];
    found.clear();
    for (const NearSatellite& sat : scratch.near) {
      if (within_tolerance(sat.s, so, err)) found.emplace_back(sat.index, std::fabs(sat.s - so));
    }
    const int n = static_cast<int>(std::min(found.size(), std::size_t{max_k_matches}));
    if (!r.admit(n)) return false;
    // Only which are kept needs the order: a selection, not a sort (a tolerance wide enough to
    // take every satellite makes the list as long as the table).
    const auto by_index = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (found.size() > static_cast<std::size_t>(max_k_matches)) {
      std::nth_element(found.begin(), found.begin() + max_k_matches, found.end(), by_index);
      found.resize(max_k_matches);
    }
    KClosest c;
    for (const auto& [sat, dev] : found) c.offer(sat, dev);
    best[static_cast<std::size_t>(i)] = c.index;
    r.add(so, err, n, c.deviation);
  }
  r_factor = r.r_factor();
  return true;
}

std::optional<KFit> KScorer::fit(const std::array<double, 3>& k, int p, Scratch& scratch,
                                 Parts parts) const {
  const bool with_positions = parts != Parts::assignment;
  const bool with_lists = parts != Parts::score;
  const float kx = static_cast<float>(k[0]), ky = static_cast<float>(k[1]),
              kz = static_cast<float>(k[2]);
  const int n_parent = parents_.n_parent;
  const int harmonic = pr_.harmonic_index;
  const double k_len = std::sqrt(std::max(0.0, k_q(metric_, k[0], k[1], k[2])));
  ScratchVector<double>& positions = scratch.positions;
  positions.clear();
  ScratchVector<double>* out = with_positions ? &positions : nullptr;
  KFit f;
  f.p = p;
  std::vector<int>& best = scratch.best;
  if (k[0] == kx && k[1] == ky && k[2] == kz) {
    // k as the scan holds it: its satellites near the peaks are all the matching needs.
    scratch.near.clear();
    positions_in_range(k, 1, k_len, out, &scratch.near, 0);
    if (harmonic != 0) positions_in_range(k, harmonic, k_len, out, &scratch.near, n_parent);
    float r = 0;
    if (!match_in_range(scratch, r, best)) return std::nullopt;
    f.R = r;
  } else {
    SatelliteScan& scan = scratch.scan;
    if (!scan.evaluate(kx, ky, kz)) return std::nullopt;
    f.R = scan.r_factor;
    // The satellite the R-factor uses.
    best.assign(scan.taken.begin(), scan.taken.begin() + pr_.NOBS);
    if (with_positions) {
      positions_in_range(k, 1, k_len, out, nullptr, 0);
      if (harmonic != 0) positions_in_range(k, harmonic, k_len, out, nullptr, n_parent);
    }
  }
  double sum_dd = 0;
  if (with_lists) {
    f.closest.reserve(static_cast<std::size_t>(pr_.NOBS));
    f.s_cal.reserve(static_cast<std::size_t>(pr_.NOBS));
  }
  for (int i = 0; i < pr_.NOBS; ++i) {
    const int sat = best[static_cast<std::size_t>(i)];
    if (sat < 0) {  // left out: fitted at its tolerance
      const double ds = pr_.sobs_error[i];
      f.sum_ds += ds;
      f.max_ds = std::max(f.max_ds, ds);
      sum_dd += ds / pr_.sobs[i];
      if (!with_lists) continue;
      f.closest.push_back({0, 0, 0, 0});
      f.s_cal.push_back(0.0);
      f.unexplained.push_back(i);
      continue;
    }
    const bool is_harmonic = sat >= n_parent;
    const int parent = is_harmonic ? sat - n_parent : sat;
    const int order = is_harmonic ? harmonic : 1;
    const double s_cal = satellite_s(parent, order, k);
    const double ds = std::fabs(static_cast<double>(pr_.sobs[i]) - s_cal);
    f.sum_ds += ds;
    f.max_ds = std::max(f.max_ds, ds);
    sum_dd += s_cal > 0 ? ds / s_cal : 0.0;
    if (!with_lists) continue;
    f.closest.push_back({static_cast<int>(parents_.h[parent]), static_cast<int>(parents_.k[parent]),
                         static_cast<int>(parents_.l[parent]), order});
    f.s_cal.push_back(s_cal);
  }
  f.mean_ds = f.sum_ds / pr_.NOBS;
  f.mean_dd_over_d = sum_dd / pr_.NOBS;
  if (!with_positions) return f;
  // Already in order, the sort within the count costs little.
  sort_positions(positions, static_cast<double>(s_top_), scratch.sorted, scratch.bucket_start);
  f.n_poss = count_distinct_sorted(positions, merge_eps_);
  const std::optional<double> F = figure_of_merit(pr_.NOBS, p, f.n_poss, f.sum_ds, floor_);
  f.underdetermined = !F.has_value();
  f.F = F.value_or(0.0);
  return f;
}

}  // namespace magnolite
