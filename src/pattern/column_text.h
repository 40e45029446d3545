// Column text patterns (.xy .xye .dat .txt .csv): x, y and optionally su on each line.
#pragma once

#include <string>
#include <string_view>

#include "pattern/pattern.h"

namespace magnolite {

// Reads `bytes`, the contents of `file`:
// - 2 or 3 numbers per line (x, y, su), separated by blanks, tabs or commas; every data line has
//   as many as the first;
// - lines starting with '#', '!' or '\'' are comments, and any text before the first data line is
//   a header; blank lines are skipped; LF, CRLF or CR line ends;
// - x must increase from line to line (steps may be uneven);
// - a missing su, or an su of 0, is sqrt(max(y, 1)), the counting error of y counts.
// x is in `unit` (2theta degrees or TOF microseconds), or TOF when a '\'' comment says
// "time-of-flight" (as reduction programs write their TOF files).
// Throws InputError naming the file and the line of anything else.
Pattern read_column_text(std::string_view bytes, const std::string& file,
                         XUnit unit = XUnit::two_theta);

}  // namespace magnolite
