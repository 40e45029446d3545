// The propagation-vector grid cut into blocks of lines, each scanned with the exact shortcuts:
// only the points that the line filter leaves are tested, against the observations' q windows.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "geometry/k_metric.h"
#include "ksearch/k_prune.h"
#include "ksearch/k_scan.h"
#include "parallel/stop_token.h"
#include "problem/problem_record.h"

namespace magnolite {

struct KGridAxes {
  std::array<std::int64_t, 3> nstep{};  // indices run from 0 to these
  std::array<float, 3> width{1.0f, 1.0f, 1.0f};
  std::array<int, 3> ndiv{};
  std::array<float, 3> kmin{};
  bool eq_xy = false, eq_yz = false, eq_xz = false;  // equal grid indices required
};

// One accepted grid point, in scan order within its block.
struct AcceptedK {
  std::int64_t ix, iy, iz;
  float kx, ky, kz, r_factor;
};

// Exact matching without square roots for rejected points: the q of every satellite, in the same
// double operations as the satellite lengths, tested against the observations' windows. The
// lengths are taken only for the matches of an accepted point. Gives the match lists and R-factor
// of SatelliteScan::evaluate.
class KWindowScan {
 public:
  KWindowScan(const KMetric& metric, const ParentTable& parents, int harmonic_index, int nobs,
              const std::array<float, max_obs>& sobs, const std::array<float, max_obs>& sobs_error);
  bool usable() const { return usable_; }
  bool evaluate(float kx, float ky, float kz);

  float r_factor = 0;
  std::array<int, max_obs> n_match{};
  std::array<std::array<int, max_k_matches>, max_obs> match_list{};

 private:
  bool usable_ = true;
  KMetric metric_;
  int harmonic_ = 0, n_parent_ = 0, n_sat_ = 0, nobs_ = 0;
  std::vector<double> h_, k_, l_;  // padded to even
  std::vector<double> q_;
  std::array<QWindow, max_obs> window_{};
  std::array<float, max_obs> sobs_{};
};

class KGridScan {
 public:
  KGridScan(const KMetric& metric, const ParentTable& parents, int harmonic_index, int nobs,
            const std::array<float, max_obs>& sobs, const std::array<float, max_obs>& sobs_error,
            const KGridAxes& axes);

  std::int64_t n_blocks() const { return n_blocks_; }
  // Grid points (visited or skipped) before block b, and in all.
  std::int64_t points_before(std::int64_t b) const;
  std::int64_t n_grid() const { return n_lines_ * points_per_line_; }
  bool filtered() const { return filter_.usable(); }

  // Everything one thread needs while scanning.
  struct Scratch {
    explicit Scratch(const KGridScan& g);
    SatelliteScan literal;  // when no shortcut can be proven exact
    KWindowScan windows;
    KLineFilter::Scratch filter;
  };

  // Appends the accepted points of block b to `out` (cleared first), in scan order. Returns
  // early, with a partial list, when `stop` becomes true or `interrupt` asks for a stop.
  void run_block(std::int64_t b, Scratch& scratch, std::vector<AcceptedK>& out,
                 const std::atomic<bool>* stop = nullptr,
                 const StopToken* interrupt = nullptr) const;

 private:
  bool evaluate(Scratch& s, float kx, float ky, float kz, float& r) const;

  const KMetric& metric_;
  const ParentTable& parents_;
  int harmonic_;
  int nobs_;
  const std::array<float, max_obs>& sobs_;
  const std::array<float, max_obs>& sobs_error_;
  KGridAxes axes_;
  KLineFilter filter_;
  std::int64_t n_lines_ = 0, points_per_line_ = 0;
  std::int64_t lines_per_block_ = 1, chunks_per_line_ = 1, chunk_points_ = 0;
  std::int64_t n_blocks_ = 0;
};

}  // namespace magnolite
