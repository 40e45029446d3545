// The distinct propagation vectors of a search, ranked by figure of merit, refined and named.
//
// R alone favours general vectors when the peaks are few: a k of arbitrary components has so many
// satellites that every peak finds one close by. The figure of merit weighs the fit against the
// number of distinct satellite positions the vector could produce:
//   F = (N_obs / N_poss) / max(<|dS|>, eps),  eps = 1e-3 x the smallest S tolerance,
// with S in 1/angstrom, N_poss counted over 0 < S <= s_top (the largest S + tolerance).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/parent_table.h"
#include "problem/problem_record.h"

namespace magnolite {

constexpr int max_fom_points = 10000;  // accepted grid points kept for the candidate step
constexpr int max_refined = 20;        // candidates refined by least squares

// Figure of merit and fit of one vector.
struct KFit {
  double F = 0, R = 0;  // R in percent, as the scan computes it (float)
  int n_poss = 0;
  double mean_ds = 0, max_ds = 0, mean_dd_over_d = 0;
  std::vector<std::array<int, 4>> closest;  // per observation: parent h, k, l and the order n
};

struct KCandidate {
  int rank = 0;
  std::array<double, 3> k{};  // the grid point (its float components) or the exact special vector
  std::optional<std::array<double, 3>> k_refined, k_su;
  std::string label_ascii, label_unicode;  // e.g. "LD" and "Λ"; "GP" for a general point
  bool label_depends_on_axial_ratios = false;
  std::array<double, 3> k_primitive{};  // k in the reciprocal basis of the primitive cell
  KFit fit;                             // at k_refined when refined, else at k
  bool special = false, refined = false;
  std::int64_t scan_index = 0;  // order of arrival: grid points in scan order, then special ones
};

struct KCandidateList {
  bool computed = false;
  std::vector<KCandidate> candidates;  // best first
  std::int64_t n_accepted = 0;         // accepted grid points scored
  bool truncated = false;              // more than max_fom_points were accepted
  std::vector<std::string> warnings;   // e.g. a halved grid on a low-symmetry primitive cell
};

// The grid the points come from: steps per axis (0 for an axis held fixed).
struct KGridShape {
  std::array<std::int64_t, 3> nstep{};
};

// Scores accepted grid points during the scan (in scan order), then builds the list.
class KCandidateCollector {
 public:
  KCandidateCollector(const ProblemRecord& searched, const KMetric& metric,
                      const ParentTable& parents, const KGridShape& grid);
  ~KCandidateCollector();
  KCandidateCollector(const KCandidateCollector&) = delete;
  KCandidateCollector& operator=(const KCandidateCollector&) = delete;

  // One accepted grid point.
  void add(std::int64_t ix, std::int64_t iy, std::int64_t iz, float kx, float ky, float kz);

  // Local maxima of F among the kept points and the special vectors, equivalent ones merged,
  // the first max_refined refined, named, ranked.
  KCandidateList finish();

  // F and the fit of one vector (nullopt when some observation has no satellite within its
  // tolerance by the scan's own float test at float(k)).
  std::optional<KFit> fit(const std::array<double, 3>& k) const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace magnolite
