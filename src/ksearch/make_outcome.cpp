// The outcome of a k search made from its scan.
#include "ksearch/make_outcome.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "ksearch/candidates_section.h"
#include "ksearch/scan/satellite_list.h"
#include "problem/units.h"

namespace magnolite {

namespace {

// The satellite of the best vector reported for observation i: the last one recorded.
KSatelliteLine satellite_line(const ProblemRecord& pr, const ParentTable& parents,
                              const BestRecord& record, int i, int observation) {
  // Has to come first: with no match there is no last entry to read below.
  if (record.n_match[i] == 0) return unexplained_line(pr, i, observation);
  // KScorer::fit takes the closest match instead, so the two can name different satellites for the
  // same peak when several match.
  const int s = record.match_list[i][record.n_match[i] - 1];
  const bool harmonic = s >= parents.n_parent;
  // Numbers from n_parent up are harmonics of the same parents: with 50 parents, 57 is parent 7 at
  // the harmonic order.
  const int p = harmonic ? s - parents.n_parent : s;
  KSatelliteLine line;
  line.hkl = {static_cast<int>(parents.h[p]), static_cast<int>(parents.k[p]),
              static_cast<int>(parents.l[p])};
  line.order = harmonic ? pr.harmonic_index : 1;
  // This is the position the scan recorded, not one computed anew, so it has float precision. The
  // angle below is derived from it.
  line.s_cal = record.sat_s[s];
  line.s_obs = pr.sobs[i];
  line.tth_obs = pr.tth_obs[i];
  line.tth_cal = two_theta_of_s(pr.wavelength, line.s_cal);
  line.observation = observation;
  return line;
}

// The peaks each filled row of the list leaves without a satellite (numbers in the file).
std::vector<std::vector<int>> unexplained_by_row(const ProblemRecord& pr, const BestList& list,
                                                 SatelliteScan& scan,
                                                 const ObservationNumbers& numbers) {
  std::vector<std::vector<int>> rows;
  for (int j = 0; j < list.n_filled; ++j) {
    const auto& v = list.top_k[static_cast<std::size_t>(j)];
    // The row is added before the vector is evaluated, so rows[j] belongs to top_k[j] even when
    // the evaluation fails and the row stays empty.
    std::vector<int>& left = rows.emplace_back();
    if (!scan.evaluate(v[0], v[1], v[2])) continue;
    for (int i = 0; i < pr.NOBS; ++i) {
      // n_match describes the last vector evaluated, so it has to be read before the next row goes
      // through the scan.
      if (scan.n_match[i] == 0) left.push_back(numbers(i));
    }
  }
  return rows;
}

// The commensurate vectors that explain every peak, marked when the grid holds them, by
// ascending R (stable).
std::vector<CommensurateK> accepted_on_grid(const KGrid& grid,
                                            std::vector<CommensurateK>& commensurate) {
  // Marks the caller's own list, and has to run before the copy below, which keeps only entries
  // with `accepted` set.
  mark_on_grid(grid, commensurate);
  std::vector<CommensurateK> out;
  for (const CommensurateK& c : commensurate) {
    if (c.accepted) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](const CommensurateK& a, const CommensurateK& b) {
    return a.r_factor < b.r_factor;
  });
  return out;
}

// S of every satellite of `k` up to smax, in the order of the scan's satellites.
std::vector<float> satellites_within_smax(const ProblemRecord& pr, const std::array<float, 3>& k,
                                          SatelliteScan& scan) {
  std::vector<float> s;
  // Replaces the satellites the scan held for an earlier vector.
  scan.compute_satellites(k[0], k[1], k[2]);
  for (int j = 0; j < scan.n_sat(); ++j) {
    // Satellites beyond smax, and NaN ones, are left out, so an index into the result is not a
    // satellite number.
    if (scan.sat_s()[j] <= pr.smax) s.push_back(scan.sat_s()[j]);
  }
  return s;
}

}  // namespace

KSearchOutcome make_outcome(const ProblemRecord& pr, const KGrid& grid, const ScanCounts& counts,
                            const ParentTable& parents, const KIndexLimits& limits,
                            const BestList& list, const BestRecord& record,
                            const ObservationNumbers& numbers) {
  KSearchOutcome k;
  k.ran = true;
  k.searched = pr;
  k.nstep_x = grid.nstep[0];
  k.nstep_y = grid.nstep[1];
  k.nstep_z = grid.nstep[2];
  k.n_grid = grid.size();
  k.n_visited = counts.n_visited;
  k.n_accepted = counts.n_accepted;
  k.n_found = counts.n_found;
  k.n_parent = parents.n_parent;
  k.hkl_max = {static_cast<int>(limits.h), static_cast<int>(limits.k), static_cast<int>(limits.l)};
  k.top_k = list.top_k;
  k.top_r = list.top_r;
  k.n_filled = list.n_filled;
  k.best_r = list.best_r;
  k.has_best_record = record.set;
  // best_lines stays empty unless a record was set and at least one vector was found. The
  // functions below take a non-empty best_lines as the sign that top_k[0] is a real vector, so
  // this condition guards them too.
  if (record.set && counts.n_found > 0) {
    for (int i = 0; i < pr.NOBS; ++i) {
      k.best_lines.push_back(satellite_line(pr, parents, record, i, numbers(i)));
    }
  }
  return k;
}

// Call it after make_outcome, since it reads best_lines. The scan is overwritten by the rows
// evaluated here and again by the satellites of the best vector, so its contents from before the
// call are lost.
void add_scan_parts(const ProblemRecord& pr, const KGrid& grid, const KSearchOptions& options,
                    const BestList& list, SatelliteScan& scan, const ObservationNumbers& numbers,
                    ScanRecords& records, KSearchOutcome& k) {
  if (pr.max_unexplained > 0) k.top_unexplained = unexplained_by_row(pr, list, scan, numbers);
  if (options.commensurate) k.commensurate = accepted_on_grid(grid, records.commensurate);
  if (records.map) {
    // The map is fitted while `records` still holds it and then moved into the outcome. Nothing
    // should read it from `records` afterwards.
    records.map->fit(grid.nstep[0], grid.nstep[1], grid.nstep[2]);
    k.r_map = std::move(records.map);
  }
  if (options.satellite_positions && !k.best_lines.empty()) {
    k.best_satellites = satellites_within_smax(pr, list.top_k[0], scan);
  }
}

// Reads the best vector and the ranked candidates from the outcome, so both must be in place
// before the call. Without candidates the second list stays empty.
void add_satellite_lists(const ProblemRecord& pr, const KSearchOptions& options,
                         KSearchOutcome& k) {
  // Zero, a negative value and NaN all fail the comparison and fall back to smax.
  const float s_top = options.satellite_s_max > 0.0f ? options.satellite_s_max : pr.smax;
  if (!k.best_lines.empty()) {
    const auto& best = k.top_k[0];
    k.best_satellite_list = k_satellites(pr, {best[0], best[1], best[2]}, s_top);
  }
  // Three candidates give three lists and 25 give ten. List j belongs to candidate j, because both
  // are walked from the front.
  const std::size_t n =
      std::min(k.candidates.candidates.size(), static_cast<std::size_t>(k_listed_candidates));
  for (std::size_t j = 0; j < n; ++j) {
    k.candidate_satellite_lists.push_back(
        k_satellites(pr, k.candidates.candidates[j].shown(), s_top));
  }
}

}  // namespace magnolite
