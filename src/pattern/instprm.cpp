// GSAS-II instrument parameters (.instprm): key:value lines.
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "pattern/instrument_file.h"
#include "pattern/read_kit.h"

namespace magnolite {

// Reads GSAS-II key:value lines into an Instrument, and holds the conversion of a Gaussian
// variance in centidegrees squared to a squared FWHM in degrees, which the .prm reader uses too.
// The factor is 8 ln 2 / 100^2, so a variance of 100 gives about 0.0555. read_instprm first
// gathers the text of the chosen bank's keys in a map, then interprets them, so the order of keys
// in the file does not matter. Type is examined first, because it decides between the
// time-of-flight keys and the wavelength and width keys.
double fwhm_sq_of_variance_centideg(double variance_centideg_sq) {
  const double ln2 = std::numbers::ln2;
  return 8 * ln2 * variance_centideg_sq / (kCentidegreesPerDegree * kCentidegreesPerDegree);
}

namespace {

// The line is kept beside the text so that a bad number, found only after the whole file is read,
// can still be reported where it stands.
struct Value {
  std::string_view text;
  int line = 0;
};

bool is_bank_comment(std::string_view text) { return starts_with_nocase(text, "#bank"); }

}  // namespace

Instrument read_instprm(std::string_view bytes, const std::string& file, int bank) {
  // The values of the bank asked for; a key given twice keeps its last value.
  std::map<std::string, Value, std::less<>> values;
  int section = 0;   // the bank of the lines being read; 0 before any #Bank line
  int chosen = -1;   // the bank read; -1 until a #Bank line fixes it
  std::string seen;  // the banks of the file, for the message when `bank` is missing
  for (const TextLine& line : split_lines(bytes)) {
    const std::string_view text = trim(line.text);
    if (text.empty()) continue;
    if (is_bank_comment(text)) {
      // "#Bank 2" or "#Bank 2: a note": the number is the digits after the word.
      std::string_view n_text = trim(text.substr(5));
      std::size_t digits = 0;
      while (digits < n_text.size() && n_text[digits] >= '0' && n_text[digits] <= '9') ++digits;
      // With no leading digit the text is left whole, so parse_int refuses it and the message
      // shows it.
      if (digits > 0) n_text = n_text.substr(0, digits);
      if (!parse_int(n_text, section) || section < 1) {
        reading_failed(file, line.number, "bank \"" + shown_value(n_text) + "\" is not a number",
                       n_text);
      }
      seen += (seen.empty() ? "" : ", ") + std::to_string(section);
      // Set once: with bank 0, a file of banks 1 and 2 reads bank 1. If the chosen number comes up
      // again, its lines are read too and override earlier values.
      if (chosen < 0 && (bank == 0 || bank == section)) chosen = section;
      continue;
    }
    // Must follow the bank test, or #Bank lines would be skipped as comments.
    if (text.front() == '#') continue;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
      reading_failed(file, line.number, "not a key:value line", text);
    }
    // Lines ahead of the first #Bank belong to whichever bank is read. A line without a colon has
    // already failed by now, even in a bank that is not wanted.
    if (section != 0 && section != chosen) continue;
    // Splits at the first colon only, so a value may itself contain colons.
    values[std::string(trim(text.substr(0, colon)))] = {trim(text.substr(colon + 1)), line.number};
  }
  // A file without #Bank lines is accepted whatever bank was asked for.
  if (!seen.empty() && chosen < 0) {
    reading_failed(file, 0, file + ": no #Bank " + std::to_string(bank) + " (banks: " + seen + ")");
  }
  const auto find = [&](std::string_view key) -> const Value* {
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  };
  // An absent key gives nullopt and leaves the default to the caller; a key with unreadable text
  // is an error.
  const auto number = [&](std::string_view key) -> std::optional<double> {
    const Value* v = find(key);
    if (!v) return std::nullopt;
    double x = 0;
    if (!parse_real(v->text, x)) {
      reading_failed(file, v->line,
                     std::string(key) + " \"" + shown_value(v->text) + "\" is not a number",
                     v->text);
    }
    return x;
  };

  Instrument inst;
  inst.file = file;
  const Value* type = find("Type");
  if (!type) reading_failed(file, 0, file + ": no Type line (PXC, PNC, PNT...)");
  if (type->text.size() < 3 || type->text[0] != 'P' ||
      (type->text[1] != 'X' && type->text[1] != 'N')) {
    reading_failed(file, type->line,
                   "Type \"" + shown_value(type->text) + "\" is not PXC, PNC, PNT or the like",
                   type->text);
  }
  inst.radiation = type->text[1] == 'X' ? Radiation::xray : Radiation::neutron;
  inst.time_of_flight = type->text[2] == 'T';
  inst.zero = number("Zero").value_or(0);
  if (inst.time_of_flight) {
    const std::optional<double> difc = number("difC");
    if (!difc || !(*difc > 0)) reading_failed(file, 0, file + ": time of flight without difC > 0");
    inst.difC = *difc;
    inst.difA = number("difA").value_or(0);
    inst.difB = number("difB").value_or(0);
    return inst;
  }
  inst.wavelength = number("Lam");
  // Lam takes precedence; Lam1 and Lam2 are read only in its absence.
  if (!inst.wavelength) {
    inst.wavelength = number("Lam1");
    inst.wavelength2 = number("Lam2");
  }
  if (!inst.wavelength || !(*inst.wavelength > 0)) {
    reading_failed(file, 0, file + ": no wavelength (Lam or Lam1 above 0)");
  }
  // A second wavelength that is not above 0 is dropped, while a bad first one is an error.
  if (inst.wavelength2 && !(*inst.wavelength2 > 0)) inst.wavelength2.reset();
  // The conversion is linear and keeps the sign, so a negative term stays negative. A value of
  // 1e308 reads well but overflows when multiplied by 8 ln 2, about 5.5.
  const auto gaussian = [&](const char* key) -> std::optional<double> {
    const std::optional<double> v = number(key);
    if (!v) return v;
    const double fwhm_sq = fwhm_sq_of_variance_centideg(*v);
    // In range as read, out of the range of a double once converted.
    if (!std::isfinite(fwhm_sq)) {
      const Value* at = find(key);
      reading_failed(file, at->line,
                     std::string(key) + " \"" + shown_value(at->text) + "\" is out of range",
                     at->text);
    }
    return fwhm_sq;
  };
  inst.U = gaussian("U");
  inst.V = gaussian("V");
  inst.W = gaussian("W");
  // X and Y are widths, not squares, so one division is enough, and it cannot overflow.
  if (const auto x = number("X")) inst.X = *x / kCentidegreesPerDegree;
  if (const auto y = number("Y")) inst.Y = *y / kCentidegreesPerDegree;
  return inst;
}

}  // namespace magnolite
