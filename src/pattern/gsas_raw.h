// GSAS raw patterns (.gss .gsa .gsas .gda .fxye .raw): a title line, then banks, each a BANK line
// and its points.
#pragma once

#include <string>
#include <string_view>

#include "pattern/pattern.h"

namespace magnolite {

// Reads bank `bank` (its BANK number; 0 for the first bank of the file) of `bytes`, the contents
// of `file`. The BANK line is `BANK ibank nchan nrec bintyp bcoef... type`:
// - bintyp CONST: x = bcoef1 + j bcoef2 (j from 0); SLOG: x = bcoef1 (1 + bcoef3)^j, time of
//   flight; RALF: time of flight, the points carry their TOF (type ALT); TIME_MAP is refused;
// - type STD (the default): fields of 8 columns, an I2 count of counters n and F6 counts y, 10 to a
//   line, su = sqrt(max(y, 1) / n); ESD: F8 pairs y, su, 5 to a line; ALT: groups of 20 columns,
//   TOF x 32 (F8), y (F7), su (F5), 4 to a line; FXYE: free-format "x y su" lines, FXY "x y".
// x in `unit`: for constant wavelength the file's centidegrees become degrees 2theta; time of
// flight stays in microseconds (SLOG and RALF banks are time of flight whatever `unit` says).
// A su of 0 is sqrt(max(y, 1)), as for a missing one. Throws InputError naming the file and the
// line of what it cannot read.
Pattern read_gsas_raw(std::string_view bytes, const std::string& file, int bank = 0,
                      XUnit unit = XUnit::two_theta);

}  // namespace magnolite
