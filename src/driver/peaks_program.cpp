// magnolite-peaks: the files around the extraction, and the search on what it wrote.
#include "driver/peaks_program.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/measured_pattern.h"
#include "driver/pattern_figures.h"
#include "driver/peaks_run.h"
#include "driver/session.h"
#include "io/whole_file.h"
#include "report/report_svg.h"
#include "version.h"

namespace magnolite {

namespace {

namespace fs = std::filesystem;

// With these numbers the second search's allowance is 2 up to 17 peaks and reaches its cap of 3 at
// 18 (18 / 6 = 3), where it stays: 24 / 6 = 4 is cut back to 3.
constexpr int kPeaksForOneUnexplained = 7;
constexpr int kMaxUnexplained = 3;
constexpr int kPeaksPerUnexplained = 6;

// NAME: -o as given, or the pattern's stem in the current directory.
std::string output_name(const PeaksOptions& o) {
  // A name given with -o is used unchanged, so a directory in it is kept. Without it, the
  // directory and the last extension go: data/run1.xye gives run1, which every output file then
  // extends with its own suffix.
  if (!o.output.empty()) return o.output;
  return fs::path(o.pattern).stem().string();
}

bool write_text(const std::string& path, const std::string& text, std::string& error) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) f.write(text.data(), static_cast<std::streamsize>(text.size()));
  // The stream buffers, so a full disk may show only when the last bytes are flushed. Closing
  // before the final test lets such a failure set the stream's state and be reported.
  if (f) f.close();
  if (!f) {
    error = "magnolite-peaks: " + path + ": cannot be written";
    return false;
  }
  return true;
}

// A NAME.sat that is there and that this program did not write.
bool foreign_observation_file(const std::string& path) {
  // With the error_code overload a path that cannot be examined does not throw: it counts as
  // absent, and the later write reports the trouble.
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  std::string text;
  if (!read_whole_file(path, text)) return true;  // unreadable: not ours to overwrite
  return !written_by_this_program(text);
}

// Decides whether search() makes its second attempt. Each kind of search keeps its count in its
// own part of the outcome; for a kind other than these two the answer is false, so it is not
// repeated.
bool nothing_accepted(const RunOutcome& run) {
  if (run.search.kind == SearchResult::Kind::k) return run.search.outcome.k.n_accepted == 0;
  if (run.search.kind == SearchResult::Kind::cells) return run.search.outcome.cells.nsol == 0;
  return false;
}

std::string k_text(const std::array<double, 3>& k) {
  return "(" + fixed(k[0], 4) + ", " + fixed(k[1], 4) + ", " + fixed(k[2], 4) + ")";
}

// What the search found, in a few lines: the results file holds the whole of it (the console of
// a search on few peaks lists every vector accepted, which can run to megabytes).
std::vector<std::string> summary(const RunOutcome& run, const std::string& name) {
  constexpr std::size_t kShown = 5;
  std::vector<std::string> lines;
  const SearchOutcome& found = run.search.outcome;
  if (run.search.kind == SearchResult::Kind::k) {
    const KSearchOutcome& k = found.k;
    lines.push_back("k search: " + std::to_string(k.n_accepted) + " of " +
                    std::to_string(k.n_visited) + " grid vectors accepted");
    const auto& c = k.candidates.candidates;
    if (!c.empty()) lines.push_back("The first candidates by figure of merit F:");
    // The list may be shorter than kShown, hence the minimum; an empty one prints neither heading
    // nor rows.
    for (std::size_t i = 0; i < std::min(kShown, c.size()); ++i) {
      const KCandidate& x = c[i];
      lines.push_back("  " + std::to_string(i + 1) + "  k = " + k_text(x.shown()) + "  " +
                      x.label_ascii + "  F " +
                      (x.fit.underdetermined ? std::string("-") : fixed(x.fit.F, 2)) + "  R " +
                      fixed(x.fit.R, 4) + "%");
    }
  } else if (run.search.kind == SearchResult::Kind::cells) {
    const CellSearchOutcome& cells = found.cells;
    lines.push_back("Multiple-cell search: " + std::to_string(cells.solutions.size()) +
                    " cells accepted");
    // A negative index means that no solution is the best one, so it is tested before the cast to
    // an unsigned index.
    if (cells.best_fom_sol >= 0) {
      const CellSolution& b = cells.solutions[static_cast<std::size_t>(cells.best_fom_sol)];
      lines.push_back("The best by F.O.M.: " + std::to_string(b.ia) + "a x " +
                      std::to_string(b.ib) + "b x " + std::to_string(b.ic) + "c, R " +
                      fixed(b.r, 4));
    }
  }
  lines.push_back("Written: " + name + ".sup" + (run.json.empty() ? "" : ", " + name + ".json") +
                  (run.page_wanted && run.searched() ? ", " + name + ".html" : ""));
  return lines;
}

// The search on the observation file just written, as magnolite NAME --fom --json --report would
// run it, the tolerance question answered no. Returns the exit status.
int search(const std::string& name, const PeaksOutcome& extracted, const PeaksOptions& o,
           const PeaksEnvironment& env) {
  // These are names only: the search takes its input from extracted.sat_text in memory, and
  // run_peaks_program has already written the same text to the .sat file.
  const std::string sat = name + ".sat", sup = name + ".sup";
  RunOptions options;
  options.no_wait = true;
  options.threads = o.threads;
  options.fom = true;
  options.json = true;
  options.report = true;
  options.k_max_listed = peaks_max_listed;
  options.input_file = sat;
  options.results_file = sup;
  // The page draws the candidates on the pattern just read.
  const MeasuredPattern measured = measured_pattern_of(extracted, o);
  // The pattern is measured before the run because its upper S limit is one of the options; the
  // same object later supplies the figures of the page.
  options.satellite_s_max = pattern_top_s(measured);
  RunHooks hooks;
  hooks.progress = env.progress;
  hooks.stop = env.stop;
  const int n_obs = extracted.sat ? extracted.sat->record.NOBS : 0;
  options.max_unexplained = unexplained_first(n_obs);
  if (options.max_unexplained > 0)
    env.out_line("magnolite-peaks: searching with at most " +
                 std::to_string(options.max_unexplained) + " of the " + std::to_string(n_obs) +
                 " peaks left unexplained (--max-unexplained " +
                 std::to_string(options.max_unexplained) + ")");
  // This copy of the problem serves only to size the grid. If reading throws, it stays empty and
  // bound_grid leaves the tolerance alone.
  std::optional<RunProblem> problem;
  try {
    problem = read_problem(extracted.sat_text, sat);
  } catch (const std::exception&) {
    // The run below reads it again and stops with the reader's own message.
  }
  // The grid's bound where few peaks leave k undetermined, with the options of each search.
  auto bound_grid = [&] {
    // Cleared on every call, so that a tolerance chosen for the first search does not carry over
    // to the second, which has another max_unexplained. With 5 peaks the first search leaves out
    // none and needs no bound (5 >= 4); the second may leave out 2, and 5 - 2 = 3 brings the bound
    // in.
    hooks.new_tolerance.reset();
    if (!problem || n_obs - options.max_unexplained >= kPeaksToPruneGrid) return;
    hooks.new_tolerance = bounded_grid_tolerance(*problem, options);
    if (hooks.new_tolerance)
      env.out_line("magnolite-peaks: on " + std::to_string(n_obs) +
                   " peaks the automatic k grid would hold over " + std::to_string(kMaxGridPoints) +
                   " points, nearly all accepted; the search runs with the tolerance " +
                   fixed(*hooks.new_tolerance, 5) + " 1/A in place of the peaks' own");
  };
  bound_grid();
  RunOutcome run = run_in_memory(extracted.sat_text, sat, options, hooks);
  const int n = unexplained_again(n_obs);
  // A second search needs a first one that ran to its end, accepted nothing and allowed fewer
  // unexplained peaks than n. With 7 peaks the allowance goes from 1 to 2; with 2 peaks both are 0
  // and there is no repeat. The second outcome replaces the first entirely, in the summary and in
  // the files.
  if (run.status == RunOutcome::done && nothing_accepted(run) && n > options.max_unexplained) {
    env.out_line("magnolite-peaks: no solution explains every peak; searching again with at most " +
                 std::to_string(n) + " of the " + std::to_string(n_obs) +
                 " peaks left unexplained (--max-unexplained " + std::to_string(n) + ")");
    options.max_unexplained = n;
    bound_grid();
    run = run_in_memory(extracted.sat_text, sat, options, hooks);
  }
  for (const std::string& line : summary(run, name)) env.out_line(line);
  for (const std::string& line : run.error_lines) env.error_line(line);
  std::string error;
  // The results are written whatever the run's status, so a run that stopped early still leaves
  // its text. Each later write depends on ok, so that error keeps the message of the first
  // failure.
  bool ok = write_text(sup, run.results, error);
  if (ok && !run.json.empty()) ok = write_text(name + ".json", run.json, error);
  if (ok && run.searched()) {
    const std::string page = run.page(
        [&measured](const SearchOutcome& found) { return pattern_figures(measured, found); });
    if (!page.empty()) ok = write_text(name + ".html", page, error);
  }
  // A failed write takes precedence over the run's own status and gives 1.
  if (!ok) {
    env.error_line(error);
    return 1;
  }
  if (run.status != RunOutcome::done) {
    if (!run.stop_text.empty()) env.error_line(run.stop_text);
    return run.status;
  }
  return 0;
}

}  // namespace

int unexplained_first(int n_obs) { return n_obs >= kPeaksForOneUnexplained ? 1 : 0; }

// The quotient is held between 2 and 3 first, then lowered until 2 N < NOBS. For 4 peaks it starts
// at 2, and 4 >= 4 lowers it to 1; for 2 peaks or fewer it ends at 0, where the loop's n > 0 stops
// it.
int unexplained_again(int n_obs) {
  int n = std::min(kMaxUnexplained, std::max(2, n_obs / kPeaksPerUnexplained));
  while (n > 0 && 2 * n >= n_obs) --n;  // the search needs 2 N < NOBS
  return n;
}

std::optional<float> bounded_grid_tolerance(const RunProblem& problem, const RunOptions& options,
                                            std::int64_t max_points) {
  std::optional<AutomaticGrid> grid = automatic_grid(problem, options);
  // Without an automatic grid, or with one within the bound, there is nothing to change. A
  // tolerance that is not positive is refused too, since multiplying could not enlarge it.
  if (!grid || grid->n_points <= max_points || !(grid->tolerance > 0)) return std::nullopt;
  float tolerance = grid->tolerance;
  // The points go as the inverse cube of the tolerance along free axes, less along constrained
  // ones: a few rounds settle it.
  for (int round = 0; round < 8 && grid->n_points > max_points; ++round) {
    // For 800 million points and a bound of 100 million the ratio is 8, its cube root 2, and the
    // tolerance doubles.
    const double factor =
        std::cbrt(static_cast<double>(grid->n_points) / static_cast<double>(max_points));
    // Close to the bound the cube root is barely above 1, so a growth of at least 1% keeps the
    // rounds moving. After eight rounds the last tolerance is returned as it stands.
    tolerance = static_cast<float>(tolerance * std::max(factor, 1.01));
    grid = automatic_grid(problem, options, tolerance);
    if (!grid) return std::nullopt;
  }
  return tolerance;
}

// Help and version are answered before the parser's error is looked at, so they win over a bad
// argument. After that the order is: check the existing .sat, extract, write the files, search.
int run_peaks_program(const std::vector<std::string>& args, const PeaksEnvironment& env) {
  const PeaksArguments a = parse_peaks_arguments(args);
  if (a.help) {
    for (const std::string& line : peaks_usage()) env.out_line(line);
    return 0;
  }
  if (a.version) {
    env.out_line(std::string("magnolite-peaks ") + kVersion + " (" + kVersionDate + ")");
    return 0;
  }
  if (!a.error.empty()) {
    env.error_line(a.error);
    return 2;
  }
  const PeaksOptions& o = a.options;
  const std::string name = output_name(o);
  const std::string sat = name + ".sat";
  // Checked before the extraction, so that a refusal costs no computing and leaves every file as
  // it was.
  if (!o.force && foreign_observation_file(sat)) {
    env.error_line("magnolite-peaks: " + sat +
                   " is there and was not written by magnolite-peaks: give -o NAME for another "
                   "name, or --force to overwrite it");
    return 1;
  }
  const PeaksOutcome out = extract_peaks(o, args);
  if (out.status != PeaksOutcome::done) {
    // The readers' messages are the program's own ("magnolite: FILE, line N: ...").
    std::string_view text = out.stop_text;
    if (text.rfind("magnolite: ", 0) == 0) text.remove_prefix(11);
    env.error_line("magnolite-peaks: " + std::string(text));
    return out.status;
  }
  for (const std::string& line : out.lines) env.out_line(line);
  std::string error;
  // The chain stops at the first write that fails, so error names that file; those already written
  // stay. The .sat comes last and only when there is text for it.
  if (!write_text(name + ".peaks.csv", out.csv, error) ||
      !write_text(name + ".peaks.json", out.json, error) ||
      !write_text(name + ".peaks.html", out.html, error) ||
      (!out.sat_text.empty() && !write_text(sat, out.sat_text, error))) {
    env.error_line(error);
    return 1;
  }
  int extra = 0;
  for (const ClassifiedPeak& p : out.peaks) extra += p.cls == PeakClass::extra;
  env.out_line(std::to_string(out.peaks.size()) + " peaks found, " + std::to_string(extra) +
               " extra; written: " + name + ".peaks.csv, " + name + ".peaks.json, " + name +
               ".peaks.html" + (out.sat_text.empty() ? "" : ", " + sat));
  // No observation text means no extra peak, hence nothing to search: this is success, even with
  // --search.
  if (!o.search || out.sat_text.empty()) return 0;
  return search(name, out, o, env);
}

}  // namespace magnolite
