// The Python classes of what the searches found: the records (Candidate, Solution, Satellite,
// CellSolution, Match, Hint, CellHint, Commensurate, Grid) and the results of the two searches.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outcome_view.h"
#include "session.h"

namespace magnolite::python {

// What both searches return: the problem searched, the console lines, and the texts the program
// writes. The page is rendered when first asked for (and before pickling).
struct Result {
  pybind11::object problem;
  std::vector<std::string> console;
  std::string results, json;
  std::optional<std::string> html;
  std::shared_ptr<PageSource> page;  // none once html is rendered

  const std::string& page_text();
};

struct KSearchResult : Result {
  KView view;
  // The records as Python objects, made once: `best` is the first candidate itself.
  pybind11::tuple candidates, solutions, hints, commensurate;
  pybind11::object best_by_r, grid;
};

struct MulticellResult : Result {
  CellView view;
  pybind11::tuple by_r_factor, by_fom, hints;
  pybind11::object best_r_factor, best_fom;
};

// The result of a search: the problem is the Python object searched.
pybind11::object make_result(SearchData data, pybind11::object problem);

// Writes the bytes as they are to a path (str or os.PathLike), through Python's own open.
void write_bytes(const pybind11::object& path, const std::string& data);

void bind_outcome(pybind11::module_& m);

}  // namespace magnolite::python
