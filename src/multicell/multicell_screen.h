// Rejecting a multiple-cell candidate without building its reflection table: for each observation,
// whether some triple of the cell's index box has its S within the observation's tolerance.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/cell_metrics.h"
#include "geometry/reflections.h"
#include "problem/problem_record.h"

namespace magnolite {

// The float sums q (the value qval takes the square root of) whose S = float(sqrt(q)) passes the
// table's cut S <= smax and an observation's test |S - sobs| <= sobs_error, both in float. S never
// decreases with q, so these q form one interval: q passes exactly when lo <= q <= hi (a negative
// or NaN q never does, as S is then NaN).
struct SqWindow {
  float lo = 1.0f, hi = 0.0f;  // empty when lo > hi
  bool empty() const { return !(lo <= hi); }
  bool contains(float q) const { return q >= lo && q <= hi; }
};

// Found by bisection over the float bit patterns; both sides of each end are checked against the
// float test itself. `ok` is false when a check fails or sobs is not finite: then the window must
// not be used.
SqWindow s_sq_window(float sobs, float sobs_error, float smax, bool& ok);

// The observations in the order they are tried: the last one that rejected a candidate first.
struct ScreenOrder {
  std::array<int, max_obs> obs{};
  int n = 0;
  std::int64_t given_up = 0;  // candidates left to the table when the screen ran out of work
};

// The work the screen may spend on one candidate whose index box is r, in units of one l tried
// (an h or a row of the box counts as a few). The plain generation tries every triple of the box
// until its table holds max_ref entries, so it tries at least min(box, max_ref) triples: the screen
// spends no more than that, and a candidate it has not settled by then goes to the table. Without
// the bound, an astronomically large box (a tiny wavelength, a huge smax) would take the walk
// through far more rows than the table ever reaches.
constexpr std::int64_t kScreenWorkPerTriple = 1;
constexpr std::int64_t kScreenWorkBase = 256;
std::int64_t screen_work(const IndexRanges& r);

// The observations' windows, set up once per search. A candidate is rejected when more than
// `max_unexplained` observations have no match in its table, and the table holds kept triples of
// genh's index box with S <= smax (all of them unless it was cut at max_ref entries). So more than
// that many observations with no kept triple of the box whose float q lies in their windows reject
// the candidate; when the box holds at most max_ref triples, only such a candidate is rejected,
// unless the walk of the box runs out of screen_work first (the table then decides). Windows beyond
// every q of the box are looked for first, at no cost; then each (h, k) row of the box is cut, in
// real arithmetic with a safe margin, to the l whose q can reach the window; the float q of those l
// decides.
class CandidateScreen {
 public:
  CandidateScreen(std::span<const float> sobs, std::span<const float> sobs_error, float smax,
                  int max_unexplained = 0);

  // The narrowest windows first.
  ScreenOrder start_order() const;

  // True only for a candidate (metric m, index domain ind) that the full matching rejects. False
  // when every observation has a triple in its window, and when the screen cannot tell (a metric
  // with non-finite terms, a window that could not be set up): the full matching then decides.
  // False too when the walk runs out of screen_work (counted in order.given_up). `order` is moved
  // so that the observation that settled the rejection comes first.
  bool rejects(const CellMetrics& m, int ind, ScreenOrder& order) const;

 private:
  bool usable_ = false;  // every window was set up
  int max_unexplained_ = 0;
  int n_empty_ = 0;  // empty windows: those observations never match
  float smax_ = 0;
  std::vector<SqWindow> windows_;
};

}  // namespace magnolite
