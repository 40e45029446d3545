// The grid of trial vectors a k search scans.
#include "ksearch/grid.h"

#include <algorithm>
#include <cmath>

#include "geometry/lattice.h"
#include "io/numbers.h"
#include "ksearch/check.h"
#include "ksearch/results_file.h"
#include "problem/record_fields.h"

namespace magnolite {

namespace {

// The automatic grid for the tolerance `tol_min`: its divisions are set in `pr`.
KGrid grid_for_tolerance(ProblemRecord& pr, const KMetric& metric, float tol_min, bool full_zone) {
  pr.ndiv_x = automatic_divisions(metric.rec_len[0], tol_min);
  pr.ndiv_y = automatic_divisions(metric.rec_len[1], tol_min);
  pr.ndiv_z = automatic_divisions(metric.rec_len[2], tol_min);
  return automatic_k_grid(pr, full_zone);
}

// Half of each axis of the automatic grid holds an image of every k only where the metric has
// the mirrors of an orthogonal or a hexagonal cell.
bool half_zone_misses(const ProblemRecord& pr) {
  return pr.k_ranges_given == 0 && centring_of(pr.lattice) == Centring::P &&
         !Lattice(pr.cell, pr.lattice).orthogonal_or_hexagonal();
}

bool scans_full_zone(const ProblemRecord& pr, const KSearchOptions& options) {
  return options.full_zone || (options.full_zone_where_needed && half_zone_misses(pr));
}

// The automatic grid, its size shown and the question asked until the answer keeps it. A
// tolerance answered is set in `pr` and returned in `new_tolerance`.
KGrid ask_automatic_grid(ProblemRecord& pr, const KMetric& metric, const SearchContext& ctx,
                         bool full_zone, std::optional<float>& new_tolerance) {
  Console& console = ctx.console;
  float tol_min = smallest_tolerance(pr);
  if (!(tol_min > 0)) {
    console.fatal_stop({.message = "The tolerance must be positive for the automatic grid",
                        .value = numbers::shortest_text(pr.tolerance)});
  }
  KGrid g;
  for (;;) {
    g = grid_for_tolerance(pr, metric, tol_min, full_zone);
    show_automatic_points(console, g.size(), tol_min);
    if (!ctx.change_tolerance) break;
    const std::optional<float> answer = ctx.change_tolerance(g.size(), tol_min);
    if (!answer || !(*answer > 0) || !std::isfinite(*answer)) break;
    const float t = *answer;
    // The new tolerance (on the S scale) replaces every observation's own one.
    pr.tolerance = t;
    new_tolerance = t;
    tol_min = t;
    for (int i = 0; i < pr.NOBS; ++i) pr.sobs_error[i] = t;
  }
  write_zone_divisions(ctx.out, pr);
  return g;
}

}  // namespace

float smallest_tolerance(const ProblemRecord& pr) {
  float tol_min = 1000.0f;
  for (int i = 0; i < pr.NOBS; ++i) tol_min = std::min(tol_min, pr.sobs_error[i]);
  return tol_min;
}

SearchZone search_zone(const ProblemRecord& pr, const KSearchOptions& options) {
  return {.half_zone_missed = half_zone_misses(pr), .full_zone = scans_full_zone(pr, options)};
}

KGrid search_grid(ProblemRecord& pr, const KMetric& metric, const SearchContext& ctx,
                  bool full_zone, std::optional<float>& new_tolerance) {
  const KGrid grid = pr.k_ranges_given == 0
                         ? ask_automatic_grid(pr, metric, ctx, full_zone, new_tolerance)
                         : given_k_grid(pr);
  write_grid(ctx.console, ctx.out, pr, grid.size(), grid.nstep[0], grid.nstep[1], grid.nstep[2]);
  return grid;
}

std::vector<std::string> zone_warnings(const SearchZone& zone, const KGrid& grid) {
  if (!zone.half_zone_missed || zone.full_zone) return {};
  if (grid.nstep[0] == 0 && grid.nstep[1] == 0 && grid.nstep[2] == 0) return {};
  return {
      "The automatic grid covers half of each axis, which holds every k only for an orthogonal or "
      "hexagonal metric: vectors may be missed; --full-zone covers them"};
}

std::optional<AutomaticGrid> automatic_grid(const ProblemRecord& problem,
                                            const KSearchOptions& options,
                                            std::optional<float> tolerance) {
  if (problem.k_ranges_given != 0) return {};
  const KMetric metric = k_metric(problem.cell);
  if (!k_search_starts(problem, metric)) return {};
  const float tol_min = tolerance ? *tolerance : smallest_tolerance(problem);
  if (!(tol_min > 0) || !std::isfinite(tol_min)) return {};
  ProblemRecord pr = problem;
  const KGrid g = grid_for_tolerance(pr, metric, tol_min, scans_full_zone(problem, options));
  return AutomaticGrid{g.size(), tol_min};
}

}  // namespace magnolite
