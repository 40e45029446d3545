// The section of distinct candidates ranked by figure of merit, in the results file and on the
// console (--fom).
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "io/text_out.h"
#include "ksearch/k_candidates.h"

namespace magnolite {

// The rows of the section, header first; `rows` candidates at most (all for a negative value).
std::vector<std::string> candidate_lines(const KCandidateList& list, int rows);

// Appends the section to the results file, with the satellites of the first candidate, and
// shows its first five rows on the console.
void write_candidates(const KCandidateList& list, const ProblemRecord& searched, TextOut& out,
                      Console& console);

}  // namespace magnolite
