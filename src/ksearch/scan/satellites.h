// Parent reflections and the evaluation of one trial propagation vector: satellite lengths,
// matching against the observations and the R-factor.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/parent_table.h"
#include "ksearch/scan/acceptance.h"
#include "problem/problem_record.h"

namespace magnolite {

// The parents' indices as doubles, padded with a zero parent to an even count (the kernels take
// two at a time).
struct ParentColumns {
  std::vector<double> h, k, l;
};
ParentColumns parent_columns(const ParentTable& parents);

// Satellite lengths S(h - kx, k - ky, l - kz) of the n parents, into out[0 .. n). The index
// arrays must hold n rounded up to even entries, and out one more than n when n is odd (the
// extra entry is overwritten).
void satellite_lengths(const KMetric& m, const double* h, const double* k, const double* l, int n,
                       double kx, double ky, double kz, float* out);

// What every scan of one problem reads: the reciprocal metric, the parents, the harmonic order
// and the observations (S and its tolerance, 1/angstrom). The tables are referenced, not copied:
// they outlive the scans built on them. The parents' columns are made once here and shared by
// every scan built on this input or a copy of it.
struct KScanInput {
  KScanInput(const KMetric& metric_, const ParentTable& parents_, int harmonic_index_, int nobs_,
             const std::array<float, max_obs>& sobs_, const std::array<float, max_obs>& sobs_error_,
             int max_unexplained_)
      : metric(metric_),
        parents(parents_),
        harmonic_index(harmonic_index_),
        nobs(nobs_),
        sobs(sobs_),
        sobs_error(sobs_error_),
        max_unexplained(max_unexplained_),
        columns(std::make_shared<const ParentColumns>(parent_columns(parents_))) {}

  const KMetric& metric;
  const ParentTable& parents;
  int harmonic_index = 0;
  int nobs = 0;
  const std::array<float, max_obs>& sobs;
  const std::array<float, max_obs>& sobs_error;
  int max_unexplained = 0;  // observations a vector may leave without a satellite
  std::shared_ptr<const ParentColumns> columns;  // of `parents`, never null
};

// The scan input of a searched problem.
inline KScanInput scan_input_of(const ProblemRecord& pr, const KMetric& metric,
                                const ParentTable& parents) {
  return {metric, parents, pr.harmonic_index, pr.NOBS, pr.sobs, pr.sobs_error, pr.max_unexplained};
}

// Working tables of the scan, allocated once; evaluate() allocates nothing.
class SatelliteScan {
 public:
  // With harmonic_index n != 0 the satellites of order n follow those of order 1, entry
  // n_parent + p belonging to parent p.
  explicit SatelliteScan(const KScanInput& in);
  SatelliteScan(const KMetric& metric, const ParentTable& parents, int harmonic_index, int nobs,
                const std::array<float, max_obs>& sobs,
                const std::array<float, max_obs>& sobs_error)
      : SatelliteScan(KScanInput{metric, parents, harmonic_index, nobs, sobs, sobs_error, 0}) {}

  // Computes every satellite for k, then applies accept_vector: false as soon as more than
  // max_unexplained observations have no satellite within their tolerance; true with r_factor
  // set otherwise.
  bool evaluate(float kx, float ky, float kz);

  void compute_satellites(float kx, float ky, float kz);
  bool match();

  int n_parent() const { return n_parent_; }
  int n_sat() const { return n_sat_; }
  const float* sat_s() const { return sat_.data(); }  // n_sat entries

  float r_factor = 0;  // percent: 100 x sum of the relative deviations of the closest matches
  std::array<int, max_obs> n_match{};
  std::array<KMatchList, max_obs> match_list{};  // satellite indices
  std::array<int, max_obs> taken{};              // the satellite each takes, -1 for none

 private:
  KMetric metric_;
  int harmonic_ = 0;
  int n_parent_ = 0;
  int n_sat_ = 0;
  int nobs_ = 0;
  int max_unexplained_ = 0;
  std::vector<float> sat_;
  std::array<float, max_obs> sobs_{};
  std::array<float, max_obs> sobs_error_{};
  std::shared_ptr<const ParentColumns> columns_;
};

}  // namespace magnolite
