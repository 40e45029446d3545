// The section of distinct candidates ranked by figure of merit.
//
// Columns (fixed widths, blank-separated):
//   Rank      I5    rank by F
//   Kx Ky Kz  F10.5 the refined k where refined, else the grid point or the exact special vector
//   su(K*)    F10.5 standard uncertainties of the refined k; "-" when there are none
//   Label     A8    k-vector label (GP: general point); a trailing "~" when it depends on the
//                   axial ratios
//   F         F14.2 figure of merit, 1/angstrom^-1 scale
//   R-factor  F10.4 percent
//   N_poss    I8    distinct satellite positions up to the largest S + tolerance
//   <|dS|>, max|dS|  F10.6 1/angstrom
//   <|dd|/d>  F10.6
//   Kind      grid, refined or special
#include "ksearch/k_candidates_report.h"

#include <algorithm>
#include <cmath>

#include "io/layout.h"

namespace magnolite {

namespace {

constexpr int kConsoleRows = 5;

void append_text(std::string& line, const std::string& text, int width) {
  line += ' ';
  std::string t = text.substr(0, static_cast<std::size_t>(width));
  t.resize(static_cast<std::size_t>(width), ' ');
  line += t;
}

void append_double(std::string& line, double v, int width, int decimals) {
  append_field_f(line, static_cast<float>(v), width, decimals);
}

std::string row(const KCandidate& c) {
  std::string line;
  append_field_i(line, c.rank, 5);
  const std::array<double, 3> k = c.k_refined ? *c.k_refined : c.k;
  for (double v : k) append_double(line, v, 10, 5);
  for (int i = 0; i < 3; ++i) {
    if (c.k_su) {
      append_double(line, (*c.k_su)[static_cast<std::size_t>(i)], 10, 5);
    } else {
      line += "         -";
    }
  }
  append_text(line, c.label_ascii + (c.label_depends_on_axial_ratios ? "~" : ""), 8);
  append_double(line, c.fit.F, 14, 2);
  append_double(line, c.fit.R, 10, 4);
  append_field_i(line, c.fit.n_poss, 8);
  append_double(line, c.fit.mean_ds, 10, 6);
  append_double(line, c.fit.max_ds, 10, 6);
  append_double(line, c.fit.mean_dd_over_d, 10, 6);
  line += c.special ? "  special" : c.refined ? "  refined" : "  grid";
  return line;
}

}  // namespace

std::vector<std::string> candidate_lines(const KCandidateList& list, int rows) {
  std::vector<std::string> lines;
  if (list.candidates.empty()) {
    lines.push_back(" => No candidate");
    return lines;
  }
  lines.push_back(" => Distinct candidates by figure of merit F = (N_obs/N_poss)/<|dS|>:");
  lines.push_back(
      " Rank        Kx        Ky        Kz    su(Kx)    su(Ky)    su(Kz) Label                F"
      "  R-factor  N_poss    <|dS|>   max|dS|  <|dd|/d>  Kind");
  const std::size_t n = rows < 0 ? list.candidates.size()
                                 : std::min(list.candidates.size(), static_cast<std::size_t>(rows));
  for (std::size_t j = 0; j < n; ++j) lines.push_back(row(list.candidates[j]));
  return lines;
}

void write_candidates(const KCandidateList& list, TextOut& out, Console& console) {
  out.line("");
  for (const std::string& line : candidate_lines(list, -1)) out.line(line);
  if (list.truncated) {
    out.line(" => More than " + std::to_string(max_fom_points) + " vectors were accepted (" +
             std::to_string(list.n_accepted) + "): the best " + std::to_string(max_fom_points) +
             " by F were kept for this list");
  }
  for (const std::string& w : list.warnings) out.line(" => Warning! " + w);
  if (!list.candidates.empty()) {
    out.line("    (~: the label depends on the axial ratios; su: standard uncertainties of a");
    out.line("     refined k; Kind: grid point, refined by least squares, or special vector)");
  }
  console.mess("");
  for (const std::string& line : candidate_lines(list, kConsoleRows)) console.mess(line);
}

}  // namespace magnolite
