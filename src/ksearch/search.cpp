// The propagation-vector search: a grid of trial vectors k, each accepted when every observed
// peak lies within its tolerance of a satellite (h,k,l) - k (or - n k), ranked by R-factor.
#include "ksearch/search.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "geometry/k_metric.h"
#include "ksearch/candidates.h"
#include "ksearch/check.h"
#include "ksearch/grid.h"
#include "ksearch/hints.h"
#include "ksearch/make_outcome.h"
#include "ksearch/parents.h"
#include "ksearch/results_file.h"
#include "ksearch/scan.h"

namespace magnolite {

KSearchOutcome k_search(const ProblemRecord& problem, const SearchContext& ctx,
                        const KSearchOptions& options, KScanListener* listener) {
  ProblemRecord pr = problem;  // the grid divisions and a new tolerance are set in this copy
  const KMetric metric = k_metric(pr.cell);
  check_k_problem(pr, metric, ctx.console);
  const ObservationNumbers numbers(ctx.observation_numbers);

  // The parents are written with the tolerances as read; a new tolerance answered below widens
  // the observed range and so may need more of them, taken silently.
  SearchParents parents = search_parents(pr);
  write_limits_and_parents(ctx.out, parents.limits.h, parents.limits.k, parents.limits.l,
                           parents.table.n_parent);
  BestList list = empty_best_list(pr);
  std::optional<float> new_tolerance;
  const SearchZone zone = search_zone(pr, options);
  const KGrid grid = search_grid(pr, metric, ctx, zone.full_zone, new_tolerance);
  widen_parents(pr, parents);

  const KScanInput input = scan_input_of(pr, metric, parents.table);
  SatelliteScan scan(input);
  BestRecord record;
  ScanRecords records = scan_records(pr, options);
  const std::unique_ptr<KCandidateCollector> collector =
      candidate_collector(pr, metric, parents.table, grid, options);
  const ScanSinks sinks{.list = list,
                        .record = record,
                        .listener = listener,
                        .records = records.points(),
                        .collector = collector.get()};
  const ScanCounts counts = scan_grid(pr, grid, input, scan, sinks, ctx, options);

  KSearchOutcome k =
      make_outcome(pr, grid, counts, parents.table, parents.limits, list, record, numbers);
  k.zone_widened = zone.full_zone && !options.full_zone;
  k.warnings = zone_warnings(zone, grid);
  k.new_tolerance = new_tolerance;
  k.observation_numbers = ctx.observation_numbers;
  add_scan_parts(pr, grid, options, list, scan, numbers, records, k);

  write_unlisted(ctx.console, ctx.out, counts, options);
  if (counts.n_found == 0) {
    write_no_solution(ctx.console, ctx.out, pr.tolerance);
  } else {
    write_best_vectors(ctx.console, ctx.out, k);
  }
  // Which peak, left out, lets a vector through: for the user's next step (not written here).
  if (wants_hints(pr, ctx, counts.n_accepted)) {
    k.hints =
        hints_when_nothing_fits(pr, grid, metric, parents.table, numbers, ctx, options.line_scan);
    k.hint_pass = true;
  }
  if (collector) {
    finish_candidates(*collector, pr, metric, parents.table, numbers, ctx, options, k);
  }
  if (options.satellite_lists) add_satellite_lists(pr, options, k);
  return k;
}

}  // namespace magnolite
