// The HTML page and the JSON file of a run: what is gathered during the search, and the writing.
#include "report/report_files.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "report/report_data.h"
#include "report/report_html.h"
#include "report/report_json.h"
#include "version.h"

namespace magnolite {

namespace {

// Collects a run's results in State and turns them into the HTML and JSON texts. The caller hands
// over the problem, then the search outcomes and an optional figure maker; write then calls
// render, which gathers a ReportData from the stored state, and puts the texts on disk. When
// neither output is asked for there is no State, and these calls return without doing anything.
// The helpers before them turn S values and matched reflections into labelled stick diagrams.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float tth_of(float wavelength, float s) { return two_theta_of_s(wavelength, s); }

std::vector<float> unique_sorted(std::vector<float> v) {
  // Values that are not finite must go before the sort, since NaN breaks the ordering std::sort
  // relies on.
  std::erase_if(v, [](float x) { return !std::isfinite(x); });
  std::sort(v.begin(), v.end());
  std::vector<float> out;
  for (float x : v) {
    // Each value is compared with the last one kept, not with its neighbour, so a chain of close
    // values cannot collapse into one: of 10, 10.00006 and 10.00012 the first and third stay.
    if (out.empty() || x - out.back() > 1e-4f) out.push_back(x);
  }
  return out;
}

std::string hkl_text(const std::array<int, 3>& hkl) {
  std::string text = "(";
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(hkl[i]);
  }
  text += ')';
  return text;
}

// Positions along 2theta of the S values with an angle, ascending, no repeats.
std::vector<float> positions(const ProblemRecord& p, const std::vector<float>& s) {
  std::vector<float> tth;
  tth.reserve(s.size());
  for (float x : s) tth.push_back(tth_of(p.wavelength, x));
  return unique_sorted(std::move(tth));
}

std::string order_text(int order) { return order == 1 ? "k" : std::to_string(order) + "·k"; }

// Satellites of one candidate, the closest to each peak labelled.
StickDiagram candidate_stick_diagram(const ProblemRecord& p, const KCandidate& c,
                                     const KCandidateSatellites& sat) {
  StickDiagram d;
  d.tth = positions(p, sat.s);
  // closest and closest_s run in parallel, one entry per peak. An entry holds h, k, l and the
  // order of the propagation vector: {1, 0, 2, 1} is labelled "(1 0 2) − k", and order 2 gives
  // "2·k".
  for (std::size_t i = 0; i < c.fit.closest.size() && i < sat.closest_s.size(); ++i) {
    const auto& m = c.fit.closest[i];
    if (m[3] == 0) continue;  // a peak left unexplained
    d.labels.push_back({tth_of(p.wavelength, sat.closest_s[i]),
                        hkl_text({m[0], m[1], m[2]}) + " − " + order_text(m[3])});
  }
  return d;
}

StickDiagram k_stick_diagram(const ProblemRecord& p, const KSearchOutcome& k) {
  StickDiagram d;
  d.tth = positions(p, k.best_satellites);
  for (const KSatelliteLine& line : k.best_lines) {
    if (line.unexplained) continue;
    d.labels.push_back(
        {tth_of(p.wavelength, line.s_cal), hkl_text(line.hkl) + " − " + order_text(line.order)});
  }
  return d;
}

StickDiagram cell_stick_diagram(const ProblemRecord& p, const std::vector<float>& reflections,
                                const std::vector<CellMatchLine>& lines) {
  StickDiagram d;
  d.tth = positions(p, reflections);
  for (const CellMatchLine& line : lines) {
    d.labels.push_back({tth_of(p.wavelength, line.s_cal), hkl_text(line.hkl)});
  }
  return d;
}

std::string cell_name(const CellSolution& s) {
  return std::to_string(s.ia) + "a × " + std::to_string(s.ib) + "b × " + std::to_string(s.ic) + "c";
}

bool write_text_file(const std::string& name, const std::string& text) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f << text;
  // Closing before the test flushes the buffer, so an error that shows up only then, such as a
  // full disk, is reported too.
  f.close();
  return !f.fail();
}

}  // namespace

float fom_of(const CellSolution& s) { return s.inv_fom == 0.0f ? kNaN : 1.0f / s.inv_fom; }

std::string sibling_file(const std::string& results_file, const std::string& ext) {
  const std::string sup = ".sup";
  // The name must be longer than the extension, so a file called just ".sup" becomes ".sup.html"
  // and not ".html". "run.sup" gives "run.html", and "run.txt" gives "run.txt.html". The
  // comparison is case-sensitive.
  if (results_file.size() > sup.size() &&
      results_file.compare(results_file.size() - sup.size(), sup.size(), sup) == 0) {
    return results_file.substr(0, results_file.size() - sup.size()) + ext;
  }
  return results_file + ext;
}

// What the calls before write leave behind. Its presence is the sign that some output is wanted,
// which is why the methods test state_ first.
struct ReportFiles::State {
  bool page = false, json = false;
  SearchOutcome outcome;
  ProblemRecord problem;
  PatternFigures figures;
  bool written = false;
};

ReportFiles::ReportFiles(bool page, bool json) {
  if (!page && !json) return;
  state_ = std::make_unique<State>();
  state_->page = page;
  state_->json = json;
}
// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
ReportFiles::~ReportFiles() = default;

void ReportFiles::begin(const ProblemRecord& problem) {
  if (!state_) return;
  state_->problem = problem;
}

void ReportFiles::set_outcome(const KSearchOutcome& k) {
  if (state_) state_->outcome.k = k;
}

void ReportFiles::set_outcome(const CellSearchOutcome& cells) {
  if (state_) state_->outcome.cells = cells;
}

void ReportFiles::set_figures(PatternFigures figures) {
  if (state_) state_->figures = std::move(figures);
}

std::vector<ReportFileLine> ReportFiles::write(const std::string& input_file,
                                               const std::string& results_file) {
  std::vector<ReportFileLine> shown;
  if (!state_ || state_->written) return shown;
  const SearchOutcome& outcome = state_->outcome;
  // Returning before the flag is set lets a call made before any search has run leave the later
  // one free to write.
  if (!outcome.k.ran && !outcome.cells.ran) return shown;
  // Set before anything is written, so a second call neither repeats the files nor retries one
  // that failed.
  state_->written = true;
  const ReportTexts texts = render(input_file, results_file);

  // A failure becomes a line to show and does not stop the other file from being written.
  auto one_file = [&](const std::string& name, const std::string& text, const char* done) {
    if (write_text_file(name, text)) {
      shown.push_back({std::string(done) + name, false});
    } else {
      shown.push_back({" => Error! ... File: " + name + " cannot be written!", true});
    }
  };
  if (state_->page) {
    one_file(sibling_file(results_file, ".html"), texts.html, " => Report page written to ");
  }
  if (state_->json) {
    one_file(sibling_file(results_file, ".json"), texts.json,
             " => Results for programs written to ");
  }
  return shown;
}

// Does not look at or set the written flag, so it can be called before or after write, and
// repeatedly.
ReportTexts ReportFiles::render(const std::string& input_file, const std::string& results_file) {
  ReportTexts texts;
  if (!state_) return texts;
  const SearchOutcome& outcome = state_->outcome;
  if (!outcome.k.ran && !outcome.cells.ran) return texts;

  ReportData data;
  data.program_version = kVersion;
  data.input_file = input_file;
  data.results_file = results_file;
  data.problem = state_->problem;
  // If both searches ran, the record left by the k search is the one used, and all 2theta
  // positions below are computed from it.
  data.final = outcome.k.ran ? outcome.k.searched : outcome.cells.searched;
  // data holds pointers into state_, here and for the map, so it must not outlive this object; it
  // is used only within this call.
  data.outcome = &outcome;
  const ProblemRecord& p = data.final;
  for (int i = 0; i < p.NOBS; ++i) {
    data.peaks.push_back({p.tth_obs[i], tth_of(p.wavelength, p.sobs[i] - p.sobs_error[i]),
                          tth_of(p.wavelength, p.sobs[i] + p.sobs_error[i])});
  }

  if (outcome.k.ran) {
    const KSearchOutcome& k = outcome.k;
    data.commensurate = k.commensurate;
    data.map = k.r_map ? &*k.r_map : nullptr;
    // Candidates and their satellites are paired by position, and the shorter list ends the loop.
    for (std::size_t j = 0; j < k.candidates.candidates.size() && j < k.candidate_satellites.size();
         ++j) {
      const KCandidate& c = k.candidates.candidates[j];
      data.candidate_sticks.push_back(candidate_stick_diagram(p, c, k.candidate_satellites[j]));
      data.candidate_sticks.back().caption =
          "Candidate " + std::to_string(c.rank) + " by F (" + c.label_unicode + ")";
    }
    if (!k.best_lines.empty()) {
      data.sticks.push_back(k_stick_diagram(p, k));
      data.sticks.back().caption = "Satellites of the best vector";
    }
  }
  if (outcome.cells.ran) {
    const CellSearchOutcome& c = outcome.cells;
    data.stopped_no_solution = c.nsol == 0;
    // A negative index means there is no best cell to draw. When it is not negative, best_fom_sol
    // must be a valid index as well, since it is used without a test of its own.
    if (c.best_r_sol >= 0) {
      const CellSolution& br = c.solutions[static_cast<std::size_t>(c.best_r_sol)];
      const CellSolution& bf = c.solutions[static_cast<std::size_t>(c.best_fom_sol)];
      // One cell that wins on both counts gets a single diagram; otherwise there are two, with the
      // best F.O.M. first.
      if (c.best_r_sol == c.best_fom_sol) {
        data.sticks.push_back(cell_stick_diagram(p, c.best_r_reflections, c.best_r_lines));
        data.sticks.back().caption = "Best by R_factor and by F.O.M.: " + cell_name(br);
      } else {
        data.sticks.push_back(cell_stick_diagram(p, c.best_fom_reflections, c.best_fom_lines));
        data.sticks.back().caption = "Best by F.O.M. (preferred): " + cell_name(bf);
        data.sticks.push_back(cell_stick_diagram(p, c.best_r_reflections, c.best_r_lines));
        data.sticks.back().caption = "Best by R_factor: " + cell_name(br);
      }
    }
  }

  // The figures are made only for the page, so a run that asks for JSON alone skips that work. The
  // function is tested first because calling an empty std::function throws.
  if (state_->page && state_->figures) data.pattern_figures = state_->figures(outcome);
  if (state_->page) texts.html = report_html(data);
  if (state_->json) texts.json = report_json(data);
  return texts;
}

}  // namespace magnolite
