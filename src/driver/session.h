// One run in memory, the one place a run is put together: the program, the Python module, the
// page and the fuzz harness all come through here. It reads (or takes) the problem, checks the
// options against it, runs the search the problem asks for and gathers what the run gives back:
// the status and the reason of a stop, the search's outcome, the results file, the console lines,
// the lines for standard error, the JSON document and the page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/progress_meter.h"
#include "driver/run.h"
#include "driver/run_search.h"
#include "io/observation_file.h"
#include "io/search_context.h"
#include "io/text_out.h"
#include "ksearch/search.h"
#include "multicell/multicell_search.h"
#include "parallel/stop_token.h"
#include "problem/problem_record.h"
#include "report/report_files.h"

namespace magnolite {

// A problem ready to run: read from an observation file, with what the reading wrote, or built
// from values.
struct RunProblem {
  ProblemRecord record;
  bool from_file = false;            // read from an observation file (else built from values)
  std::string file;                  // the file as messages name it
  std::string content;               // its text, read again when --zero or --omit are given
  std::string echo;                  // the head of the results file the reading wrote
  std::vector<std::string> console;  // the console lines the reading showed
};

// Reads an observation file held in memory; `file` names it in messages. Throws as the reader
// does: FatalStop (a missing record, an invalid observation...) or InputError (a strict record).
RunProblem read_problem(const std::string& content, const std::string& file);

// Completes a problem whose record holds the values given (the title, record 2 without NOBS, the
// cell, the observations and the search's records): pads the title and derives every
// observation's S, its tolerance and 2theta, the expected R and smax as the reader does. Throws
// FatalStop without observations, with too many, or with an observation without S or angle.
RunProblem problem_from_values(ProblemRecord record, int n_obs);

// What a run may be given besides its problem and options. Everything is optional.
struct RunHooks {
  WorkProgress* progress = nullptr;  // live indicator of long scans
  const StopToken* stop = nullptr;   // a set token ends the run: Interrupted propagates
  // The answer to the tolerance question of the automatic k grid, taken the first time it is
  // asked (a new tolerance on the S scale, 1/angstrom); none keeps the grid. The console shows the
  // question as the program does.
  std::optional<float> new_tolerance;
  // Each console line as it is shown (besides RunOutcome::console).
  std::function<void(const std::string&)> console_line;
  // Each line for standard error as it arises: hints, warnings, an input error (besides
  // RunOutcome::error_lines).
  std::function<void(const std::string&)> error_line;

  // The program's own terminal and files. With `console`, the run shows its lines and waits
  // there (console_line and RunOutcome::console stay unused) and `ask_tolerance` asks the
  // question in place of `new_tolerance`; with `results`, the results file is written there as
  // the run goes (RunOutcome::results stays empty); `reports` gets the problem and what the
  // search found, as far as it got, for the page and the JSON file. `before_wait` is called before
  // each Enter wait during the run, after the results file is flushed (the program writes the
  // page and the JSON file there, so that a stop inside a search still leaves them).
  Console* console = nullptr;
  TextOut* results = nullptr;
  ReportFiles* reports = nullptr;
  ToleranceQuestion ask_tolerance;
  std::function<void()> before_wait;
};

struct RunOutcome {
  enum Status { done = 0, stopped = 1, input_error = 2 };
  int status = done;  // 0 done, 1 stopped with a message, 2 a record or an option cannot be read
  // Status 1 and 2: why. The file is the problem's file when the stop did not name one. Status 1
  // with a search (search.no_cell_solution()): the multiple-cell search accepted no cell, and
  // what it found is kept.
  StopReason stop;
  std::string stop_text;  // status 1: the console line of the stop; 2: the line for standard error
  ProblemRecord problem;  // as read, the options applied (the page and the JSON document show it)
  SearchResult search;    // which search ran and what it found (the kind stays invalid without)
  std::string results;    // the results file, unless RunHooks::results took it
  std::vector<std::string> console;      // the console lines, unless RunHooks::console took them
  std::vector<std::string> error_lines;  // the lines for standard error
  std::string json;  // with RunOptions::json, once a search ran: the JSON document
  // With RunOptions::report, once a search ran: the page, rendered when called from what the
  // search found, without searching again (it is large and often not looked at). "" otherwise.
  std::string page() const;
  // The same with figures on the measured pattern (magnolite-peaks --search).
  std::string page(const PatternFigures& figures) const;

  // What page() needs besides the problem and the search.
  bool page_wanted = false;
  std::string input_file, results_file;

  bool searched() const { return search.outcome.k.ran || search.outcome.cells.ran; }
};

// Runs a problem already read (or built). From a file, the options --zero and --omit read it again
// so that the echo shows them; built from values, they are applied to the record (with
// RunOptions::kvt) and its echo is written. Throws only Interrupted (the stop token) and what no
// input can cause.
RunOutcome run_in_memory(const RunProblem& problem, const RunOptions& options,
                         const RunHooks& hooks = {});

// Reads the observation file `content` (named `file` in messages) and runs it: a file that
// cannot be read gives status 1 or 2 as the program does.
RunOutcome run_in_memory(const std::string& content, const std::string& file,
                         const RunOptions& options, const RunHooks& hooks = {});

// The same on an open observation file, read as the run goes (the program).
RunOutcome run_in_memory(ObservationFile& in, const RunOptions& options, const RunHooks& hooks);

// The automatic k grid that a run of `problem` with `options` asks the tolerance question about:
// its points for the smallest tolerance, or for `tolerance` (1/angstrom) in its place. Nothing is
// searched. None when the run would not ask: the multiple-cell search, ranges of k given, or a
// run that stops before the question (run it to learn why).
std::optional<AutomaticGrid> automatic_grid(const RunProblem& problem, const RunOptions& options,
                                            std::optional<float> tolerance = std::nullopt);

// What each search is asked to compute for these options (the page and the JSON document need
// more than the results file).
KSearchOptions k_search_options(const RunOptions& options);
CellSearchOptions cell_search_options(const RunOptions& options);

}  // namespace magnolite
