// The searches of the Python module, run in memory.
#include "session.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "console/console.h"
#include "console/lines_kit.h"
#include "driver/measured_data.h"
#include "driver/run.h"
#include "driver/run_search.h"
#include "driver/tolerance_question.h"
#include "io/reader.h"
#include "io/search_context.h"
#include "io/text_out.h"
#include "ksearch/k_search.h"
#include "multicell/multicell_search.h"
#include "problem/validation.h"
#include "report/report_files.h"

namespace magnolite::python {

ProblemData read_problem(const std::string& content, const std::string& name) {
  ProblemText read = read_problem_text(content, name);
  ProblemData data;
  data.record = std::move(read.record);
  data.from_file = true;
  data.echo = std::move(read.echo);
  data.echo_console = std::move(read.console);
  data.content = content;
  data.name = name;
  return data;
}

ProblemData problem_from_values(ProblemRecord record, int n_obs) {
  LinesKit kit;
  Console console(kit, true);
  ProblemData data;
  data.record = std::move(record);
  ProblemRecord& p = data.record;
  p.title.resize(title_length, ' ');
  p.NOBS = n_obs;
  check_observation_count(p, console);
  derive_observations(p, console);
  return data;
}

namespace {

SearchData search_in_memory(const ProblemData& problem, const SearchRequest& request) {
  LinesKit kit;
  Console console(kit, true);
  TextOut out;
  RunOptions options;
  options.max_unexplained = request.max_unexplained;
  options.omit = request.omit;
  options.zero_offset = request.zero_offset;
  const bool reread = !options.omit.empty() || options.zero_offset.has_value();
  ProblemRecord p = problem.record;
  if (problem.from_file && reread) {
    // As the program reads it with the options: the echo marks the peaks left out.
    ProblemText read =
        read_problem_text(problem.content, problem.name, {options.zero_offset, options.omit});
    p = std::move(read.record);
    out.buffer() = std::move(read.echo);
    kit.shown = std::move(read.console);
  } else if (problem.from_file) {
    out.buffer() = problem.echo;
    kit.shown = problem.echo_console;
  } else {
    p.Kvt = request.kvt;
    if (reread) {
      p.zero_offset = options.zero_offset;
      for (const int n : options.omit)
        if (n >= 1 && n <= p.NOBS) p.omitted[static_cast<std::size_t>(n - 1)] = true;
      derive_observations(p, console);
    }
    echo_problem_record(p, out, console);
  }
  check_measured_data(options, p, problem.from_file ? problem.name : "the problem",
                      OptionNames::keywords);
  write_measured_data_lines(options, p, out);

  SearchContext ctx(out, console);
  ctx.threads = request.threads;
  ctx.stop = request.stop;
  ctx.unexplained_hints = true;
  KSearchOptions k_options;
  k_options.full_zone = request.full_zone;
  k_options.full_zone_where_needed = request.full_zone_where_needed;
  // The JSON document is rendered always, and the page may be asked for later: every part of
  // them is computed, as the program computes it for --json --report.
  k_options.candidates = true;
  k_options.commensurate = true;
  k_options.r_map = true;
  k_options.satellite_positions = true;
  CellSearchOptions cell_options;
  cell_options.reflection_positions = true;
  p.max_unexplained = options.max_unexplained;
  if (request.new_tolerance) {
    // Typed as the program reads it: "y", then the value, which reads back as the same float.
    char value[32];
    std::snprintf(value, sizeof value, "%.9g", static_cast<double>(*request.new_tolerance));
    kit.stdin_lines = {"y", value};
  }
  ctx.change_tolerance = tolerance_question_on_stdin(console);

  ReportFiles json(false, true);
  auto page = std::make_shared<PageSource>();
  json.begin(p);
  page->page.begin(p);
  // The search the function called asks for, whatever the file's Kvt says.
  ProblemRecord asked = p;
  asked.Kvt = request.kvt == 0 ? 0 : 1;
  const SearchResult found = run_search(asked, ctx, k_options, cell_options);
  if (found.kind == SearchResult::Kind::cells) {
    json.set_outcome(found.outcome.cells);
    page->page.set_outcome(found.outcome.cells);
    if (found.no_cell_solution()) console.mess(kNoCellSolution);
  } else {
    json.set_outcome(found.outcome.k);
    page->page.set_outcome(found.outcome.k);
  }
  page->input_file = request.input_file;
  page->results_file = request.results_file;

  SearchData data;
  if (found.kind == SearchResult::Kind::cells) {
    data.cells = cell_view(found.outcome.cells);
  } else {
    data.k = k_view(found.outcome.k);
  }
  data.results = out.contents();
  data.console = std::move(kit.shown);
  data.json = json.render(request.input_file, request.results_file).json;
  data.page = std::move(page);
  return data;
}

}  // namespace

SearchData run_search(const ProblemData& problem, const SearchRequest& request) {
  // A search on a problem read from a file names that file when it stops.
  try {
    return search_in_memory(problem, request);
  } catch (FatalStop& stop) {
    if (problem.from_file && stop.reason.file.empty()) stop.reason.file = problem.name;
    throw;
  } catch (InputError& error) {
    if (problem.from_file && error.reason.file.empty()) error.reason.file = problem.name;
    throw;
  }
}

}  // namespace magnolite::python
