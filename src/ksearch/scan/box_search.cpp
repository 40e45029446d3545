// The box search: bounds of the satellites' q over boxes of grid indices, boxes split while some
// satellite of every observation may reach its window.
#include "ksearch/scan/box_search.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "ksearch/scan/grid_scan.h"

namespace magnolite {

namespace {

// Stop requests are looked at every this many boxes.
constexpr std::int64_t kStopCheckBoxes = 1024;
// Past this part of its allowed work, a run gives up as soon as its work so far, in proportion to
// the part of the box finished, foretells more than allowed.
constexpr double kForetellAfter = 1.0 / 16;

}  // namespace

// Finds the accepted points of a box of grid indices by branch and bound. Each visited box narrows
// its parent's list of satellites to those whose q range still meets a window; the box is then
// dropped, tested point by point or halved. The lists lie one after another in a single scratch
// vector used as a stack, so a box must remove its own before it returns. Work is counted on the
// way, and any outcome but done makes the remaining visits return at once.
struct KBoxSearch::Run {
  Scratch& s;
  KWindowScan& exact;
  std::vector<AcceptedK>& out;
  Limits limits;
  const std::atomic<bool>* stop;
  const StopToken* interrupt;
  double work = 0, most_work = -1;  // the limit, set at the first box
  double volume = 0, done = 0;      // grid points of the whole box, of the boxes finished
  std::int64_t boxes = 0;
  Outcome outcome = Outcome::done;
};

// Checks that the bounds hold for this metric, grid and set of windows, then builds the tables the
// visits read. Each early return leaves before usable_ is set. Satellites 0 .. n_parent_ - 1 are
// of order 1; with a harmonic, the next n_parent_ are the same parents at order n.
KBoxSearch::KBoxSearch(const KScanInput& in, const KGrid& axes)
    : metric_(in.metric),
      form_(in.metric),
      axes_(axes),
      n_parent_(in.parents.n_parent),
      n_sat_(in.harmonic_index != 0 ? 2 * in.parents.n_parent : in.parents.n_parent),
      order_(static_cast<double>(in.harmonic_index)),
      columns_(in.columns),
      nobs_(in.nobs),
      max_unexplained_(in.max_unexplained) {
  const KMetric& metric = in.metric;
  const int nobs = in.nobs;
  const double g11 = metric.g11, g22 = metric.g22, g33 = metric.g33;
  const double g12 = metric.g12, g13 = metric.g13, g23 = metric.g23;
  // The determinants of the trailing 1x1, 2x2 and 3x3 blocks, g33, minor and det, are all positive
  // just when the form is positive definite (Sylvester's criterion, taken from the last axis).
  const double minor = g22 * g33 - g23 * g23;
  const double det = g11 * minor - g12 * (g12 * g33 - g23 * g13) + g13 * (g12 * g23 - g22 * g13);
  // A positive definite form: the bounds need g_ii > 0.
  if (!metric.valid || !(g11 > 0) || !(g33 > 0) || !(minor > 0) || !(det > 0) ||
      !std::isfinite(det) || nobs < 1 || nobs > max_obs || n_parent_ < 0) {
    return;
  }
  double max_k = 0;
  for (int a = 0; a < 3; ++a) {
    // Components never decrease along an axis: the ends of a box bound its components.
    if (axes.nstep[a] < 0) return;
    if (axes.nstep[a] > 0 && axes.ndiv[a] != 0 && !(axes.width[a] > 0 && axes.ndiv[a] > 0)) return;
    const double first = component(a, 0), last = component(a, axes.nstep[a]);
    if (!std::isfinite(first) || !std::isfinite(last) || first > last) return;
    max_k = std::max({max_k, std::fabs(first), std::fabs(last)});
  }
  const double *h = columns_->h.data(), *k = columns_->k.data(), *l = columns_->l.data();
  double max_index = 0;
  for (int p = 0; p < n_parent_; ++p)
    max_index = std::max({max_index, std::fabs(h[p]), std::fabs(k[p]), std::fabs(l[p])});
  // No index difference h - n k can exceed x_max, so `terms` bounds the sum of the absolute terms
  // of q, and the margin for rounding scales with it. With indices up to 3, order 2 and components
  // up to 0.5, x_max is 3 + 2 x 0.5 + 1 = 5. The order counts as at least 1 because the parents
  // use k itself.
  const double max_order = std::max(1.0, std::fabs(order_));
  const double x_max = max_index + max_order * max_k + 1;
  const double terms = (std::fabs(g11) + std::fabs(g22) + std::fabs(g33) + 2 * std::fabs(g12) +
                        2 * std::fabs(g13) + 2 * std::fabs(g23)) *
                       x_max * x_max;
  const double margin = kQMargin * terms;
  if (!std::isfinite(margin)) return;

  struct Widened {
    double lo, hi;
    int obs;
  };
  std::vector<Widened> widened;
  for (int i = 0; i < nobs; ++i) {
    bool ok = false;
    window_[i] = q_window(in.sobs[i], in.sobs_error[i], ok);
    if (!ok || !std::isfinite(window_[i].hi)) return;  // an unbounded window: no shortcut
    // One bit per observation in a 64-bit mask, so max_obs must not pass 64.
    need_ |= std::uint64_t{1} << i;
    if (window_[i].empty()) {
      ++n_none_;
      // Inverted limits: no range of q can meet this window. It also stays out of the sorted
      // tables.
      wide_lo_[i] = kInf;
      wide_hi_[i] = -kInf;
    } else {
      wide_lo_[i] = window_[i].lo - margin;
      wide_hi_[i] = window_[i].hi + margin;
      widened.push_back({wide_lo_[i], wide_hi_[i], i});
    }
  }
  n_win_ = static_cast<int>(widened.size());
  // lo_prefix_[c] becomes the set of observations owning the c lowest starts. With starts 3 for
  // observation 0 and 1 for observation 1, lo_sorted_ is 1, 3 and the prefixes are 0, 0b10, 0b11.
  // The second sort does the same for the ends.
  std::sort(widened.begin(), widened.end(),
            [](const Widened& u, const Widened& v) { return u.lo < v.lo; });
  for (int c = 0; c < n_win_; ++c) {
    lo_sorted_[c] = widened[c].lo;
    lo_prefix_[c + 1] = lo_prefix_[c] | std::uint64_t{1} << widened[c].obs;
  }
  std::sort(widened.begin(), widened.end(),
            [](const Widened& u, const Widened& v) { return u.hi < v.hi; });
  for (int c = 0; c < n_win_; ++c) {
    hi_sorted_[c] = widened[c].hi;
    hi_prefix_[c + 1] = hi_prefix_[c] | std::uint64_t{1} << widened[c].obs;
  }
  scale_ = {std::sqrt(g11), std::sqrt(g22), std::sqrt(g33)};
  usable_ = true;
}

// Two binary searches replace a pass over all windows. For windows [1,2], [3,4], [6,7] and the
// range 2.5 to 5, two start at or below 5 and one ends below 2.5, which leaves the second.
// Touching counts as meeting: upper_bound takes in a start equal to hi, and lower_bound leaves an
// end equal to lo.
std::uint64_t KBoxSearch::sorted_windows_meeting(double lo, double hi, std::uint64_t among) const {
  const double* lo_end = lo_sorted_.data() + n_win_;
  const double* hi_end = hi_sorted_.data() + n_win_;
  // Windows that start at or below hi, less those that end below lo.
  const auto starts = std::upper_bound(lo_sorted_.data(), lo_end, hi) - lo_sorted_.data();
  const auto ends = std::lower_bound(hi_sorted_.data(), hi_end, lo) - hi_sorted_.data();
  return lo_prefix_[starts] & ~hi_prefix_[ends] & among;
}

// Equal indices required: each group of equal axes takes the common part of its ranges.
bool KBoxSearch::shrink(KIndexBox& box) const {
  const auto tie = [&box](int a, int b) {
    const std::int64_t lo = std::max(box.lo[a], box.lo[b]), hi = std::min(box.hi[a], box.hi[b]);
    box.lo[a] = box.lo[b] = lo;
    box.hi[a] = box.hi[b] = hi;
  };
  // One pass may not carry a range through a chain of ties. With x = y then y = z, and z in 5..7
  // while x and y are 0..9, the first pass leaves x at 0..9 and the second brings it to 5..7.
  for (int pass = 0; pass < 2; ++pass) {
    for (const KConstraints::Tie& t : axes_.constraints.ties()) tie(t.a, t.b);
  }
  return box.lo[0] <= box.hi[0] && box.lo[1] <= box.hi[1] && box.lo[2] <= box.hi[2];
}

// Appends to `out` in the order boxes are visited, which need not be scan order. With an outcome
// other than done, `out` may hold only part of the box's points. The limit on points is compared
// with the whole size of `out`, including what it held on entry.
KBoxSearch::Outcome KBoxSearch::run(const KIndexBox& box, Scratch& scratch, KWindowScan& exact,
                                    std::vector<AcceptedK>& out, const Limits& limits,
                                    const std::atomic<bool>* stop,
                                    const StopToken* interrupt) const {
  // No vector leaves few enough observations unexplained.
  if (n_none_ > max_unexplained_ || (n_sat_ == 0 && nobs_ > max_unexplained_)) {
    return Outcome::done;
  }
  Run run{scratch, exact, out, limits, stop, interrupt};
  std::vector<Entry>& lists = scratch.lists;
  lists.clear();
  // At the root every satellite may still match any observation.
  for (int s = 0; s < n_sat_; ++s) lists.push_back({need_, s});
  visit(run, box, 0, lists.size());
  return run.outcome;
}

// `first` and `end` delimit the parent's list. `box` is a copy because shrink narrows it. A box
// left empty by the ties returns without counting as work.
void KBoxSearch::visit(Run& run, KIndexBox box, std::size_t first, std::size_t end) const {
  if (run.outcome != Outcome::done || !shrink(box)) return;
  if (++run.boxes % kStopCheckBoxes == 0 &&
      ((run.stop != nullptr && run.stop->load(std::memory_order_relaxed)) ||
       stop_requested(run.interrupt))) {
    run.outcome = Outcome::stopped;
    return;
  }
  double points = 1;  // in double: the product of three index ranges may pass 2^63
  for (int a = 0; a < 3; ++a) points *= static_cast<double>(box.hi[a] - box.lo[a] + 1);
  if (run.volume == 0) run.volume = points;
  std::vector<Entry>& lists = run.s.lists;
  // This box's own list starts at the top of the stack. Positions are kept, not pointers, since a
  // deeper visit may grow the vector and move it.
  const std::size_t child = lists.size();
  const std::uint64_t covered = reaching_satellites(run, box, first, end);
  const std::size_t child_end = lists.size();
  // The allowance scales with the satellites that survive the first box, counted as at least 1 so
  // that it does not vanish when none do.
  if (run.most_work < 0) {
    const double n = static_cast<double>(std::max<std::size_t>(child_end - child, 1));
    run.most_work = run.limits.work_per_line * static_cast<double>(run.limits.lines) * n;
  }
  if (too_few(covered)) {
    run.done += points;
  } else if (points <= static_cast<double>(run.limits.leaf_points)) {
    test_points(run, box, child, child_end);
    run.done += points;
  } else {
    // The halves add their own points to run.done.
    split(run, box, child, child_end);
  }
  // Pops this box's list, so that a sibling box finds the parent's list on top again.
  lists.resize(child);
  if (run.outcome == Outcome::done && over_budget(run)) run.outcome = Outcome::over_work;
}

// Pushes the satellites of first .. end that can still reach a window somewhere in the box, each
// with its mask cut to those windows, and returns the union of the masks. Since a mask can only
// lose bits on the way down, a child box never looks again at a window its parent ruled out.
std::uint64_t KBoxSearch::reaching_satellites(Run& run, const KIndexBox& box, std::size_t first,
                                              std::size_t end) const {
  std::array<double, 3> k1{}, kn{};
  double r[3];
  for (int a = 0; a < 3; ++a) {
    const double lo = component(a, box.lo[a]), hi = component(a, box.hi[a]);
    k1[a] = 0.5 * (lo + hi);
    kn[a] = order_ * k1[a];
    r[a] = 0.5 * (hi - lo);
  }
  const double an = std::fabs(order_);
  // A satellite of order 1 (o = 0) or n (o = 1): the centre and half-widths of its k.
  const std::array<std::array<double, 3>, 2> centre{k1, kn};
  const std::array<QBoxForm::Radius, 2> radius{form_.radius(r[0], r[1], r[2]),
                                               form_.radius(an * r[0], an * r[1], an * r[2])};
  std::vector<Entry>& lists = run.s.lists;
  const std::size_t child = lists.size();
  // Room for the case that every satellite stays. The pointers below must be taken after this
  // resize, which may move the storage.
  lists.resize(child + (end - first));
  const Entry* in = lists.data();
  Entry* out = lists.data() + child;
  std::size_t listed = 0;
  std::uint64_t covered = 0;
  const double *h = columns_->h.data(), *kk = columns_->k.data(), *l = columns_->l.data();
  for (std::size_t e = first; e < end; ++e) {
    const Entry entry = in[e];
    const int o = entry.sat >= n_parent_ ? 1 : 0;
    const int p = entry.sat - o * n_parent_;
    const std::array<double, 3>& k = centre[o];
    const QRange q = form_.range(h[p] - k[0], kk[p] - k[1], l[p] - k[2], radius[o]);
    const std::uint64_t m = windows_meeting(q.lo, q.hi, entry.mask);
    // Written without a branch: the entry is stored in any case, but `listed` advances only when
    // the mask is not empty, so the next one overwrites a rejected satellite.
    out[listed] = {m, entry.sat};
    listed += m != 0 ? 1 : 0;
    covered |= m;
  }
  lists.resize(child + listed);
  run.work += static_cast<double>(end - first);
  return covered;
}

// Needs a box of more than one point, which visit ensures as long as leaf_points is at least 1;
// otherwise no axis would be found.
void KBoxSearch::split(Run& run, const KIndexBox& box, std::size_t first, std::size_t end) const {
  // Halve the axis of the longest extent that holds more than one index.
  int axis = -1;
  double longest = 0;
  for (int a = 0; a < 3; ++a) {
    if (box.hi[a] == box.lo[a]) continue;
    const double extent = scale_[a] * (static_cast<double>(component(a, box.hi[a])) -
                                       static_cast<double>(component(a, box.lo[a])));
    // The first divisible axis is taken even at zero extent, so a box whose components are all
    // equal can still be halved.
    if (axis < 0 || extent > longest) {
      axis = a;
      longest = extent;
    }
  }
  // Indices 4..9 give mid 6 and the halves 4..6 and 7..9: neither is empty and no index is shared,
  // so no point is found twice.
  const std::int64_t mid = box.lo[axis] + (box.hi[axis] - box.lo[axis]) / 2;
  KIndexBox low = box, high = box;
  low.hi[axis] = mid;
  high.lo[axis] = mid + 1;
  visit(run, low, first, end);
  visit(run, high, first, end);
}

// The forecast is work x volume / done, multiplied out so that done may be 0. With 1600 allowed, a
// run that has spent 200 (past 1600 / 16 = 100) on a tenth of its volume foretells 2000 and gives
// up.
bool KBoxSearch::over_budget(const Run& run) const {
  return run.work > run.most_work || (run.work > kForetellAfter * run.most_work &&
                                      run.work * run.volume > run.most_work * run.done);
}

// Filters each point by the listed satellites alone and leaves the decision to the exact
// evaluation, which also gives the R-factor.
void KBoxSearch::test_points(Run& run, const KIndexBox& box, std::size_t first,
                             std::size_t end) const {
  const Entry* list = run.s.lists.data();
  const std::int64_t n_listed = static_cast<std::int64_t>(end - first);
  const double *h = columns_->h.data(), *kk = columns_->k.data(), *l = columns_->l.data();
  for (std::int64_t ix = box.lo[0]; ix <= box.hi[0]; ++ix) {
    const float kx = component(0, ix);
    for (std::int64_t iy = box.lo[1]; iy <= box.hi[1]; ++iy) {
      // shrink makes the ranges of tied axes equal, not the indices of each point, so the ties are
      // tested again here.
      if (axes_.constraints.eq_xy && iy != ix) continue;
      const float ky = component(1, iy);
      for (std::int64_t iz = box.lo[2]; iz <= box.hi[2]; ++iz) {
        if ((axes_.constraints.eq_yz && iz != iy) || (axes_.constraints.eq_xz && iz != ix))
          continue;
        const float kz = component(2, iz);
        // The q of the scan: h - kx, or h - n kx with n kx formed in double.
        const double k1[3] = {kx, ky, kz};
        const double kn[3] = {order_ * k1[0], order_ * k1[1], order_ * k1[2]};
        std::uint64_t covered = 0;
        for (std::size_t e = first; e < end; ++e) {
          const Entry entry = list[e];
          const bool harmonic = entry.sat >= n_parent_;
          const int p = harmonic ? entry.sat - n_parent_ : entry.sat;
          const double* k = harmonic ? kn : k1;
          const double q = k_q(metric_, h[p] - k[0], kk[p] - k[1], l[p] - k[2]);
          // Walks the set bits of the windows still uncovered, lowest first; m &= m - 1 clears the
          // bit just handled, so 0b1100 gives observations 2 and 3.
          for (std::uint64_t m = entry.mask & ~covered; m != 0; m &= m - 1) {
            const int i = std::countr_zero(m);
            if (window_[i].contains(q)) covered |= std::uint64_t{1} << i;
          }
        }
        // A satellite tested at a point costs half of one bounded over a box.
        run.work += 0.5 * static_cast<double>(n_listed);
        if (too_few(covered)) continue;
        if (run.exact.evaluate(kx, ky, kz)) {
          run.out.push_back({ix, iy, iz, kx, ky, kz, run.exact.r_factor});
          // The point that passes the limit is already in `out` when the run stops.
          if (run.out.size() > run.limits.points) {
            run.outcome = Outcome::over_points;
            return;
          }
        }
      }
    }
  }
}

}  // namespace magnolite
