// The figure of merit of a propagation vector and the rank of one candidate against another.
//
// A fit that spends p parameters on N_obs peaks has N_obs - p peaks left to show agreement, and
// agreement finer than a tenth of the tolerance tells nothing more:
//   F = ((N_obs - p) / N_poss) / max(sum |dS| / (N_obs - p), floor),
//   floor = 0.1 x the mean S tolerance of the observations,
// with S in 1/angstrom and N_poss the distinct satellite positions over 0 < S <= s_top (the
// largest S + tolerance), positions within 1e-3 of the smallest tolerance counted as one.
// With N_obs <= p the vector is underdetermined: F has no value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/parent_table.h"
#include "ksearch/candidates/rank.h"
#include "ksearch/scan/satellites.h"
#include "problem/problem_record.h"

namespace magnolite {

// An allocator whose resize leaves new elements of a trivial type uninitialized: for scratch
// tables sized to their room first and cut to what was written after.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
template <class T>
using ScratchVector = std::vector<T, UninitializedAllocator<T>>;

// Scores vectors of one searched problem. Const: every thread brings its own Scratch.
class KScorer {
 public:
  // A satellite near the peaks: its index in the scan's table and its S in float.
  struct NearSatellite {
    int index;
    float s;
  };

  KScorer(const ProblemRecord& searched, const KMetric& metric, const ParentTable& parents);

  // Working tables of one thread.
  class Scratch {
   public:
    explicit Scratch(const KScorer& scorer);

   private:
    friend class KScorer;
    SatelliteScan scan;
    ScratchVector<double> positions, sorted;
    std::vector<int> bucket_start;
    ScratchVector<NearSatellite> near;         // satellites in range
    std::vector<std::pair<int, float>> found;  // one peak's matches
    std::vector<int> best;                     // the satellite each peak takes
  };

  // What a fit computes: everything; the satellites each peak takes without N_poss and F (all
  // a refinement asks); or F without the per-peak lists (all the ranking of grid points asks).
  enum class Parts { all, assignment, score };

  // The fit at k with p parameters spent; nullopt when more observations than the problem's
  // max_unexplained have no satellite within their tolerance by the scan's own float test at
  // float(k). Parts left out stay empty or 0.
  std::optional<KFit> fit(const std::array<double, 3>& k, int p, Scratch& scratch,
                          Parts parts = Parts::all) const;

  // The scan's view of the searched problem.
  KScanInput scan_input() const;

  const ProblemRecord& problem() const { return pr_; }
  const KMetric& metric() const { return metric_; }
  const ParentTable& parents() const { return parents_; }
  double floor() const { return floor_; }          // 1/angstrom
  double merge_eps() const { return merge_eps_; }  // 1/angstrom
  float s_top() const { return s_top_; }

  // S of the satellite of parent p with the given order at k, 1/angstrom.
  double satellite_s(int p, int order, const std::array<double, 3>& k) const;

 private:
  // Appends the S of every satellite of the given order at k within 0 < S <= s_top to `out`,
  // and when `near` is given, each satellite within s_top and a margin as (its index in the
  // scan's table, its float S), first index `first`.
  void positions_in_range(const std::array<double, 3>& k, int order, double k_len,
                          ScratchVector<double>* out, ScratchVector<NearSatellite>* near,
                          int first) const;
  // The scan's rule (ksearch/scan/acceptance.h) on the satellites in range, which come out of
  // table order; false when more peaks than max_unexplained have none (their `best` is -1).
  bool match_in_range(Scratch& scratch, float& r_factor, std::vector<int>& best) const;

  ProblemRecord pr_;
  KMetric metric_;
  const ParentTable& parents_;
  float s_top_ = 0;
  double floor_ = 0, merge_eps_ = 0;
  // The parents by increasing |h| (1/angstrom; a |h| without value first, so that it is never
  // passed over), their indices as doubles padded with a zero parent to an even count: the
  // parents within reach of s_top are a prefix.
  std::vector<double> near_s_, near_h_, near_k_, near_l_;
  std::vector<int> near_parent_;  // the index in the parent table of each
  // The parent table as a dense box of indices (-1 where the centring forbids a triple), so that
  // the parents near a vector can be walked row by row; empty where the box would be too sparse
  // or the metric cannot bound it. `unit_`: the extent of a ball of radius 1 (1/angstrom) along
  // each index, sqrt of the direct metric's diagonal.
  std::vector<std::int32_t> box_parent_;
  std::array<std::int64_t, 3> box_half_{};
  std::array<double, 3> unit_{};
  double density_ = 0;  // parents per cell of the box
  // Appends the satellites of the given order at k within `radius` of the origin by walking the
  // parents of the box around n k; false, with nothing appended, where that walk would cost more
  // than going through the first n_near parents by |h|.
  void build_box();
  std::size_t box_cell(std::int64_t h, std::int64_t k, std::int64_t l) const;
  template <class Take>
  bool walk_ball(const std::array<double, 3>& nk, double radius, int n_near, Take&& take) const;
};

}  // namespace magnolite
