// The HTML page and the JSON file of a run: what is gathered during the search, and the writing.
#include "report/report_files.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "geometry/cell_metrics.h"
#include "geometry/k_metric.h"
#include "geometry/reflections.h"
#include "ksearch/commensurate.h"
#include "ksearch/k_scan.h"
#include "ksearch/r_map.h"
#include "report/report_data.h"
#include "report/report_html.h"
#include "report/report_json.h"
#include "version.h"

namespace magnolite {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float tth_of(float wavelength, float s) { return two_theta_of_s(wavelength, s); }

// Receives the accepted grid points: the R map and the ranks of the commensurate vectors.
class ScanRecorder : public KScanListener {
 public:
  explicit ScanRecorder(const ProblemRecord& p) : problem_(p) {}

  void scan_starts(const ProblemRecord& searched) override { problem_ = searched; }

  void accepted(std::int64_t ix, std::int64_t iy, std::int64_t iz, float, float, float,
                float r) override {
    // The first accepted point comes after any change of tolerance: score the candidates now, so
    // that every later point can be counted against them.
    evaluate_once();
    map.add(ix, iy, iz, r);
    count_grid_point(candidates, r);
  }

  void evaluate_once() {
    if (evaluated_) return;
    evaluated_ = true;
    candidates = commensurate_candidates(problem_);
    evaluate_commensurate(problem_, candidates);
  }

  RMap map;
  std::vector<CommensurateK> candidates;

 private:
  ProblemRecord problem_;
  bool evaluated_ = false;
};

std::vector<float> unique_sorted(std::vector<float> v) {
  std::erase_if(v, [](float x) { return !std::isfinite(x); });
  std::sort(v.begin(), v.end());
  std::vector<float> out;
  for (float x : v) {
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

// Satellites of one candidate: every position up to smax, the closest to each peak labelled.
StickDiagram candidate_stick_diagram(const ProblemRecord& p, const KSearchOutcome& k,
                                     const KCandidate& c) {
  StickDiagram d;
  const std::array<double, 3> v = c.shown();
  const KMetric metric = k_metric(p.cell);
  const ParentTable parents =
      build_parent_table(p.lattice, KIndexLimits{k.hkl_max[0], k.hkl_max[1], k.hkl_max[2]});
  std::vector<float> tth;
  const int orders = p.harmonic_index != 0 ? 2 : 1;
  for (int o = 0; o < orders; ++o) {
    const double n = o == 0 ? 1 : p.harmonic_index;
    for (int j = 0; j < parents.n_parent; ++j) {
      const float s = k_length(metric, static_cast<double>(parents.h[j]) - n * v[0],
                               static_cast<double>(parents.k[j]) - n * v[1],
                               static_cast<double>(parents.l[j]) - n * v[2]);
      if (s <= p.smax) tth.push_back(tth_of(p.wavelength, s));
    }
  }
  d.tth = unique_sorted(std::move(tth));
  // The closest satellites were found on the vector as scanned; label them at their positions.
  for (const auto& m : c.fit.closest) {
    if (m[3] == 0) continue;  // a peak left unexplained
    const double n = m[3];
    const float s = k_length(metric, m[0] - n * v[0], m[1] - n * v[1], m[2] - n * v[2]);
    const std::string order = m[3] == 1 ? "k" : std::to_string(m[3]) + "·k";
    d.labels.push_back({tth_of(p.wavelength, s), hkl_text({m[0], m[1], m[2]}) + " − " + order});
  }
  return d;
}

StickDiagram k_stick_diagram(const ProblemRecord& p, const KSearchOutcome& k) {
  StickDiagram d;
  const auto& best = k.top_k[0];
  const KMetric metric = k_metric(p.cell);
  const ParentTable parents =
      build_parent_table(p.lattice, KIndexLimits{k.hkl_max[0], k.hkl_max[1], k.hkl_max[2]});
  SatelliteScan scan(metric, parents, p.harmonic_index, p.NOBS, p.sobs, p.sobs_error);
  scan.compute_satellites(best[0], best[1], best[2]);
  std::vector<float> tth;
  for (int s = 0; s < scan.n_sat(); ++s) {
    if (scan.sat_s()[s] <= p.smax) tth.push_back(tth_of(p.wavelength, scan.sat_s()[s]));
  }
  d.tth = unique_sorted(std::move(tth));
  for (const KSatelliteLine& line : k.best_lines) {
    if (line.unexplained) continue;
    const std::string order = line.order == 1 ? "k" : std::to_string(line.order) + "·k";
    d.labels.push_back({tth_of(p.wavelength, line.s_cal), hkl_text(line.hkl) + " − " + order});
  }
  return d;
}

StickDiagram cell_stick_diagram(const ProblemRecord& p, const CellSolution& s,
                                const std::vector<CellMatchLine>& lines) {
  StickDiagram d;
  const std::array<float, 6> cur{s.cell[0] * static_cast<float>(s.ia),
                                 s.cell[1] * static_cast<float>(s.ib),
                                 s.cell[2] * static_cast<float>(s.ic),
                                 s.cell[3],
                                 s.cell[4],
                                 s.cell[5]};
  const CellMetrics m = recip(cur);
  if (valid_metric(cur, m)) {
    auto table = std::make_unique<ReflectionTable>();
    genh(m, p.smax, p.Ind, *table);
    std::vector<float> tth;
    for (int j = 0; j < table->NRef; ++j) tth.push_back(tth_of(p.wavelength, table->ref_s[j]));
    d.tth = unique_sorted(std::move(tth));
  }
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
  f.close();
  return !f.fail();
}

}  // namespace

float fom_of(const CellSolution& s) { return s.inv_fom == 0.0f ? kNaN : 1.0f / s.inv_fom; }

std::string sibling_file(const std::string& results_file, const std::string& ext) {
  const std::string sup = ".sup";
  if (results_file.size() > sup.size() &&
      results_file.compare(results_file.size() - sup.size(), sup.size(), sup) == 0) {
    return results_file.substr(0, results_file.size() - sup.size()) + ext;
  }
  return results_file + ext;
}

struct ReportFiles::State {
  bool page = false, json = false;
  SearchOutcome outcome;
  ProblemRecord problem;
  std::unique_ptr<ScanRecorder> recorder;
  bool written = false;
};

ReportFiles::ReportFiles(bool page, bool json) {
  if (!page && !json) return;
  state_ = std::make_unique<State>();
  state_->page = page;
  state_->json = json;
}
ReportFiles::~ReportFiles() = default;

void ReportFiles::begin(const ProblemRecord& problem) {
  if (!state_) return;
  state_->problem = problem;
  state_->recorder = std::make_unique<ScanRecorder>(problem);
}

KScanListener* ReportFiles::k_listener() { return state_ ? state_->recorder.get() : nullptr; }

void ReportFiles::set_outcome(const KSearchOutcome& k) {
  if (state_) state_->outcome.k = k;
}

void ReportFiles::set_outcome(const CellSearchOutcome& cells) {
  if (state_) state_->outcome.cells = cells;
}

std::vector<ReportFileLine> ReportFiles::write(const std::string& input_file,
                                               const std::string& results_file) {
  std::vector<ReportFileLine> shown;
  if (!state_ || state_->written) return shown;
  const SearchOutcome& outcome = state_->outcome;
  if (!outcome.k.ran && !outcome.cells.ran) return shown;
  state_->written = true;
  const ReportTexts texts = render(input_file, results_file);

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
  data.final = outcome.k.ran ? outcome.k.searched : outcome.cells.searched;
  data.outcome = &outcome;
  const ProblemRecord& p = data.final;
  for (int i = 0; i < p.NOBS; ++i) {
    data.peaks.push_back({p.tth_obs[i], tth_of(p.wavelength, p.sobs[i] - p.sobs_error[i]),
                          tth_of(p.wavelength, p.sobs[i] + p.sobs_error[i])});
  }

  if (outcome.k.ran) {
    const KSearchOutcome& k = outcome.k;
    ScanRecorder& rec = *state_->recorder;
    rec.evaluate_once();
    rec.map.fit(k.nstep_x, k.nstep_y, k.nstep_z);
    mark_on_grid(p, k.nstep_x, k.nstep_y, k.nstep_z, rec.candidates);
    for (const CommensurateK& c : rec.candidates) {
      if (c.accepted) data.commensurate.push_back(c);
    }
    std::stable_sort(
        data.commensurate.begin(), data.commensurate.end(),
        [](const CommensurateK& a, const CommensurateK& b) { return a.r_factor < b.r_factor; });
    data.map = &rec.map;
    for (std::size_t j = 0; j < k.candidates.candidates.size() && j < 3; ++j) {
      const KCandidate& c = k.candidates.candidates[j];
      data.candidate_sticks.push_back(candidate_stick_diagram(p, k, c));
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
    if (c.best_r_sol >= 0) {
      const CellSolution& br = c.solutions[static_cast<std::size_t>(c.best_r_sol)];
      const CellSolution& bf = c.solutions[static_cast<std::size_t>(c.best_fom_sol)];
      if (c.best_r_sol == c.best_fom_sol) {
        data.sticks.push_back(cell_stick_diagram(p, br, c.best_r_lines));
        data.sticks.back().caption = "Best by R_factor and by F.O.M.: " + cell_name(br);
      } else {
        data.sticks.push_back(cell_stick_diagram(p, bf, c.best_fom_lines));
        data.sticks.back().caption = "Best by F.O.M. (preferred): " + cell_name(bf);
        data.sticks.push_back(cell_stick_diagram(p, br, c.best_r_lines));
        data.sticks.back().caption = "Best by R_factor: " + cell_name(br);
      }
    }
  }

  if (state_->page) texts.html = report_html(data);
  if (state_->json) texts.json = report_json(data);
  return texts;
}

}  // namespace magnolite
