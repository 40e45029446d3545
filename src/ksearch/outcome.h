// What the propagation-vector search found.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ksearch/candidates/collector.h"
#include "ksearch/scan/best_list.h"
#include "ksearch/scan/commensurate.h"
#include "ksearch/scan/r_map.h"
#include "ksearch/scan/satellite_list.h"
#include "problem/problem_record.h"

namespace magnolite {

// The candidates by F whose satellites are listed over the whole pattern (the page's table).
inline constexpr int k_listed_candidates = 10;

// Where the satellites of one candidate vector lie (KSearchOptions::satellite_positions).
struct KCandidateSatellites {
  std::vector<float> s;  // S of every satellite up to smax, orders 1 then n, parents in order
  // S of the satellite of each entry of the candidate's fit.closest at the shown vector; NaN for
  // a peak left unexplained.
  std::vector<float> closest_s;
};

// The satellite of the best vector matched to one observation, as the results file lists it.
struct KSatelliteLine {
  std::array<int, 3> hkl{};  // the parent reflection
  int order = 1;
  float s_cal = 0, s_obs = 0, tth_cal = 0, tth_obs = 0;  // tth_cal may be NaN: no angle
  // A peak left without a satellite (--max-unexplained): hkl, order and the calculated values
  // have no meaning, and the line shows the observation's number (from 1, as in the file).
  bool unexplained = false;
  int observation = 0;
};

// When no vector explains every peak: a peak that, left out, lets a vector through, and the best
// such vector (a grid point) by F.
struct KHint {
  std::vector<int> left_out;  // observation numbers in the file, from 1
  std::array<float, 3> k{};
  double F = 0;
  bool F_defined = true;  // false when underdetermined
};

struct KSearchOutcome {
  bool ran = false;        // the scan took place
  ProblemRecord searched;  // the problem as scanned: grid divisions set, a new tolerance in force
  std::int64_t nstep_x = 0, nstep_y = 0, nstep_z = 0, n_grid = 0;
  bool zone_widened = false;  // the whole zone was scanned because half of each axis could miss k
  std::int64_t n_visited = 0, n_accepted = 0, n_found = 0;
  int n_parent = 0;
  std::array<int, 3> hkl_max{};
  std::vector<std::array<float, 3>> top_k;  // the list of best vectors, as reported
  std::vector<float> top_r;
  int n_filled = 0;  // leading rows of top_k and top_r that hold a vector; the rest are empty
  // With searched.max_unexplained > 0: the peaks each filled row leaves without a satellite
  // (numbers in the observation file, from 1).
  std::vector<std::vector<int>> top_unexplained;
  float best_r = kEmptyRowR;
  bool has_best_record = false;
  std::vector<KSatelliteLine> best_lines;  // one per observation
  KCandidateList candidates;               // when asked for: distinct vectors by F
  std::vector<int> observation_numbers;    // in the file, of each observation; empty: 1 to NOBS
  std::vector<std::string> warnings;       // for the user, beside the results file
  // The pass with peaks left unexplained after no vector explained them all: whether it ran, and
  // its hints, the best first.
  bool hint_pass = false;
  std::vector<KHint> hints;
  // The tolerance answered to the question of the automatic grid (S scale), which replaced every
  // observation's own for the scan; none when the question was not asked or not answered.
  std::optional<float> new_tolerance;

  // Asked for by KSearchOptions (the page and the JSON document); empty otherwise.
  // The commensurate vectors that explain every peak, ascending R (stable), ranked on the grid.
  std::vector<CommensurateK> commensurate;
  std::optional<RMap> r_map;  // the smallest R over the grid, fitted to its steps
  // S of every satellite up to smax of the best vector, when best_lines were recorded.
  std::vector<float> best_satellites;
  std::vector<KCandidateSatellites> candidate_satellites;  // of the first three candidates
  // KSearchOptions::satellite_lists: every satellite up to its S of the best vector (top_k[0], when
  // best_lines were recorded) and of the first k_listed_candidates candidates at their shown
  // vectors, in the order of the candidates.
  std::optional<KSatelliteList> best_satellite_list;
  std::vector<KSatelliteList> candidate_satellite_lists;
};

}  // namespace magnolite
