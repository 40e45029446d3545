// The searches of the Python module, run in memory through the one in-memory run
// (driver/session): no file is read or written here, the console lines are kept, and the results
// file, the JSON document and the page come back as text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/session.h"
#include "outcome_view.h"
#include "parallel/stop_token.h"

namespace magnolite::python {

// A problem as the module keeps it: read from an observation file or built from keywords.
using ProblemData = RunProblem;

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
  // k search: the satellites of the best vector and the first candidates listed up to this S
  // (1/angstrom), the top of the pattern the problem came from; none: the problem's smax.
  std::optional<float> satellite_s_max;
};

// What the page needs, kept after the search so that it is rendered only when asked for.
struct PageSource {
  RunOutcome run;
  std::string render() const { return run.page(); }
};

struct SearchData {
  std::string results;               // the results file
  std::vector<std::string> console;  // the console lines of the reading and of the search
  std::string json;
  std::shared_ptr<PageSource> page;
  std::optional<KView> k;         // what the k search found
  std::optional<CellView> cells;  // or the multiple-cell search
};

// Runs the search the request names on the problem. Throws FatalStop when the problem cannot be
// searched, InputError when the measured-data options do not fit it (either names the file of a
// problem read from one), Interrupted when the stop token was set. A multiple-cell search that
// accepts no cell is a result.
SearchData run_search(const ProblemData& problem, const SearchRequest& request);

}  // namespace magnolite::python
