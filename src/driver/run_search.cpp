// The one way to run a search.
#include "driver/run_search.h"

#include "driver/measured_data.h"

namespace magnolite {

// Takes out the omitted observations first, which also fills ctx.observation_numbers, then lets
// Kvt of the reduced copy pick the search that fills its part of result.outcome.
SearchResult run_search(const ProblemRecord& read, SearchContext& ctx,
                        const KSearchOptions& k_options, const CellSearchOptions& cell_options) {
  SearchResult result;
  const ProblemRecord searched = searched_problem(read, ctx.observation_numbers, ctx.console);
  switch (searched.Kvt) {
    case 0:
      result.kind = SearchResult::Kind::cells;
      result.outcome.cells = superlattice(searched, ctx, cell_options);
      break;
    case 1:
      result.kind = SearchResult::Kind::k;
      result.outcome.k = k_search(searched, ctx, k_options);
      break;
    // kind keeps its default, invalid, so no_cell_solution() stays false here.
    default:
      ctx.console.mess(" => Invalid KV parameter!");
      break;
  }
  return result;
}

}  // namespace magnolite
