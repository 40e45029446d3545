// The whole observation reader on arbitrary file contents, then the run of the search the file
// asks for, in memory as every caller runs it. Only here, the work of a search is capped
// (multipliers, trial cells, grid divisions) so that each input runs in milliseconds.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <string_view>

#include "console/console.h"
#include "driver/session.h"
#include "geometry/k_metric.h"
#include "io/reader.h"
#include "ksearch/scan/satellites.h"
#include "support/harness/check.h"
#include "support/memory_kit.h"

namespace magnolite::fuzz {

inline constexpr const char* kFuzzFileName = "fuzz.sat";
inline constexpr int kMaxMultiplier = 2;
inline constexpr int kMaxTrials = 2;
inline constexpr int kMaxDivisions = 3;
inline constexpr double kMaxAutomaticPoints = 64;
inline constexpr double kManyParents = 2000;
inline constexpr double kManyReflections =
    5000;  // beyond: one candidate cell  // beyond: at most 2 points per axis

// Keeps a search small: the file's own values stay wherever they already make little work.
inline void cap_search_work(ProblemRecord& p) {
  // A candidate costs one reflection per reciprocal-lattice point below smax, about
  // (2 pi / 3) smax^3 V of them: only the basic cell itself when that is many.
  int max_multiplier = kMaxMultiplier, max_trials = kMaxTrials;
  if (const KMetric m = k_metric(p.cell); m.valid) {
    const double smax = p.smax;
    if (!(2.1 * smax * smax * smax * m.volume <= kManyReflections)) max_multiplier = max_trials = 1;
  }
  p.IaMax = std::min(p.IaMax, max_multiplier);
  p.IbMax = std::min(p.IbMax, max_multiplier);
  p.IcMax = std::min(p.IcMax, max_multiplier);
  p.n_cell_trials = std::min(p.n_cell_trials, max_trials);
  if (p.Kvt != 1) return;
  if (p.k_ranges_given == 0) {
    // The automatic grid stays when it is small; else the same box with a few divisions.
    const KMetric m = k_metric(p.cell);
    float tol_min = 1000.0f;
    for (int i = 0; i < std::clamp(p.NOBS, 0, max_obs); ++i)
      tol_min = std::min(tol_min, p.sobs_error[i]);
    double points = 1;
    for (float len : m.rec_len) points *= std::abs(static_cast<double>(len) / tol_min) + 2;
    if (!m.valid || !(tol_min > 0) || points <= kMaxAutomaticPoints) return;
    p.k_ranges_given = 1;
  }
  // Each grid point costs one satellite per parent: fewer points when the parent box is large.
  int max_div = kMaxDivisions;
  if (const KMetric m = k_metric(p.cell); m.valid && p.NOBS >= 1 && p.NOBS <= max_obs) {
    const KIndexLimits lim = k_parent_limits(p);
    const double box = (2.0 * static_cast<double>(lim.h) + 1) *
                       (2.0 * static_cast<double>(lim.k) + 1) *
                       (2.0 * static_cast<double>(lim.l) + 1);
    if (!(box <= kManyParents)) max_div = 1;
  }
  p.ndiv_x = std::min(p.ndiv_x, max_div);
  p.ndiv_y = std::min(p.ndiv_y, max_div);
  p.ndiv_z = std::min(p.ndiv_z, max_div);
}

inline std::string check_messages(const std::vector<std::string>& shown, int status) {
  if (status == 1) {
    const std::string& last = shown.empty() ? std::string() : shown.back();
    if (last.size() < 22 || last.compare(last.size() - 22, 22, "press <enter> to close") != 0)
      return "a fatal stop whose last line does not ask for Enter: \"" + last + "\"";
  }
  for (const auto& line : shown) {
    if (std::string bad = non_finite_line(line); !bad.empty())
      return "console line with NaN or infinity: \"" + bad + "\"";
  }
  return {};
}

// A JSON text whose values are all numbers, strings, true, false or null: no NaN, no infinity,
// nothing left unquoted. Empty when it is so, else the offending text.
inline std::string bare_json_word(std::string_view json) {
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) != 0 && c != 'e' && c != 'E') {
      std::size_t end = i;
      while (end < json.size() && std::isalpha(static_cast<unsigned char>(json[end])) != 0) ++end;
      const std::string_view word = json.substr(i, end - i);
      if (word != "true" && word != "false" && word != "null") return std::string(word);
      i = end - 1;
    }
  }
  return in_string ? std::string("an unterminated string") : std::string();
}

inline std::string check_reader_search(std::string_view data) {
  std::istringstream in{std::string(data)};
  ObservationFile unit_in(in, kFuzzFileName);
  TextOut unit_out;
  ProblemRecord problem;
  testing::MemoryKit kit;
  Console console(kit, true);

  int status = 0;
  try {
    input_data(unit_in, unit_out, console, problem);
  } catch (const FatalStop&) {
    status = 1;
  } catch (const InputError& e) {
    const std::string text = e.what();
    if (text.find(kFuzzFileName) == std::string::npos || text.find(", line ") == std::string::npos)
      return "an input error that names neither the file nor the line: " + text;
    status = 2;
  }
  if (std::string e = check_messages(kit.shown, status); !e.empty()) return "reader: " + e;
  // The title is the user's own text: anything may stand in it.
  std::string echo = unit_out.contents();
  if (const std::size_t t = echo.find(problem.title);
      !problem.title.empty() && t != std::string::npos)
    echo.erase(t, problem.title.size());
  if (std::string bad = non_finite_line(echo); !bad.empty())
    return "reader: results line with NaN or infinity: \"" + bad + "\"";
  if (status != 0) return {};

  const std::size_t echo_size = unit_out.contents().size();
  cap_search_work(problem);
  RunProblem read;
  read.record = problem;
  read.from_file = true;
  read.file = kFuzzFileName;
  read.content = std::string(data);
  read.echo = unit_out.contents();
  read.console = kit.shown;
  // As --fom --json --report run it: the candidate list, and the page and the JSON in memory;
  // and the pass for the peaks that stop every solution.
  RunOptions options;
  options.threads = 1;
  options.fom = options.json = options.report = true;
  options.input_file = kFuzzFileName;
  options.results_file = "fuzz.sup";
  const RunOutcome run = run_in_memory(read, options);
  if (run.status == RunOutcome::input_error)
    return "an input error after the reading: " + run.stop_text;
  if (std::string bad = bare_json_word(run.json); !bad.empty())
    return "JSON with a bare word: " + bad;
  // The page is rendered for what its rendering may do wrong; its numbers are the JSON's.
  if (run.searched() && run.page().empty()) return "a search without its page";
  if (std::string e = check_messages(run.console, run.status); !e.empty()) return "search: " + e;
  if (run.results.compare(0, echo_size, unit_out.contents()) != 0)
    return "search: the results file does not begin with the echo of the reading";
  if (std::string bad = non_finite_line(std::string_view(run.results).substr(echo_size));
      !bad.empty())
    return "search: results line with NaN or infinity: \"" + bad + "\"";
  return {};
}

}  // namespace magnolite::fuzz
