// The results page's figures on the measured pattern.
#include "driver/pattern_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "report/report_svg.h"

namespace magnolite {

namespace {

// Draws search results over a measured pattern: figures for the leading candidates and one for the
// best cell, all started from base_plot. Calculated S values go through pattern_x_of_s to a
// position on the pattern, where add_tick makes a tick or drops a value without a position.
// Observations that a result leaves unexplained travel as S values, and mark_peaks matches them
// back to measured peaks by nearest 1/d. No state is kept between calls.
std::string hkl_text(const std::array<int, 3>& h) {
  return "(" + std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]) + ")";
}

std::string satellite_text(const KSatellite& s) {
  // The sign becomes the operator, so only the size is needed here: hkl 1 0 0 with multiple -2
  // gives "(1 0 0) − 2k", with multiple 1 "(1 0 0) + k".
  const int n = std::abs(s.multiple);
  return hkl_text(s.hkl) + (s.multiple < 0 ? " − " : " + ") +
         (n == 1 ? std::string("k") : std::to_string(n) + "k");
}

// Adds a tick at x, or names one more reflection on the tick already there.
void add_tick(TickRow& row, double x, const std::string& title) {
  if (!std::isfinite(x)) return;
  // Only the last tick is compared, and for exact equality, so reflections at one position merge
  // when they arrive one after the other.
  if (!row.x.empty() && row.x.back() == x) {
    row.titles.back() += ", " + title;
    return;
  }
  row.x.push_back(x);
  row.titles.push_back(title);
}

// The observed counts at x: the nearest point's.
double counts_at(const Pattern& p, double x) {
  if (p.x.empty() || p.y.empty()) return 0;
  // The binary search needs p.x ascending and gives the first point not below x. With points 10,
  // 11, 12 and x = 10.4 that is 11; the step back then picks 10, since 0.4 is less than 0.6. A tie
  // stays on the upper point.
  const auto at = std::lower_bound(p.x.begin(), p.x.end(), x);
  std::size_t j = static_cast<std::size_t>(at - p.x.begin());
  if (j >= p.x.size()) j = p.x.size() - 1;
  if (j > 0 && std::fabs(p.x[j - 1] - x) < std::fabs(p.x[j] - x)) --j;
  return j < p.y.size() ? p.y[j] : 0;
}

// The peak written to the observation file nearest an observation's S; -1 without one.
int peak_of_observation(const MeasuredPattern& m, float s_obs) {
  int best = -1;
  double best_diff = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < m.peaks.size(); ++i) {
    const MeasuredPeak& p = m.peaks[i];
    // The negated test skips a NaN d as well as zero and negative ones, before the division below.
    if (!p.in_sat || !(p.d > 0)) continue;
    const double diff = std::fabs(1 / p.d - static_cast<double>(s_obs));
    if (diff < best_diff) {
      best_diff = diff;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// The pattern, the reference and the difference, the basic phase's ticks and the excluded
// ranges: what every figure shares.
PatternPlot base_plot(const MeasuredPattern& m) {
  PatternPlot plot;
  const Pattern& p = m.pattern;
  plot.x_title = std::string(x_unit_name(p.unit));
  plot.y_title = "Counts";
  plot.curves.push_back({"Observed", "obs", p.x, p.y});
  // The scaled reference is not stored but recovered from the difference: counts 120 with
  // difference 20 give 100. The size test keeps m.difference[i] in bounds.
  if (m.reference && m.difference.size() == p.x.size()) {
    std::vector<double> scaled(p.x.size());
    for (std::size_t i = 0; i < scaled.size(); ++i) scaled[i] = p.y[i] - m.difference[i];
    plot.curves.push_back({"Reference (scaled)", "ref", p.x, scaled});
    plot.difference.push_back({"Difference", "diff", p.x, m.difference});
  }
  TickRow basic{"Basic phase", "basic", {}, {}};
  for (const BasicReflection& r : m.reflections) {
    // The full calibration applies to the basic phase, cell_scale included, whereas pattern_x_of_s
    // sets that scale to 1.
    add_tick(basic, calibrated_x(m.calibration, m.instrument, r.d),
             hkl_text(r.hkl) + "  d " + fixed(r.d, 4) + " A");
  }
  plot.ticks.push_back(std::move(basic));
  for (const auto& [lo, hi] : m.excluded) plot.shaded.emplace_back(lo, hi);
  return plot;
}

// The extra peaks searched, those left unexplained (by their observations' S) marked apart.
void mark_peaks(PatternPlot& plot, const MeasuredPattern& m, const std::vector<float>& left_s) {
  // One flag per peak, filled before any marker is made; two observations nearest the same peak
  // just set it twice.
  std::vector<char> unexplained(m.peaks.size(), 0);
  for (const float s : left_s) {
    const int j = peak_of_observation(m, s);
    if (j >= 0) unexplained[static_cast<std::size_t>(j)] = 1;
  }
  for (std::size_t i = 0; i < m.peaks.size(); ++i) {
    const MeasuredPeak& p = m.peaks[i];
    if (!p.in_sat) continue;
    // The number is the peak's place in the whole of m.peaks, counted from 1, so numbers skip
    // where a peak is not in the observation file.
    const std::string title = "peak " + std::to_string(i + 1) + " at " + fixed(p.x, 4) +
                              ", I/sigma " + fixed(p.significance, 1) +
                              (unexplained[i] ? ", unexplained" : "");
    plot.markers.push_back(
        {p.x, counts_at(m.pattern, p.x), unexplained[i] ? "unexplained" : "extra", title});
  }
}

PatternFigure candidate_figure(const MeasuredPattern& m, const KSearchOutcome& k, std::size_t j) {
  // j must lie inside both the candidates and the satellite lists; pattern_figures sees to that.
  const KCandidate& c = k.candidates.candidates[j];
  const KSatelliteList& list = k.candidate_satellite_lists[j];
  const int n = k.searched.harmonic_index;
  PatternFigure f;
  const std::array<double, 3>& v = c.shown();
  f.caption = "Candidate " + std::to_string(c.rank) + " by F: k = (" + fixed(v[0], 4) + ", " +
              fixed(v[1], 4) + ", " + fixed(v[2], 4) + ") " + c.label_unicode;
  f.plot = base_plot(m);
  f.plot.label = "The pattern with the satellites of candidate " + std::to_string(c.rank);
  TickRow first{"Satellites ± k", "satellite", {}, {}};
  TickRow harmonic{"Satellites ± " + std::to_string(std::abs(n)) + "k", "harmonic", {}, {}};
  for (const KSatellite& s : list.satellites) {
    add_tick(s.harmonic ? harmonic : first, pattern_x_of_s(m, s.s), satellite_text(s));
  }
  f.plot.ticks.push_back(std::move(first));
  if (n != 0) f.plot.ticks.push_back(std::move(harmonic));
  std::vector<float> left;
  for (const int i : c.fit.unexplained) {
    // fit.unexplained holds indices into the searched observations, while mark_peaks takes their
    // S.
    if (i >= 0 && i < k.searched.NOBS) left.push_back(k.searched.sobs[static_cast<std::size_t>(i)]);
  }
  mark_peaks(f.plot, m, left);
  return f;
}

PatternFigure cell_figure(const MeasuredPattern& m, const CellSearchOutcome& c) {
  const CellSolution& s = c.solutions[static_cast<std::size_t>(c.best_fom_sol)];
  PatternFigure f;
  f.caption = "Best cell by F.O.M.: " + std::to_string(s.ia) + "a × " + std::to_string(s.ib) +
              "b × " + std::to_string(s.ic) + "c";
  f.plot = base_plot(m);
  f.plot.label = "The pattern with the reflections of the best cell";
  TickRow cell{"Cell reflections", "cell", {}, {}};
  std::vector<float> reflections = c.best_fom_pattern_reflections.empty()
                                       ? c.best_fom_reflections
                                       : c.best_fom_pattern_reflections;
  // Sorting this copy puts equal S values side by side, which add_tick needs to merge them.
  std::sort(reflections.begin(), reflections.end());
  for (const float r : reflections) add_tick(cell, pattern_x_of_s(m, r), "S " + fixed(r, 4));
  f.plot.ticks.push_back(std::move(cell));
  std::vector<float> left;
  for (const CellMatchLine& line : c.best_fom_lines) {
    if (line.unexplained) left.push_back(line.s_obs);
  }
  mark_peaks(f.plot, m, left);
  return f;
}

}  // namespace

double pattern_x_of_s(const MeasuredPattern& m, double s) {
  // Written as a negation so that NaN is refused along with zero and negative values. Below, 1 / s
  // is the d-spacing: S 0.5 gives d 2.
  if (!(s > 0)) return std::numeric_limits<double>::quiet_NaN();
  Calibration c = m.calibration;
  c.cell_scale = 1;  // the search's cell is the basic cell already scaled
  return calibrated_x(c, m.instrument, 1 / s);
}

std::vector<PatternFigure> pattern_figures(const MeasuredPattern& m, const SearchOutcome& found) {
  std::vector<PatternFigure> out;
  const KSearchOutcome& k = found.k;
  if (k.ran) {
    // The least of the three sizes: 5 candidates with 2 satellite lists give 2 figures.
    const std::size_t n =
        std::min({k.candidates.candidates.size(), k.candidate_satellite_lists.size(),
                  static_cast<std::size_t>(pattern_figure_candidates)});
    for (std::size_t j = 0; j < n; ++j) out.push_back(candidate_figure(m, k, j));
  }
  const CellSearchOutcome& c = found.cells;
  // cell_figure uses best_fom_sol as an index without a check of its own, so a negative or too
  // large value must stop here.
  if (c.ran && c.best_fom_sol >= 0 && static_cast<std::size_t>(c.best_fom_sol) < c.solutions.size())
    out.push_back(cell_figure(m, c));
  return out;
}

}  // namespace magnolite
