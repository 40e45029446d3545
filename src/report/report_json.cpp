// NAME.json: the problem and the ranked results of a run, for programs (schema in README.md).
#include "report/report_json.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "io/search_context.h"
#include "problem/record_fields.h"
#include "problem/units.h"
#include "report/json_writer.h"
#include "report/utf8_text.h"

namespace magnolite {

namespace {

// Writes the problem and its results as one JSON object through a JsonWriter that the helpers
// share. The writer keeps the place in the document, so calls have to follow the nesting of the
// output: a key comes before its value and each begin has its end. Some helpers write a complete
// value after the caller's key, while others add fields to an object the caller has already
// opened. The parameters of the problem take their names from the tables of record fields, the
// results from the literals here. Where a result does not exist, its key is mostly kept with null.
constexpr int kFormatVersion = 4;

// T is named at each call, as in array<float>, because a std::array or vector does not deduce a
// span by itself. An empty span gives an empty array, not null.
template <class T>
void array(JsonWriter& w, std::span<const T> values) {
  w.begin_array();
  for (const T& v : values) w.value(v);
  w.end_array();
}
void array3(JsonWriter& w, const std::array<float, 3>& v) { array<float>(w, v); }
void array3(JsonWriter& w, const std::array<int, 3>& v) { array<int>(w, v); }
void array3(JsonWriter& w, const std::array<double, 3>& v) { array<double>(w, v); }

// The key is written in both cases, so a reader can tell "not computed" from a changed format.
void optional3(JsonWriter& w, std::string_view key, const std::optional<std::array<double, 3>>& v) {
  w.key(key);
  if (v) {
    array3(w, *v);
  } else {
    w.null();
  }
}

// A grid point's k holds the scan's float components: written as floats (shortest text that reads
// back to the same float), not as the doubles they were widened to. Other kinds are doubles.
void grid_or_exact(JsonWriter& w, const KCandidate& c) {
  std::array<float, 3> f{};
  for (std::size_t j = 0; j < 3; ++j) f[j] = static_cast<float>(c.k[j]);
  // Narrowing is allowed only if each component survives the way back. A grid value 0.1f was
  // widened to about 0.10000000149; it returns to the same float and is written short, as 0.1. A
  // true double 0.1 would not compare equal, and the doubles are kept.
  const bool floats = c.kind == KCandidateKind::grid &&
                      std::equal(f.begin(), f.end(), c.k.begin(),
                                 [](float x, double y) { return static_cast<double>(x) == y; });
  if (floats) {
    array3(w, f);
  } else {
    array3(w, c.k);
  }
}

// Every satellite of a vector up to an S, ascending S: the reflection hkl + multiple·k.
void all_satellites(JsonWriter& w, const KSatelliteList& list, const ProblemRecord& p) {
  w.key("all_satellites").begin_object();
  // S_max and complete stand before the list, so a reader knows how far it reaches and whether it
  // was cut before trusting the absence of a satellite.
  w.field("S_max", list.s_max);
  w.field("complete", list.complete);
  w.key("satellites").begin_array();
  for (const KSatellite& s : list.satellites) {
    w.begin_line_object();
    w.key("hkl");
    array3(w, s.hkl);
    w.field("multiple", s.multiple);
    w.field("harmonic", s.harmonic);
    w.field("S", s.s);
    // The angle is derived here from S and the wavelength, by S = 2 sin θ / λ. With λ = 2 Å and S
    // = 0.5 Å⁻¹, sin θ is 0.5, θ is 30° and the value is 60.
    w.field("two_theta", two_theta_of_s(p.wavelength, s.s));
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

// The distinct vectors ranked by figure of merit, best first; the first ones with every
// satellite when they were listed.
void candidates(JsonWriter& w, const KCandidateList& list, const ProblemRecord& p,
                const std::vector<int>& numbers, const std::vector<KSatelliteList>& satellites) {
  // Turns the index of a peak within the search into the number it has in the file. The
  // unexplained indexes of each fit go through it.
  const ObservationNumbers number(numbers);
  w.key("candidates").begin_array();
  for (std::size_t j = 0; j < list.candidates.size(); ++j) {
    const KCandidate& c = list.candidates[j];
    w.begin_object();
    w.field("rank", c.rank);
    w.key("k");
    grid_or_exact(w, c);
    optional3(w, "k_refined", c.k_refined);
    optional3(w, "k_su", c.k_su);
    w.field("label", c.label_unicode);
    w.field("label_depends_on_axial_ratios", c.label_depends_on_axial_ratios);
    w.key("k_primitive");
    array3(w, c.k_primitive);
    w.field("p", c.fit.p);
    w.field("locus", c.locus);
    w.field("locus_dimension", c.locus_dimension);
    w.field("underdetermined", c.fit.underdetermined);
    // An underdetermined fit gets null, because a number would invite sorting it among the others.
    // R_factor is written either way and still allows a comparison.
    w.key("F");
    if (c.fit.underdetermined) {
      w.null();
    } else {
      w.value(c.fit.F);
    }
    w.field("R_factor", c.fit.R);
    w.field("N_poss", c.fit.n_poss);
    w.field("mean_dS", c.fit.mean_ds);
    w.field("max_dS", c.fit.max_ds);
    w.field("mean_dd_over_d", c.fit.mean_dd_over_d);
    w.field("kind", kind_name(c.kind));
    w.field("special", c.special());
    w.field("refined", c.refined());
    // The key appears only when peaks may stay unexplained. An empty array then means that this
    // candidate explains them all.
    if (p.max_unexplained > 0) {
      w.key("unexplained").begin_array();
      for (int i : c.fit.unexplained) w.value(number(i));
      w.end_array();
    }
    // The lists are matched to the candidates by position and may be fewer. With 3 lists and 10
    // candidates, candidates 0 to 2 carry one and the rest have no such key.
    if (j < satellites.size()) all_satellites(w, satellites[j], p);
    w.end_object();
  }
  w.end_array();
  // These values describe the whole list and are written after the array has ended. They land in
  // the object the caller opened, beside "candidates", so this function must be called inside an
  // object.
  w.field("n_candidate_points", list.n_accepted);
  w.field("candidate_points_truncated", list.truncated);
  w.field("n_local_maxima", list.n_local_maxima);
  w.field("n_local_maxima_chained", list.n_chained);
  w.field("F_floor", list.floor);
  w.key("warnings").begin_array();
  for (const std::string& s : list.warnings) w.value(s);
  w.end_array();
}

// A number of the record by the field table, under the field's name.
void table_field(JsonWriter& w, const RecordField& f, const ProblemRecord& p) {
  // The type stored in the variant decides how the number is written. A field holding anything but
  // an int or a float writes nothing, not even its key.
  const FieldValue v = field_value(f, p);
  if (const int* i = std::get_if<int>(&v)) w.field(f.name, *i);
  if (const float* x = std::get_if<float>(&v)) w.field(f.name, *x);
}

void table_fields(JsonWriter& w, std::string_view record, const ProblemRecord& p) {
  for (const RecordField& f : fields_of_record(record)) table_field(w, f, p);
}

// Tells the entries that belong to a cell from the other fields of the same record, so that
// problem can put the first in an object and the second beside it.
bool cell_entry(const RecordField& f) { return std::holds_alternative<CellEntry>(f.member); }

// A cell under the names of the given cell's fields: a, b, c, alpha, beta, gamma.
void cell_object(JsonWriter& w, const std::array<float, 6>& c) {
  w.begin_object();
  // Takes only the names and positions from record 3, and the numbers from c. The basic cell, the
  // cell limits and the cells of solutions thus share the same six keys.
  for (const RecordField& f : fields_of_record("3")) {
    if (cell_entry(f)) w.field(f.name, c[std::get<CellEntry>(f.member).index]);
  }
  w.end_object();
}

// The values of a record as one array.
void record_array(JsonWriter& w, std::string_view record, const ProblemRecord& p) {
  w.begin_array();
  // The order of the table is the order of the array, and the names are dropped. Reordering the
  // fields would silently change the meaning of each position.
  for (const RecordField& f : fields_of_record(record)) {
    const FieldValue v = field_value(f, p);
    if (const int* i = std::get_if<int>(&v)) w.value(*i);
    if (const float* x = std::get_if<float>(&v)) w.value(*x);
  }
  w.end_array();
}

void problem(JsonWriter& w, const ProblemRecord& p) {
  w.begin_object();
  w.field(fields_of_record("1").front().name, field_to_utf8(p.title));
  table_fields(w, "2", p);
  w.key("cell");
  cell_object(w, p.cell);
  // The second walk over record 3 writes what cell_object skipped, so each number of the record
  // appears once, either inside "cell" or next to it.
  for (const RecordField& f : fields_of_record("3")) {
    if (!cell_entry(f)) table_field(w, f, p);
  }
  w.field("expected_max_r", p.expected_max_r);
  // An offset applies only when Idat is 1, that is when the observations are angles. The flag then
  // governs three things together: the offset itself, the source of two_theta and the extra
  // corrected angle.
  const bool zero = p.zero_offset.has_value() && p.Idat == 1;
  if (zero) w.field("zero_offset", *p.zero_offset);
  // Holds the count between 0 and max_obs before it is added to an iterator, so the search for
  // omitted peaks stays inside the array.
  const int nobs = std::clamp(p.NOBS, 0, max_obs);
  const bool any_omitted = std::any_of(p.omitted.begin(), p.omitted.begin() + nobs,
                                       [](bool omitted) { return omitted; });
  w.key("observations").begin_array();
  for (int i = 0; i < p.NOBS; ++i) {
    w.begin_object();
    w.field("value", p.obs_value[i]);
    // With a zero offset, two_theta is the angle as read and S comes from the corrected one.
    w.field("two_theta", zero ? p.obs_value[i] : p.tth_obs[i]);
    if (zero) w.field("two_theta_corrected", p.tth_obs[i]);
    w.field("S", p.sobs[i]);
    w.field("S_tolerance", p.sobs_error[i]);
    // Once one peak is omitted, each observation carries the flag, true or false. Without
    // omissions the key does not appear at all.
    if (any_omitted) w.field("omitted", p.omitted[static_cast<std::size_t>(i)]);
    w.end_object();
  }
  w.end_array();
  if (p.Kvt == 0) {
    w.key("multiple_cell").begin_object();
    table_fields(w, "M1", p);
    table_fields(w, "M2", p);
    // The ranges themselves, not the half-widths the file gives.
    w.key("cell_min");
    cell_object(w, p.cell_min);
    w.key("cell_max");
    cell_object(w, p.cell_max);
    w.end_object();
  }
  if (p.Kvt == 1) {
    w.key("propagation_vector").begin_object();
    table_fields(w, "K1", p);
    table_fields(w, "K2", p);
    // K3 gives each component's range, from and to.
    w.key("k_ranges");
    w.begin_object();
    const std::span<const RecordField> ranges = fields_of_record("K3");
    static const char* const kAxes[] = {"x", "y", "z"};
    // Takes the fields in pairs, from and to: j = 0 gives x from fields 0 and 1, j = 2 gives y, j
    // = 4 gives z. The bound j + 1 keeps a lone last field from being read as a pair. The record
    // may hold six fields at most, as kAxes has three names, and each must be a float or std::get
    // throws.
    for (std::size_t j = 0; j + 1 < ranges.size(); j += 2) {
      w.key(kAxes[j / 2]);
      array<float>(w, std::array<float, 2>{std::get<float>(field_value(ranges[j], p)),
                                           std::get<float>(field_value(ranges[j + 1], p))});
    }
    w.end_object();
    w.key("divisions");
    record_array(w, "K4", p);
    table_fields(w, "K5", p);
    w.end_object();
  }
  w.end_object();
}

// Opens no object of its own. The caller has one open and adds what differs: best_cell the
// matches, ranking the rank. The number given is counted from 1.
void cell_solution(JsonWriter& w, const CellSearchOutcome& c, const CellSolution& s, int number) {
  w.field("solution", number);
  w.key("multipliers");
  array3(w, std::array<int, 3>{s.ia, s.ib, s.ic});
  w.field("R_factor", s.r);
  w.field("NRef", s.nref);
  w.field("FOM", fom_of(s));
  w.key("basic_cell");
  cell_object(w, s.cell);
  if (c.max_unexplained > 0) {
    w.key("unexplained");
    array<int>(w, s.unexplained);
  }
}

void best_cell(JsonWriter& w, const CellSearchOutcome& c, int sol,
               const std::vector<CellMatchLine>& lines) {
  // A negative index means that there is no such solution, and null is written before the index is
  // used.
  if (sol < 0) {
    w.null();
    return;
  }
  w.begin_object();
  // Writes sol + 1, the same number that ranking writes for this solution, so the best cell can be
  // found again in either list.
  cell_solution(w, c, c.solutions[static_cast<std::size_t>(sol)], sol + 1);
  // Observations numbered as in the file when some may be unexplained or were left out.
  const bool numbered = c.max_unexplained > 0 || !c.observation_numbers.empty();
  w.key("matches").begin_array();
  for (const CellMatchLine& m : lines) {
    w.begin_object();
    if (numbered) w.field("observation", m.observation);
    if (c.max_unexplained > 0) w.field("unexplained", m.unexplained);
    // The keys are those of a matched peak, but the calculated ones hold null, so a reader can use
    // one layout for all lines.
    if (m.unexplained) {
      w.key("hkl").null();
      w.field("two_theta_obs", m.tth_obs).key("two_theta_cal").null();
      w.field("S_obs", m.s_obs).key("S_cal").null().key("S_diff").null();
    } else {
      w.key("hkl");
      array3(w, m.hkl);
      w.field("two_theta_obs", m.tth_obs).field("two_theta_cal", m.tth_cal);
      w.field("S_obs", m.s_obs).field("S_cal", m.s_cal).field("S_diff", m.s_obs - m.s_cal);
    }
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

void ranking(JsonWriter& w, const CellSearchOutcome& c, const std::vector<int>& order) {
  w.begin_array();
  for (int rank = 0; rank < c.nsol && rank < static_cast<int>(order.size()); ++rank) {
    // The rank counts places in this order, while n is the position in the list of solutions. If
    // order starts with 4, the first entry has rank 1 and solution 5.
    const int n = order[static_cast<std::size_t>(rank)];
    w.begin_object();
    w.field("rank", rank + 1);
    cell_solution(w, c, c.solutions[static_cast<std::size_t>(n)], n + 1);
    w.end_object();
  }
  w.end_array();
}

void cell_results(JsonWriter& w, const CellSearchOutcome& c) {
  w.begin_object();
  w.field("status", c.solutions.empty() ? "no_solution" : "solutions");
  // This is the number found, while n_listed is the limit for the rankings. The two best entries
  // are written even when that limit is 0.
  w.field("n_solutions", static_cast<int>(c.solutions.size()));
  w.field("n_listed", c.nsol);
  w.key("best_R_factor");
  best_cell(w, c, c.best_r_sol, c.best_r_lines);
  w.key("best_FOM");
  best_cell(w, c, c.best_fom_sol, c.best_fom_lines);
  w.key("by_R_factor");
  ranking(w, c, c.order_r);
  w.key("by_FOM");
  ranking(w, c, c.order_fom);
  // The key shows whether the pass was made at all: an empty array means that it ran and found
  // nothing, no key means that it did not run.
  if (c.hint_pass) {
    w.key("hints").begin_array();
    for (const CellHint& h : c.hints) {
      w.begin_object();
      w.key("left_out");
      array<int>(w, h.left_out);
      w.key("multipliers");
      array3(w, h.multipliers);
      w.key("FOM");
      // A reciprocal of zero stands for an unbounded figure of merit and becomes null, which
      // avoids a division by zero. A stored 0.05 is written as 20.
      if (h.inv_fom == 0.0f) {
        w.null();
      } else {
        w.value(1.0f / h.inv_fom);
      }
      w.field("R_factor", h.r);
      w.field("NRef", h.nref);
      w.key("basic_cell");
      cell_object(w, h.basic_cell);
      w.end_object();
    }
    w.end_array();
  }
  w.end_object();
}

// Uses d.final, not the problem as given, so the divisions and the limit are those of the search
// itself. The problem object keeps the given ones.
void k_results(JsonWriter& w, const ReportData& d) {
  const KSearchOutcome& k = d.outcome->k;
  const ProblemRecord& p = d.final;
  w.begin_object();
  w.field("status", k.n_found > 0 ? "solutions" : "no_solution");
  w.key("grid").begin_object();
  w.key("divisions");
  array<int>(w, std::array<int, 3>{p.ndiv_x, p.ndiv_y, p.ndiv_z});
  w.key("last_index");
  array<std::int64_t>(w, std::array<std::int64_t, 3>{k.nstep_x, k.nstep_y, k.nstep_z});
  w.field("n_points", k.n_grid);
  w.field("zone_widened", k.zone_widened);
  w.field("n_accepted", k.n_accepted);
  w.field("n_found", k.n_found);
  w.end_object();
  w.key("hkl_max");
  array3(w, k.hkl_max);
  w.field("n_parent", k.n_parent);
  if (k.new_tolerance) {
    w.field("new_tolerance", *k.new_tolerance);
  } else {
    w.key("new_tolerance").null();
  }
  w.key("solutions").begin_array();
  // With n_found 0 the array stays empty even if entries were filled, in agreement with the status
  // written above.
  if (k.n_found > 0) {
    for (int j = 0; j < k.n_filled; ++j) {
      w.begin_object();
      w.field("rank", j + 1);
      w.key("k");
      array3(w, k.top_k[static_cast<std::size_t>(j)]);
      w.field("R_factor", k.top_r[static_cast<std::size_t>(j)]);
      // The lists of unexplained peaks may be shorter than the list of vectors, so the index is
      // checked before it is used.
      if (j < static_cast<int>(k.top_unexplained.size())) {
        w.key("unexplained");
        array<int>(w, k.top_unexplained[static_cast<std::size_t>(j)]);
      }
      w.end_object();
    }
  }
  w.end_array();
  w.key("best");
  // Empty lines mean that there is no best vector to describe. Null is written and top_k[0] is not
  // read.
  if (k.best_lines.empty()) {
    w.null();
  } else {
    w.begin_object();
    w.key("k");
    array3(w, k.top_k[0]);
    w.field("R_factor", k.best_r);
    if (p.harmonic_index != 0) {
      // Each component is multiplied by the order and not reduced: for order 3, 0.25 becomes 0.75
      // and 0.5 becomes 1.5.
      const float n = static_cast<float>(p.harmonic_index);
      w.key("harmonic_k");
      array3(w, std::array<float, 3>{n * k.top_k[0][0], n * k.top_k[0][1], n * k.top_k[0][2]});
    }
    const bool may_leave = p.max_unexplained > 0;
    // Gathers the numbers of the unexplained peaks at the top of "best", so a reader need not go
    // through the satellites, where each line repeats its own flag.
    if (may_leave) {
      w.key("unexplained").begin_array();
      for (const KSatelliteLine& s : k.best_lines) {
        if (s.unexplained) w.value(s.observation);
      }
      w.end_array();
    }
    // Observations numbered as in the file when some may be unexplained or were left out.
    const bool numbered = may_leave || !k.observation_numbers.empty();
    w.key("satellites").begin_array();
    for (const KSatelliteLine& s : k.best_lines) {
      w.begin_object();
      if (numbered) w.field("observation", s.observation);
      if (may_leave) w.field("unexplained", s.unexplained);
      // An unexplained peak keeps its observed S and angle, and the calculated keys are null.
      if (s.unexplained) {
        w.key("hkl").null().key("order").null().key("S_cal").null();
        w.field("S_obs", s.s_obs);
        w.key("two_theta_cal").null().field("two_theta_obs", s.tth_obs);
        w.key("two_theta_diff").null();
      } else {
        w.key("hkl");
        array3(w, s.hkl);
        w.field("order", s.order);
        w.field("S_cal", s.s_cal).field("S_obs", s.s_obs);
        w.field("two_theta_cal", s.tth_cal).field("two_theta_obs", s.tth_obs);
        w.field("two_theta_diff", s.tth_obs - s.tth_cal);
      }
      w.end_object();
    }
    w.end_array();
    if (k.best_satellite_list) all_satellites(w, *k.best_satellite_list, p);
    w.end_object();
  }
  // Always an array, empty when no such vector explains the peaks. The ranks refer to the accepted
  // grid vectors, so these entries are not part of "solutions".
  w.key("commensurate").begin_array();
  for (const CommensurateK& c : d.commensurate) {
    w.begin_object();
    w.field("label", c.label());
    w.key("k");
    array3(w, c.k);
    w.field("R_factor", c.r_factor);
    w.field("rank", c.rank());
    w.field("n_lower", c.n_lower);
    w.field("n_equal", c.n_equal);
    w.field("on_grid", c.on_grid);
    w.field("within_r_max", c.r_factor <= p.r_max);
    w.end_object();
  }
  w.end_array();
  // Adds its keys directly to the open results object, so it has to stay before the final
  // end_object.
  candidates(w, k.candidates, p, k.observation_numbers, k.candidate_satellite_lists);
  if (k.hint_pass) {
    w.key("hints").begin_array();
    for (const KHint& h : k.hints) {
      w.begin_object();
      w.key("left_out");
      array<int>(w, h.left_out);
      w.key("k");
      array3(w, h.k);
      w.key("F");
      // An undefined F is written as null, and left_out already holds the numbers of the peaks, so
      // it needs no conversion.
      if (h.F_defined) {
        w.value(h.F);
      } else {
        w.null();
      }
      w.end_object();
    }
    w.end_array();
  }
  w.end_object();
}

}  // namespace

// Writes the header fields, the problem and then the results, and returns the text gathered by the
// writer. Without an outcome the document is still complete, with null for both searches.
std::string report_json(const ReportData& d) {
  JsonWriter w;
  w.begin_object();
  w.field("format", "magnolite-results");
  w.field("format_version", kFormatVersion);
  w.field("program_version", d.program_version);
  // A problem that came from no file has no file names: null.
  auto file_name = [&w](const char* key, const std::string& name) {
    if (name.empty()) {
      w.key(key).null();
    } else {
      w.field(key, name);
    }
  };
  file_name("input_file", d.input_file);
  file_name("results_file", d.results_file);
  w.key("problem");
  problem(w, d.problem);
  w.key("results").begin_object();
  w.key("multiple_cell");
  // The pointer is tested before the flag. A search that did not run has null under its own key,
  // so both keys are there whichever kind of search was asked for.
  if (d.outcome != nullptr && d.outcome->cells.ran) {
    cell_results(w, d.outcome->cells);
  } else {
    w.null();
  }
  w.key("propagation_vector");
  if (d.outcome != nullptr && d.outcome->k.ran) {
    k_results(w, d);
  } else {
    w.null();
  }
  w.end_object();
  w.end_object();
  return w.str();
}

}  // namespace magnolite
