// The HTML page and the JSON file of a run (--report, --json): rendered from what the searches
// found (with the parts the page and the JSON ask for: KSearchOptions, CellSearchOptions) and
// written beside the results file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ksearch/outcome.h"
#include "multicell/cell_outcome.h"
#include "problem/problem_record.h"
#include "report/report_data.h"

namespace magnolite {

// One line to show about a file written (or not).
struct ReportFileLine {
  std::string text;
  bool failed = false;  // the file could not be written
};

// What the page draws on the measured pattern, from what the search found (made by the caller,
// which holds the pattern).
using PatternFigures = std::function<std::vector<PatternFigure>(const SearchOutcome&)>;

// The page and the JSON document of a run, as text.
struct ReportTexts {
  std::string html, json;  // empty when not asked for or when no search took place
};

class ReportFiles {
 public:
  // `page`: NAME.html; `json`: NAME.json. With neither, every call does nothing.
  ReportFiles(bool page, bool json);
  ~ReportFiles();
  ReportFiles(const ReportFiles&) = delete;
  ReportFiles& operator=(const ReportFiles&) = delete;

  bool wanted() const { return state_ != nullptr; }

  // After the observations were read: keeps the problem as read.
  void begin(const ProblemRecord& problem);
  // What the search found.
  void set_outcome(const KSearchOutcome& k);
  void set_outcome(const CellSearchOutcome& cells);
  // The page draws these figures too.
  void set_figures(PatternFigures figures);

  // After the search, or before the Enter wait of a stop inside it: writes NAME.html and
  // NAME.json (those asked for) once, when a search took place. Returns the lines to show.
  std::vector<ReportFileLine> write(const std::string& input_file, const std::string& results_file);
  // What write() writes, without writing files. An empty file name is written as null in the
  // JSON document (a problem that came from no file).
  ReportTexts render(const std::string& input_file, const std::string& results_file);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// NAME.ext for the results file NAME.sup (or NAME.ext appended to any other name).
std::string sibling_file(const std::string& results_file, const std::string& ext);

}  // namespace magnolite
