// The searches of the Python module, run in memory: no file is read or written here, the console
// lines are kept, and the results file, the JSON document and the page come back as text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outcome_view.h"
#include "parallel/stop_token.h"
#include "problem/problem_record.h"
#include "report/report_files.h"

namespace magnolite::python {

// A problem as the module keeps it.
struct ProblemData {
  ProblemRecord record;
  bool from_file = false;  // read from an observation file (Kvt as read) or built from keywords
  std::string echo;        // from a file: the head of the results file written while reading
  std::vector<std::string> echo_console;  // and the console lines shown meanwhile
  std::string content, name;              // from a file: the file, read again for --zero, --omit
};

// Reads an observation file held in memory; `name` is the file name the messages give. Throws
// FatalStop (a missing record, an invalid observation...) or InputError (a strict record).
ProblemData read_problem(const std::string& content, const std::string& name);

// Completes a problem whose record holds the values given (title, record 2 without NOBS, the cell,
// the observations, the search's records): pads the title, derives every observation's S, its
// tolerance and 2theta, the expected R and smax as the reader does. Throws FatalStop without
// observations, with too many, or with an observation that has no S or no angle.
ProblemData problem_from_values(ProblemRecord record, int n_obs);

struct SearchRequest {
  int kvt = 0;                         // 0: multiple cell, 1: propagation vector
  int threads = 0;                     // 0: all cores
  std::optional<float> new_tolerance;  // the answer to the tolerance question, asked once
  const StopToken* stop = nullptr;
  bool full_zone = false;  // k search: the whole zone on a primitive lattice
  // k search: the same, only where half of each axis can miss every image of k (as --fom asks)
  bool full_zone_where_needed = false;
  // Measured data, as --max-unexplained, --omit (numbers from 1) and --zero (degrees 2theta).
  int max_unexplained = 0;
  std::vector<int> omit;
  std::optional<float> zero_offset;
  std::string input_file, results_file;  // for the JSON document and the page; may be empty
};

// What the page needs, kept after the search so that it is rendered only when asked for.
struct PageSource {
  ReportFiles page{true, false};
  std::string input_file, results_file;
  std::string render() { return page.render(input_file, results_file).html; }
};

struct SearchData {
  std::string results;               // the results file
  std::vector<std::string> console;  // the console lines of the reading and of the search
  std::string json;
  std::shared_ptr<PageSource> page;
  std::optional<KView> k;         // what the k search found
  std::optional<CellView> cells;  // or the multiple-cell search
};

// Runs the search the request names on (a copy of) the problem and renders the JSON document; the
// page is rendered later, from `page`. Throws FatalStop when the problem cannot be searched,
// InputError when the measured-data options do not fit it (either names the file of a problem read
// from one), Interrupted when the stop token was set.
SearchData run_search(const ProblemData& problem, const SearchRequest& request);

}  // namespace magnolite::python
