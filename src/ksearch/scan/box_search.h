// Whole boxes of trial vectors rejected at once. Over an axis-aligned box of grid indices, the
// quadratic-form value q of each satellite (h - n k) ranges within bounds found in a few
// operations; when some observation's window meets none of these ranges, no vector of the box can
// be accepted. Boxes that survive are split, down to a few grid points tested one by one.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/parent_table.h"
#include "ksearch/scan/line_filter.h"
#include "parallel/stop_token.h"
#include "problem/problem_record.h"

namespace magnolite {

class KWindowScan;

// Bounds of q(v) = v^T G v over the box |v_i - c_i| <= r_i (G the metric): `lo` is never above the
// minimum over the box and `hi` never below the maximum, in real arithmetic. With b = G c,
//   q(c + d) = q(c) + 2 b.d + sum_i g_ii d_i^2 + 2 sum_{i<j} g_ij d_i d_j;
// each one-variable part 2 b_i d_i + g_ii d_i^2 is bounded exactly over |d_i| <= r_i and the cross
// terms by +-2 sum_{i<j} |g_ij| r_i r_j. Exact for an orthogonal metric; otherwise each bound is
// within 4 sum_{i<j} |g_ij| r_i r_j of the true one.
struct QRange {
  double lo, hi;
};

class QBoxForm {
 public:
  explicit QBoxForm(const KMetric& m)
      : g11_(m.g11),
        g22_(m.g22),
        g33_(m.g33),
        g12_(m.g12),
        g13_(m.g13),
        g23_(m.g23),
        inv11_(1.0 / m.g11),
        inv22_(1.0 / m.g22),
        inv33_(1.0 / m.g33) {}

  // What every box of the same half-widths shares.
  struct Radius {
    double rx = 0, ry = 0, rz = 0;
    double rxx = 0, ryy = 0, rzz = 0;  // g_ii r_i^2
    double cross = 0;                  // 2 sum_{i<j} |g_ij| r_i r_j
  };
  Radius radius(double rx, double ry, double rz) const {
    Radius r;
    r.rx = rx;
    r.ry = ry;
    r.rz = rz;
    r.rxx = g11_ * rx * rx;
    r.ryy = g22_ * ry * ry;
    r.rzz = g33_ * rz * rz;
    r.cross =
        2 * (std::fabs(g12_) * rx * ry + std::fabs(g13_) * rx * rz + std::fabs(g23_) * ry * rz);
    return r;
  }

  QRange range(double cx, double cy, double cz, const Radius& r) const {
    const double bx = g11_ * cx + g12_ * cy + g13_ * cz;
    const double by = g12_ * cx + g22_ * cy + g23_ * cz;
    const double bz = g13_ * cx + g23_ * cy + g33_ * cz;
    const double qc = cx * bx + cy * by + cz * bz;
    const double ax = std::fabs(bx), ay = std::fabs(by), az = std::fabs(bz);
    const double lin = ax * r.rx + ay * r.ry + az * r.rz;
    const double hi = qc + 2 * lin + (r.rxx + r.ryy + r.rzz) + r.cross;
    // min over |d| <= r of 2 b d + g d^2 = g (d + b/g)^2 - b^2/g: -b^2/g at the vertex d = -b/g
    // when it lies inside, else at the end nearest to it, (t^2 - b^2)/g with t = |b| - g r.
    const double tx = std::max(0.0, ax - g11_ * r.rx);
    const double ty = std::max(0.0, ay - g22_ * r.ry);
    const double tz = std::max(0.0, az - g33_ * r.rz);
    const double mx = (tx * tx - bx * bx) * inv11_;
    const double my = (ty * ty - by * by) * inv22_;
    const double mz = (tz * tz - bz * bz) * inv33_;
    return {qc + mx + my + mz - r.cross, hi};
  }

 private:
  double g11_, g22_, g33_, g12_, g13_, g23_;
  double inv11_, inv22_, inv33_;
};

// A box of grid indices, each axis from lo to hi inclusive.
struct KIndexBox {
  std::array<std::int64_t, 3> lo{}, hi{};
};

// The box search over the grid of `axes`. A box is dropped only when, for some observation, no
// satellite's q range over the box (widened by a margin far above the rounding of the double
// operations) meets the observation's exact window: then no grid point of the box passes the
// scan's float test. The points of the boxes left are tested with the q of the same double
// operations as the scan, against the exact windows, on the satellites still listed; the points
// that pass are evaluated in full by the caller's KWindowScan.
class KBoxSearch {
 public:
  KBoxSearch(const KScanInput& in, const KGrid& axes);
  KBoxSearch(const KMetric& metric, const ParentTable& parents, int harmonic_index, int nobs,
             const std::array<float, max_obs>& sobs, const std::array<float, max_obs>& sobs_error,
             const KGrid& axes)
      : KBoxSearch(KScanInput{metric, parents, harmonic_index, nobs, sobs, sobs_error, 0}, axes) {}

  // False when the search cannot be proven exact for this problem (then scan the lines).
  bool usable() const { return usable_; }

  struct Entry {
    std::uint64_t mask;  // observations whose window the satellite may meet in the box
    std::int32_t sat;
  };
  // Per-thread working storage: the satellite lists of the open boxes, deepest last.
  struct Scratch {
    std::vector<Entry> lists;
  };

  // Limits of one run. Its work counts a unit per satellite bound over a box and half a unit per
  // satellite q of a tested point; it may reach work_per_line x lines x the satellites listed for
  // the whole box, and past a sixteenth of that, its work so far divided by the part of the box
  // finished may not foretell more. `points`: accepted points it may take.
  struct Limits {
    double work_per_line = 1;
    std::int64_t lines = 1;
    std::size_t points = 1;
    std::int64_t leaf_points = 8;  // boxes of at most this many points are tested point by point
  };
  enum class Outcome { done, over_work, over_points, stopped };
  // Appends the accepted points of `box` to `out` (unordered), evaluated by `exact`.
  Outcome run(const KIndexBox& box, Scratch& scratch, KWindowScan& exact,
              std::vector<AcceptedK>& out, const Limits& limits,
              const std::atomic<bool>* stop = nullptr, const StopToken* interrupt = nullptr) const;

  // The observations of `among` whose widened window meets [lo, hi]; all of `among` when the range
  // is not a pair of ordered numbers.
  std::uint64_t windows_meeting(double lo, double hi, std::uint64_t among) const {
    if (!(lo <= hi)) return among;
    if (n_win_ == 0 || lo > hi_sorted_[n_win_ - 1] || hi < lo_sorted_[0]) return 0;
    std::uint64_t rest = among;
    for (int c = 0; c < kFewWindows; ++c) rest &= rest - 1;
    if (rest != 0) return sorted_windows_meeting(lo, hi, among);  // more than a few to look at
    std::uint64_t met = 0;
    for (std::uint64_t m = among; m != 0; m &= m - 1) {
      const int i = std::countr_zero(m);
      if (lo <= wide_hi_[i] && hi >= wide_lo_[i]) met |= std::uint64_t{1} << i;
    }
    return met;
  }
  // All observations.
  std::uint64_t all_windows() const { return need_; }

 private:
  struct Run;
  float component(int axis, std::int64_t i) const { return axes_.component(axis, i); }
  // Above this many observations to look at, the sorted windows find those met faster.
  static constexpr int kFewWindows = 4;
  std::uint64_t sorted_windows_meeting(double lo, double hi, std::uint64_t among) const;
  bool shrink(KIndexBox& box) const;
  // One box: dropped when too few observations stay within reach, tested point by point when
  // small, else split; then the run's work is held to its budget.
  void visit(Run& run, KIndexBox box, std::size_t first, std::size_t end) const;
  // Lists after the parent box's list (entries first to end) the satellites that may still reach
  // a window over `box`, with the observations they may reach; returns those observations.
  std::uint64_t reaching_satellites(Run& run, const KIndexBox& box, std::size_t first,
                                    std::size_t end) const;
  // Visits the two halves of the axis of the longest extent (in 1/angstrom) that holds more than
  // one index, each with the list first to end.
  void split(Run& run, const KIndexBox& box, std::size_t first, std::size_t end) const;
  // The run's work passes its limit, or foretells that it will from the part of the box done.
  bool over_budget(const Run& run) const;
  void test_points(Run& run, const KIndexBox& box, std::size_t first, std::size_t end) const;

  bool usable_ = false;
  KMetric metric_;
  QBoxForm form_;
  KGrid axes_;
  int n_parent_ = 0, n_sat_ = 0;
  double order_ = 1;  // n of the satellites after the first n_parent
  std::shared_ptr<const ParentColumns> columns_;
  std::array<QWindow, max_obs> window_{};              // exact
  std::array<double, max_obs> wide_lo_{}, wide_hi_{};  // widened; an empty window meets nothing
  std::uint64_t need_ = 0;
  int n_none_ = 0;  // observations with an empty window: never explained
  int nobs_ = 0, max_unexplained_ = 0;
  // True when the observations met, `covered`, leave more than max_unexplained out.
  bool too_few(std::uint64_t covered) const {
    return std::popcount(need_ & ~covered) > max_unexplained_;
  }
  // Widened windows sorted by their lower ends and by their upper ends, with the masks of the
  // first c of each order.
  int n_win_ = 0;
  std::array<double, max_obs> lo_sorted_{}, hi_sorted_{};
  std::array<std::uint64_t, max_obs + 1> lo_prefix_{}, hi_prefix_{};
  std::array<double, 3> scale_{};  // sqrt(g_ii): length of one unit of each k component
};

}  // namespace magnolite
