// The HTML page and the JSON file of a run (--report, --json): gathers what they need during
// the search and writes them beside the results file.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"
#include "driver/run.h"

namespace magnolite {

class ReportFiles {
 public:
  ReportFiles();
  ~ReportFiles();
  ReportFiles(const ReportFiles&) = delete;
  ReportFiles& operator=(const ReportFiles&) = delete;

  // After the observations were read: keeps the problem as read and, when a page or a JSON file
  // is asked for, points run.outcome at the record the searches fill. Does nothing otherwise.
  void begin(Run& run);

  // After the search, or before the Enter wait of a stop inside it: writes NAME.html and
  // NAME.json (those asked for) once, when a search took place. Returns the lines to show.
  std::vector<std::string> write(const Run& run);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// NAME.ext for the results file NAME.sup (or NAME.ext appended to any other name).
std::string sibling_file(const std::string& results_file, const std::string& ext);

}  // namespace magnolite
