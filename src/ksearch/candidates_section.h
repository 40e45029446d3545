// The section of distinct candidates ranked by figure of merit, in the results file and on the
// console (--fom).
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "io/search_context.h"
#include "io/text_out.h"
#include "ksearch/candidates/collector.h"
#include "ksearch/outcome.h"

namespace magnolite {

// The line of one observation in a list of satellites: parent, order, D* and 2theta calculated
// and observed (asterisks for a 2theta without value); for a peak left unexplained its number,
// `unexplained` in place of the parent and the calculated values, and the observed ones.
std::string satellite_line_text(const KSatelliteLine& line);

// The line of observation i of `pr` left without a satellite, numbered `observation`.
KSatelliteLine unexplained_line(const ProblemRecord& pr, int i, int observation);

// The rows of the section, header first; `rows` candidates at most (all for a negative value).
std::vector<std::string> candidate_lines(const KCandidateList& list, int rows);

// Appends the section to the results file, with the satellites of the first candidate, and
// shows its first five rows on the console.
void write_candidates(const KCandidateList& list, const ProblemRecord& searched,
                      const ObservationNumbers& numbers, TextOut& out, Console& console);

}  // namespace magnolite
