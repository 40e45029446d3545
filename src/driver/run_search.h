// The one way to run a search: the program, the Python module, the tests, the benchmarks and the
// fuzz targets all come through here.
#pragma once

#include "io/search_context.h"
#include "ksearch/search.h"
#include "multicell/multicell_search.h"
#include "problem/problem_record.h"
#include "report/search_outcome.h"

namespace magnolite {

// What one search found, and which search the problem asked for.
struct SearchResult {
  enum class Kind { cells, k, invalid };
  Kind kind = Kind::invalid;  // invalid: Kvt is neither 0 nor 1 (" => Invalid KV parameter!")
  SearchOutcome outcome;
  // The multiple-cell search accepted no cell: the caller ends the run with stop_without_cell.
  bool no_cell_solution() const { return kind == Kind::cells && outcome.cells.nsol == 0; }
};

// Searches the problem as read (its echo written) for what Kvt asks: the observations left out by
// --omit are taken out first, their numbers in the file set in ctx.observation_numbers. The
// results file and the console get what the search writes; each search takes its own options.
// The invalid kind writes its message and searches nothing.
SearchResult run_search(const ProblemRecord& read, SearchContext& ctx,
                        const KSearchOptions& k_options = {},
                        const CellSearchOptions& cell_options = {});

}  // namespace magnolite
