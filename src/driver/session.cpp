// One run in memory.
#include "driver/session.h"

#include <sstream>
#include <utility>

#include "console/lines_kit.h"
#include "driver/measured_data.h"
#include "driver/tolerance_question.h"
#include "io/reader.h"
#include "problem/validation.h"

namespace magnolite {

namespace {

// Reads the problem of a run: fills the record and writes the echo to the results file and the
// console, as input_data does.
using ReadStep = std::function<void(TextOut& out, Console& console, ProblemRecord& record)>;

// A console without a terminal that keeps its lines and hands each to the caller's sink.
class SinkKit : public LinesKit {
 public:
  explicit SinkKit(const std::function<void(const std::string&)>& sink) : sink_(sink) {}
  void write_scroll_line(int window, std::string_view text) override {
    LinesKit::write_scroll_line(window, text);
    // The base class has just appended the line to shown, so the sink gets it in the form that is
    // kept. Calling the sink first would hand over the previous line, or read the back of an empty
    // list.
    if (sink_) sink_(shown.back());
  }

 private:
  // A reference, not a copy: the function has to outlive the kit. In run_with it belongs to the
  // caller's hooks, which last for the whole run.
  const std::function<void(const std::string&)>& sink_;
};

// Takes the console's hook off when the run ends, however it ends: it refers to the run's state.
struct BeforeWaitHook {
  Console& console;
  // The lambda set in run_with refers to its out and hooks. A console passed in by the caller
  // outlives that call, so a later Enter wait would otherwise run through dangling references.
  ~BeforeWaitHook() { console.set_before_wait({}); }
};

// The page or the JSON document of the problem and what its search found.
ReportTexts render_reports(const ProblemRecord& problem, const SearchResult& search,
                           const std::string& input_file, const std::string& results_file,
                           bool page, bool json, const PatternFigures& figures = {}) {
  ReportFiles reports(page, json);
  reports.begin(problem);
  if (figures) reports.set_figures(figures);
  // With the invalid kind neither outcome is set, and the text is rendered from the problem alone.
  if (search.kind == SearchResult::Kind::cells) reports.set_outcome(search.outcome.cells);
  if (search.kind == SearchResult::Kind::k) reports.set_outcome(search.outcome.k);
  return reports.render(input_file, results_file);
}

// The body shared by the run_in_memory overloads, which differ only in how `read` fills the
// record. FatalStop and InputError end as a status in the outcome; other exceptions, Interrupted
// among them, pass through and the outcome is lost.
RunOutcome run_with(const ReadStep& read, const std::string& file, bool from_file,
                    const RunOptions& options, const RunHooks& hooks) {
  RunOutcome outcome;
  outcome.page_wanted = options.report;
  outcome.input_file = options.input_file;
  outcome.results_file = options.results_file;
  // Stands in when the caller gives no reports, so the calls below need no null test.
  ReportFiles no_reports(false, false);
  ReportFiles& reports = hooks.reports != nullptr ? *hooks.reports : no_reports;
  SinkKit kit(hooks.console_line);
  Console own_console(kit, true);
  Console& console = hooks.console != nullptr ? *hooks.console : own_console;
  TextOut own_results;
  TextOut& out = hooks.results != nullptr ? *hooks.results : own_results;
  auto error_line = [&](const std::string& line) {
    outcome.error_lines.push_back(line);
    if (hooks.error_line) hooks.error_line(line);
  };

  // A stop inside a search still leaves its page (e.g. "no solution") before the Enter wait.
  const BeforeWaitHook hook{console};
  console.set_before_wait([&out, &hooks] {
    out.flush();
    if (hooks.before_wait) hooks.before_wait();
  });
  SearchContext ctx(out, console);
  ctx.threads = options.threads;
  ctx.stop = hooks.stop;
  ctx.progress = hooks.progress;
  ctx.literal_scan = options.literal_scan;
  // The caller's own question comes first. Otherwise the closure shows the question even when
  // new_tolerance is empty, and then keeps the grid.
  ctx.change_tolerance =
      hooks.ask_tolerance ? hooks.ask_tolerance : tolerance_answered(console, hooks.new_tolerance);
  ctx.unexplained_hints = true;

  ProblemRecord& p = outcome.problem;
  try {
    read(out, console, p);
    // Comes after the reading because the check takes the filled record. A throw here leaves
    // before the search, so searched() stays false.
    check_measured_data(options, p, file, options.option_names);
    p.max_unexplained = options.max_unexplained;
    write_measured_data_lines(options, p, out);
    reports.begin(p);
    // The override goes into a copy, so p keeps the Kvt read from a file. With Kvt 0 in the file
    // and options.kvt 1, the k search runs while the page and the JSON document still get 0.
    ProblemRecord asked = p;
    if (options.kvt) asked.Kvt = *options.kvt;
    // Assigned only when run_search returns. If it throws, the search keeps its default invalid
    // kind, and neither the JSON document nor the page is made.
    outcome.search =
        run_search(asked, ctx, k_search_options(options), cell_search_options(options));
    const SearchResult& found = outcome.search;
    if (found.kind == SearchResult::Kind::cells) {
      const CellSearchOutcome& cells = found.outcome.cells;
      reports.set_outcome(cells);
      // The count comes from the problem as searched, which --omit can make smaller than p.NOBS.
      for (const std::string& line : hint_lines(p, options, cells.searched.NOBS, cells.hints))
        error_line(line);
      // Last in this branch: the stop is caught below as status 1, and by then the outcome, the
      // reports and the hints are already in place.
      if (found.no_cell_solution()) stop_without_cell(console);
    } else if (found.kind == SearchResult::Kind::k) {
      const KSearchOutcome& k = found.outcome.k;
      for (const std::string& w : k.warnings) error_line("magnolite: warning: " + w);
      for (const std::string& line : hint_lines(p, options, k.searched.NOBS, k.hints))
        error_line(line);
      reports.set_outcome(k);
    }
  } catch (const FatalStop& stop) {
    outcome.status = RunOutcome::stopped;
    outcome.stop = stop.reason;
    outcome.stop_text = stop.what();
  } catch (const InputError& error) {
    outcome.status = RunOutcome::input_error;
    outcome.stop = error.reason;
    outcome.stop_text = error.what();
    console.kit().flush();  // the console's lines come before the message
    error_line(outcome.stop_text);
  }
  // Only a problem read from a file gets a file name here; for one built from values the field
  // stays as the stop left it.
  if (from_file && outcome.status != RunOutcome::done && outcome.stop.file.empty())
    outcome.stop.file = file;
  // Tests for a search, not for status done, so a multiple-cell search that accepted no cell still
  // gets its document.
  if (options.json && outcome.searched())
    outcome.json =
        render_reports(p, outcome.search, outcome.input_file, outcome.results_file, false, true)
            .json;
  // Moved out last, when nothing more is written. With the caller's own results or console, these
  // buffers were never used and the fields stay empty.
  outcome.results = std::move(own_results.buffer());
  outcome.console = std::move(kit.shown);
  return outcome;
}

// The name the messages give the problem.
std::string file_named(const RunProblem& problem) {
  return problem.from_file ? problem.file : "the problem";
}

// The problem as a run with these options reads it. From a file, --zero and --omit read it again
// so that the echo shows them; else the echo is the reading's own. Built from values, the options
// are applied to the record and the echo is written.
void read_as_run(const RunProblem& problem, const RunOptions& options, TextOut& out,
                 Console& console, ProblemRecord& p) {
  const bool reread = !options.omit.empty() || options.zero_offset.has_value();
  if (problem.from_file && reread) {
    std::istringstream text(problem.content);
    ObservationFile in(text, problem.file);
    input_data(in, out, console, p, {options.zero_offset, options.omit});
    return;
  }
  // A copy, so that one RunProblem can be run again with other options.
  p = problem.record;
  if (problem.from_file) {
    // The echo is already formatted text and is appended as it stands; replaying the console lines
    // makes the run look like a fresh reading.
    out.buffer() += problem.echo;
    for (const std::string& line : problem.console) console.mess(line);
    return;
  }
  // Set before the echo is written, so here the echo shows the search that runs. For a file,
  // run_with changes only its copy.
  if (options.kvt) p.Kvt = *options.kvt;
  if (reread) {
    p.zero_offset = options.zero_offset;
    // The numbers count from 1: --omit 3 marks omitted[2]. Numbers outside 1 to NOBS are passed
    // over, which keeps the index in range.
    for (const int n : options.omit)
      if (n >= 1 && n <= p.NOBS) p.omitted[static_cast<std::size_t>(n - 1)] = true;
    // problem_from_values derived these values without the options, so they are worked out again
    // before the echo prints them.
    derive_observations(p, console);
  }
  echo_problem_record(p, out, console);
}

}  // namespace

KSearchOptions k_search_options(const RunOptions& options) {
  KSearchOptions k;
  // The candidates serve the --fom section, the page and the JSON document, so one of the three
  // options is enough.
  k.candidates = options.fom || options.json || options.report;
  k.fom_section = options.fom;
  k.full_zone = options.full_zone;
  k.full_zone_where_needed = options.fom || options.full_zone_where_needed;
  k.line_scan = options.k_line_scan;
  k.max_listed = options.k_max_listed;
  // What the page and the JSON document show beyond the results file.
  k.commensurate = options.report || options.json;
  k.r_map = options.report;
  k.satellite_positions = options.report;
  k.satellite_lists = options.report || options.json;
  // 0 stands for no limit given.
  k.satellite_s_max = options.satellite_s_max.value_or(0.0f);
  return k;
}

CellSearchOptions cell_search_options(const RunOptions& options) {
  CellSearchOptions cells;
  cells.reflection_positions = options.report;
  // Without a page the default limit stays, even with --json; the k search's satellite lists serve
  // both.
  if (options.report) cells.reflection_s_max = options.satellite_s_max.value_or(0.0f);
  return cells;
}

std::string RunOutcome::page() const {
  if (!page_wanted || !searched()) return {};
  return render_reports(problem, search, input_file, results_file, true, false).html;
}

// Empty figures are not set, so the result is then the same as from page().
std::string RunOutcome::page(const PatternFigures& figures) const {
  if (!page_wanted || !searched()) return {};
  return render_reports(problem, search, input_file, results_file, true, false, figures).html;
}

RunProblem read_problem(const std::string& content, const std::string& file) {
  ProblemText read = read_problem_text(content, file);
  RunProblem problem;
  problem.record = std::move(read.record);
  problem.from_file = true;
  problem.file = file;
  // Kept whole because read_as_run parses it again for --zero or --omit.
  problem.content = content;
  problem.echo = std::move(read.echo);
  problem.console = std::move(read.console);
  return problem;
}

RunProblem problem_from_values(ProblemRecord record, int n_obs) {
  LinesKit kit;
  Console console(kit, true);
  RunProblem problem;
  problem.record = std::move(record);
  ProblemRecord& p = problem.record;
  // Pads a short title with blanks and cuts a longer one to title_length.
  p.title.resize(title_length, ' ');
  p.NOBS = n_obs;
  // The count is checked before derive_observations works on that many observations.
  check_observation_count(p, console);
  derive_observations(p, console);
  return problem;
}

RunOutcome run_in_memory(ObservationFile& in, const RunOptions& options, const RunHooks& hooks) {
  const ObservationOptions observation_options{options.zero_offset, options.omit};
  const ReadStep read = [&](TextOut& out, Console& console, ProblemRecord& p) {
    input_data(in, out, console, p, observation_options);
  };
  return run_with(read, in.name(), true, options, hooks);
}

RunOutcome run_in_memory(const std::string& content, const std::string& file,
                         const RunOptions& options, const RunHooks& hooks) {
  // Both objects live on this stack frame until the run has returned, as the file reads from the
  // stream.
  std::istringstream text(content);
  ObservationFile in(text, file);
  return run_in_memory(in, options, hooks);
}

RunOutcome run_in_memory(const RunProblem& problem, const RunOptions& options,
                         const RunHooks& hooks) {
  const ReadStep read = [&](TextOut& out, Console& console, ProblemRecord& p) {
    read_as_run(problem, options, out, console, p);
  };
  return run_with(read, file_named(problem), problem.from_file, options, hooks);
}

// Repeats the opening steps of run_with on a console and an output that are thrown away, so the
// grid matches that of a real run.
std::optional<AutomaticGrid> automatic_grid(const RunProblem& problem, const RunOptions& options,
                                            std::optional<float> tolerance) {
  LinesKit kit;
  Console console(kit, true);
  TextOut out;
  try {
    ProblemRecord p;
    read_as_run(problem, options, out, console, p);
    check_measured_data(options, p, file_named(problem), options.option_names);
    // Needed for a problem read from a file, whose record still holds the Kvt read.
    if (options.kvt) p.Kvt = *options.kvt;
    if (p.Kvt != 1) return std::nullopt;
    std::vector<int> numbers;
    return automatic_grid(searched_problem(p, numbers, console), k_search_options(options),
                          tolerance);
  } catch (const FatalStop&) {
  } catch (const InputError&) {
  }
  return std::nullopt;  // the run stops before the question
}

}  // namespace magnolite
