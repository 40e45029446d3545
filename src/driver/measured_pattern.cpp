// The measured pattern behind a problem: from magnolite-peaks in memory, or read back from
// NAME.peaks.json and the files it names.
#include "driver/measured_pattern.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "io/reader.h"
#include "pattern/basic_phase.h"
#include "pattern/difference.h"
#include "pattern/read_kit.h"
#include "pattern/read_pattern.h"

namespace magnolite {

namespace {

using nlohmann::json;

// What a message quotes of the document (a value, the parser's own words) is the document's
// bytes: shown printable and cut short, as the readers show a value.
constexpr std::size_t kLongestQuote = 200;

// Each refusal of the document's content ends here. The message may carry bytes of the document,
// so it goes through shown_value, while the file name in front is left whole. As the function does
// not return, callers go on as if their test had passed.
[[noreturn]] void bad(const std::string& file, const std::string& message,
                      const std::string& value = {}) {
  throw InputError({.message = file + ": " + shown_value(message, kLongestQuote),
                    .file = file,
                    .value = shown_value(value)});
}

// The JSON value at a dotted path ("calibration.zero"), which must be there.
class Reader {
 public:
  // Keeps a reference to the document, not a copy, so the JSON value must outlive the Reader and
  // the references that at() and array() return.
  Reader(const json& doc, std::string file) : doc_(doc), file_(std::move(file)) {}

  const json& at(const std::string& path) const {
    const json* v = &doc_;
    std::size_t from = 0;
    // For "calibration.zero" the first round cuts at 11 and takes "calibration"; the second finds
    // no dot, takes "zero" up to the size 16 and sets `from` to 17, which ends the loop.
    while (from <= path.size()) {
      const std::size_t dot = std::min(path.find('.', from), path.size());
      const std::string key = path.substr(from, dot - from);
      // Both tests are needed before the lookup: operator[] on a const JSON value requires the key
      // to exist and does not report a missing one.
      if (!v->is_object() || !v->contains(key)) bad(file_, "no key " + path);
      v = &(*v)[key];
      from = dot + 1;
    }
    return *v;
  }
  double number(const std::string& path) const { return number_of(at(path), path); }
  // Separate from number() for values that no dotted path reaches, such as array elements; `path`
  // serves only the message here.
  double number_of(const json& v, const std::string& path) const {
    if (!v.is_number()) bad(file_, "the key " + path + " is not a number: " + v.dump(), v.dump());
    const double x = v.get<double>();
    if (!std::isfinite(x)) bad(file_, "the key " + path + " is not a finite number", v.dump());
    return x;
  }
  std::optional<double> optional_number(const std::string& path) const {
    const json& v = at(path);
    // Null means "not given", but the key itself must still be there, since at() refuses a missing
    // one.
    if (v.is_null()) return std::nullopt;
    return number_of(v, path);
  }
  bool boolean(const std::string& path) const {
    const json& v = at(path);
    if (!v.is_boolean()) bad(file_, "the key " + path + " is not true or false: " + v.dump());
    return v.get<bool>();
  }
  std::string text(const std::string& path) const {
    const json& v = at(path);
    if (!v.is_string()) bad(file_, "the key " + path + " is not a string: " + v.dump(), v.dump());
    return v.get<std::string>();
  }
  std::optional<std::string> optional_text(const std::string& path) const {
    if (at(path).is_null()) return std::nullopt;
    return text(path);
  }
  const json& array(const std::string& path) const {
    const json& v = at(path);
    if (!v.is_array()) bad(file_, "the key " + path + " is not an array", v.dump());
    return v;
  }
  const std::string& file() const { return file_; }

 private:
  const json& doc_;
  std::string file_;
};

// The slash is kept, so a name can be appended directly: "data/a.json" gives "data/", and "a.json"
// gives "", which leaves the name relative to the current directory.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A file the JSON document names: as given when it is there (absolute, or from the current
// directory), else beside the document.
std::string located(const std::string& name, const std::string& json_file, const std::string& key) {
  namespace fs = std::filesystem;
  // With an error code, is_regular_file answers false on a failure such as a forbidden directory
  // instead of throwing.
  std::error_code ec;
  // An absolute name is returned even when nothing is there, because looking beside the document
  // makes no sense for it; the read that follows has to deal with its absence.
  if (fs::is_regular_file(name, ec) || (!name.empty() && name.front() == '/')) return name;
  const std::string beside = folder_of(json_file) + name;
  if (fs::is_regular_file(beside, ec)) return beside;
  bad(json_file, "the file " + name + " of the key " + key + " is not found (nor " + beside + ")",
      name);
}

PeakClass class_of(const std::string& name, const std::string& file, std::size_t i) {
  // Compares with the names from peak_class_name, so the spelling is defined in one place. A new
  // class must be added to this list before documents that use it can be read.
  for (const PeakClass c :
       {PeakClass::extra, PeakClass::basic, PeakClass::excluded, PeakClass::residue}) {
    if (name == peak_class_name(c)) return c;
  }
  bad(file, "peaks[" + std::to_string(i) + "].class is not a peak class: \"" + name + "\"", name);
}

Geometry geometry_of(const std::string& name, const std::string& file) {
  for (const Geometry g : {Geometry::debye_scherrer, Geometry::bragg_brentano}) {
    if (name == geometry_name(g)) return g;
  }
  bad(file, "the key calibration.geometry is not a geometry: \"" + name + "\"", name);
}

Instrument instrument_of(const Reader& r) {
  Instrument inst;
  // A null name leaves inst.file as it was constructed; the values of the instrument come from the
  // document, not from that file.
  if (const auto file = r.optional_text("inputs.instrument")) inst.file = *file;
  inst.wavelength = r.optional_number("calibration.wavelength");
  if (inst.wavelength && !(*inst.wavelength > 0))
    bad(r.file(), "the key calibration.wavelength is not positive");
  inst.time_of_flight = r.boolean("calibration.time_of_flight");
  inst.difC = r.number("calibration.difC");
  inst.difA = r.number("calibration.difA");
  inst.difB = r.number("calibration.difB");
  // The instrument's own zero, kept apart from calibration.zero, which goes into Calibration.
  inst.zero = r.number("calibration.instrument_zero");
  return inst;
}

// The unit comes from the pattern just read, not from the document, so the pattern has to be read
// before this is called.
Calibration calibration_of(const Reader& r, XUnit unit) {
  Calibration c;
  c.unit = unit;
  c.geometry = geometry_of(r.text("calibration.geometry"), r.file());
  c.zero = r.number("calibration.zero");
  c.zero_su = r.number("calibration.zero_su");
  c.zero_refined = r.boolean("calibration.zero_refined");
  c.displacement = r.number("calibration.displacement");
  c.displacement_su = r.number("calibration.displacement_su");
  c.displacement_refined = r.boolean("calibration.displacement_refined");
  c.cell_scale = r.number("calibration.cell_scale");
  if (!(c.cell_scale > 0)) bad(r.file(), "the key calibration.cell_scale is not positive");
  return c;
}

BasicPhase phase_of(const Reader& r) {
  BasicPhase p;
  p.source = r.text("basic_phase.source");
  const json& cell = r.array("basic_phase.cell");
  // Checked before the loop, which indexes six elements without further tests.
  if (cell.size() != 6) bad(r.file(), "the key basic_phase.cell does not hold six numbers");
  for (std::size_t i = 0; i < 6; ++i) {
    p.cell[i] = r.number_of(cell[i], "basic_phase.cell[" + std::to_string(i) + "]");
    if (!(p.cell[i] > 0))
      bad(r.file(), "the key basic_phase.cell holds a value that is not positive");
  }
  p.space_group = r.text("basic_phase.space_group");
  const double number = r.number("basic_phase.space_group_number");
  // JSON numbers arrive as double, so a fraction such as 62.5 is refused here and the cast below
  // is exact. 0 is accepted along with 1 to 230.
  if (number < 0 || number > 230 || number != std::floor(number))
    bad(r.file(), "the key basic_phase.space_group_number is not a space-group number",
        r.at("basic_phase.space_group_number").dump());
  p.space_group_number = static_cast<int>(number);
  const std::string centring = r.text("basic_phase.centring");
  // The length is tested first, so centring[0] exists when it is looked up, and "PI" is refused
  // although both letters are in the list.
  if (centring.size() != 1 || std::string("PABCIFR").find(centring[0]) == std::string::npos)
    bad(r.file(), "the key basic_phase.centring is not a lattice symbol: \"" + centring + "\"",
        centring);
  p.centring = centring[0];
  for (const json& op : r.array("basic_phase.operations")) {
    if (!op.is_string())
      bad(r.file(), "the key basic_phase.operations holds a value that is not a string");
    p.operations.push_back(op.get<std::string>());
  }
  // All operations are tried before the phase is handed on, so the message can name the document
  // and quote the operation at fault.
  if (const std::optional<std::string> op = unreadable_operation(p)) {
    bad(r.file(), "the key basic_phase.operations holds \"" + *op + "\", not a symmetry operation",
        *op);
  }
  return p;
}

std::vector<MeasuredPeak> peaks_of(const Reader& r) {
  std::vector<MeasuredPeak> out;
  const json& peaks = r.array("peaks");
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    const std::string at = "peaks[" + std::to_string(i) + "]";
    // Wraps a single element, but only for number_of and its messages; the path in them is put
    // together by hand, as "peaks[3].d", because at() knows no array indexes.
    const Reader one(peaks[i], r.file());
    auto number = [&](const char* key) {
      if (!peaks[i].is_object() || !peaks[i].contains(key))
        bad(r.file(), "no key " + at + "." + key);
      return one.number_of(peaks[i][key], at + "." + key);
    };
    MeasuredPeak p;
    // This first call also establishes that the element is an object, which the plain lookups of
    // "class" and "in_sat" below rely on.
    p.x = number("x");
    p.d = number("d");
    p.significance = number("significance");
    if (!peaks[i].contains("class") || !peaks[i]["class"].is_string())
      bad(r.file(), "the key " + at + ".class is not a string");
    p.cls = class_of(peaks[i]["class"].get<std::string>(), r.file(), i);
    if (!peaks[i].contains("in_sat") || !peaks[i]["in_sat"].is_boolean())
      bad(r.file(), "the key " + at + ".in_sat is not true or false");
    p.in_sat = peaks[i]["in_sat"].get<bool>();
    out.push_back(p);
  }
  return out;
}

std::vector<std::pair<double, double>> ranges_of(const Reader& r) {
  std::vector<std::pair<double, double>> out;
  const json& doc_ranges = r.array("options.exclude");
  for (std::size_t i = 0; i < doc_ranges.size(); ++i) {
    const std::string at = "options.exclude[" + std::to_string(i) + "]";
    const json& v = doc_ranges[i];
    // The size is tested before v[0] and v[1] are read. Both ends share one path in a message
    // about a value that is not a number.
    if (!v.is_array() || v.size() != 2) bad(r.file(), "the key " + at + " is not a pair LO, HI");
    out.emplace_back(r.number_of(v[0], at), r.number_of(v[1], at));
  }
  return out;
}

std::string whole_text(const std::string& path) {
  // Binary mode keeps the bytes as they are. An empty file gives an empty string, which the JSON
  // parser then refuses.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError({.message = path + ": cannot be read", .file = path});
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

MeasuredPattern measured_pattern_of(const PeaksOutcome& extracted, const PeaksOptions& options) {
  MeasuredPattern m;
  m.source = extracted.pattern.file;
  m.pattern = extracted.pattern;
  m.reference = extracted.reference;
  m.difference = extracted.difference;
  m.instrument = extracted.instrument;
  m.calibration = extracted.calibration;
  m.reflections = extracted.reflections;
  for (const ClassifiedPeak& c : extracted.peaks) {
    // The values are given by position, so their order must stay that of the fields of
    // MeasuredPeak.
    m.peaks.push_back({c.peak.x, c.d, c.peak.significance, c.cls, c.in_sat});
  }
  m.excluded = options.exclude;
  return m;
}

MeasuredPattern read_measured_pattern(const std::string& peaks_json) {
  const std::string text = whole_text(peaks_json);
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    // The parser's text can quote the document, so it passes through bad(), which makes it
    // printable and cuts it.
    bad(peaks_json, std::string("not a JSON document (") + e.what() + ")");
  }
  const Reader r(doc, peaks_json);
  MeasuredPattern m;
  m.source = peaks_json;
  // The order matters from here on: read_pattern is given the instrument, calibration_of needs the
  // unit of the pattern, and the checks after it depend on that unit as well.
  m.instrument = instrument_of(r);
  const double bank = r.number("inputs.bank");
  // A whole number from 0 to 1000, so the cast is exact. The same bank is used for the pattern and
  // for the reference.
  if (bank < 0 || bank > 1000 || bank != std::floor(bank))
    bad(peaks_json, "the key inputs.bank is not a bank number", r.at("inputs.bank").dump());
  const int b = static_cast<int>(bank);
  m.pattern = read_pattern(located(r.text("inputs.pattern"), peaks_json, "inputs.pattern"), b,
                           &m.instrument);
  m.calibration = calibration_of(r, m.pattern.unit);
  // The wavelength may be null in general, so it can be required only now that the unit is known;
  // the same holds for a positive difC with time of flight.
  if (m.pattern.unit == XUnit::two_theta && !m.instrument.wavelength)
    bad(peaks_json, "the key calibration.wavelength is null for a pattern in 2theta");
  if (m.pattern.unit == XUnit::tof && !(m.instrument.difC > 0))
    bad(peaks_json, "the key calibration.difC is not positive for a time-of-flight pattern");
  // A null reference leaves both the reference and the difference unset.
  if (const auto ref = r.optional_text("inputs.reference")) {
    m.reference = read_pattern(located(*ref, peaks_json, "inputs.reference"), b, &m.instrument);
    const json& f = r.at("reference_fit");
    // Without this test the first r.number below would answer "no key reference_fit.scale", which
    // hides that the whole fit is null.
    if (f.is_null()) bad(peaks_json, "the key reference_fit is null with a reference");
    const ReferenceFit fit{r.number("reference_fit.scale"), r.number("reference_fit.stretch"),
                           r.number("reference_fit.b0"), r.number("reference_fit.b1"),
                           r.number("reference_fit.xm")};
    // The difference is computed again from the two patterns and the stored fit; the document's
    // own curve is not read.
    m.difference = difference_of(m.pattern, *m.reference, fit);
  }
  // The reflections are also computed anew, from the phase and down to the smallest d that the
  // pattern reaches, so they need the pattern and the instrument first.
  m.reflections = basic_reflections(phase_of(r), smallest_d(m.pattern, m.instrument));
  m.peaks = peaks_of(r);
  m.excluded = ranges_of(r);
  return m;
}

float pattern_top_s(const MeasuredPattern& m) {
  const Pattern& p = m.pattern;
  if (p.x.empty()) return 0;
  double s = 0;
  // Both ends are tried because d falls with x in 2theta but grows with it in time of flight. Ends
  // at d = 10 and d = 0.8 give 0.1 and 1.25, and 1.25 is returned.
  for (const double x : {p.x.front(), p.x.back()}) {
    const double d =
        d_of_corrected_x(p.unit, m.instrument, corrected_x(m.calibration, m.instrument, x));
    // An end without a finite, positive d, such as a corrected angle of 0, is passed over. If
    // neither end counts, the result is 0, as for an empty pattern.
    if (std::isfinite(d) && d > 0) s = std::max(s, 1 / d);
  }
  return static_cast<float>(s);
}

}  // namespace magnolite
