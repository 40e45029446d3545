// The module's view of what the searches found.
#include "outcome_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "io/search_context.h"
#include "problem/units.h"
#include "report/report_data.h"

namespace magnolite::python {

// Copies the outcomes of the k search and the multiple-cell search into plain view structs,
// converting the numbers on the way. k_view and cell_view are the entry points and hand the parts
// of an outcome to the small converters of the unnamed namespace. as_written goes through text
// because plain widening would turn 0.1f into 0.10000000149011612; finite builds on it and gives
// none for NaN and infinities, while fraction also divides by 100. The functions keep no state
// between calls and only read the outcomes.
double as_written(float x) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, x);
  double value = 0;
  // The text has no terminating zero, so the end pointer from to_chars is what bounds the parse.
  std::from_chars(text, written.ptr, value);
  return value;
}

namespace {

std::optional<double> finite(float x) {
  if (!std::isfinite(x)) return std::nullopt;
  return as_written(x);
}

Vec3 vec3(const std::array<float, 3>& v) {
  return {as_written(v[0]), as_written(v[1]), as_written(v[2])};
}

Cell6 cell6(const std::array<float, 6>& c) {
  Cell6 out{};
  std::transform(c.begin(), c.end(), out.begin(), as_written);
  return out;
}

// An R-factor the k search keeps in percent, as a fraction.
double fraction(float percent) { return as_written(percent) / 100.0; }

// A grid point's k holds the scan's float components and is written as those floats; the exact
// vectors of the other kinds are doubles.
Vec3 candidate_k(const KCandidate& c) {
  Vec3 k = c.k;
  // The test covers the vector as a whole: one component that does not survive the trip through
  // float leaves all three untouched. A component holding 0.1f widened passes and becomes 0.1; one
  // holding the double 0.1 fails.
  const bool floats =
      c.kind == KCandidateKind::grid && std::all_of(c.k.begin(), c.k.end(), [](double x) {
        return static_cast<double>(static_cast<float>(x)) == x;
      });
  if (floats) {
    for (double& x : k) x = as_written(static_cast<float>(x));
  }
  return k;
}

CandidateView candidate(const KCandidate& c, const ProblemRecord& p, const ObservationNumbers& n) {
  CandidateView v;
  v.rank = c.rank;
  v.k = candidate_k(c);
  v.k_refined = c.k_refined;
  v.k_su = c.k_su;
  v.label = c.label_unicode;
  v.label_depends_on_axial_ratios = c.label_depends_on_axial_ratios;
  v.k_primitive = c.k_primitive;
  v.p = c.fit.p;
  v.locus = c.locus;
  v.locus_dimension = c.locus_dimension;
  v.underdetermined = c.fit.underdetermined;
  // F stays none for an underdetermined fit, so that its value is not shown as a result.
  if (!c.fit.underdetermined) v.F = c.fit.F;
  v.r_factor = c.fit.R / 100.0;
  v.n_poss = c.fit.n_poss;
  v.mean_ds = c.fit.mean_ds;
  v.max_ds = c.fit.max_ds;
  v.mean_dd_over_d = c.fit.mean_dd_over_d;
  v.kind = kind_name(c.kind);
  v.special = c.special();
  v.refined = c.refined();
  // The list stays empty when the problem allows no unexplained peaks. The fit holds indices,
  // which n turns into observation numbers.
  if (p.max_unexplained > 0) {
    for (const int i : c.fit.unexplained) v.unexplained.push_back(n(i));
  }
  return v;
}

AllSatellitesView all_satellites(const KSatelliteList& list, const ProblemRecord& p) {
  AllSatellitesView v;
  v.s_max = as_written(list.s_max);
  v.complete = list.complete;
  for (const KSatellite& s : list.satellites) {
    // Filled by position, so the order here must follow the members of SatellitePositionView. A
    // satellite whose angle is not finite stays listed with its S alone.
    v.satellites.push_back({s.hkl, s.multiple, s.harmonic, as_written(s.s),
                            finite(two_theta_of_s(p.wavelength, s.s))});
  }
  return v;
}

SatelliteView satellite(const KSatelliteLine& s) {
  SatelliteView v;
  v.s_obs = as_written(s.s_obs);
  v.two_theta_obs = as_written(s.tth_obs);
  v.unexplained = s.unexplained;
  v.observation = s.observation;
  if (!s.unexplained) {
    v.hkl = s.hkl;
    v.order = s.order;
    v.s_cal = as_written(s.s_cal);
    v.two_theta_cal = finite(s.tth_cal);
    // The difference is taken in float and then converted, so its last digits can differ from
    // subtracting the two doubles shown.
    v.two_theta_diff = finite(s.tth_obs - s.tth_cal);
  }
  return v;
}

// Reads top_k[0] unchecked, so the outcome must hold at least one vector; k_view calls this only
// when there are best lines. The rank is left none.
SolutionView best_vector(const KSearchOutcome& k, const ProblemRecord& p) {
  SolutionView v;
  v.k = vec3(k.top_k[0]);
  v.r_factor = fraction(k.best_r);
  // Index 0 means no harmonic vector. Otherwise the product is formed in float before conversion:
  // index 2 with a component of 0.25 gives 0.5.
  if (p.harmonic_index != 0) {
    const float n = static_cast<float>(p.harmonic_index);
    v.harmonic_k = vec3({n * k.top_k[0][0], n * k.top_k[0][1], n * k.top_k[0][2]});
  }
  for (const KSatelliteLine& s : k.best_lines) {
    // Only this summary list depends on the limit; the satellite added below carries its
    // unexplained flag either way.
    if (p.max_unexplained > 0 && s.unexplained) v.unexplained.push_back(s.observation);
    v.satellites.push_back(satellite(s));
  }
  if (k.best_satellite_list) v.all_satellites = all_satellites(*k.best_satellite_list, p);
  return v;
}

MatchView match(const CellMatchLine& m) {
  MatchView v;
  v.two_theta_obs = as_written(m.tth_obs);
  v.s_obs = as_written(m.s_obs);
  v.unexplained = m.unexplained;
  v.observation = m.observation;
  if (!m.unexplained) {
    v.hkl = m.hkl;
    v.two_theta_cal = finite(m.tth_cal);
    v.s_cal = as_written(m.s_cal);
    v.s_diff = finite(m.s_obs - m.s_cal);
  }
  return v;
}

// Here n is an index from 0 into the solutions in stored order, while the view shows n + 1. It is
// not range-checked, so callers must pass a valid one. Rank and matches are left for the caller to
// fill.
CellSolutionView cell_solution(const CellSearchOutcome& c, int n) {
  const CellSolution& s = c.solutions[static_cast<std::size_t>(n)];
  CellSolutionView v;
  v.solution = n + 1;
  v.multipliers = {s.ia, s.ib, s.ic};
  v.r_factor = as_written(s.r);
  v.n_ref = s.nref;
  v.fom = finite(fom_of(s));
  v.basic_cell = cell6(s.cell);
  if (c.max_unexplained > 0) v.unexplained = s.unexplained;
  return v;
}

std::optional<CellSolutionView> best_cell(const CellSearchOutcome& c, int sol,
                                          const std::vector<CellMatchLine>& lines) {
  // A negative index means there is no best solution; it must be caught before cell_solution casts
  // it to an unsigned type.
  if (sol < 0) return std::nullopt;
  CellSolutionView v = cell_solution(c, sol);
  for (const CellMatchLine& m : lines) v.matches.push_back(match(m));
  return v;
}

std::vector<CellSolutionView> ranking(const CellSearchOutcome& c, const std::vector<int>& order) {
  std::vector<CellSolutionView> out;
  // Stops at the shorter of nsol and the order list. The entries of order are solution indices: if
  // order[0] is 4, the first row shows solution 5 with rank 1.
  for (int rank = 0; rank < c.nsol && rank < static_cast<int>(order.size()); ++rank) {
    out.push_back(cell_solution(c, order[static_cast<std::size_t>(rank)]));
    out.back().rank = rank + 1;
  }
  return out;
}

}  // namespace

KView k_view(const KSearchOutcome& k) {
  const ProblemRecord& p = k.searched;
  KView v;
  v.status = k.n_found > 0 ? "solutions" : "no_solution";
  v.grid.divisions = {p.ndiv_x, p.ndiv_y, p.ndiv_z};
  v.grid.last_index = {k.nstep_x, k.nstep_y, k.nstep_z};
  v.grid.n_points = k.n_grid;
  v.grid.zone_widened = k.zone_widened;
  v.grid.n_accepted = k.n_accepted;
  v.grid.n_found = k.n_found;
  v.hkl_max = k.hkl_max;
  v.n_parent = k.n_parent;
  if (k.new_tolerance) v.new_tolerance = as_written(*k.new_tolerance);
  if (k.n_found > 0) {
    for (int j = 0; j < k.n_filled; ++j) {
      const auto row = static_cast<std::size_t>(j);
      SolutionView s;
      s.rank = j + 1;
      s.k = vec3(k.top_k[row]);
      s.r_factor = fraction(k.top_r[row]);
      // The list of unexplained peaks may be shorter than the table of vectors; rows past its end
      // keep an empty one.
      if (row < k.top_unexplained.size()) s.unexplained = k.top_unexplained[row];
      v.solutions.push_back(std::move(s));
    }
  }
  if (!k.best_lines.empty()) v.best = best_vector(k, p);
  for (const CommensurateK& c : k.commensurate) {
    // Filled by position in the member order of CommensurateView. The limit r_max is compared with
    // the R-factor as the search holds it, before the division by 100.
    v.commensurate.push_back({c.label(), vec3(c.k), fraction(c.r_factor), c.rank(), c.n_lower,
                              c.n_equal, c.on_grid, c.r_factor <= p.r_max});
  }
  const ObservationNumbers numbers(k.observation_numbers);
  for (std::size_t j = 0; j < k.candidates.candidates.size(); ++j) {
    v.candidates.push_back(candidate(k.candidates.candidates[j], p, numbers));
    // Satellite lists pair with candidates by position and may run out first; the remaining
    // candidates then have none.
    if (j < k.candidate_satellite_lists.size())
      v.candidates.back().all_satellites = all_satellites(k.candidate_satellite_lists[j], p);
  }
  v.n_candidate_points = k.candidates.n_accepted;
  v.candidate_points_truncated = k.candidates.truncated;
  v.n_local_maxima = k.candidates.n_local_maxima;
  v.n_local_maxima_chained = k.candidates.n_chained;
  v.F_floor = k.candidates.floor;
  v.warnings = k.candidates.warnings;
  for (const KHint& h : k.hints) {
    HintView hint{h.left_out, vec3(h.k), std::nullopt};
    if (h.F_defined) hint.F = h.F;
    v.hints.push_back(std::move(hint));
  }
  return v;
}

CellView cell_view(const CellSearchOutcome& c) {
  CellView v;
  // The status and n_solutions count every stored solution, whereas n_listed is nsol, which also
  // caps both rankings.
  v.status = c.solutions.empty() ? "no_solution" : "solutions";
  v.n_solutions = static_cast<int>(c.solutions.size());
  v.n_listed = c.nsol;
  v.best_r_factor = best_cell(c, c.best_r_sol, c.best_r_lines);
  v.best_fom = best_cell(c, c.best_fom_sol, c.best_fom_lines);
  v.by_r_factor = ranking(c, c.order_r);
  v.by_fom = ranking(c, c.order_fom);
  for (const CellHint& h : c.hints) {
    CellHintView hint;
    hint.left_out = h.left_out;
    hint.multipliers = h.multipliers;
    // The hint stores the inverse of the figure of merit: 0.25 gives 4. Zero is skipped to avoid
    // the division, and finite drops an inverse too small to invert in float.
    if (h.inv_fom != 0.0f) hint.fom = finite(1.0f / h.inv_fom);
    hint.r_factor = as_written(h.r);
    hint.n_ref = h.nref;
    hint.basic_cell = cell6(h.basic_cell);
    v.hints.push_back(std::move(hint));
  }
  return v;
}

}  // namespace magnolite::python
