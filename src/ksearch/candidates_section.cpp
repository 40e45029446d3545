// The section of distinct candidates ranked by figure of merit.
//
// Columns (fixed widths, blank-separated):
//   Rank      I5    rank by F
//   Kx Ky Kz  F10.5 the fitted k where fitted, else the grid point or the exact special vector
//   su(K*)    F10.5 standard uncertainties of the fitted k; "-" when there are none
//   p         I3    parameters the fit spent
//   Label     A14   the table's name of the locus, else its form; GP for a general point; a
//                   trailing "~" when it depends on the axial ratios
//   Locus     A14   the locus form, e.g. (0,0,u)
//   F         F14.2 figure of merit; "-" when underdetermined (N_obs <= p)
//   R-factor  F10.4 percent
//   N_poss    I8    distinct satellite positions up to the largest S + tolerance
//   <|dS|>, max|dS|  F10.6 1/angstrom
//   <|dd|/d>  F10.6
//   Kind      grid, special, locus (fitted on its locus) or refined (fitted freely)
#include "ksearch/candidates_section.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "io/layout.h"
#include "problem/units.h"

namespace magnolite {

namespace {

constexpr int kConsoleRows = 5;
constexpr int kNameWidth = 14;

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
  for (double v : c.shown()) append_double(line, v, 10, 5);
  for (int i = 0; i < 3; ++i) {
    if (c.k_su) {
      append_double(line, (*c.k_su)[static_cast<std::size_t>(i)], 10, 5);
    } else {
      line += "         -";
    }
  }
  append_field_i(line, c.fit.p, 3);
  append_text(line, c.label_ascii + (c.label_depends_on_axial_ratios ? "~" : ""), kNameWidth);
  append_text(line, c.locus, kNameWidth);
  if (c.fit.underdetermined) {
    line += "             -";
  } else {
    append_double(line, c.fit.F, 14, 2);
  }
  append_double(line, c.fit.R, 10, 4);
  append_field_i(line, c.fit.n_poss, 8);
  append_double(line, c.fit.mean_ds, 10, 6);
  append_double(line, c.fit.max_ds, 10, 6);
  append_double(line, c.fit.mean_dd_over_d, 10, 6);
  line += "  ";
  line += kind_name(c.kind);
  return line;
}

// The satellites the peaks take at the first candidate: parent, order, S and 2theta.
void write_first_satellites(const KCandidateList& list, const ProblemRecord& pr,
                            const ObservationNumbers& numbers, TextOut& out) {
  const KCandidate& c = list.candidates.front();
  if (c.fit.closest.size() != static_cast<std::size_t>(pr.NOBS) ||
      c.fit.s_cal.size() != c.fit.closest.size())
    return;
  out.line("");
  out.line(" => Satellites (hkl)-n*k of the first candidate by F:");
  out.line("     H  K  L   n     D*(cal)     D*(obs)    2Th(cal)    2Th(obs)  2Th(obs-cal)");
  for (int i = 0; i < pr.NOBS; ++i) {
    if (!c.fit.explains(i)) {
      out.line(satellite_line_text(unexplained_line(pr, i, numbers(i))));
      continue;
    }
    const auto& m = c.fit.closest[static_cast<std::size_t>(i)];
    KSatelliteLine line;
    line.hkl = {m[0], m[1], m[2]};
    line.order = m[3];
    line.s_cal = static_cast<float>(c.fit.s_cal[static_cast<std::size_t>(i)]);
    line.s_obs = pr.sobs[i];
    line.tth_cal = two_theta_of_s(pr.wavelength, line.s_cal);
    line.tth_obs = pr.tth_obs[i];
    line.observation = numbers(i);
    out.line(satellite_line_text(line));
  }
}

// The peaks each candidate leaves unexplained, when some do (--max-unexplained).
void write_unexplained(const KCandidateList& list, const ObservationNumbers& numbers,
                       TextOut& out) {
  bool head = false;
  for (const KCandidate& c : list.candidates) {
    if (c.fit.unexplained.empty()) continue;
    if (!head) out.line(" => Peaks left unexplained (numbers in the observation file):");
    head = true;
    std::string line = "    Rank";
    append_field_i(line, c.rank, 5);
    line += ":";
    for (std::size_t j = 0; j < c.fit.unexplained.size(); ++j) {
      line += j == 0 ? " " : ", ";
      line += std::to_string(numbers(c.fit.unexplained[j]));
    }
    out.line(line);
  }
}

}  // namespace

std::string satellite_line_text(const KSatelliteLine& line) {
  std::string buf = "   ";
  if (line.unexplained) {
    buf += " obs. No.";
    append_field_i(buf, line.observation, 4);
    buf += " unexplained";
    buf.append(4, ' ');
    append_field_f(buf, line.s_obs, 8, 4);
    buf += " unexplained";
    buf.append(4, ' ');
    if (std::isfinite(line.tth_obs)) {
      append_field_f(buf, line.tth_obs, 8, 4);
    } else {
      buf.append(8, '*');
    }
    return buf;
  }
  const float values[5] = {line.s_cal, line.s_obs, line.tth_cal, line.tth_obs,
                           line.tth_obs - line.tth_cal};
  append_field_i(buf, line.hkl[0], 3);
  append_field_i(buf, line.hkl[1], 3);
  append_field_i(buf, line.hkl[2], 3);
  append_field_i(buf, line.order, 4);
  for (float v : values) {
    buf.append(4, ' ');
    if (std::isfinite(v)) {
      append_field_f(buf, v, 8, 4);
    } else {
      buf.append(8, '*');
    }
  }
  return buf;
}

KSatelliteLine unexplained_line(const ProblemRecord& pr, int i, int observation) {
  KSatelliteLine line;
  line.order = 0;
  line.unexplained = true;
  line.observation = observation;
  line.s_obs = pr.sobs[i];
  line.tth_obs = pr.tth_obs[i];
  line.s_cal = std::numeric_limits<float>::quiet_NaN();
  line.tth_cal = std::numeric_limits<float>::quiet_NaN();
  return line;
}

std::vector<std::string> candidate_lines(const KCandidateList& list, int rows) {
  std::vector<std::string> lines;
  if (list.candidates.empty()) {
    lines.push_back(" => No candidate");
    return lines;
  }
  lines.push_back(
      " => Distinct candidates by figure of merit F = ((N_obs-p)/N_poss)/max(Sum|dS|/(N_obs-p), "
      "floor),");
  std::string floor_line = "    p the parameters fitted, floor = 0.1 x the mean tolerance =";
  append_field_f(floor_line, static_cast<float>(list.floor), 10, 6);
  floor_line += " 1/A; F \"-\": N_obs <= p, ranked after the others by R:";
  lines.push_back(floor_line);
  lines.push_back(
      " Rank        Kx        Ky        Kz    su(Kx)    su(Ky)    su(Kz)   p Label          Locus"
      "                       F  R-factor  N_poss    <|dS|>   max|dS|  <|dd|/d>  Kind");
  const std::size_t n = rows < 0 ? list.candidates.size()
                                 : std::min(list.candidates.size(), static_cast<std::size_t>(rows));
  for (std::size_t j = 0; j < n; ++j) lines.push_back(row(list.candidates[j]));
  return lines;
}

void write_candidates(const KCandidateList& list, const ProblemRecord& searched,
                      const ObservationNumbers& numbers, TextOut& out, Console& console) {
  out.line("");
  for (const std::string& line : candidate_lines(list, -1)) out.line(line);
  if (list.truncated) {
    out.line(" => More than " + std::to_string(max_fom_points) + " vectors were accepted (" +
             std::to_string(list.n_accepted) + "): the best " + std::to_string(max_fom_points) +
             " by F were kept for this list");
  }
  if (list.n_local_maxima > list.n_chained) {
    out.line(" => " + std::to_string(list.n_local_maxima) +
             " local maxima of F over the grid: the best " + std::to_string(list.n_chained) +
             " were carried onto their loci");
  }
  for (const std::string& w : list.warnings) out.line(" => Warning! " + w);
  if (list.zone_widened) {
    out.line(" => The automatic grid covered the whole zone, as with --full-zone: half of each");
    out.line("    axis holds an image of every k only for an orthogonal or hexagonal metric");
  }
  if (!list.candidates.empty()) {
    out.line("    (~: the label depends on the axial ratios; su: standard uncertainties of a");
    out.line("     fitted k; Kind: grid point, special vector, fitted on its locus, or refined");
    out.line("     freely)");
    write_unexplained(list, numbers, out);
    write_first_satellites(list, searched, numbers, out);
  }
  console.mess("");
  for (const std::string& line : candidate_lines(list, kConsoleRows)) console.mess(line);
}

}  // namespace magnolite
