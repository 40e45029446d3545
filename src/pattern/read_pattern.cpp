// One entry for every pattern and instrument format.
#include "pattern/read_pattern.h"

#include <algorithm>
#include <cctype>

#include "pattern/column_text.h"
#include "pattern/gsas_raw.h"
#include "pattern/instrument_file.h"
#include "pattern/pdcif.h"
#include "pattern/read_kit.h"

namespace magnolite {

namespace {

// The extension of `path` in lower case, without its dot; empty when it has none.
std::string extension(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a directory: "run.1/data" has no extension, and
  // "data." gives an empty one too.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  // The cast to unsigned char matters because tolower is undefined for negative values, which a
  // non-ASCII char may have.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool one_of(const std::string& ext, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}

// True when a line from number `from` on starts with `start`.
bool has_line_starting(std::string_view bytes, std::string_view start, int from = 1) {
  for (const TextLine& line : split_lines(bytes)) {
    // substr clamps to the line's length, so a line shorter than `start` compares unequal instead
    // of throwing.
    if (line.number >= from && line.text.substr(0, start.size()) == start) return true;
  }
  return false;
}

// A BANK line after the title: GSAS raw whatever the extension says.
bool has_bank_line(std::string_view bytes) { return has_line_starting(bytes, "BANK ", 2); }

}  // namespace

PatternFormat pattern_format(const std::string& path, std::string_view bytes) {
  const std::string ext = extension(path);
  if (one_of(ext, {"gss", "gsa", "gsas", "gda", "fxye", "raw"})) return PatternFormat::gsas_raw;
  if (one_of(ext, {"cif", "pdcif"})) return PatternFormat::pdcif;
  // Must come before the column-text extensions, or a .dat file with a BANK line would go to the
  // column reader.
  if (has_bank_line(bytes)) return PatternFormat::gsas_raw;
  if (one_of(ext, {"xy", "xye", "dat", "txt", "csv"})) return PatternFormat::column_text;
  // Both marks are needed, and they may stand anywhere in the contents, not just at the start of a
  // line.
  if (bytes.find("data_") != std::string_view::npos &&
      bytes.find("_pd_") != std::string_view::npos) {
    return PatternFormat::pdcif;
  }
  return PatternFormat::column_text;
}

Pattern read_pattern_text(std::string_view bytes, const std::string& path, int bank,
                          const Instrument* instrument) {
  // Without an instrument the x unit falls back to 2theta. The pdCIF reader is not given this
  // unit.
  const XUnit unit = instrument && instrument->time_of_flight ? XUnit::tof : XUnit::two_theta;
  switch (pattern_format(path, bytes)) {
    case PatternFormat::gsas_raw:
      return read_gsas_raw(bytes, path, bank, unit);
    case PatternFormat::pdcif:
      return read_pdcif(bytes, path, bank);
    case PatternFormat::column_text:
      break;
  }
  // Banks 0 and 1 both mean the single pattern of a column file; bank 2 and up is an error, not a
  // silent read of the same data.
  if (bank > 1) {
    reading_failed(
        path, 0,
        path + ": column text holds one pattern, there is no bank " + std::to_string(bank));
  }
  return read_column_text(bytes, path, unit);
}

Pattern read_pattern(const std::string& path, int bank, const Instrument* instrument) {
  // The contents are a temporary that lives until this expression ends, long enough for the parse;
  // a Pattern must not keep views into them.
  return read_pattern_text(read_pattern_file(path), path, bank, instrument);
}

Instrument read_instrument(const std::string& path, int bank) {
  return read_instrument_text(read_pattern_file(path), path, bank);
}

Instrument read_instrument_text(std::string_view bytes, const std::string& path, int bank) {
  const std::string ext = extension(path);
  if (ext == "instprm") return read_instprm(bytes, path, bank);
  if (one_of(ext, {"prm", "inst", "ins", "iprm"}) || has_line_starting(bytes, "INS ")) {
    return read_gsas_prm(bytes, path, bank);
  }
  return read_instprm(bytes, path, bank);
}

}  // namespace magnolite
