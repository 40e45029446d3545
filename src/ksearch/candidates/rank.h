// What a fit of one propagation vector gives, and the rank of one candidate against another: the
// values the outcome carries, without the scoring machinery (score.h).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

namespace magnolite {

// Where a vector comes in scan order: its grid indices (the order of the grid's linear index,
// which three long axes could carry past 2^63), special vectors after every grid point.
struct KScanOrder {
  bool special = false;
  std::int64_t ix = 0, iy = 0, iz = 0;
  auto operator<=>(const KScanOrder&) const = default;
  static KScanOrder grid(std::int64_t ix, std::int64_t iy, std::int64_t iz) {
    return {false, ix, iy, iz};
  }
  static KScanOrder special_vector(std::int64_t j) { return {true, 0, 0, j}; }
};

// Fit of one vector to the observations.
struct KFit {
  double F = 0;                  // 0 when underdetermined
  bool underdetermined = false;  // N_obs <= p
  int p = 0;                     // parameters the fit spent
  double R = 0;                  // percent, as the scan computes it (float)
  int n_poss = 0;
  double sum_ds = 0, mean_ds = 0, max_ds = 0, mean_dd_over_d = 0;
  // Per observation: the satellite the R-factor uses (the first of the closest matches), as
  // parent h, k, l and order n, and its S at the vector (1/angstrom, double precision). A peak
  // left unexplained has order 0 and S 0.
  std::vector<std::array<int, 4>> closest;
  std::vector<double> s_cal;
  // The observations (from 0, as searched) left without a satellite within their tolerance,
  // each counted in R and in sum |dS| as fitted at its tolerance.
  std::vector<int> unexplained;
  bool explains(int i) const { return closest[static_cast<std::size_t>(i)][3] != 0; }
};

// What ranks a vector: F (0 when underdetermined), the parameters spent, N_poss and R, as its fit
// gives them.
struct KRank {
  double F = 0;
  double R = 0;
  int n_poss = 0;
  bool underdetermined = false;
  int p = 0;
};
inline KRank rank_of(const KFit& f) { return {f.F, f.R, f.n_poss, f.underdetermined, f.p}; }

// F by the rule of score.h; nullopt when N_obs <= p or n_poss <= 0.
std::optional<double> figure_of_merit(int n_obs, int p, int n_poss, double sum_abs_ds,
                                      double floor);

// True when a ranks before b: determined before underdetermined; among determined ones higher F,
// then fewer parameters (at equal F a vector on a line or a plane before a general one), then
// fewer positions, then lower R; among underdetermined ones lower R; then the lower index
// in scan order (special vectors after the grid).
bool ranks_before(const KRank& a, const KScanOrder& order_a, const KRank& b,
                  const KScanOrder& order_b);
inline bool ranks_before(const KFit& a, const KScanOrder& order_a, const KFit& b,
                         const KScanOrder& order_b) {
  return ranks_before(rank_of(a), order_a, rank_of(b), order_b);
}

}  // namespace magnolite
