// NAME.html: one self-contained page with the problem, the results, their tables and plots.
#include "report/report_html.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "geometry/lattice.h"
#include "io/search_context.h"
#include "problem/record_fields.h"
#include "report/pattern_svg.h"
#include "report/report_svg.h"
#include "report/utf8_text.h"

namespace magnolite {

namespace {

// Builds the results page by appending markup to a single string, which report_html creates and
// hands by reference to the section helpers. The order of the calls is the order on the page: the
// ranked k candidates when they were computed, the measured pattern when there are figures, the
// problem, then the results of the searches that ran. The helpers read ReportData and change
// nothing but the string. Numbers are cut to a fixed count of decimals on the way in. Text from
// the data is escaped where it enters the markup, while the SVG strings go in as they are.
const char* const kStyle = R"css(
:root { --ink: #1d2430; --muted: #5b6472; --rule: #d5dae1; --band: #f6c58f; --obs: #c2410c;
        --calc: #7b8fb0; --match: #1e3a8a; --accent: #0f5e9c; }
* { box-sizing: border-box; }
body { margin: 0; background: #f4f6f9; color: var(--ink);
       font: 15px/1.45 "DejaVu Sans", "Helvetica Neue", Arial, sans-serif; }
main { max-width: 1140px; margin: 0 auto; padding: 24px 28px 40px; background: #fff; }
header { border-bottom: 3px solid var(--accent); padding-bottom: 10px; margin-bottom: 18px; }
h1 { font-size: 24px; margin: 0 0 4px; }
h2 { font-size: 19px; margin: 28px 0 10px; color: var(--accent);
     border-bottom: 1px solid var(--rule); padding-bottom: 4px; }
h3 { font-size: 16px; margin: 20px 0 6px; }
.sub { color: var(--muted); font-size: 13px; }
.facts { display: grid; grid-template-columns: repeat(auto-fill, minmax(330px, 1fr)); gap: 6px 24px;
         margin: 0; }
.facts div { display: flex; gap: 8px; border-bottom: 1px dotted var(--rule); padding: 2px 0; }
.facts dt { color: var(--muted); min-width: 130px; }
.facts div.wide { grid-column: 1 / -1; }
.facts dd { margin: 0; min-width: 0; overflow-wrap: anywhere; font-variant-numeric: tabular-nums; }
table { border-collapse: collapse; margin: 6px 0 12px; font-size: 14px;
        font-variant-numeric: tabular-nums; }
th, td { padding: 3px 10px; text-align: right; border-bottom: 1px solid var(--rule); }
th { background: #eef2f7; font-weight: 600; }
td.l, th.l { text-align: left; }
tr.best td { background: #fff4d6; font-weight: 600; }
.cols { display: flex; flex-wrap: wrap; gap: 10px 40px; align-items: flex-start; }
.verdict { border-left: 5px solid var(--accent); background: #eef5fb; padding: 10px 14px;
           margin: 10px 0; font-size: 16px; }
.verdict.warn { border-color: #b45309; background: #fff5e6; }
.verdict.none { border-color: #991b1b; background: #fdecec; }
figure { margin: 10px 0 18px; }
figcaption { color: var(--muted); font-size: 13px; margin-top: 2px; }
svg { max-width: 100%; height: auto; display: block; font-family: inherit; }
svg .axis { stroke: #333; stroke-width: 1; }
svg .tick { font-size: 12px; fill: #333; }
svg .axis-title { font-size: 13px; fill: #222; }
svg .frame { fill: none; stroke: #333; stroke-width: 1; }
svg .band { fill: var(--band); fill-opacity: 0.45; }
svg .obs { stroke: var(--obs); stroke-width: 2.5; }
svg .calc { stroke: var(--calc); stroke-width: 1; }
svg .matched { stroke: var(--match); stroke-width: 2.5; }
svg .leader { fill: none; stroke: #8a94a6; stroke-width: 0.8; }
svg .hkl { font-size: 12px; fill: var(--match); }
svg .track { font-size: 11px; fill: var(--muted); }
svg .rejected { fill: #e3e5e8; }
svg .curve { fill: none; stroke: var(--accent); stroke-width: 2; }
svg .point { fill: var(--accent); }
svg .best-mark { fill: none; stroke: #fff; stroke-width: 3; }
svg .mark { fill: none; stroke: #fff; stroke-width: 2; }
svg .mark-label { font-size: 12px; font-weight: 700; fill: #111; stroke: #fff; stroke-width: 3;
                  paint-order: stroke; }
.legend { display: flex; flex-wrap: wrap; gap: 4px 22px; font-size: 13px; color: var(--muted);
          margin: 2px 0 4px; }
.legend span::before { content: ""; display: inline-block; vertical-align: middle;
                       margin-right: 6px; }
.lg-band::before { width: 18px; height: 12px; background: var(--band); opacity: 0.6; }
.lg-obs::before { width: 3px; height: 16px; background: var(--obs); }
.lg-calc::before { width: 1px; height: 12px; background: var(--calc); }
.lg-match::before { width: 3px; height: 16px; background: var(--match); }
.lg-mark::before { width: 10px; height: 10px; border-radius: 50%; border: 2px solid #444; }
.lg-rej::before { width: 16px; height: 12px; background: #e3e5e8; border: 1px solid #bbb; }
code { background: #eef2f7; padding: 0 4px; border-radius: 3px; }
footer { margin-top: 30px; color: var(--muted); font-size: 12px;
         border-top: 1px solid var(--rule); padding-top: 8px; }
@media print {
  body { background: #fff; font-size: 10pt; }
  main { max-width: none; padding: 0; }
  figure, table, .verdict { break-inside: avoid; }
  h2 { break-after: avoid; }
}
)css";

// Takes a string_view, so literals, strings and views can all be passed. Titles, captions, labels
// and file names go through it before they are joined to markup; finished markup must not, or its
// tags would show up as text.
std::string esc(std::string_view s) { return html_escape(s); }

// Tests the last two digits before the last one, because 11, 12 and 13 take "th". For 112, t is 12
// and the suffix is "th"; for 121, t is 21, so the last digit decides and gives "121st".
std::string ordinal(std::int64_t n) {
  const std::int64_t t = n % 100;
  const char* suf = (t >= 11 && t <= 13) ? "th"
                    : n % 10 == 1        ? "st"
                    : n % 10 == 2        ? "nd"
                    : n % 10 == 3        ? "rd"
                                         : "th";
  return std::to_string(n) + suf;
}

// Escapes the name but inserts the value unchanged, so a caller with free text has to escape it
// first, as the lattice and grid facts do. With wide set, the entry gets the class that the style
// sheet stretches over the whole row of the grid.
void fact(std::string& h, std::string_view name, std::string_view value_html, bool wide = false) {
  h += std::string(wide ? "<div class=\"wide\">" : "<div>") + "<dt>" + esc(name) + "</dt><dd>" +
       std::string(value_html) + "</dd></div>\n";
}

// Expects the lengths in elements 0 to 2 and the angles in 3 to 5. Lengths get four decimals and
// angles three.
std::string cell_text(const std::array<float, 6>& c) {
  return "a = " + fixed(c[0], 4) + " Å, b = " + fixed(c[1], 4) + " Å, c = " + fixed(c[2], 4) +
         " Å; α = " + fixed(c[3], 3) + "°, β = " + fixed(c[4], 3) + "°, γ = " + fixed(c[5], 3) +
         "°";
}

// The figure of merit has R_factor in its divisor, so a perfect fit gives no finite number, and
// words are shown instead. With R_factor 0.02 and 500 reflections it is 100 / (0.02 × 500) = 10,
// printed as 10.000.
std::string fom_text(const CellSolution& s) {
  const float f = fom_of(s);
  return std::isfinite(f) ? fixed(f, 3) : "unbounded (R = 0)";
}

std::string k_text(const std::array<float, 3>& k) {
  return "(" + fixed(k[0], 4) + ", " + fixed(k[1], 4) + ", " + fixed(k[2], 4) + ")";
}

// Shows the problem mostly as it was given, from d.problem. The exceptions are the step counts of
// an automatic grid, taken from d.final, and the new tolerance, taken from the outcome of the k
// search.
void problem_section(std::string& h, const ReportData& d) {
  const ProblemRecord& p = d.problem;
  h += "<section id=\"problem\">\n<h2>The problem</h2>\n<dl class=\"facts\">\n";
  // The same Kvt value selects the blocks further down: 0 adds the facts on multiples and 1 those
  // on the k grid. Any other value is reported here as invalid and adds neither block.
  fact(h, "Search",
       p.Kvt == 0   ? "multiple cell"
       : p.Kvt == 1 ? "propagation vector k"
                    : "none (invalid search kind)");
  fact(h, "Observations", std::to_string(p.NOBS) + " extra peaks");
  fact(h, "Wavelength", fixed(p.wavelength, 5) + " Å");
  // Idat decides the unit of the tolerance: 1 means degrees in 2θ, shown with four decimals.
  // Otherwise it is in S, where the numbers are much smaller and six decimals are kept.
  fact(h, "Tolerance",
       p.Idat == 1 ? fixed(p.tolerance, 4) + "° 2θ" : fixed(p.tolerance, 6) + " Å⁻¹ in S");
  fact(h, "Expected max. R", fixed(p.expected_max_r, 4));
  fact(h, "Solutions listed", std::to_string(p.Nsol));
  if (p.Kvt == 0) {
    fact(h, "Largest multiples",
         std::to_string(p.IaMax) + "a × " + std::to_string(p.IbMax) + "b × " +
             std::to_string(p.IcMax) + "c");
    // One trial or fewer means that no random cells are drawn. The rankings test the same number
    // to decide whether they need a column for the basic cell.
    fact(h, "Basic cells tried",
         p.n_cell_trials <= 1 ? std::string("the given cell only")
                              : std::to_string(p.n_cell_trials) + " random cells (system " +
                                    std::to_string(p.crystal_system) + ")");
    fact(h, "Index domain (Ind)", std::to_string(p.Ind));
  }
  if (p.Kvt == 1) {
    // A lattice code that matches no known centring has no label, so the bare number is printed
    // and the fact is never left blank.
    const std::optional<Centring> centring = centring_of(p.lattice);
    const std::string lattice =
        centring ? std::string(name_of(*centring).label) : std::to_string(p.lattice);
    fact(h, "Lattice", esc(lattice));
    fact(h, "Harmonic order",
         p.harmonic_index == 0 ? std::string("none (first-order satellites only)")
                               : std::to_string(p.harmonic_index));
    // An automatic grid has its step counts in the final record, so they are read from f. Ranges
    // given by the user are printed from p, together with the steps given for them.
    const ProblemRecord& f = d.final;
    std::string grid;
    if (p.k_ranges_given == 0) {
      grid = "automatic, Brillouin zone in " + std::to_string(f.ndiv_x) + " × " +
             std::to_string(f.ndiv_y) + " × " + std::to_string(f.ndiv_z) + " steps";
    } else {
      grid = "kx " + fixed(p.Kxmin, 4) + " to " + fixed(p.Kxmax, 4) + " in " +
             std::to_string(p.ndiv_x) + " steps, ky " + fixed(p.Kymin, 4) + " to " +
             fixed(p.Kymax, 4) + " in " + std::to_string(p.ndiv_y) + ", kz " + fixed(p.Kzmin, 4) +
             " to " + fixed(p.Kzmax, 4) + " in " + std::to_string(p.ndiv_z);
    }
    fact(h, "Grid", esc(grid), true);
    std::string constraints;
    // Puts the separator in front of a text only when something is already there, so no comma
    // leads or trails. With ky_zero and kz_zero set, the result is "ky = 0, kz = 0"; with no flag
    // set the string stays empty and the fact says "none".
    auto add = [&](bool on, const char* text) {
      if (!on) return;
      if (!constraints.empty()) constraints += ", ";
      constraints += text;
    };
    add(p.k_axis == 1, "k ∥ a*");
    add(p.k_axis == 2, "k ∥ b*");
    add(p.k_axis == 3, "k ∥ c*");
    add(p.kx_eq_ky == 1, "kx = ky");
    add(p.ky_eq_kz == 1, "ky = kz");
    add(p.kx_eq_kz == 1, "kx = kz");
    add(p.kx_zero == 1, "kx = 0");
    add(p.ky_zero == 1, "ky = 0");
    add(p.kz_zero == 1, "kz = 0");
    fact(h, "Constraints", constraints.empty() ? std::string("none") : esc(constraints));
    fact(h, "Listed up to R", fixed(p.r_max, 4) + " %");
    // The tolerance is bound by reference and tested in the same statement, so the fact appears
    // only when the search left a new value. It is in S, whatever unit the given tolerance had.
    if (const std::optional<float>& t = d.outcome->k.new_tolerance; t) {
      fact(h, "New tolerance", fixed(*t, 6) + " Å⁻¹ in S");
    }
  }
  h += "</dl>\n<h3>Basic cell</h3>\n<p>" + cell_text(p.cell) + "</p>\n";
  h += "<details open><summary>Observed extra peaks</summary>\n<table>\n<tr><th>#</th>"
       "<th>2θ (°)</th><th>S = 1/d (Å⁻¹)</th><th>tolerance in S (Å⁻¹)</th></tr>\n";
  // Rows are numbered from 1 while the arrays start at 0. These are the numbers by which the hint
  // tables refer to a peak, so the two must stay in step.
  for (int i = 0; i < p.NOBS; ++i) {
    h += "<tr><td>" + std::to_string(i + 1) + "</td><td>" + fixed(p.tth_obs[i], 3) + "</td><td>" +
         fixed(p.sobs[i], 5) + "</td><td>" + fixed(p.sobs_error[i], 5) + "</td></tr>\n";
  }
  h += "</table>\n</details>\n</section>\n";
}

// Shared by both searches, which is why the legend text for the calculated lines is a parameter: a
// reflection for a cell, a satellite for k. The observed peaks come from d.peaks and are the same
// in each figure; only the diagram s changes.
void stick_figure(std::string& h, const ReportData& d, const StickDiagram& s,
                  std::string_view calc_name) {
  h += "<figure>\n<div class=\"legend\"><span class=\"lg-band\">tolerance band</span>"
       "<span class=\"lg-obs\">observed peak</span><span class=\"lg-calc\">" +
       esc(calc_name) +
       "</span><span class=\"lg-match\">closest to a peak (labelled)</span></div>\n";
  h += stick_svg(d.peaks, s);
  h += "<figcaption>" + esc(s.caption) +
       ": observed extra peaks against the calculated positions "
       "along 2θ.</figcaption>\n</figure>\n";
}

// Prints one row per observed peak, in the order of the lines given. The last column is observed
// minus calculated, so a positive value means that the reflection lies at a smaller S than the
// peak.
void cell_match_table(std::string& h, const std::vector<CellMatchLine>& lines) {
  h += "<table>\n<tr><th class=\"l\">h k l</th><th>2θ obs (°)</th><th>2θ cal (°)</th>"
       "<th>S obs</th><th>S cal</th><th>S obs − cal</th></tr>\n";
  for (const CellMatchLine& m : lines) {
    // The observed columns are still filled, and dashes stand for the three calculated ones. The
    // row keeps six cells like the others, so the columns stay aligned.
    if (m.unexplained) {  // left out (--max-unexplained): no reflection within its tolerance
      h += "<tr><td class=\"l\">unexplained</td><td>" + fixed(m.tth_obs, 4) +
           "</td><td>—</td><td>" + fixed(m.s_obs, 5) + "</td><td>—</td><td>—</td></tr>\n";
      continue;
    }
    h += "<tr><td class=\"l\">" + std::to_string(m.hkl[0]) + " " + std::to_string(m.hkl[1]) + " " +
         std::to_string(m.hkl[2]) + "</td><td>" + fixed(m.tth_obs, 4) + "</td><td>" +
         fixed(m.tth_cal, 4) + "</td><td>" + fixed(m.s_obs, 5) + "</td><td>" + fixed(m.s_cal, 5) +
         "</td><td>" + fixed(m.s_obs - m.s_cal, 5) + "</td></tr>\n";
  }
  h += "</table>\n";
}

// The order vector holds indexes into c.solutions, best first, so one list of solutions serves
// both rankings. The highlight is such an index too, not a rank, and is therefore compared with n.
void cell_ranking(std::string& h, const CellSearchOutcome& c, const std::vector<int>& order,
                  bool with_cells, int highlight) {
  h += "<table>\n<tr><th>N</th><th>cell</th><th>R_factor</th><th>NRef</th><th>F.O.M.</th>";
  if (with_cells) h += "<th class=\"l\">basic cell a, b, c, α, β, γ</th>";
  h += "</tr>\n";
  // Stops at the listing limit or at the end of the order, whichever comes first. With nsol 20 and
  // an order of 7 entries, 7 rows are written and nothing is read past the end.
  for (int rank = 0; rank < c.nsol && rank < static_cast<int>(order.size()); ++rank) {
    const int n = order[static_cast<std::size_t>(rank)];
    const CellSolution& s = c.solutions[static_cast<std::size_t>(n)];
    h += std::string(n == highlight ? "<tr class=\"best\">" : "<tr>") + "<td>" +
         std::to_string(rank + 1) + "</td><td>" + std::to_string(s.ia) + "a × " +
         std::to_string(s.ib) + "b × " + std::to_string(s.ic) + "c</td><td>" + fixed(s.r, 6) +
         "</td><td>" + std::to_string(s.nref) + "</td><td>" + fom_text(s) + "</td>";
    if (with_cells) {
      std::string cell;
      // The comma goes before each value but the first, which gives six numbers and five
      // separators.
      for (int j = 0; j < 6; ++j) cell += (j ? ", " : "") + fixed(s.cell[j], 4);
      h += "<td class=\"l\">" + cell + "</td>";
    }
    h += "</tr>\n";
  }
  h += "</table>\n";
}

// The numbers and the angles (as in the table of observed peaks) of the peaks a hint left out.
std::string left_out_cells(const ReportData& d, const std::vector<int>& left_out) {
  // Both lists are filled in the same pass and get one entry per peak, so the third number always
  // belongs to the third angle.
  std::string numbers, angles;
  for (const int n : left_out) {
    numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
    // The numbers count from 1, so n has to be between 1 and the count of stored peaks before n -
    // 1 may index the angles. For peaks 3 and 7 the angles come from elements 2 and 6. A number
    // outside the range gets a dash, which keeps the lists equally long.
    const bool known = n >= 1 && n <= std::min(d.problem.NOBS, max_obs);
    angles += (angles.empty() ? "" : ", ") +
              (known ? fixed(d.problem.tth_obs[static_cast<std::size_t>(n - 1)], 3) : "—");
  }
  return "<td>" + numbers + "</td><td>" + angles + "</td>";
}

// What the search would accept without one peak, when nothing explained them all.
void cell_hints_part(std::string& h, const ReportData& d) {
  const CellSearchOutcome& c = d.outcome->cells;
  // Returns before the heading is written, so a search without hints leaves no empty table behind.
  // The only caller is the branch of cell_section for a search with no solution.
  if (c.hints.empty()) return;
  h += "<h3>Peaks that stop every answer</h3>\n<p class=\"sub\">Without one of these peaks, the "
       "cell shown (the best by F.O.M.) explains all the others. The peak may belong to an "
       "impurity or be misread: run again with <code>--max-unexplained 1</code>, or leave it out "
       "with <code>--omit</code>. The R_factor counts the peak left out at its tolerance.</p>\n";
  h += "<table>\n<tr><th>peak left out</th><th>2θ (°)</th><th>cell</th><th>F.O.M.</th>"
       "<th>R_factor</th><th>NRef</th><th class=\"l\">basic cell a, b, c, α, β, γ</th></tr>\n";
  for (const CellHint& hint : c.hints) {
    std::string cell;
    for (int j = 0; j < 6; ++j) cell += (j ? ", " : "") + fixed(hint.basic_cell[j], 4);
    // The hint stores the reciprocal of the figure of merit, so 0.04 is printed as 25.000. Zero is
    // tested before dividing. The second test catches a reciprocal too large for a float: 1e-39
    // would give 1e39, above the float limit of about 3.4e38, and is shown as unbounded.
    h += "<tr>" + left_out_cells(d, hint.left_out) + "<td>" + std::to_string(hint.multipliers[0]) +
         "a × " + std::to_string(hint.multipliers[1]) + "b × " +
         std::to_string(hint.multipliers[2]) + "c</td><td>" +
         (hint.inv_fom > 0.0f && std::isfinite(1.0f / hint.inv_fom) ? fixed(1.0f / hint.inv_fom, 3)
                                                                    : "unbounded (R = 0)") +
         "</td><td>" + fixed(hint.r, 6) + "</td><td>" + std::to_string(hint.nref) +
         "</td><td class=\"l\">" + cell + "</td></tr>\n";
  }
  h += "</table>\n";
}

// Goes from the verdict to the rankings and then to one figure with its table for each stick
// diagram. When there is no solution it writes the hints instead, closes the section itself and
// returns.
void cell_section(std::string& h, const ReportData& d) {
  const CellSearchOutcome& c = d.outcome->cells;
  h += "<section id=\"results\">\n<h2>Multiple-cell search</h2>\n";
  // This test has to come first: the lines after it index the solutions with best_fom_sol and
  // best_r_sol, which point at nothing when the list is empty.
  if (c.solutions.empty()) {
    h += "<p class=\"verdict none\">No solution: no multiple of the basic cell up to " +
         std::to_string(d.problem.IaMax) + "a × " + std::to_string(d.problem.IbMax) + "b × " +
         std::to_string(d.problem.IcMax) +
         "c has a reflection within the tolerance of every peak.</p>\n";
    cell_hints_part(h, d);
    h += "</section>\n";
    return;
  }
  const CellSolution& bf = c.solutions[static_cast<std::size_t>(c.best_fom_sol)];
  const CellSolution& br = c.solutions[static_cast<std::size_t>(c.best_r_sol)];
  h += "<p class=\"verdict\">Best cell by F.O.M. (the preferred criterion): <b>" +
       std::to_string(bf.ia) + "a × " + std::to_string(bf.ib) + "b × " + std::to_string(bf.ic) +
       "c</b>, F.O.M. " + fom_text(bf) + ", R_factor " + fixed(bf.r, 6) + ", " +
       std::to_string(bf.nref) + " reflections.";
  // Compares the indexes of the two winners, not their scores. The second cell is named only when
  // it is another entry of the list; otherwise one sentence says that both criteria agree.
  if (c.best_r_sol != c.best_fom_sol) {
    h += "<br>Best by R_factor (may be unreliable for big cells): <b>" + std::to_string(br.ia) +
         "a × " + std::to_string(br.ib) + "b × " + std::to_string(br.ic) + "c</b>, R_factor " +
         fixed(br.r, 6) + ", F.O.M. " + fom_text(br) + ".";
  } else {
    h += " It is also the best by R_factor.";
  }
  h += "</p>\n<p class=\"sub\">" + std::to_string(c.solutions.size()) +
       " candidate cells index every peak. R_factor = Σ|Sobs − Scal(closest)|/Sobs; "
       "F.O.M. = 100/(R_factor × NRef), NRef the number of generated reflections.</p>\n";
  // A listing limit of 0 does not mean that nothing was found. The verdict above still names the
  // best cells, and only the two ranking tables are replaced by this note.
  if (c.nsol == 0) {
    h += "<p class=\"verdict none\">No ranking: the number of solutions to list (Nsol) is 0.</p>\n";
  } else {
    // The basic cell differs between rows only when random cells were tried. With the given cell
    // alone the column would repeat what the problem section already shows.
    const bool with_cells = d.problem.n_cell_trials > 1;
    h += "<div class=\"cols\">\n<div><h3>Ranked by F.O.M.</h3>\n";
    cell_ranking(h, c, c.order_fom, with_cells, c.best_fom_sol);
    h += "</div>\n<div><h3>Ranked by R_factor</h3>\n";
    cell_ranking(h, c, c.order_r, with_cells, c.best_r_sol);
    h += "</div>\n</div>\n";
  }
  for (std::size_t i = 0; i < d.sticks.size(); ++i) {
    const StickDiagram& s = d.sticks[i];
    h += "<h3>" + esc(s.caption) + "</h3>\n";
    stick_figure(h, d, s, "reflection of the multiple cell");
    // Relies on the order of the diagrams. When the two winners differ, diagram 0 is the best by
    // F.O.M. and the next one the best by R_factor, so i = 0 takes best_fom_lines and i = 1 takes
    // best_r_lines. When they are the same solution, best_fom_lines is used throughout.
    const bool fom_first = c.best_r_sol != c.best_fom_sol && i == 0;
    cell_match_table(
        h, fom_first || c.best_r_sol == c.best_fom_sol ? c.best_fom_lines : c.best_r_lines);
  }
  h += "</section>\n";
}

void commensurate_part(std::string& h, const ReportData& d) {
  const KSearchOutcome& k = d.outcome->k;
  // Built from the final cell and lattice, and used only to choose the sentence about the
  // component values. The vectors were scored before the page is written and come from
  // d.commensurate.
  const bool hex = Lattice(d.final.cell, d.final.lattice).hexagonal();
  const std::string values = hex ? "0, 1/3, 1/2 or 2/3" : "0 or 1/2";
  h += "<h3>Commensurate vectors</h3>\n<p class=\"sub\">Every k whose components are each " +
       values +
       ", scored with the same acceptance rule and R-factor as the grid. With few peaks a general "
       "vector can fit better by chance than the true commensurate one.</p>\n";
  // Without vectors there is nothing to tabulate, so a single sentence ends this part. The caller
  // closes the section, so returning early leaves no open tag.
  if (d.commensurate.empty()) {
    h += "<p>No such vector explains every peak.</p>\n";
    return;
  }
  // A first pass writes the warnings, so they stand above the table. A vector with n_lower 0 is
  // beaten by no accepted grid vector and is skipped here, but the second loop still lists it.
  for (const CommensurateK& c : d.commensurate) {
    if (c.n_lower == 0) continue;
    h += "<p class=\"verdict warn\">k = " + esc(c.label()) +
         " explains every peak (R = " + fixed(c.r_factor, 4) +
         " %) but is not first: it would rank " + ordinal(c.rank()) + " among the " +
         std::to_string(k.n_accepted) + " accepted grid vectors, " + std::to_string(c.n_lower) +
         " of them with a lower R.</p>\n";
  }
  h += "<table>\n<tr><th class=\"l\">k</th><th>R-factor (%)</th><th>rank among accepted grid "
       "vectors</th><th>on the grid</th><th>within the listing limit</th></tr>\n";
  // Ties are marked when n_equal is above 0, since the rank alone would not show that grid vectors
  // share the same R. The last column uses the same limit, r_max of the final record, as the list
  // of best vectors.
  for (const CommensurateK& c : d.commensurate) {
    h += "<tr><td class=\"l\">" + esc(c.label()) + "</td><td>" + fixed(c.r_factor, 4) +
         "</td><td>" + ordinal(c.rank()) + (c.n_equal > 0 ? " (tied)" : "") + "</td><td>" +
         (c.on_grid ? "yes" : "no") + "</td><td>" + (c.r_factor <= d.final.r_max ? "yes" : "no") +
         "</td></tr>\n";
  }
  h += "</table>\n";
}

// Overload for the candidates, whose components are doubles. They are narrowed to float before
// formatting, which changes nothing visible at four decimals for components of ordinary size.
std::string k_text(const std::array<double, 3>& k) {
  return "(" + fixed(static_cast<float>(k[0]), 4) + ", " + fixed(static_cast<float>(k[1]), 4) +
         ", " + fixed(static_cast<float>(k[2]), 4) + ")";
}

// An underdetermined fit has no usable F, because N_obs − p, which the formula divides by, is zero
// or less. The dash keeps such a candidate from being compared by a number.
std::string f_text(const KFit& f) {
  return f.underdetermined ? std::string("—") : fixed(static_cast<float>(f.F), 1);
}

// Opens the page of a k search: the best candidate by figure of merit beside the best by R.
void candidates_section(std::string& h, const ReportData& d) {
  const KSearchOutcome& k = d.outcome->k;
  const KCandidateList& list = k.candidates;
  h += "<section id=\"candidates\">\n<h2>Distinct vectors by figure of merit</h2>\n";
  // Warnings are printed before the test for an empty list, so they still reach the reader when
  // the search gave no candidate.
  for (const std::string& w : list.warnings) h += "<p class=\"verdict none\">" + esc(w) + "</p>\n";
  if (list.candidates.empty()) {
    h += "<p class=\"verdict none\">No candidate: no vector explains every peak.</p>\n</section>\n";
    return;
  }
  // The list is already ranked, so its first element is the answer. The test above guarantees that
  // there is one.
  const KCandidate& first = list.candidates[0];
  // A worked case of the formula printed below: 8 peaks, p = 2 and 40 positions give 6 / 40 =
  // 0.15. If Σ|ΔS| is 0.0006, the mean is 0.0001; with a floor of 0.00005 the larger value counts
  // and F is 1500. A perfect fit would be held at 0.15 / 0.00005 = 3000 by the floor instead of
  // growing without limit.
  h += "<p class=\"verdict\">First by F: <b>k = " + k_text(first.shown()) + "</b> (" +
       esc(first.label_unicode) + "), F = " + f_text(first.fit) +
       ", p = " + std::to_string(first.fit.p) +
       ", R = " + fixed(static_cast<float>(first.fit.R), 4) + " %, " +
       std::to_string(first.fit.n_poss) + " possible positions.";
  // Both counts are checked before top_k[0] is read. Candidates can exist although no grid vector
  // came under the listing limit, and then the sentence is left out.
  if (k.n_filled > 0 && k.n_found > 0) {
    h += " First by R: k = " + k_text(k.top_k[0]) + ", R = " + fixed(k.best_r, 4) + " %.";
  }
  h += "</p>\n<p class=\"sub\">F = ((N_obs − p) / N_poss) / max(Σ|ΔS| / (N_obs − p), floor) "
       "weighs the fit against the number of distinct satellite positions a vector produces and "
       "the p parameters its fit spent: a vector refined freely fits a few peaks by chance, a "
       "true simple one fits them with few lines and few parameters. floor = 0.1 × the mean "
       "tolerance = " +
       fixed(static_cast<float>(list.floor), 6) +
       " Å⁻¹. With N_obs ≤ p a vector is underdetermined (F “—”) and ranks after the others, by "
       "R. Each local maximum of F over the grid is carried onto its symmetry locus (point, line "
       "or plane) and refined there.</p>\n";
  // With peaks allowed to stay unexplained, the peaks each candidate leaves out (file numbers).
  const bool may_leave = k.searched.max_unexplained > 0;
  // The fits name unexplained peaks by their index within the search. These pass through numbers
  // before printing, so that they agree with the numbers used elsewhere on the page.
  const ObservationNumbers numbers(k.observation_numbers);
  h += "<table>\n<tr><th>N</th><th>k</th><th>su</th><th class=\"l\">label</th><th>F</th>"
       "<th>p</th><th class=\"l\">locus</th><th>R (%)</th><th>N_poss</th><th>⟨|ΔS|⟩</th>"
       "<th>kind</th>";
  if (may_leave) h += "<th class=\"l\">peaks unexplained</th>";
  h += "</tr>\n";
  // At most ten candidates are shown here, whereas the JSON results list them all. The rank
  // printed is the one stored with the candidate, not the loop index.
  for (std::size_t j = 0; j < list.candidates.size() && j < 10; ++j) {
    const KCandidate& c = list.candidates[j];
    h += std::string(j == 0 ? "<tr class=\"best\">" : "<tr>") + "<td>" + std::to_string(c.rank) +
         "</td><td>" + k_text(c.shown()) + "</td><td>" +
         (c.k_su ? k_text(*c.k_su) : std::string("—")) + "</td><td class=\"l\">" +
         esc(c.label_unicode) +
         (c.label_depends_on_axial_ratios ? " (depends on axial ratios)" : "") + "</td><td>" +
         f_text(c.fit) + "</td><td>" + std::to_string(c.fit.p) + "</td><td class=\"l\">" +
         esc(c.locus) + "</td><td>" + fixed(static_cast<float>(c.fit.R), 4) + "</td><td>" +
         std::to_string(c.fit.n_poss) + "</td><td>" + fixed(static_cast<float>(c.fit.mean_ds), 6) +
         "</td><td>" + kind_name(c.kind) + "</td>";
    // The header cell and this cell depend on the same flag, so they must change together. A
    // candidate that explains everything gets a dash.
    if (may_leave) {
      std::string left;
      for (const int i : c.fit.unexplained) {
        left += (left.empty() ? "" : ", ") + std::to_string(numbers(i));
      }
      h += "<td class=\"l\">" + (left.empty() ? std::string("—") : left) + "</td>";
    }
    h += "</tr>\n";
  }
  h += "</table>\n";
  // These diagrams belong to the candidates and are kept apart from d.sticks, which k_section
  // draws for the best vector of the grid.
  for (const StickDiagram& s : d.candidate_sticks) {
    h += "<h3>" + esc(s.caption) + "</h3>\n";
    stick_figure(h, d, s, "satellite (h k l) − k");
  }
  h += "</section>\n";
}

// Reports the scan of the grid, ranked by R alone, where candidates_section ranks by F. It takes
// the record d.final, so the limits and the harmonic order are those the search ended with.
void k_section(std::string& h, const ReportData& d) {
  const KSearchOutcome& k = d.outcome->k;
  const ProblemRecord& p = d.final;
  h += "<section id=\"results\">\n<h2>Propagation-vector search</h2>\n";
  h += "<p class=\"sub\">" + std::to_string(k.n_grid) + " grid points, " +
       std::to_string(k.n_accepted) + " accepted (every peak within tolerance of a satellite), " +
       std::to_string(k.n_found) + " with R ≤ " + fixed(p.r_max, 4) + " %. " +
       std::to_string(k.n_parent) +
       " parent reflections up to H, K, L = " + std::to_string(k.hkl_max[0]) + ", " +
       std::to_string(k.hkl_max[1]) + ", " + std::to_string(k.hkl_max[2]) + ".</p>\n";
  // Vectors can be accepted, with each peak near a satellite, and still not be found because their
  // R is above r_max. The text therefore names the limit. Past this test top_k[0] may be read.
  if (k.n_found == 0 || k.n_filled == 0) {
    h += "<p class=\"verdict none\">No solution: no vector of the grid explains every peak with "
         "R ≤ " +
         fixed(p.r_max, 4) + " % (and below 30 %).</p>\n";
  } else {
    h += "<p class=\"verdict\">Best vector: <b>k = " + k_text(k.top_k[0]) + "</b>, R-factor " +
         fixed(k.best_r, 4) + " %.";
    // Each component is multiplied by the order and is not brought back into the zone. For order
    // 3, k = (0.5, 0, 0) is printed as (1.5, 0, 0). Order 0 means that no harmonic was asked for.
    if (p.harmonic_index != 0) {
      const float n = static_cast<float>(p.harmonic_index);
      h += " Harmonic of order " + std::to_string(p.harmonic_index) + ": k" +
           std::to_string(p.harmonic_index) + " = " +
           k_text(std::array<float, 3>{n * k.top_k[0][0], n * k.top_k[0][1], n * k.top_k[0][2]}) +
           ".";
    }
    h += "</p>\n<h3>Best vectors</h3>\n<table>\n<tr><th>N</th><th>kx</th><th>ky</th><th>kz</th>"
         "<th>R-factor (%)</th></tr>\n";
    // The first n_filled entries of top_k and top_r belong together by index, and entry 0 is the
    // vector of the verdict. Entries from n_filled on are not read.
    for (int j = 0; j < k.n_filled; ++j) {
      const auto& v = k.top_k[static_cast<std::size_t>(j)];
      h += std::string(j == 0 ? "<tr class=\"best\">" : "<tr>") + "<td>" + std::to_string(j + 1) +
           "</td><td>" + fixed(v[0], 4) + "</td><td>" + fixed(v[1], 4) + "</td><td>" +
           fixed(v[2], 4) + "</td><td>" + fixed(k.top_r[static_cast<std::size_t>(j)], 4) +
           "</td></tr>\n";
    }
    h += "</table>\n";
  }
  // This does not depend on the verdict above: the table appears whenever the search left hints.
  // One row may leave out several peaks, and left_out_cells writes its first two cells.
  if (!k.hints.empty()) {
    h += "<h3>Peaks that stop every answer</h3>\n<p class=\"sub\">Without the peaks of a row, "
         "the vector shown (the best by F) explains all the others. Such a peak may belong to an "
         "impurity or be misread: run again with <code>--max-unexplained</code>, or leave it out "
         "with <code>--omit</code>.</p>\n<table>\n<tr><th>peaks left out</th><th>2θ (°)</th>"
         "<th>k</th><th>F</th></tr>\n";
    for (const KHint& hint : k.hints) {
      // An F that is undefined or not finite becomes a dash, as for the candidates.
      h += "<tr>" + left_out_cells(d, hint.left_out) + "<td>" + k_text(hint.k) + "</td><td>" +
           (hint.F_defined && std::isfinite(hint.F) ? fixed(hint.F, 1) : std::string("—")) +
           "</td></tr>\n";
    }
    h += "</table>\n";
  }
  if (d.map != nullptr) {
    // The drawing may come back empty even when a map was gathered. It is therefore made before
    // the heading, and the heading, legend and caption are written only around a real picture.
    const std::string map = r_map_svg(p, k, *d.map);
    if (!map.empty()) {
      h += "<h3>R-factor over the grid</h3>\n<figure>\n<div class=\"legend\">"
           "<span class=\"lg-mark\">best vectors, numbered as listed</span>"
           "<span class=\"lg-rej\">no vector accepted (some peak unexplained)</span></div>\n" +
           map +
           "<figcaption>Smallest R-factor in each cell of the grid, gathered during the scan; "
           "a sharp, isolated minimum marks a well-determined vector.</figcaption>\n"
           "</figure>\n";
    }
  }
  for (const StickDiagram& s : d.sticks) {
    h += "<h3>" + esc(s.caption) + "</h3>\n";
    stick_figure(h, d, s, "satellite (h k l) − k");
    h += "<table>\n<tr><th class=\"l\">parent h k l</th><th>order</th><th>S cal</th><th>S obs</th>"
         "<th>2θ cal (°)</th><th>2θ obs (°)</th><th>2θ obs − cal</th></tr>\n";
    // The rows come from best_lines, the match of the best vector, and not from the diagram s.
    // Diagrams added to d.sticks therefore have to show that vector.
    for (const KSatelliteLine& l : k.best_lines) {
      // Only the observed S and angle mean something for such a peak. The number is printed as
      // stored in the line, without the conversion that the indexes of the candidates need.
      if (l.unexplained) {
        h += "<tr class=\"unexplained\"><td class=\"l\">peak " + std::to_string(l.observation) +
             " unexplained</td><td>–</td><td>–</td><td>" + fixed(l.s_obs, 4) +
             "</td><td>–</td><td>" + fixed(l.tth_obs, 4) + "</td><td>–</td></tr>\n";
        continue;
      }
      h += "<tr><td class=\"l\">" + std::to_string(l.hkl[0]) + " " + std::to_string(l.hkl[1]) +
           " " + std::to_string(l.hkl[2]) + "</td><td>" + std::to_string(l.order) + "</td><td>" +
           fixed(l.s_cal, 4) + "</td><td>" + fixed(l.s_obs, 4) + "</td><td>" + fixed(l.tth_cal, 4) +
           "</td><td>" + fixed(l.tth_obs, 4) + "</td><td>" + fixed(l.tth_obs - l.tth_cal, 4) +
           "</td></tr>\n";
    }
    h += "</table>\n";
  }
  // Comes last and whatever the verdict was, so a simple vector that explains the peaks is
  // reported even if the grid gave no solution within the limit.
  commensurate_part(h, d);
  h += "</section>\n";
}

// The answer drawn on the measured pattern: one figure per candidate.
void pattern_section(std::string& h, const ReportData& d) {
  h += "<section id=\"pattern\">\n<h2>On the measured pattern</h2>\n"
       "<p class=\"sub\">Ticks under the pattern: the basic phase, then the candidate's "
       "satellites (order 1, and the harmonic apart) or the cell's reflections. Triangles: the "
       "extra peaks searched; an open one is left unexplained by that candidate.</p>\n";
  // The caption is escaped but the drawing is not, since pattern_svg returns markup. Its rules are
  // not in kStyle; report_html adds them to the head when there are figures.
  for (const PatternFigure& f : d.pattern_figures) {
    h += "<figure class=\"pattern\">\n<figcaption>" + esc(f.caption) + "</figcaption>\n" +
         pattern_svg(f.plot) + "</figure>\n";
  }
  h += "</section>\n";
}

}  // namespace

// Decodes the title once, for both the head and the heading, and then calls the sections in page
// order. Neither d.outcome nor the pattern figures have to be there: without them the page still
// shows the problem.
std::string report_html(const ReportData& d) {
  const std::string title = field_to_utf8(d.problem.title);
  std::string h;
  // Reserves 65536 bytes at the start, so the many small appends seldom have to move the text. A
  // longer page simply grows the string.
  h.reserve(1 << 16);
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
       esc(title.empty() ? "Magnolite results" : title) + " — Magnolite</title>\n<style>" + kStyle +
       (d.pattern_figures.empty() ? "" : pattern_svg_style()) +
       "</style>\n</head>\n<body>\n<main>\n<header>\n<h1>" +
       esc(title.empty() ? "(no title)" : title) + "</h1>\n<div class=\"sub\">Magnolite " +
       esc(d.program_version) + " · observations <code>" + esc(d.input_file) +
       "</code> · results file <code>" + esc(d.results_file) + "</code></div>\n</header>\n";
  // The pointer is tested first, so the later conditions are not evaluated without an outcome. A k
  // search that computed no candidates skips this section and is reported by k_section alone.
  if (d.outcome != nullptr && d.outcome->k.ran && d.outcome->k.candidates.computed)
    candidates_section(h, d);
  if (!d.pattern_figures.empty()) pattern_section(h, d);
  problem_section(h, d);
  // The two tests are independent: each search has its own ran flag, so a search that did not run
  // leaves no heading.
  if (d.outcome != nullptr && d.outcome->cells.ran) cell_section(h, d);
  if (d.outcome != nullptr && d.outcome->k.ran) k_section(h, d);
  h += "<footer>S = 2 sin θ / λ = 1/d. The results file holds the complete report; this page "
       "shows the same numbers rounded.</footer>\n</main>\n</body>\n</html>\n";
  return h;
}

// Returns the literal itself, which lives as long as the program. The caller must not free it.
const char* report_style() { return kStyle; }

}  // namespace magnolite
