// The observation file of a problem record: the text that the reader reads back to the same record.
#pragma once

#include <string>

#include "problem/problem_record.h"
#include "problem/record_fields.h"  // range_half_width

namespace magnolite {

// NAME.sat for `problem`: the title line, the records the reader expects for its Kvt, one
// observation a line and a comment line before each record. Reals are written in their shortest
// form that reads back to the same float. The records the reader derives (S, tolerances on the S
// scale) and the options of a run (--zero, --omit) are not part of the file.
std::string observation_file_text(const ProblemRecord& problem);

// Whether the optional multiple-cell records are written: M2 (trial cells, crystal system) when
// either differs from the reader's default or ranges are set, M3 (half-widths) when ranges are.
bool has_trial_ranges(const ProblemRecord& problem);
bool has_trial_records(const ProblemRecord& problem);

}  // namespace magnolite
