// What the searches found, kept for the HTML and JSON reports (only when one is asked for).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace magnolite {

// Receives every accepted grid point of the propagation-vector search, in scan order.
class KScanListener {
 public:
  virtual ~KScanListener() = default;
  virtual void accepted(std::int64_t ix, std::int64_t iy, std::int64_t iz, float kx, float ky,
                        float kz, float r_factor) = 0;
};

// The satellite of the best vector matched to one observation, as the results file lists it.
struct KSatelliteLine {
  std::array<int, 3> hkl{};  // the parent reflection
  int order = 1;
  float s_cal = 0, s_obs = 0, tth_cal = 0, tth_obs = 0;  // tth_cal may be NaN: no angle
};

struct KSearchOutcome {
  bool ran = false;  // the scan took place
  std::int64_t nstep_x = 0, nstep_y = 0, nstep_z = 0, n_grid = 0;
  std::int64_t n_visited = 0, n_accepted = 0, n_found = 0;
  int n_parent = 0;
  std::array<int, 3> hkl_max{};
  std::vector<std::array<float, 3>> top_k;  // the list of best vectors, as reported
  std::vector<float> top_r;
  float best_r = 30.0f;
  bool has_best_record = false;
  std::vector<KSatelliteLine> best_lines;  // one per observation
};

struct CellSolution {
  int ia = 0, ib = 0, ic = 0, nref = 0;
  float r = 0, inv_fom = 0;
  std::array<float, 6> cell{};
};

// One observation of a best solution with its closest reflection.
struct CellMatchLine {
  std::array<int, 3> hkl{};
  float tth_obs = 0, tth_cal = 0, s_obs = 0, s_cal = 0;
};

struct CellSearchOutcome {
  bool ran = false;                     // the enumeration took place
  std::vector<CellSolution> solutions;  // in acceptance order
  std::vector<int> order_r, order_fom;  // 0-based solution numbers, as ranked in the report
  int nsol = 0;                         // rows written per ranking
  int best_r_sol = -1, best_fom_sol = -1;
  std::vector<CellMatchLine> best_r_lines, best_fom_lines;
};

struct SearchOutcome {
  KScanListener* k_listener = nullptr;  // optional
  KSearchOutcome k;
  CellSearchOutcome cells;
};

}  // namespace magnolite
