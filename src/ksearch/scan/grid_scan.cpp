// Blocks of grid lines scanned with the line filter and the q windows.
#include "ksearch/scan/grid_scan.h"

#include <algorithm>
#include <cmath>

#include "ksearch/scan/pair_lengths.h"

namespace magnolite {

namespace {

constexpr std::int64_t kBlockPoints = 1 << 18;  // grid points per block, at most
constexpr std::int64_t kMaxBlockLines = 512;
constexpr std::int64_t kMinBlocks = 256;  // so that small grids still spread over the threads
constexpr int kLossesInARow = 2;          // blocks given up by the box search before most skip it
constexpr std::int64_t kRetryEvery = 8;
constexpr double kTypicalSatellites = 512;  // past these, box search blocks hold fewer points

// q of the satellites (h - kx, k - ky, l - kz): the operations of satellite_lengths, in the same
// order, without the square root.
void satellite_q(const KMetric& m, const double* h, const double* k, const double* l, int n,
                 double kx, double ky, double kz, double* out) {
#if defined(__SSE2__)
  const SatelliteQPairs pairs(m, kx, ky, kz);
  for (int p = 0; p < n; p += 2) _mm_storeu_pd(out + p, pairs.at(h + p, k + p, l + p));
#else
  for (int p = 0; p < n; ++p) out[p] = k_q(m, h[p] - kx, k[p] - ky, l[p] - kz);
#endif
}

float max_abs_component(float width, std::int64_t nstep, int ndiv, float kmin) {
  return std::max(std::fabs(grid_component(width, 0, ndiv, kmin)),
                  std::fabs(grid_component(width, nstep, ndiv, kmin)));
}

}  // namespace

KWindowScan::KWindowScan(const KScanInput& in)
    : metric_(in.metric),
      harmonic_(in.harmonic_index),
      n_parent_(in.parents.n_parent),
      n_sat_(in.harmonic_index != 0 ? 2 * in.parents.n_parent : in.parents.n_parent),
      nobs_(in.nobs),
      max_unexplained_(in.max_unexplained),
      sobs_(in.sobs),
      sobs_error_(in.sobs_error),
      columns_(in.columns) {
  const std::size_t padded = columns_->h.size();
  q_.assign(2 * padded + 2, 0.0);
  for (int i = 0; i < nobs_ && i < max_obs; ++i) {
    bool ok = false;
    window_[i] = q_window(in.sobs[i], in.sobs_error[i], ok);
    usable_ = usable_ && ok;
  }
}

bool KWindowScan::evaluate(float kx, float ky, float kz) {
  const double *h = columns_->h.data(), *k = columns_->k.data(), *l = columns_->l.data();
  satellite_q(metric_, h, k, l, n_parent_, kx, ky, kz, q_.data());
  if (harmonic_ != 0) {
    const double n = harmonic_;
    satellite_q(metric_, h, k, l, n_parent_, n * kx, n * ky, n * kz, q_.data() + n_parent_);
  }
  const double* q = q_.data();
  // The windows test S within tolerance exactly on q; the square roots are taken only for the
  // satellites an accepted vector keeps.
  return accept_vector(
      nobs_, n_sat_, sobs_, sobs_error_, max_unexplained_,
      [&](int i) { return [q, w = window_[i]](int s) { return w.contains(q[s]); }; },
      [&](int s) { return static_cast<float>(std::sqrt(q[s])); }, n_match, match_list, taken,
      r_factor);
}

KGridScan::Scratch::Scratch(const KGridScan& g) : literal(g.in_), windows(g.in_) {}

KGridScan::KGridScan(const KScanInput& in, const KGrid& axes, KScanMethod method,
                     const KBoxTuning& tuning)
    : in_(in),
      axes_(axes),
      tuning_(tuning),
      filter_(in, axes, max_abs_component(axes.width[0], axes.nstep[0], axes.ndiv[0], axes.kmin[0]),
              max_abs_component(axes.width[1], axes.nstep[1], axes.ndiv[1], axes.kmin[1])),
      box_(in, axes) {
  const std::int64_t nx = axes.nstep[0] + 1, ny = axes.nstep[1] + 1;
  n_lines_ = nx * ny;
  points_per_line_ = axes.nstep[2] + 1;
  // The box search needs the exact windows, and falls back on the line filter.
  boxes_ = method == KScanMethod::boxes && box_.usable() && filter_.usable();
  tuning_.block_accepted = std::max<std::size_t>(tuning_.block_accepted, 1);
  tuning_.leaf_points = std::max<std::int64_t>(tuning_.leaf_points, 1);
  if (boxes_) {
    // Blocks that are boxes and follow one another in scan order: groups of whole planes of fixed
    // ix, else groups of lines within a plane, else chunks of a line.
    const std::int64_t most = std::max<std::int64_t>(tuning_.blocks, 1);
    // In double: a grid of three long axes may hold more than 2^63 points.
    const double points =
        static_cast<double>(nx) * static_cast<double>(ny) * static_cast<double>(points_per_line_);
    // Past a few hundred satellites a point costs more: blocks of fewer points, so that a small
    // grid of very many satellites still spreads over the threads.
    const double n_sat =
        static_cast<double>(in.harmonic_index != 0 ? 2 * in.parents.n_parent : in.parents.n_parent);
    const double per_block = static_cast<double>(std::max<std::int64_t>(tuning_.block_points, 1)) *
                             std::min(1.0, kTypicalSatellites / std::max(n_sat, 1.0));
    const std::int64_t target =
        static_cast<std::int64_t>(std::clamp(points / per_block, 1.0, static_cast<double>(most)));
    if (nx >= target) {
      const std::int64_t planes = (nx + target - 1) / target;
      lines_per_block_ = planes * ny;
      n_blocks_ = (nx + planes - 1) / planes;
    } else if (n_lines_ >= target) {
      const std::int64_t per_plane = (target + nx - 1) / nx;
      lines_per_block_ = (ny + per_plane - 1) / per_plane;
      blocks_per_plane_ = (ny + lines_per_block_ - 1) / lines_per_block_;
      n_blocks_ = nx * blocks_per_plane_;
    } else {
      const std::int64_t per_line = (target + n_lines_ - 1) / n_lines_;
      chunk_points_ = (points_per_line_ + per_line - 1) / per_line;
      chunks_per_line_ = (points_per_line_ + chunk_points_ - 1) / chunk_points_;
      n_blocks_ = n_lines_ * chunks_per_line_;
    }
  } else if (points_per_line_ >= kBlockPoints) {
    chunk_points_ = kBlockPoints;
    chunks_per_line_ = (points_per_line_ + kBlockPoints - 1) / kBlockPoints;
    n_blocks_ = n_lines_ * chunks_per_line_;
  } else {
    const std::int64_t most =
        std::max(std::int64_t{1}, std::min(kMaxBlockLines, n_lines_ / kMinBlocks));
    lines_per_block_ = std::clamp(kBlockPoints / points_per_line_, std::int64_t{1}, most);
    n_blocks_ = (n_lines_ + lines_per_block_ - 1) / lines_per_block_;
  }
}

KGridScan::Span KGridScan::span(std::int64_t b) const {
  Span sp{0, 0, 0, axes_.nstep[2]};
  if (chunks_per_line_ > 1) {
    sp.line_first = b / chunks_per_line_;
    sp.line_end = sp.line_first + 1;
    sp.z_first = b % chunks_per_line_ * chunk_points_;
    sp.z_last = std::min(sp.z_first + chunk_points_, points_per_line_) - 1;
  } else if (blocks_per_plane_ > 0) {
    const std::int64_t ny = axes_.nstep[1] + 1, plane = b / blocks_per_plane_;
    sp.line_first = plane * ny + b % blocks_per_plane_ * lines_per_block_;
    sp.line_end = std::min(sp.line_first + lines_per_block_, (plane + 1) * ny);
  } else {
    sp.line_first = b * lines_per_block_;
    sp.line_end = std::min(sp.line_first + lines_per_block_, n_lines_);
  }
  return sp;
}

std::int64_t KGridScan::points_before(std::int64_t b) const {
  if (b >= n_blocks_) return n_grid();
  const Span sp = span(b);
  return sp.line_first * points_per_line_ + sp.z_first;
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

void KGridScan::run_block(std::int64_t b, Scratch& s, Block& out, const std::atomic<bool>* stop,
                          const StopToken* interrupt) const {
  out.points.clear();
  out.rest = false;
  out.by_lines = true;
  const Span sp = span(b);
  // After a few blocks in a row that the box search gave up, only one block in kRetryEvery tries.
  if (boxes_ &&
      (box_losses_.load(std::memory_order_relaxed) < kLossesInARow || b % kRetryEvery == 0)) {
    const std::int64_t ny = axes_.nstep[1] + 1;
    KIndexBox box;
    box.lo = {sp.line_first / ny, 0, sp.z_first};
    box.hi = {(sp.line_end - 1) / ny, axes_.nstep[1], sp.z_last};
    if (box.lo[0] == box.hi[0]) {
      box.lo[1] = sp.line_first % ny;
      box.hi[1] = (sp.line_end - 1) % ny;
    }
    KBoxSearch::Limits limits;
    limits.work_per_line = tuning_.work_per_line;
    limits.lines = sp.line_end - sp.line_first;
    limits.points = tuning_.block_accepted;
    limits.leaf_points = tuning_.leaf_points;
    const KBoxSearch::Outcome outcome =
        box_.run(box, s.box, s.windows, out.points, limits, stop, interrupt);
    if (outcome == KBoxSearch::Outcome::stopped) return;
    if (outcome == KBoxSearch::Outcome::done) {
      box_losses_.store(0, std::memory_order_relaxed);
      out.by_lines = false;
      std::sort(out.points.begin(), out.points.end(), [](const AcceptedK& u, const AcceptedK& v) {
        return u.ix != v.ix ? u.ix < v.ix : u.iy != v.iy ? u.iy < v.iy : u.iz < v.iz;
      });
      return;
    }
    box_losses_.fetch_add(1, std::memory_order_relaxed);
    out.points.clear();  // too much work or too many points: the lines take the block
  }
  scan_lines(sp, sp.line_first, sp.z_first, s, out.points, out, stop, interrupt);
}

void KGridScan::scan_lines(const Span& sp, std::int64_t line, std::int64_t z, Scratch& s,
                           std::vector<AcceptedK>& out, Block& rest, const std::atomic<bool>* stop,
                           const StopToken* interrupt) const {
  rest.rest = false;
  const std::int64_t piece = static_cast<std::int64_t>(tuning_.block_accepted);
  for (; line < sp.line_end; ++line, z = sp.z_first) {
    if ((stop != nullptr && stop->load(std::memory_order_relaxed)) || stop_requested(interrupt))
      return;
    while (z <= sp.z_last) {
      // At most `piece` points at a time, so that the list stays within twice that.
      const std::int64_t last = std::min(sp.z_last, z + piece - 1);
      scan_line(line, z, last, s, out);
      z = last + 1;
      if (out.size() >= tuning_.block_accepted && (z <= sp.z_last || line + 1 < sp.line_end)) {
        rest.rest = true;
        rest.rest_line = z <= sp.z_last ? line : line + 1;
        rest.rest_z = z <= sp.z_last ? z : sp.z_first;
        return;
      }
    }
  }
}

bool KGridScan::next_piece(std::int64_t b, Block& block, Scratch& s, std::vector<AcceptedK>& piece,
                           const StopToken* interrupt) const {
  piece.clear();
  if (!block.rest) return false;
  scan_lines(span(b), block.rest_line, block.rest_z, s, piece, block, nullptr, interrupt);
  return true;
}

void KGridScan::scan_line(std::int64_t line, std::int64_t z_first, std::int64_t z_last, Scratch& s,
                          std::vector<AcceptedK>& out) const {
  const std::int64_t ny = axes_.nstep[1] + 1;
  const std::int64_t ix = line / ny, iy = line % ny;
  if (axes_.constraints.eq_xy && ix != iy) return;
  std::int64_t first = z_first, last = z_last;
  if (axes_.constraints.eq_yz) {
    first = std::max(first, iy);
    last = std::min(last, iy);
  }
  if (axes_.constraints.eq_xz) {
    first = std::max(first, ix);
    last = std::min(last, ix);
  }
  if (first > last) return;
  const float kx = axes_.component(0, ix);
  const float ky = axes_.component(1, iy);
  const auto try_point = [&](std::int64_t iz) {
    const float kz = axes_.component(2, iz);
    float r = 0;
    if (evaluate(s, kx, ky, kz, r)) out.push_back({ix, iy, iz, kx, ky, kz, r});
  };
  if (filter_.usable()) {
    filter_.line(kx, ky, first, last, s.filter);
    for (const IzRange& range : s.filter.kept) {
      for (std::int64_t iz = range.first; iz <= range.last; ++iz) try_point(iz);
    }
  } else {
    for (std::int64_t iz = first; iz <= last; ++iz) try_point(iz);
  }
}

}  // namespace magnolite
