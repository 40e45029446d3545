// The one way to run a search.
#include "driver/run_search.h"

#include "driver/measured_data.h"

namespace magnolite {

SearchResult run_search(const ProblemRecord& read, SearchContext& ctx,
                        const KSearchOptions& k_options, KScanListener* listener) {
  SearchResult result;
  const ProblemRecord searched = searched_problem(read, ctx.observation_numbers, ctx.console);
  switch (searched.Kvt) {
    case 0:
      result.kind = SearchResult::Kind::cells;
      result.outcome.cells = superlattice(searched, ctx);
      break;
    case 1:
      result.kind = SearchResult::Kind::k;
      result.outcome.k = k_search(searched, ctx, k_options, listener);
      break;
    default:
      ctx.console.mess(" => Invalid KV parameter!");
      break;
  }
  return result;
}

}  // namespace magnolite
