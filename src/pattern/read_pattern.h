// One entry for every pattern format: the reader chosen by the file's extension or contents.
#pragma once

#include <string>
#include <string_view>

#include "pattern/pattern.h"

namespace magnolite {

// The formats read.
enum class PatternFormat { column_text, gsas_raw, pdcif };

// The format of the file at `path` with contents `bytes`: by the extension (.gss .gsa .gsas .gda
// .fxye .raw: GSAS raw; .cif .pdcif: pdCIF; any case), else GSAS raw when a line after the title
// starts with "BANK " (a .dat may be either), else by the extension (.xy .xye .dat .txt .csv:
// column text), else pdCIF for a data_ block with _pd_ names, else column text.
PatternFormat pattern_format(const std::string& path, std::string_view bytes);

// Reads bank `bank` (0: the first; column text holds one) of the pattern at `path`. x is in TOF
// microseconds when `instrument` says time of flight, else in degrees 2theta (or as the file says:
// pdCIF names its x, RALF and SLOG banks are time of flight). Throws InputError naming the file and
// the line of what it cannot read.
Pattern read_pattern(const std::string& path, int bank = 0, const Instrument* instrument = nullptr);

// The same for contents already in memory; `path` names them in messages and gives the extension.
Pattern read_pattern_text(std::string_view bytes, const std::string& path, int bank = 0,
                          const Instrument* instrument = nullptr);

}  // namespace magnolite
