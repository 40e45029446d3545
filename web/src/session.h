// The browser page's calls into the program: read an observation file into the form's fields,
// write one from them, ask the automatic grid for a tolerance, and run a problem held in memory.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "console/progress_meter.h"

namespace magnolite::web {

// Fields of the form by name, as the user typed them ("a", "tolerance", "peaks", "Kxmin"...).
using Fields = std::map<std::string, std::string>;

// "name=value" lines (a value runs to the end of its line) to and from Fields.
Fields parse_fields(const std::string& text);
std::string fields_text(const Fields& fields);

// The outcome of a call: the exit status the program would give, and what it produced by name
// ("sup", "json", "html", "console", "errors", "fields", "sat", "grid"); a call that stops gives
// "message", what to show, and "field", the form's field it is about when the stop names one.
struct Reply {
  int status = 0;
  std::map<std::string, std::string> out;
};

// Reads the observation file `content` (named `name` in messages) into fields. Status 0, or 1 or
// 2 with "errors" holding the reader's message and "field" the field it is about, when known.
Reply read_fields(const std::string& content, const std::string& name);

// The observation file of the fields ("sat"). Status 1 when a field cannot be read: "field" names
// it, "errors" says what is wrong with which value.
Reply write_observation_file(const Fields& fields);

// Options of a run as the page gives them: fom, full_zone (0 or 1), max_unexplained, omit, zero
// (text as typed, empty when not given), new_tolerance (the answer to the tolerance question,
// empty to keep the grid) and, for a problem from a measured pattern, k_max_listed (the accepted
// vectors listed at most) and satellite_s_max (the candidates' satellites are listed up to this S,
// 1/angstrom, the pattern's top).
//
// Runs the problem of NAME.sat holding `content` as the program runs it with --no-wait --json
// --report and the options. Status as the program's exit status; "sup" holds the results file,
// "json" and "html" the JSON document and the page once a search ran, "console" the console
// lines, "errors" the lines for standard error.
Reply run_problem(const std::string& content, const std::string& name, const Fields& options,
                  WorkProgress* progress);

// The automatic k grid of the problem as the search would ask about it: "grid" holds the points
// and the smallest tolerance (1/angstrom) as "points=..", "tolerance=.." lines, and with a
// tolerance to try, "tried_points=..", "tried_tolerance=.." for it. Nothing is searched. Status 0
// when the search asks the question, 3 when it does not (the multiple-cell search, a given grid),
// or the run's status when it stops before the question (its parts as for a run).
Reply automatic_grid_points(const std::string& content, const std::string& name,
                            const Fields& options, const std::string& tolerance);

// NAME as the page uses it: the file name without its folder and extension, every character
// but letters, digits, '.', '_' and '-' made '_', no leading '-', at most 64 characters;
// "problem" when nothing is left.
std::string problem_name(const std::string& file_name);

}  // namespace magnolite::web
