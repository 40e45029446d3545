// The propagation-vector grid cut into blocks, each scanned with the exact shortcuts: boxes of
// vectors rejected whole, or lines of which only the points that the line filter leaves are
// tested, against the observations' q windows.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/k_metric.h"
#include "ksearch/scan/box_search.h"
#include "ksearch/scan/line_filter.h"
#include "ksearch/scan/satellites.h"
#include "parallel/stop_token.h"
#include "problem/problem_record.h"

namespace magnolite {

// Exact matching without square roots for rejected points: the q of every satellite, in the same
// double operations as the satellite lengths, tested against the observations' windows. The
// lengths are taken only for the matches of an accepted point. The same accept_vector as
// SatelliteScan::evaluate, so the same match lists and R-factor.
class KWindowScan {
 public:
  explicit KWindowScan(const KScanInput& in);
  bool usable() const { return usable_; }
  bool evaluate(float kx, float ky, float kz);

  float r_factor = 0;
  std::array<int, max_obs> n_match{};
  std::array<KMatchList, max_obs> match_list{};
  std::array<int, max_obs> taken{};  // the satellite each takes, -1 for none

 private:
  bool usable_ = true;
  KMetric metric_;
  int harmonic_ = 0, n_parent_ = 0, n_sat_ = 0, nobs_ = 0, max_unexplained_ = 0;
  std::vector<double> q_;
  std::array<QWindow, max_obs> window_{};
  std::array<float, max_obs> sobs_{}, sobs_error_{};
  std::shared_ptr<const ParentColumns> columns_;
};

// How the box search cuts and bounds its work; tests shrink these to reach every path.
struct KBoxTuning {
  std::int64_t blocks = 128;  // blocks of the grid, at most
  // Grid points of a block, at least (unless one line), fewer in proportion past 512 satellites.
  std::int64_t block_points = 1 << 15;
  // Work (satellite bounds) a block may take per grid line and satellite listed for its whole box
  // before it is scanned by lines instead: a bound on the loss against the line scan.
  double work_per_line = 1;
  std::size_t block_accepted = 1 << 17;  // accepted points a block holds; the consumer scans on
  std::int64_t leaf_points = 8;          // boxes of at most this many points are tested by point
};

enum class KScanMethod {
  boxes,  // boxes of vectors rejected whole, blocks of them scanned by lines when that is cheaper
  lines,  // every grid line through the line filter
};

class KGridScan {
 public:
  KGridScan(const KScanInput& in, const KGrid& axes, KScanMethod method = KScanMethod::boxes,
            const KBoxTuning& tuning = {});

  std::int64_t n_blocks() const { return n_blocks_; }
  // Grid points (visited or skipped) before block b, and in all.
  std::int64_t points_before(std::int64_t b) const;
  std::int64_t n_grid() const { return n_lines_ * points_per_line_; }
  bool filtered() const { return filter_.usable(); }
  bool boxes() const { return boxes_; }  // the box search runs

  // Everything one thread needs while scanning.
  struct Scratch {
    explicit Scratch(const KGridScan& g);
    SatelliteScan literal;  // when no shortcut can be proven exact
    KWindowScan windows;
    KLineFilter::Scratch filter;
    KBoxSearch::Scratch box;
  };

  // What a block gives: its accepted points in scan order and, when more would not fit, where the
  // rest of the block starts (line, then z index), for next_piece().
  struct Block {
    std::vector<AcceptedK> points;
    bool rest = false;
    std::int64_t rest_line = 0, rest_z = 0;
    bool by_lines = false;  // scanned by lines (the box search gave up, or does not run)
  };

  // Fills `out` with block b. Returns early, with a partial list, when `stop` becomes true or
  // `interrupt` asks for a stop.
  void run_block(std::int64_t b, Scratch& scratch, Block& out,
                 const std::atomic<bool>* stop = nullptr,
                 const StopToken* interrupt = nullptr) const;
  // The next piece of the rest of block b into `piece` (cleared first), in scan order; false when
  // nothing is left. Run by the consumer, after the block's points. A piece cut short by
  // `interrupt` ends the rest.
  bool next_piece(std::int64_t b, Block& block, Scratch& scratch, std::vector<AcceptedK>& piece,
                  const StopToken* interrupt = nullptr) const;

 private:
  struct Span {
    std::int64_t line_first, line_end, z_first, z_last;
  };
  Span span(std::int64_t b) const;
  bool evaluate(Scratch& s, float kx, float ky, float kz, float& r) const;
  // Appends the accepted points of line `line`, z from `first` to `last`, in scan order.
  void scan_line(std::int64_t line, std::int64_t first, std::int64_t last, Scratch& s,
                 std::vector<AcceptedK>& out) const;
  // Scans the span by lines from (line, z) on, appending to `out`, until the end or until `out`
  // holds block_accepted points; then sets `rest` and where the rest starts.
  void scan_lines(const Span& sp, std::int64_t line, std::int64_t z, Scratch& s,
                  std::vector<AcceptedK>& out, Block& rest, const std::atomic<bool>* stop,
                  const StopToken* interrupt) const;

  KScanInput in_;
  KGrid axes_;
  KBoxTuning tuning_;
  KLineFilter filter_;
  KBoxSearch box_;
  bool boxes_ = false;
  std::int64_t n_lines_ = 0, points_per_line_ = 0;
  // Blocks of lines_per_block_ lines, or blocks_per_plane_ blocks in each plane of fixed ix, or
  // chunks_per_line_ chunks of chunk_points_ points in each line.
  std::int64_t lines_per_block_ = 1, blocks_per_plane_ = 0, chunks_per_line_ = 1, chunk_points_ = 0;
  std::int64_t n_blocks_ = 0;
  // Blocks given up by the box search in a row, lately: past a few, most blocks go straight to
  // the lines. Only the time depends on it, never what is found.
  mutable std::atomic<int> box_losses_{0};
};

}  // namespace magnolite
