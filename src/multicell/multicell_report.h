// Solutions of the multiple-cell search and the report written from them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/console.h"
#include "io/search_context.h"
#include "io/text_out.h"
#include "multicell/sort_r.h"
#include "problem/problem_record.h"
#include "problem/units.h"

namespace magnolite {

// Every accepted candidate, in acceptance order (index 0 is solution No. 1).
struct MulticellSolutions {
  std::vector<int> sol_ia, sol_ib, sol_ic;
  std::vector<int> sol_nref;
  std::vector<float> sol_r;        // R_factor, a fraction
  std::vector<float> sol_inv_fom;  // (R_factor * 0.01) * NRef, the reciprocal of the F.O.M.
  std::vector<std::array<float, 6>> sol_cell;  // basic cell in force
  std::vector<std::uint64_t> sol_unexplained;  // bit i: observation i has no match

  int size() const { return static_cast<int>(sol_r.size()); }
};

// Start value of best_r and best_inv_fom.
constexpr float no_best_yet = 9999999.0f;

// The best solution by one criterion, with copies of the calculated S and indices of the closest
// reflection of every observation.
struct BestSolution {
  int sol = -1;               // index into MulticellSolutions
  float value = no_best_yet;  // best_r or best_inv_fom
  std::array<float, max_obs> scal{};
  std::array<std::array<int, 3>, max_obs> hkl{};
  std::uint64_t unexplained = 0;  // bit i: observation i has no match (scal, hkl: the nearest)
};
static_assert(max_obs <= 64, "one bit per observation");

// F.O.M. = 1 / inv_fom; infinite (shown as asterisks) for an R_factor of 0.
float figure_of_merit(float inv_fom);

// The progress lines of a new best R_factor and of a new best F.O.M., to the console and the file.
// `solution_no` is 1-based.
void write_progress_r(Console& console, TextOut& out, int solution_no, int ia, int ib, int ic,
                      float best_r);
void write_progress_fom(Console& console, TextOut& out, int solution_no, int ia, int ib, int ic,
                        float best_inv_fom);

// The best-R_factor and best-F.O.M. blocks, each with its observed and calculated values; an
// observation without a match shows its number and its observed values.
void write_best_solutions(Console& console, TextOut& out, const ProblemRecord& problem,
                          const MulticellSolutions& sols, const BestSolution& best_r,
                          const BestSolution& best_fom, const ObservationNumbers& numbers);

// The permutation that ranks `keys` in ascending order (sort_r). A sort that fails ends the run
// through console.fatal_stop rather than leave a wrong ranking; `stack_size` as for sort_r.
std::vector<int> ranking_order(std::span<const float> keys, Console& console,
                               int stack_size = sort_stack_size);

// The two rankings, by R_factor and by F.O.M., of the first `nsol` solutions of each order
// (`order_r` and `order_fom` from ranking_order).
void write_rankings(TextOut& out, const MulticellSolutions& sols, const std::vector<int>& order_r,
                    const std::vector<int>& order_fom, int nsol, bool with_cells);

}  // namespace magnolite
