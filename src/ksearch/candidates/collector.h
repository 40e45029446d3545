// The distinct propagation vectors of a search, on their symmetry loci, ranked by figure of merit
// (see candidates/score.h for the rule), refined and named.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ksearch/candidates/rank.h"
#include "ksearch/grid/grid.h"
#include "problem/problem_record.h"

namespace magnolite {

struct KMetric;
struct ParentTable;
class KScorer;
class StopToken;

constexpr int max_fom_points = 10000;  // accepted grid points kept for the candidate step
constexpr int max_local_maxima = 200;  // local maxima of the grid F taken through the locus chain

// How a candidate was found.
enum class KCandidateKind {
  grid,     // a grid point as scanned (its locus gave nothing that fits)
  special,  // components in {0, 1/4, 1/3, 1/2, 2/3, 3/4, 1}, fitted nothing
  locus,    // projected onto its symmetry locus and refined within it
  refined,  // refined freely within the searched set
};
const char* kind_name(KCandidateKind kind);

struct KCandidate {
  int rank = 0;
  std::array<double, 3> k{};  // the grid point (its float components) or the exact special vector
  std::optional<std::array<double, 3>> k_refined, k_su;  // the fitted vector and its su
  KCandidateKind kind = KCandidateKind::grid;
  // The locus: the set of vectors with the symmetry of k, within the searched set; its dimension
  // (0 point, 1 line, 2 plane, 3 general) and its form in the letters of the tables, e.g.
  // "(0,0,u)" or "(u,1/2,v)", in the setting of the shown k.
  int locus_dimension = 3;
  std::string locus;
  // The table's name of a locus of that dimension, else the form; "GP" only for dimension 3.
  std::string label_ascii, label_unicode;
  bool label_depends_on_axial_ratios = false;
  std::array<double, 3> k_primitive{};  // k in the reciprocal basis of the primitive cell
  KFit fit;                             // at k_refined when fitted, else at k (fit.p parameters)
  KScanOrder index;  // the grid point it comes from; special vectors follow the grid
  // The shown vector: refined where fitted, else k.
  const std::array<double, 3>& shown() const { return k_refined ? *k_refined : k; }
  bool special() const { return kind == KCandidateKind::special; }
  bool refined() const { return k_refined.has_value(); }
};

struct KCandidateList {
  bool computed = false;
  std::vector<KCandidate> candidates;  // best first
  std::int64_t n_accepted = 0;         // accepted grid points scored
  bool truncated = false;              // more than max_fom_points were accepted
  int n_local_maxima = 0;              // local maxima of the grid F found among the kept points
  int n_chained = 0;                   // of them, taken through the locus chain (the best by F)
  double floor = 0;                    // the floor of <|dS|> in F, 1/angstrom
  std::vector<std::string> warnings;   // e.g. a halved grid on a low-symmetry primitive cell
  bool zone_widened = false;           // the grid covered the whole zone for want of mirrors
};

// One accepted grid point with its grid F (no parameter spent; KScorer::Parts::score, without
// the per-peak lists).
struct KScoredPoint {
  std::int64_t ix = 0, iy = 0, iz = 0;
  KScanOrder index;  // KScanOrder::grid(ix, iy, iz)
  std::array<double, 3> k{};
  KRank rank;  // of its fit with no parameter spent

  // The grid point (ix, iy, iz) at k, in scan order; its rank still to set.
  static KScoredPoint at(std::int64_t ix, std::int64_t iy, std::int64_t iz, float kx, float ky,
                         float kz) {
    KScoredPoint p;
    p.ix = ix;
    p.iy = iy;
    p.iz = iz;
    p.index = KScanOrder::grid(ix, iy, iz);
    p.k = {kx, ky, kz};
    return p;
  }
};

// Keeps the best accepted grid points during the scan, then builds the list.
class KCandidateCollector {
 public:
  KCandidateCollector(const ProblemRecord& searched, const KMetric& metric,
                      const ParentTable& parents, const KGrid& grid);
  ~KCandidateCollector();
  KCandidateCollector(const KCandidateCollector&) = delete;
  KCandidateCollector& operator=(const KCandidateCollector&) = delete;

  // One accepted grid point, scored here.
  void add(std::int64_t ix, std::int64_t iy, std::int64_t iz, float kx, float ky, float kz);
  // One accepted grid point scored elsewhere (KScorer::fit with p = 0 and Parts::score).
  void add(KScoredPoint point);

  const KScorer& scorer() const;

  // Local maxima, special vectors, loci and refinement (the maxima shared out among `threads`
  // threads), merging, names. Throws Interrupted when `stop` asks for a stop, checked before each
  // phase and each maximum.
  KCandidateList finish(int threads = 1, const StopToken* stop = nullptr);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace magnolite
