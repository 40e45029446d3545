// What the searches found, as the Python module shows it: plain values of the module's own, filled
// once from the searches' outcomes, so that the bindings do not follow the searches' internals.
// Numbers are those the JSON document writes: a float becomes the double of its shortest text
// (0.05f is 0.05), a value without one (NaN) is none; every R-factor is a fraction.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ksearch/outcome.h"
#include "multicell/cell_outcome.h"

namespace magnolite::python {

using Vec3 = std::array<double, 3>;
using Cell6 = std::array<double, 6>;
using Hkl = std::array<int, 3>;

// Each view lists its members in members(): the order of its pickled state.

// A satellite of the best vector matched to one observation (hkl, order and the calculated values
// are none for a peak left unexplained).
struct SatelliteView {
  std::optional<Hkl> hkl;
  std::optional<int> order;
  std::optional<double> s_cal;
  double s_obs = 0;
  std::optional<double> two_theta_cal;
  double two_theta_obs = 0;
  std::optional<double> two_theta_diff;
  bool unexplained = false;
  int observation = 0;  // number in the observation file, from 1
  auto members() {
    return std::tie(hkl, order, s_cal, s_obs, two_theta_cal, two_theta_obs, two_theta_diff,
                    unexplained, observation);
  }
  bool operator==(const SatelliteView&) const = default;
};

// One satellite of a vector over the whole range: hkl + multiple k (ksearch/scan/satellite_list.h).
struct SatellitePositionView {
  Hkl hkl{};
  int multiple = 1;
  bool harmonic = false;
  double s = 0;
  std::optional<double> two_theta;
  auto members() { return std::tie(hkl, multiple, harmonic, s, two_theta); }
  bool operator==(const SatellitePositionView&) const = default;
};

// Every satellite of a vector up to s_max, ascending S.
struct AllSatellitesView {
  double s_max = 0;
  bool complete = true;
  std::vector<SatellitePositionView> satellites;
  auto members() { return std::tie(s_max, complete, satellites); }
  bool operator==(const AllSatellitesView&) const = default;
};

// A vector of the list of best vectors by R; the best one has its satellites (rank none).
struct SolutionView {
  std::optional<int> rank;
  Vec3 k{};
  double r_factor = 0;
  std::vector<int> unexplained;
  std::optional<Vec3> harmonic_k;
  std::vector<SatelliteView> satellites;
  std::optional<AllSatellitesView> all_satellites;
  auto members() {
    return std::tie(rank, k, r_factor, unexplained, harmonic_k, satellites, all_satellites);
  }
  bool operator==(const SolutionView&) const = default;
};

struct CandidateView {
  int rank = 0;
  Vec3 k{};
  std::optional<Vec3> k_refined, k_su;
  std::string label;
  bool label_depends_on_axial_ratios = false;
  Vec3 k_primitive{};
  int p = 0;
  std::string locus;
  int locus_dimension = 0;
  bool underdetermined = false;
  std::optional<double> F;
  double r_factor = 0;
  int n_poss = 0;
  double mean_ds = 0, max_ds = 0, mean_dd_over_d = 0;
  std::string kind;
  bool special = false, refined = false;
  std::vector<int> unexplained;
  std::optional<AllSatellitesView> all_satellites;  // of the first candidates
  auto members() {
    return std::tie(rank, k, k_refined, k_su, label, label_depends_on_axial_ratios, k_primitive, p,
                    locus, locus_dimension, underdetermined, F, r_factor, n_poss, mean_ds, max_ds,
                    mean_dd_over_d, kind, special, refined, unexplained, all_satellites);
  }
  bool operator==(const CandidateView&) const = default;
};

struct HintView {
  std::vector<int> left_out;
  Vec3 k{};
  std::optional<double> F;
  auto members() { return std::tie(left_out, k, F); }
  bool operator==(const HintView&) const = default;
};

struct CommensurateView {
  std::string label;
  Vec3 k{};
  double r_factor = 0;
  std::int64_t rank = 0, n_lower = 0, n_equal = 0;
  bool on_grid = false, within_r_max = false;
  auto members() {
    return std::tie(label, k, r_factor, rank, n_lower, n_equal, on_grid, within_r_max);
  }
  bool operator==(const CommensurateView&) const = default;
};

struct GridView {
  std::array<int, 3> divisions{};
  std::array<std::int64_t, 3> last_index{};
  std::int64_t n_points = 0;
  bool zone_widened = false;
  std::int64_t n_accepted = 0, n_found = 0;
  auto members() {
    return std::tie(divisions, last_index, n_points, zone_widened, n_accepted, n_found);
  }
  bool operator==(const GridView&) const = default;
};

struct KView {
  std::string status;
  GridView grid;
  Hkl hkl_max{};
  int n_parent = 0;
  std::optional<double> new_tolerance;
  std::vector<SolutionView> solutions;
  std::optional<SolutionView> best;
  std::vector<CommensurateView> commensurate;
  std::vector<CandidateView> candidates;
  std::int64_t n_candidate_points = 0;
  bool candidate_points_truncated = false;
  int n_local_maxima = 0, n_local_maxima_chained = 0;
  double F_floor = 0;
  std::vector<std::string> warnings;
  std::vector<HintView> hints;
  auto members() {
    return std::tie(status, grid, hkl_max, n_parent, new_tolerance, solutions, best, commensurate,
                    candidates, n_candidate_points, candidate_points_truncated, n_local_maxima,
                    n_local_maxima_chained, F_floor, warnings, hints);
  }
  bool operator==(const KView&) const = default;
};

// The closest reflection of a multiple cell to one observation (none for a peak left out).
struct MatchView {
  std::optional<Hkl> hkl;
  double two_theta_obs = 0;
  std::optional<double> two_theta_cal;
  double s_obs = 0;
  std::optional<double> s_cal, s_diff;
  bool unexplained = false;
  int observation = 0;
  auto members() {
    return std::tie(hkl, two_theta_obs, two_theta_cal, s_obs, s_cal, s_diff, unexplained,
                    observation);
  }
  bool operator==(const MatchView&) const = default;
};

struct CellSolutionView {
  std::optional<int> rank;  // none for the best ones
  int solution = 0;         // acceptance number, from 1
  Hkl multipliers{};
  double r_factor = 0;
  int n_ref = 0;
  std::optional<double> fom;  // none when R is 0
  Cell6 basic_cell{};
  std::vector<int> unexplained;
  std::vector<MatchView> matches;  // the best ones only
  auto members() {
    return std::tie(rank, solution, multipliers, r_factor, n_ref, fom, basic_cell, unexplained,
                    matches);
  }
  bool operator==(const CellSolutionView&) const = default;
};

struct CellHintView {
  std::vector<int> left_out;
  Hkl multipliers{};
  std::optional<double> fom;
  double r_factor = 0;
  int n_ref = 0;
  Cell6 basic_cell{};
  auto members() { return std::tie(left_out, multipliers, fom, r_factor, n_ref, basic_cell); }
  bool operator==(const CellHintView&) const = default;
};

struct CellView {
  std::string status;
  int n_solutions = 0, n_listed = 0;
  std::optional<CellSolutionView> best_r_factor, best_fom;
  std::vector<CellSolutionView> by_r_factor, by_fom;
  std::vector<CellHintView> hints;
  auto members() {
    return std::tie(status, n_solutions, n_listed, best_r_factor, best_fom, by_r_factor, by_fom,
                    hints);
  }
  bool operator==(const CellView&) const = default;
};

KView k_view(const KSearchOutcome& k);
CellView cell_view(const CellSearchOutcome& cells);

// The double a float is written as: its shortest round-trip text read as a double.
double as_written(float x);

}  // namespace magnolite::python
