// The multiple-cell search: multiples a*ia, b*ib, c*ic of the basic cell that index every peak.
#pragma once

#include "io/search_context.h"
#include "multicell/cell_outcome.h"
#include "problem/problem_record.h"

namespace magnolite {

// The message that ends a run in which no multiple cell indexes every peak.
inline constexpr const char* kNoCellSolution = " => No solution ... press <enter> to close";

// Ends the run with kNoCellSolution (Console::fatal_stop).
[[noreturn]] void stop_without_cell(Console& console);

// What a run asks of the multiple-cell search besides the problem. A default run computes nothing
// more than the results file needs.
struct CellSearchOptions {
  // For the page: the reflections of the best cells (CellSearchOutcome::best_r_reflections and
  // best_fom_reflections).
  bool reflection_positions = false;
  // And those of the best cell by F.O.M. up to this S (1/angstrom), the top of a measured pattern
  // drawn (CellSearchOutcome::best_fom_pattern_reflections); 0 or less: none.
  float reflection_s_max = 0;
};

// Writes its report to ctx.out and its progress to ctx.console. When no candidate was accepted
// the outcome's nsol is 0 and the rankings are not written: the caller ends the run with
// stop_without_cell.
CellSearchOutcome superlattice(const ProblemRecord& problem, const SearchContext& ctx,
                               const CellSearchOptions& options = {});

}  // namespace magnolite
