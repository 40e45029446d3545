// Exact shortcuts for the propagation-vector scan: the window of quadratic-form values that passes
// an observation's tolerance test, and the grid points of one line (fixed kx, ky) that can pass it.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "geometry/k_metric.h"
#include "ksearch/grid/grid.h"
#include "ksearch/scan/satellites.h"
#include "problem/problem_record.h"

namespace magnolite {

// Relative margin of the bounds of q that the line filter and the boxes use: far above the
// rounding of the double sums (about 1e-15 of the terms of the form) and far below any tolerance
// window.
inline constexpr double kQMargin = 1e-9;
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The satellite length float(sqrt(q)) never decreases with q, so the q (in double) whose length
// passes |float(sqrt(q)) - sobs| <= sobs_error (in float) form one interval [lo, hi]: q passes
// exactly when lo <= q <= hi. Negative and NaN q never pass, as their length is NaN.
struct QWindow {
  double lo = 1.0, hi = 0.0;  // empty when lo > hi
  bool empty() const { return !(lo <= hi); }
  bool contains(double q) const { return q >= lo && q <= hi; }
};

// Found by bisection over the doubles; both sides of each bound are checked against the float
// test. `ok` is false when the check fails (then the window must not be used).
QWindow q_window(float sobs, float sobs_error, bool& ok);

// One accepted grid point, in scan order within its block.
struct AcceptedK {
  std::int64_t ix, iy, iz;
  float kx, ky, kz, r_factor;
};

// Grid index ranges [first, last] of one line, ascending and disjoint.
struct IzRange {
  std::int64_t first, last;
};

// For a line of fixed (kx, ky), the grid points at which every observation (all but
// max_unexplained of them) may have a satellite within its tolerance. Each satellite's q along the
// line is a quadratic in kz; its window of one observation is reached on at most two kz intervals,
// found in real arithmetic with the window widened by a safe margin. A point outside the returned
// ranges is rejected by the exact scan; a point inside still needs the exact test. The filter
// spends at most about the work of testing every point of the line: past that, it returns the
// ranges kept so far.
class KLineFilter {
 public:
  KLineFilter(const KScanInput& in, const KGrid& grid, float max_abs_kx, float max_abs_ky);

  // False when the shortcut cannot be proven exact for this problem (then scan every point).
  bool usable() const { return usable_; }

  // Per-thread working storage.
  struct Scratch {
    std::vector<double> a, b;       // per satellite: constant and linear coefficient in z
    std::vector<double> z0, q_min;  // vertex of the quadratic and its value
    std::vector<int> plane;         // satellites that can reach some window in this plane
    std::vector<IzRange> found, merged, kept;
    std::vector<std::pair<std::int64_t, int>> events;  // range ends, when peaks may be left out
    float plane_kx = 0;
    bool plane_set = false;
  };

  // Candidates of the line (kx, ky) within [iz_first, iz_last], into scratch.kept.
  void line(float kx, float ky, std::int64_t iz_first, std::int64_t iz_last,
            Scratch& scratch) const;

 private:
  void set_plane(float kx, Scratch& s) const;
  // The ranges of this observation, sorted and joined, into s.merged; false when the filter's
  // work would pass `budget` (then keep the points kept so far).
  bool merged_ranges(int i, std::int64_t iz_first, std::int64_t iz_last, int n_plane, double budget,
                     double& work, Scratch& s) const;
  // Keeps the points in the ranges of at least nobs - max_unexplained observations.
  void count_ranges(std::int64_t iz_first, std::int64_t iz_last, int n_plane, double budget,
                    double work, Scratch& s) const;
  // False when more than most_ranges ranges are found (then s.found is incomplete).
  bool observation_ranges(int i, std::int64_t iz_first, std::int64_t iz_last, double most_ranges,
                          Scratch& s) const;
  void add_kz_interval(double lo, double hi, std::int64_t iz_first, std::int64_t iz_last,
                       Scratch& s) const;
  std::int64_t first_at_least(double kz, std::int64_t lo, std::int64_t hi) const;
  std::int64_t last_at_most(double kz, std::int64_t lo, std::int64_t hi) const;
  float kz_at(std::int64_t iz) const { return grid_.component(2, iz); }

  bool usable_ = false;
  KMetric m_;
  int n_sat_ = 0;
  int nobs_ = 0, max_unexplained_ = 0;
  std::vector<double> h_, k_, l_, order_;    // per satellite: parent indices and order n
  std::array<double, max_obs> lo_{}, hi_{};  // widened windows; lo_ may be negative
  std::array<bool, max_obs> none_{};         // the window is empty
  double hi_max_ = 0;
  double plane_factor_ = 0;  // min over (y, z) of q is x^2 times this
  double kz_margin_ = 0;
  KGrid grid_;  // its z axis: kz(iz) = width iz / ndiv + kmin in float, never decreasing in iz
  double kz_grid_lo_ = 0, kz_grid_hi_ = 0;  // real range of kz on the grid
};

}  // namespace magnolite
