// GSAS instrument parameters (.prm .inst .ins): fixed-column INS records.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "pattern/instrument_file.h"
#include "pattern/read_kit.h"

namespace magnolite {

namespace {

// Columns of an INS record: "INS" in 1-3, the bank in 4-6, the name in 7-12, values after.
constexpr std::size_t kBankAt = 3, kNameAt = 6, kValuesAt = 12, kNameWidth = 6;

// Builds an Instrument for one bank from the fixed-column INS records of a GSAS instrument file.
// The text is first cut into records, kept in file order; a pass over them takes the radiation
// from the file-wide HTYPE and settles which bank to read. Lookups by bank and name then fill the
// rest: a time-of-flight file is done after ICONS, while constant wavelength goes on to the PRCF1
// profile terms. Record values are views of the input text, and each record keeps its line so that
// later errors can point at it.
struct Record {
  int line = 0;
  int bank = 0;  // 0: the whole file
  std::string name;
  std::vector<std::string_view> values;
};

std::vector<Record> read_records(std::string_view bytes, const std::string& file) {
  std::vector<Record> records;
  for (const TextLine& line : split_lines(bytes)) {
    const std::string_view t = line.text;
    if (t.substr(0, 3) != "INS") continue;
    Record r;
    r.line = line.number;
    // A line of just "INS" is fine here: substr at exactly the end gives an empty field, which
    // leaves the bank at 0.
    const std::string_view bank = trim(t.substr(kBankAt, std::min<std::size_t>(3, t.size() - 3)));
    // Only blank columns mean the whole file; a written 0 is refused, so bank 0 stays unambiguous.
    if (!bank.empty() && (!parse_int(bank, r.bank) || r.bank < 1)) {
      reading_failed(file, line.number,
                     "bank \"" + shown_value(bank) + "\" (columns 4-6) is not a number", bank);
    }
    // The name is cut by column because it can touch the bank: "INS  1PRCF11" has no blank between
    // them. A shorter record keeps an empty name and matches no lookup.
    if (t.size() > kNameAt) r.name = std::string(trim(t.substr(kNameAt, kNameWidth)));
    if (t.size() > kValuesAt) r.values = split_fields(t.substr(kValuesAt));
    records.push_back(std::move(r));
  }
  return records;
}

// `i` counts from 0, the messages from 1. A missing value is an error, so callers test the size
// first where a value is optional.
double value(const Record& r, std::size_t i, const std::string& file) {
  if (i >= r.values.size()) {
    reading_failed(file, r.line, r.name + " has no value " + std::to_string(i + 1));
  }
  double x = 0;
  if (!parse_real(r.values[i], x)) {
    reading_failed(file, r.line,
                   r.name + " value " + std::to_string(i + 1) + " \"" + shown_value(r.values[i]) +
                       "\" is not a number",
                   r.values[i]);
  }
  return x;
}

// The Lorentzian terms' places (from 0) among the profile terms of the constant wavelength
// functions 1-4; -1 where the function has none.
struct LorentzPlaces {
  int x = -1, y = -1;
};
LorentzPlaces lorentz_places(int function) {
  switch (function) {
    case 2:
      return {3, 4};
    case 3:
      return {4, 5};
    case 4:
      return {4, -1};
    default:
      return {};
  }
}

}  // namespace

Instrument read_gsas_prm(std::string_view bytes, const std::string& file, int bank) {
  const std::vector<Record> records = read_records(bytes, file);
  Instrument inst;
  inst.file = file;
  std::string seen;
  for (const Record& r : records) {
    if (r.bank == 0 && r.name == "HTYPE" && !r.values.empty()) {
      const std::string_view h = r.values[0];
      // The length test comes first, since three characters are indexed. PNTR gives neutron and
      // time of flight, PXCR gives X-ray and constant wavelength.
      if (h.size() < 3 || h[0] != 'P' || (h[1] != 'X' && h[1] != 'N')) {
        reading_failed(file, r.line, "HTYPE \"" + shown_value(h) + "\" is not PXCR, PNCR, PNTR...",
                       h);
      }
      inst.radiation = h[1] == 'X' ? Radiation::xray : Radiation::neutron;
      inst.time_of_flight = h[2] == 'T';
    }
    if (r.name == "ICONS" && r.bank > 0) {
      seen += (seen.empty() ? "" : ", ") + std::to_string(r.bank);
      // With no bank asked for, the first ICONS record in file order decides; later ones are only
      // listed in `seen`.
      if (bank == 0) bank = r.bank;
    }
  }
  // Captures `bank` by reference, so it must be called after the loop above has settled it. Of
  // duplicate records the first wins.
  const auto find = [&](const std::string& name) -> const Record* {
    for (const Record& r : records) {
      if (r.bank == bank && r.name == name) return &r;
    }
    return nullptr;
  };
  const Record* icons = find("ICONS");
  if (!icons) {
    reading_failed(file, 0,
                   file + ": no INS " + std::to_string(bank) + " ICONS record" +
                       (seen.empty() ? "" : " (banks: " + seen + ")"));
  }
  if (inst.time_of_flight) {
    inst.difC = value(*icons, 0, file);
    inst.difA = value(*icons, 1, file);
    inst.zero = value(*icons, 2, file);
    if (!(inst.difC > 0)) reading_failed(file, icons->line, "DIFC not above 0", icons->values[0]);
    return inst;
  }
  inst.wavelength = value(*icons, 0, file);
  if (!(*inst.wavelength > 0)) {
    reading_failed(file, icons->line, "wavelength not above 0", icons->values[0]);
  }
  // A second wavelength of 0 or none at all means a single line, and wavelength2 stays unset.
  if (icons->values.size() > 1 && value(*icons, 1, file) > 0) {
    inst.wavelength2 = value(*icons, 1, file);
  }
  if (icons->values.size() > 2) inst.zero = value(*icons, 2, file) / kCentidegreesPerDegree;

  const Record* head = find("PRCF1");
  if (!head) return inst;
  const double function_number = value(*head, 0, file);
  // Another profile (or none): no Caglioti terms to take.
  if (!(function_number >= 1 && function_number <= 4)) return inst;
  // The range test above keeps this cast defined; a fraction is dropped, so 3.7 reads as function
  // 3.
  const int function = static_cast<int>(function_number);
  std::vector<double> terms;
  std::vector<std::pair<const Record*, std::size_t>> term_at;  // each term's record and place
  // The terms run on across PRCF11, PRCF12 and so on, up to the first gap. With four values on
  // PRCF11, place 4 is the first value of PRCF12.
  for (int k = 1; k <= 9; ++k) {
    const Record* r = find("PRCF1" + std::to_string(k));
    if (!r) break;
    for (std::size_t i = 0; i < r->values.size(); ++i) {
      terms.push_back(value(*r, i, file));
      term_at.emplace_back(r, i);
    }
  }
  // Places 0 to 2 are read below without a further check.
  if (terms.size() < 3) {
    reading_failed(file, head->line, "profile function without its GU GV GW terms (PRCF11)");
  }
  // A term in range as read can leave the range of a double once converted.
  const auto converted = [&](int i, double v) {
    if (!std::isfinite(v)) {
      const auto [r, place] = term_at[static_cast<std::size_t>(i)];
      reading_failed(file, r->line,
                     r->name + " value " + std::to_string(place + 1) + " \"" +
                         shown_value(r->values[place]) + "\" is out of range",
                     r->values[place]);
    }
    return v;
  };
  inst.U = converted(0, fwhm_sq_of_variance_centideg(terms[0]));
  inst.V = converted(1, fwhm_sq_of_variance_centideg(terms[1]));
  inst.W = converted(2, fwhm_sq_of_variance_centideg(terms[2]));
  const LorentzPlaces at = lorentz_places(function);
  const auto term = [&](int i) { return terms[static_cast<std::size_t>(i)]; };
  // A term list that ends before this place leaves X unset instead of failing.
  if (at.x >= 0 && static_cast<std::size_t>(at.x) < terms.size()) {
    inst.X = converted(at.x, term(at.x) / kCentidegreesPerDegree);
  }
  if (at.y >= 0 && static_cast<std::size_t>(at.y) < terms.size()) {
    inst.Y = converted(at.y, term(at.y) / kCentidegreesPerDegree);
  }
  return inst;
}

}  // namespace magnolite
