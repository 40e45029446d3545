// Copies what the multiple-cell search found into the outcome record read by the reports.
#pragma once

#include "input/problem_record.h"
#include "search/multicell_report.h"
#include "search/search_outcome.h"

namespace magnolite {

// `nsol` is the number of rows each ranking writes; the rankings are those of the results file.
void record_cell_outcome(CellSearchOutcome& outcome, const ProblemRecord& problem,
                         const MulticellSolutions& sols, const BestSolution& best_r,
                         const BestSolution& best_fom, int nsol);

}  // namespace magnolite
