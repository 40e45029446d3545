// Blocks of grid lines scanned with the line filter and the q windows.
#include "ksearch/k_grid_scan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ksearch/k_kernel.h"

namespace magnolite {

namespace {

// Block b alone fixes which grid lines, or which stretch of one long line, are scanned, so blocks
// can run in any order and their lists be joined by block number. For each line, run_block narrows
// the z range by the equal-index conditions, lets the line filter cut it into ranges and tests the
// points left, by windows or by the literal scan. The grid object stays constant, and what changes
// lives in a Scratch.
constexpr std::int64_t kBlockPoints = 1 << 18;  // grid points per block, at most
constexpr std::int64_t kMaxBlockLines = 512;
constexpr std::int64_t kMinBlocks = 256;  // so that small grids still spread over the threads

// q of the satellites (h - kx, k - ky, l - kz): the operations of satellite_lengths, in the same
// order, without the square root.
void satellite_q(const KMetric& m, const double* h, const double* k, const double* l, int n,
                 double kx, double ky, double kz, double* out) {
#if defined(__SSE2__)
  // Works in pairs, so an odd n reads one padded parent and writes one value past out[n - 1].
  const SatelliteQPairs pairs(m, kx, ky, kz);
  for (int p = 0; p < n; p += 2) _mm_storeu_pd(out + p, pairs.at(h + p, k + p, l + p));
#else
  for (int p = 0; p < n; ++p) out[p] = k_q(m, h[p] - kx, k[p] - ky, l[p] - kz);
#endif
}

// Looks at the two ends only, which bounds the axis as long as grid_component is monotonic in the
// index.
float max_abs_component(float width, std::int64_t nstep, int ndiv, float kmin) {
  return std::max(std::fabs(grid_component(width, 0, ndiv, kmin)),
                  std::fabs(grid_component(width, nstep, ndiv, kmin)));
}

KAxis z_axis(const KGridAxes& a) { return {a.nstep[2], a.width[2], a.ndiv[2], a.kmin[2]}; }

}  // namespace

KWindowScan::KWindowScan(const KMetric& metric, const ParentTable& parents, int harmonic_index,
                         int nobs, const std::array<float, max_obs>& sobs,
                         const std::array<float, max_obs>& sobs_error)
    : metric_(metric),
      harmonic_(harmonic_index),
      n_parent_(parents.n_parent),
      n_sat_(harmonic_index != 0 ? 2 * parents.n_parent : parents.n_parent),
      nobs_(nobs),
      sobs_(sobs) {
  pad_parents(parents, h_, k_, l_);
  const std::size_t padded = h_.size();
  // The two spare places take the extra value a pairwise store writes when n_parent_ is odd.
  q_.assign(2 * padded + 2, 0.0);
  for (int i = 0; i < nobs_ && i < max_obs; ++i) {
    bool ok = false;
    window_[i] = q_window(sobs[i], sobs_error[i], ok);
    // One failed window makes the whole object unusable, and KGridScan::evaluate then takes the
    // literal scan.
    usable_ = usable_ && ok;
  }
}

bool KWindowScan::evaluate(float kx, float ky, float kz) {
  satellite_q(metric_, h_.data(), k_.data(), l_.data(), n_parent_, kx, ky, kz, q_.data());
  if (harmonic_ != 0) {
    const double n = harmonic_;
    // Must follow the first call: with 3 parents that call also writes q_[3], which this one
    // overwrites with its first value. Indices from n_parent_ up are thus the harmonic's
    // satellites.
    satellite_q(metric_, h_.data(), k_.data(), l_.data(), n_parent_, n * kx, n * ky, n * kz,
                q_.data() + n_parent_);
  }
  const double* q = q_.data();
  float sum = 0.0f;
  for (int i = 0; i < nobs_; ++i) {
    const QWindow w = window_[i];
    int* list = match_list[i].data();
    int nm = 0;
    for (int s = 0; s < n_sat_; ++s) {
      if (w.contains(q[s])) {
        if (nm == max_k_matches) break;
        list[nm++] = s;
      }
    }
    n_match[i] = nm;
    // On rejection r_factor and the later observations' match lists still hold values of an
    // earlier point.
    if (nm == 0) return false;
  }
  for (int i = 0; i < nobs_; ++i) {
    const float so = sobs_[i];
    float closest = std::numeric_limits<float>::infinity();
    for (int t = 0; t < n_match[i]; ++t) {
      // The root is taken in double and rounded to float before the subtraction; another order
      // could change the last bits of R.
      const float sat = static_cast<float>(std::sqrt(q[match_list[i][t]]));
      const float dev = std::fabs(sat - so);
      if (dev < closest) closest = dev;
    }
    sum += closest / so;
  }
  r_factor = 100.0f * sum;
  return true;
}

// evaluate writes into these members, so threads must not share a Scratch.
KGridScan::Scratch::Scratch(const KGridScan& g)
    : literal(g.metric_, g.parents_, g.harmonic_, g.nobs_, g.sobs_, g.sobs_error_),
      windows(g.metric_, g.parents_, g.harmonic_, g.nobs_, g.sobs_, g.sobs_error_) {}

// Metric, parents and observation arrays are held by reference and must outlive the scan.
KGridScan::KGridScan(const KMetric& metric, const ParentTable& parents, int harmonic_index,
                     int nobs, const std::array<float, max_obs>& sobs,
                     const std::array<float, max_obs>& sobs_error, const KGridAxes& axes)
    : metric_(metric),
      parents_(parents),
      harmonic_(harmonic_index),
      nobs_(nobs),
      sobs_(sobs),
      sobs_error_(sobs_error),
      axes_(axes),
      filter_(metric, parents, harmonic_index, nobs, sobs, sobs_error, z_axis(axes),
              max_abs_component(axes.width[0], axes.nstep[0], axes.ndiv[0], axes.kmin[0]),
              max_abs_component(axes.width[1], axes.nstep[1], axes.ndiv[1], axes.kmin[1])) {
  n_lines_ = (axes.nstep[0] + 1) * (axes.nstep[1] + 1);
  points_per_line_ = axes.nstep[2] + 1;
  if (points_per_line_ >= kBlockPoints) {
    chunk_points_ = kBlockPoints;
    // Rounded up: 600001 points per line give 3 chunks, the last one shorter.
    chunks_per_line_ = (points_per_line_ + kBlockPoints - 1) / kBlockPoints;
    n_blocks_ = n_lines_ * chunks_per_line_;
  } else {
    // With 10201 lines of 101 points, 10201 / 256 = 39 lines per block and 262 blocks. Below 256
    // lines the quotient is 0, raised to 1.
    const std::int64_t most =
        std::max(std::int64_t{1}, std::min(kMaxBlockLines, n_lines_ / kMinBlocks));
    lines_per_block_ = std::clamp(kBlockPoints / points_per_line_, std::int64_t{1}, most);
    n_blocks_ = (n_lines_ + lines_per_block_ - 1) / lines_per_block_;
  }
}

std::int64_t KGridScan::points_before(std::int64_t b) const {
  if (b >= n_blocks_) return n_grid();
  if (chunks_per_line_ > 1) {
    return b / chunks_per_line_ * points_per_line_ + b % chunks_per_line_ * chunk_points_;
  }
  return b * lines_per_block_ * points_per_line_;
}

bool KGridScan::evaluate(Scratch& s, float kx, float ky, float kz, float& r) const {
  if (s.windows.usable()) {
    if (!s.windows.evaluate(kx, ky, kz)) return false;
    r = s.windows.r_factor;
    return true;
  }
  if (!s.literal.evaluate(kx, ky, kz)) return false;
  r = s.literal.r_factor;
  return true;
}

void KGridScan::run_block(std::int64_t b, Scratch& s, std::vector<AcceptedK>& out,
                          const std::atomic<bool>* stop, const StopToken* interrupt) const {
  out.clear();
  std::int64_t line_first = 0, line_end = 0, z_first = 0, z_last = axes_.nstep[2];
  if (chunks_per_line_ > 1) {
    line_first = b / chunks_per_line_;
    line_end = line_first + 1;
    z_first = b % chunks_per_line_ * chunk_points_;
    z_last = std::min(z_first + chunk_points_, points_per_line_) - 1;
  } else {
    line_first = b * lines_per_block_;
    line_end = std::min(line_first + lines_per_block_, n_lines_);
  }
  const std::int64_t ny = axes_.nstep[1] + 1;
  for (std::int64_t line = line_first; line < line_end; ++line) {
    // Checked once per line, so a stop waits for the current line to end. Nothing returned marks
    // the list as partial.
    if ((stop != nullptr && stop->load(std::memory_order_relaxed)) || stop_requested(interrupt))
      return;
    const std::int64_t ix = line / ny, iy = line % ny;
    if (axes_.eq_xy && ix != iy) continue;
    std::int64_t first = z_first, last = z_last;
    // Each condition cuts the range to one index at most; if they disagree, or the index lies in
    // another chunk, first exceeds last and the line is skipped.
    if (axes_.eq_yz) {
      first = std::max(first, iy);
      last = std::min(last, iy);
    }
    if (axes_.eq_xz) {
      first = std::max(first, ix);
      last = std::min(last, ix);
    }
    if (first > last) continue;
    const float kx = grid_component(axes_.width[0], ix, axes_.ndiv[0], axes_.kmin[0]);
    const float ky = grid_component(axes_.width[1], iy, axes_.ndiv[1], axes_.kmin[1]);
    const auto try_point = [&](std::int64_t iz) {
      const float kz = grid_component(axes_.width[2], iz, axes_.ndiv[2], axes_.kmin[2]);
      float r = 0;
      if (evaluate(s, kx, ky, kz, r)) out.push_back({ix, iy, iz, kx, ky, kz, r});
    };
    if (filter_.usable()) {
      filter_.line(kx, ky, first, last, s.filter);
      // Scan order without repeats relies on the kept ranges being ascending and disjoint.
      for (const IzRange& range : s.filter.kept) {
        for (std::int64_t iz = range.first; iz <= range.last; ++iz) try_point(iz);
      }
    } else {
      for (std::int64_t iz = first; iz <= last; ++iz) try_point(iz);
    }
  }
}

}  // namespace magnolite
