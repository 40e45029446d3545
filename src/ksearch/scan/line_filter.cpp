// Quadratic-form windows of the observations and the candidate points of one grid line.
#include "ksearch/scan/line_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "problem/bit_cast.h"

namespace magnolite {

namespace {

// Relative margin of a plane's bounds, as kQMargin far above the rounding of the double sums and
// far below any tolerance window.
constexpr double kPlaneMargin = 1e-6;

// Work of the filter of one line, in units of one satellite q computed at a grid point: the
// vertex of a satellite of the plane, a look at one for an observation, and one kz range found
// (square roots, two bisections over the line, its share of the sort).
constexpr double kVertexWork = 4;
constexpr double kLookWork = 1;
constexpr double kRangeWork = 32;
// Relative slack on the squared reach of a satellite in the test without a square root.
constexpr double kReachSlack = 1 + 1e-9;

// Smallest value in [lo, hi] at which the never-decreasing-to-true predicate holds, hi + 1 if
// none. `guess` is where to start looking.
template <class Pred>
std::int64_t first_true(std::int64_t lo, std::int64_t hi, std::int64_t guess, Pred pred) {
  std::int64_t a = lo - 1, b = hi + 1;  // pred(a) false, pred(b) true, by convention
  if (lo > hi) return b;
  const std::int64_t g = std::clamp(guess, lo, hi);
  if (pred(g)) {
    b = g;
    for (std::int64_t step = 1; b - step > a; step *= 2) {
      if (!pred(b - step)) {
        a = b - step;
        break;
      }
      b -= step;
    }
  } else {
    a = g;
    for (std::int64_t step = 1; a + step < b; step *= 2) {
      if (pred(a + step)) {
        b = a + step;
        break;
      }
      a += step;
    }
  }
  while (b - a > 1) {
    const std::int64_t mid = a + (b - a) / 2;
    if (pred(mid))
      b = mid;
    else
      a = mid;
  }
  return b;
}

// The same on the bit patterns of the non-negative doubles or floats (ordered as the values).
template <class U, class Pred>
U first_true_bits(U lo, U hi, Pred pred) {  // pred(hi) must hold
  while (lo < hi) {
    const U mid = lo + (hi - lo) / 2;
    if (pred(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

}  // namespace

QWindow q_window(float sobs, float sobs_error, bool& ok) {
  ok = false;
  QWindow w;
  if (!(sobs > 0.0f) || !std::isfinite(sobs)) return w;
  const auto pass = [sobs, sobs_error](float x) { return std::fabs(x - sobs) <= sobs_error; };
  const auto length = [](double q) { return static_cast<float>(std::sqrt(q)); };
  ok = true;
  if (!pass(sobs)) return w;  // the nearest length fails: nothing passes

  // The passing lengths: an interval [x_lo, x_hi] of non-negative floats around sobs.
  using U32 = std::uint32_t;
  using U64 = std::uint64_t;
  const U32 f_seed = bit_cast<U32>(sobs);
  const U32 f_inf = bit_cast<U32>(std::numeric_limits<float>::infinity());
  const U32 x_lo_bits =
      first_true_bits<U32>(0, f_seed, [&](U32 b) { return pass(bit_cast<float>(b)); });
  const U32 x_hi_bits = pass(std::numeric_limits<float>::infinity())
                            ? f_inf
                            : first_true_bits<U32>(f_seed, f_inf, [&](U32 b) {
                                return !pass(bit_cast<float>(b));
                              }) - 1;
  const float x_lo = bit_cast<float>(x_lo_bits);
  const float x_hi = bit_cast<float>(x_hi_bits);

  // The q whose length lies in [x_lo, x_hi].
  const U64 d_inf = bit_cast<U64>(kInf);
  const U64 q_lo_bits =
      first_true_bits<U64>(0, d_inf, [&](U64 b) { return length(bit_cast<double>(b)) >= x_lo; });
  const U64 q_hi_bits = x_hi_bits == f_inf ? d_inf : first_true_bits<U64>(0, d_inf, [&](U64 b) {
                                                       return length(bit_cast<double>(b)) > x_hi;
                                                     }) - 1;
  w.lo = bit_cast<double>(q_lo_bits);
  w.hi = bit_cast<double>(q_hi_bits);

  // Both sides of both bounds against the float test itself.
  const auto pass_q = [&](double q) { return pass(length(q)); };
  ok = pass_q(w.lo) && pass_q(w.hi) && w.lo <= w.hi &&
       (q_lo_bits == 0 || !pass_q(bit_cast<double>(q_lo_bits - 1))) &&
       (q_hi_bits == d_inf || !pass_q(bit_cast<double>(q_hi_bits + 1)));
  return w;
}

KLineFilter::KLineFilter(const KScanInput& in, const KGrid& grid, float max_abs_kx,
                         float max_abs_ky)
    : m_(in.metric), nobs_(in.nobs), max_unexplained_(in.max_unexplained), grid_(grid) {
  const ParentTable& parents = in.parents;
  const int harmonic_index = in.harmonic_index, nobs = in.nobs;
  const int n_parent = parents.n_parent;
  n_sat_ = harmonic_index != 0 ? 2 * n_parent : n_parent;
  h_.resize(n_sat_);
  k_.resize(n_sat_);
  l_.resize(n_sat_);
  order_.resize(n_sat_);
  double max_index = 0;
  for (int s = 0; s < n_sat_; ++s) {
    const int p = s < n_parent ? s : s - n_parent;
    h_[s] = static_cast<double>(parents.h[p]);
    k_[s] = static_cast<double>(parents.k[p]);
    l_[s] = static_cast<double>(parents.l[p]);
    order_[s] = s < n_parent ? 1.0 : static_cast<double>(harmonic_index);
    max_index = std::max({max_index, std::fabs(h_[s]), std::fabs(k_[s]), std::fabs(l_[s])});
  }

  const double g11 = m_.g11, g22 = m_.g22, g33 = m_.g33;
  const double g12 = m_.g12, g13 = m_.g13, g23 = m_.g23;
  const double minor = g22 * g33 - g23 * g23;
  const double det = g11 * minor - g12 * (g12 * g33 - g23 * g13) + g13 * (g12 * g23 - g22 * g13);
  if (!m_.valid || !(g33 > 0) || !(minor > 0) || !std::isfinite(det) || nobs < 1 ||
      nobs > max_obs || grid_.nstep[2] < 0 ||
      (grid_.nstep[2] > 0 && !(grid_.width[2] > 0 && grid_.ndiv[2] > 0))) {
    return;
  }
  plane_factor_ = det > 0 ? det / minor * (1 - kPlaneMargin) : 0.0;

  kz_grid_lo_ = kz_at(0);
  kz_grid_hi_ = kz_at(grid_.nstep[2]);
  const double max_k = std::max({static_cast<double>(max_abs_kx), static_cast<double>(max_abs_ky),
                                 std::fabs(kz_grid_lo_), std::fabs(kz_grid_hi_)});
  const double max_order = std::max(1.0, std::fabs(static_cast<double>(harmonic_index)));
  const double x_max = max_index + max_order * max_k + 1;
  const double terms = (std::fabs(g11) + std::fabs(g22) + std::fabs(g33) + 2 * std::fabs(g12) +
                        2 * std::fabs(g13) + 2 * std::fabs(g23)) *
                       x_max * x_max;
  const double q_margin = kQMargin * terms;
  kz_margin_ = kQMargin * x_max;
  if (!std::isfinite(q_margin) || !std::isfinite(kz_grid_lo_) || !std::isfinite(kz_grid_hi_)) {
    return;
  }

  hi_max_ = -kInf;
  for (int i = 0; i < nobs; ++i) {
    bool ok = false;
    const QWindow w = q_window(in.sobs[i], in.sobs_error[i], ok);
    if (!ok || !std::isfinite(w.hi)) return;  // an unbounded window: no shortcut
    none_[i] = w.empty();
    lo_[i] = w.lo - q_margin;
    hi_[i] = w.hi + q_margin;
    if (!none_[i]) hi_max_ = std::max(hi_max_, hi_[i]);
  }
  usable_ = true;
}

void KLineFilter::set_plane(float kx, Scratch& s) const {
  s.plane.clear();
  s.a.resize(n_sat_);
  s.b.resize(n_sat_);
  s.z0.resize(n_sat_);
  s.q_min.resize(n_sat_);
  for (int j = 0; j < n_sat_; ++j) {
    const double x = h_[j] - order_[j] * static_cast<double>(kx);
    if (x * x * plane_factor_ <= hi_max_) s.plane.push_back(j);
  }
  s.plane_kx = kx;
  s.plane_set = true;
}

void KLineFilter::line(float kx, float ky, std::int64_t iz_first, std::int64_t iz_last,
                       Scratch& s) const {
  s.kept.clear();
  if (iz_first > iz_last) return;
  if (!s.plane_set || bit_cast<std::uint32_t>(s.plane_kx) != bit_cast<std::uint32_t>(kx)) {
    set_plane(kx, s);
  }
  // q along the line: g33 z^2 + b z + a with z = l - n kz, that is g33 (z - z0)^2 + q_min.
  const double g11 = m_.g11, g22 = m_.g22, g33 = m_.g33;
  const double g12 = m_.g12, g13 = m_.g13, g23 = m_.g23;
  const double inv_2g33 = 0.5 / g33;
  const int n_plane = static_cast<int>(s.plane.size());
  // Every point kept is tested exactly, so the filter may stop after any observation with the
  // points it has kept so far. It stops before its work would pass that of testing every point
  // of the line (each computes the q of every satellite): a line of a few points among very many
  // satellites is then tested as it stands.
  s.kept.push_back({iz_first, iz_last});
  const double budget = static_cast<double>(iz_last - iz_first + 1) * n_sat_;
  double work = kVertexWork * n_plane;
  if (work > budget) return;
  for (int t = 0; t < n_plane; ++t) {
    const int j = s.plane[t];
    const double x = h_[j] - order_[j] * static_cast<double>(kx);
    const double y = k_[j] - order_[j] * static_cast<double>(ky);
    const double a = g11 * x * x + g22 * y * y + 2 * g12 * x * y;
    const double b = 2 * (g13 * x + g23 * y);
    const double z0 = -b * inv_2g33;
    s.z0[t] = z0;
    s.q_min[t] = a + 0.5 * b * z0;
  }
  if (max_unexplained_ > 0) {
    count_ranges(iz_first, iz_last, n_plane, budget, work, s);
    return;
  }
  for (int i = 0; i < nobs_; ++i) {
    if (none_[i]) {
      s.kept.clear();
      return;
    }
    // Past the first observation only the span of the points still kept matters.
    const std::int64_t span_first = i == 0 ? iz_first : s.kept.front().first;
    const std::int64_t span_last = i == 0 ? iz_last : s.kept.back().last;
    if (!merged_ranges(i, span_first, span_last, n_plane, budget, work, s)) return;
    if (i == 0) {
      s.kept.swap(s.merged);
    } else {  // intersection with the ranges of the earlier observations
      s.found.clear();
      std::size_t u = 0, v = 0;
      while (u < s.kept.size() && v < s.merged.size()) {
        const std::int64_t first = std::max(s.kept[u].first, s.merged[v].first);
        const std::int64_t last = std::min(s.kept[u].last, s.merged[v].last);
        if (first <= last) s.found.push_back({first, last});
        if (s.kept[u].last < s.merged[v].last)
          ++u;
        else
          ++v;
      }
      s.kept.swap(s.found);
    }
    if (s.kept.empty()) return;
  }
}

bool KLineFilter::merged_ranges(int i, std::int64_t iz_first, std::int64_t iz_last, int n_plane,
                                double budget, double& work, Scratch& s) const {
  work += kLookWork * n_plane;
  if (work > budget) return false;
  s.found.clear();
  const double most_ranges = (budget - work) / kRangeWork;
  if (!observation_ranges(i, iz_first, iz_last, most_ranges, s)) return false;
  work += kRangeWork * static_cast<double>(s.found.size());
  // Union of this observation's ranges.
  std::sort(s.found.begin(), s.found.end(),
            [](const IzRange& u, const IzRange& v) { return u.first < v.first; });
  s.merged.clear();
  for (const IzRange& r : s.found) {
    if (!s.merged.empty() && r.first <= s.merged.back().last + 1) {
      s.merged.back().last = std::max(s.merged.back().last, r.last);
    } else {
      s.merged.push_back(r);
    }
  }
  return true;
}

void KLineFilter::count_ranges(std::int64_t iz_first, std::int64_t iz_last, int n_plane,
                               double budget, double work, Scratch& s) const {
  // s.kept holds the whole line until the count is complete.
  const int need = nobs_ - max_unexplained_;
  if (need <= 0) return;
  s.events.clear();
  int n_missed = 0;  // observations that no point of the line can explain
  for (int i = 0; i < nobs_; ++i) {
    // Past the budget the whole line is kept (s.kept is untouched until the end).
    if (!none_[i] && !merged_ranges(i, iz_first, iz_last, n_plane, budget, work, s)) return;
    if (none_[i] || s.merged.empty()) {
      if (++n_missed > max_unexplained_) {
        s.kept.clear();
        return;
      }
      continue;
    }
    for (const IzRange& r : s.merged) {
      s.events.emplace_back(r.first, 1);
      s.events.emplace_back(r.last + 1, -1);
    }
    work += kRangeWork * static_cast<double>(s.merged.size());
    if (work > budget) return;
  }
  std::sort(s.events.begin(), s.events.end());
  s.kept.clear();
  int count = 0;
  std::int64_t start = 0;
  for (std::size_t e = 0; e < s.events.size();) {
    const std::int64_t at = s.events[e].first;
    const bool was_in = count >= need;
    for (; e < s.events.size() && s.events[e].first == at; ++e) count += s.events[e].second;
    const bool is_in = count >= need;
    if (is_in && !was_in) start = at;
    if (was_in && !is_in) s.kept.push_back({start, at - 1});
  }
}

bool KLineFilter::observation_ranges(int i, std::int64_t iz_first, std::int64_t iz_last,
                                     double most_ranges, Scratch& s) const {
  const double lo = lo_[i], hi = hi_[i];
  const double inv_g33 = 1.0 / m_.g33;
  const int n_plane = static_cast<int>(s.plane.size());
  // Components never decrease along the axis: an interval outside these holds no point.
  const double kz_first = kz_at(iz_first), kz_last = kz_at(iz_last);
  for (int t = 0; t < n_plane; ++t) {
    const double q_min = s.q_min[t];
    if (!(q_min <= hi)) continue;
    const int j = s.plane[t];
    const double z0 = s.z0[t];
    const double l = l_[j], n = order_[j];
    // Without a square root, a satellite that reaches the window only at z farther from z0 than
    // those of the kz span widened by twice the margin: its intervals, widened once, would miss
    // the span by a margin, far beyond the rounding of either test.
    const double z_a = l - n * (kz_last + 2 * kz_margin_),
                 z_b = l - n * (kz_first - 2 * kz_margin_);
    const double off = std::max(std::min(z_a, z_b) - z0, z0 - std::max(z_a, z_b));
    if (off > 0 && off * off * m_.g33 > (hi - q_min) * kReachSlack) continue;
    const double outer = std::sqrt((hi - q_min) * inv_g33);
    const double inner = lo > q_min ? std::sqrt((lo - q_min) * inv_g33) : -1.0;
    // kz = (l - z) / n for z in [z0 - outer, z0 - inner] and [z0 + inner, z0 + outer].
    const auto add_z = [&](double za, double zb) {
      double ka = (l - zb) / n, kb = (l - za) / n;
      if (ka > kb) std::swap(ka, kb);
      ka -= kz_margin_;
      kb += kz_margin_;
      if (kb < kz_first || ka > kz_last) return;
      add_kz_interval(ka, kb, iz_first, iz_last, s);
    };
    if (inner < 0) {
      add_z(z0 - outer, z0 + outer);
    } else {
      add_z(z0 - outer, z0 - inner);
      add_z(z0 + inner, z0 + outer);
    }
    if (static_cast<double>(s.found.size()) > most_ranges) return false;
  }
  return true;
}

void KLineFilter::add_kz_interval(double lo, double hi, std::int64_t iz_first, std::int64_t iz_last,
                                  Scratch& s) const {
  if (hi < kz_grid_lo_ || lo > kz_grid_hi_) return;
  const std::int64_t first = first_at_least(lo, iz_first, iz_last);
  if (first > iz_last) return;
  const std::int64_t last = last_at_most(hi, first, iz_last);
  if (last >= first) s.found.push_back({first, last});
}

std::int64_t KLineFilter::first_at_least(double kz, std::int64_t lo, std::int64_t hi) const {
  double t = grid_.ndiv[2] > 0 ? (kz - grid_.kmin[2]) / grid_.width[2] * grid_.ndiv[2] : 0.0;
  std::int64_t guess = lo;
  if (t > static_cast<double>(hi)) {
    guess = hi;
  } else if (t > static_cast<double>(lo)) {
    guess = static_cast<std::int64_t>(std::ceil(t));
  }
  return first_true(lo, hi, guess,
                    [&](std::int64_t iz) { return static_cast<double>(kz_at(iz)) >= kz; });
}

std::int64_t KLineFilter::last_at_most(double kz, std::int64_t lo, std::int64_t hi) const {
  double t = grid_.ndiv[2] > 0 ? (kz - grid_.kmin[2]) / grid_.width[2] * grid_.ndiv[2] : 0.0;
  std::int64_t guess = lo;
  if (t > static_cast<double>(hi)) {
    guess = hi;
  } else if (t > static_cast<double>(lo)) {
    guess = static_cast<std::int64_t>(std::floor(t)) + 1;
  }
  return first_true(lo, hi, guess,
                    [&](std::int64_t iz) { return static_cast<double>(kz_at(iz)) > kz; }) -
         1;
}

}  // namespace magnolite
