// The list of the best vectors by R-factor as the scan fills it, and the tables of the first.
#pragma once

#include <array>
#include <vector>

#include "ksearch/scan/satellites.h"

namespace magnolite {

// R-factor (percent) of an empty row of the list of best vectors, and the bound a vector must
// reach to enter the list.
inline constexpr float kEmptyRowR = 30.0f;
inline constexpr int max_k_solutions = 6000;  // entries of the list of best vectors

// The ranked list of the best vectors, ascending in R; equal values keep arrival order except
// that a value equal to the best takes first place.
struct BestList {
  int nsol = 1;
  std::vector<std::array<float, 3>> top_k;
  std::vector<float> top_r;
  int n_filled = 0;  // rows entered so far, at most nsol
  float best_r = kEmptyRowR;
};

// Copies of the scan tables taken when a vector takes first place.
struct BestRecord {
  bool set = false;
  std::vector<float> sat_s;
  std::array<int, max_obs> n_match{};
  std::array<std::array<int, max_k_matches>, max_obs> match_list{};
};

// Enters an accepted vector with R at or below 30 into the list; when it takes first place, the
// tables of `scan` (which holds its evaluation) are copied into `record`.
void insert_best(BestList& list, const std::array<float, 3>& k, float r, const SatelliteScan& scan,
                 BestRecord& record);

}  // namespace magnolite
