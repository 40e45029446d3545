// The searches of the Python module, run in memory.
#include "session.h"

#include <utility>

#include "io/reader.h"

namespace magnolite::python {

// Translates a request into run options and hooks, runs the search in memory and packs what it
// found. Failures leave as exceptions before any view is built; otherwise the kind of search that
// ran decides whether cells or k is filled, and the other stays none.
SearchData run_search(const ProblemData& problem, const SearchRequest& request) {
  RunOptions options;
  options.no_wait = true;
  options.threads = request.threads;
  // The JSON document is rendered always, and the page may be asked for later.
  options.json = true;
  options.report = true;
  options.full_zone = request.full_zone;
  options.full_zone_where_needed = request.full_zone_where_needed;
  options.satellite_s_max = request.satellite_s_max;
  options.max_unexplained = request.max_unexplained;
  options.omit = request.omit;
  options.zero_offset = request.zero_offset;
  // Any nonzero kvt counts as 1.
  options.kvt = request.kvt == 0 ? 0 : 1;
  options.input_file = request.input_file;
  options.results_file = request.results_file;
  options.option_names = OptionNames::keywords;
  RunHooks hooks;
  hooks.stop = request.stop;
  hooks.new_tolerance = request.new_tolerance;

  RunOutcome run = run_in_memory(problem, options, hooks);
  if (run.status == RunOutcome::input_error) throw InputError(run.stop);
  // A stop for want of a cell solution passes through, so the caller gets a view with its status
  // instead of an exception.
  if (run.status == RunOutcome::stopped && !run.search.no_cell_solution()) {
    throw FatalStop(run.stop_text, run.stop);
  }
  SearchData data;
  if (run.search.kind == SearchResult::Kind::cells) {
    data.cells = cell_view(run.search.outcome.cells);
  } else {
    data.k = k_view(run.search.outcome.k);
  }
  data.results = std::move(run.results);
  data.console = std::move(run.console);
  data.json = std::move(run.json);
  // Must come last: it moves the whole run away, after the views and texts were taken from it.
  data.page = std::make_shared<PageSource>(PageSource{std::move(run)});
  return data;
}

}  // namespace magnolite::python
