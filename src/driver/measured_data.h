// Options for measured data (--max-unexplained, --omit, --zero): their checks against the problem
// read, their lines after the echo, and the problem the search gets.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "driver/run.h"
#include "io/text_out.h"
#include "ksearch/outcome.h"
#include "multicell/cell_outcome.h"
#include "problem/problem_record.h"

namespace magnolite {

// Throws InputError (exit status 2) when the options do not fit the problem as read: --zero with
// d* data, an --omit number outside 1..NOBS, --omit of every observation, or --max-unexplained N
// (N >= 1) without 2 N < NOBS, NOBS counted after --omit.
void check_measured_data(const RunOptions& options, const ProblemRecord& read,
                         const std::string& input_file,
                         OptionNames names = OptionNames::command_line);

// The lines after the echo that state the options given (none without them).
void write_measured_data_lines(const RunOptions& options, const ProblemRecord& read, TextOut& out);

// The problem without the omitted observations, S, tolerances, expected R and smax derived again;
// `numbers` gets the number in the file (from 1) of each observation kept, or stays empty when
// none was left out.
ProblemRecord searched_problem(const ProblemRecord& read, std::vector<int>& numbers,
                               Console& console);

// The lines for standard error that name, for each hint, the peaks without which a solution was
// found and the options that would accept it; none without hints. `read` is the problem as read
// (the peaks as the file gives them), `nobs` the number of peaks searched (after --omit).
std::vector<std::string> hint_lines(const ProblemRecord& read, const RunOptions& options, int nobs,
                                    const std::vector<CellHint>& hints);
std::vector<std::string> hint_lines(const ProblemRecord& read, const RunOptions& options, int nobs,
                                    const std::vector<KHint>& hints);

}  // namespace magnolite
