// NAME.peaks.csv and NAME.peaks.json.
#include "pattern/peak_tables.h"

#include <cmath>
#include <cstdio>

#include "io/numbers.h"

namespace magnolite {

namespace {

// Turns classified peaks and the run's settings into a CSV table and an indented JSON document.
// Finite reals in both pass through num in their shortest digits; a non-finite one becomes the
// word null in JSON and an empty cell in CSV. The JSON is built from the inside out: an Object is
// filled by chained calls, rendered with str(), and its text handed as a raw value to the Object
// or array around it. Indents are passed by hand, so each has to match the depth at which the text
// ends up.
std::string num(double x) {
  if (!std::isfinite(x)) return "null";
  char buf[32];
  const auto r = numbers::shortest(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

std::string num(float x) {
  if (!std::isfinite(x)) return "null";
  char buf[32];
  const auto r = numbers::shortest(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

std::string csv_num(double x) { return std::isfinite(x) ? num(x) : ""; }

// A JSON string literal: quotes, backslashes and control characters escaped.
std::string quote(const std::string& s) {
  std::string q = "\"";
  for (const char ch : s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below 0x20. As
    // unsigned they are copied unchanged, which keeps UTF-8 text intact.
    const auto u = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      q += '\\';
      q += ch;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      q += buf;
    } else {
      q += ch;
    }
  }
  return q + "\"";
}

// Members of one JSON object on one line each, at an indent.
class Object {
 public:
  // The indent is that of the line the opening brace stands on: members go two spaces deeper and
  // the closing brace returns to it.
  explicit Object(int indent) : indent_(indent) {}
  // The value goes in as it is, so it must already be valid JSON: a rendered object or array, a
  // number, a quoted string or null. The comma is written before each member but the first, so no
  // trailing comma can arise. Members appear in call order, and a repeated key is not detected.
  Object& raw(const std::string& key, const std::string& value) {
    text_ +=
        (text_.empty() ? "" : ",\n") + std::string(indent_ + 2, ' ') + quote(key) + ": " + value;
    return *this;
  }
  // Int arguments arrive here converted to double, which holds every 32-bit int exactly.
  Object& number(const std::string& key, double v) { return raw(key, num(v)); }
  Object& string(const std::string& key, const std::string& v) { return raw(key, quote(v)); }
  Object& boolean(const std::string& key, bool v) { return raw(key, v ? "true" : "false"); }
  std::string str() const {
    // The opening brace gets no indent because it follows its key, or the array's own padding, on
    // the same line.
    return text_.empty() ? "{}" : "{\n" + text_ + "\n" + std::string(indent_, ' ') + "}";
  }

 private:
  int indent_;
  std::string text_;
};

// Items are rendered JSON already. Only the first line of an item is padded here, so an item of
// several lines must have been built with an indent of indent + 2.
std::string array_of(const std::vector<std::string>& items, int indent) {
  if (items.empty()) return "[]";
  std::string s = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i)
    s += std::string(indent + 2, ' ') + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
  return s + std::string(indent, ' ') + "]";
}

std::string numbers_of(const std::array<double, 6>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + num(v[i]);
  return s + "]";
}

// Built by appending: g++ 12 at -O3 takes "text" + std::string for an overlapping copy
// (-Wrestrict).
std::string hkl_of(const std::array<int, 3>& h) {
  std::string s = "[";
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) s += ", ";
    s += std::to_string(h[i]);
  }
  return s += ']';
}

// Needed before array_of, which inserts its items without quoting them.
std::vector<std::string> quoted(const std::vector<std::string>& v) {
  std::vector<std::string> q;
  for (const std::string& s : v) q.push_back(quote(s));
  return q;
}

std::string optional_number(const std::optional<double>& v) { return v ? num(*v) : "null"; }

// One range from 10.5 to 12.5 gives [[10.5, 12.5]], and no ranges give [].
std::string ranges_of(const std::vector<std::pair<double, double>>& ranges) {
  std::string s = "[";
  for (std::size_t i = 0; i < ranges.size(); ++i)
    s += (i ? ", [" : "[") + num(ranges[i].first) + ", " + num(ranges[i].second) + "]";
  return s + "]";
}

}  // namespace

std::string peaks_csv(const std::vector<ClassifiedPeak>& peaks) {
  std::string s =
      "index,x,x_su,x_corrected,d,fwhm,height,area,area_su,significance,class,forced,in_sat,h,k,"
      "l,nearest_x,difference,window\n";
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    const ClassifiedPeak& c = peaks[i];
    const Peak& p = c.peak;
    // Rows count from 1, while the vector counts from 0.
    s += std::to_string(i + 1);
    // The order here must follow the header row, since nothing else ties a value to its column.
    for (const double v :
         {p.x, p.x_su, c.x_corrected, c.d, p.fwhm, p.height, p.area, p.area_su, p.significance}) {
      s += ',';
      s += csv_num(v);
    }
    s += ',';
    s += peak_class_name(c.cls);
    s += c.forced ? ",1" : ",0";
    s += c.in_sat ? ",1" : ",0";
    // Both branches write five cells (h, k, l, nearest_x, difference), so each row keeps the
    // header's 19 columns.
    if (c.hkl) {
      for (const int h : *c.hkl) {
        s += ',';
        s += std::to_string(h);
      }
      for (const double v : {c.nearest_x, c.difference}) {
        s += ',';
        s += csv_num(v);
      }
    } else {
      // Five commas open five empty cells; the comma before window is added after the branch.
      s += ",,,,,";
    }
    s += ',';
    s += csv_num(c.window);
    s += '\n';
  }
  return s;
}

std::string peaks_json(const PeaksRun& run, const Instrument& inst, const Calibration& calibration,
                       const BasicPhase& phase, const std::vector<ClassifiedPeak>& peaks) {
  // Sections sit one level inside the document, hence indent 2, and arrays within them start on
  // member lines, hence indent 4.
  Object inputs(2);
  // A missing file name becomes null, not an empty string. A phase whose source is --cell likewise
  // gives a null structure, though basic_phase still records that source as it stands.
  inputs.string("pattern", run.pattern_file)
      .raw("reference", run.reference_file.empty() ? "null" : quote(run.reference_file))
      .raw("instrument", run.instrument_file.empty() ? "null" : quote(run.instrument_file))
      .raw("structure", phase.source == "--cell" ? "null" : quote(phase.source))
      .number("bank", run.bank)
      .raw("arguments", array_of(quoted(run.arguments), 4));

  Object options(2);
  options.string("x_unit", std::string(x_unit_name(run.unit)))
      .number("window_fwhm_fraction", run.window.fwhm_fraction)
      .number("window_su_multiple", run.window.su_multiple)
      .raw("d_min", optional_number(run.d_min))
      .number("tolerance_fwhm_fraction", tolerance_fwhm_fraction)
      .number("tolerance_su_multiple", tolerance_su_multiple)
      .number("tolerance_x", run.tolerance_x)
      .raw("tolerance_file", num(run.tolerance_file))  // the float the file holds
      .number("extra_peaks_dropped", run.dropped)
      .raw("exclude", ranges_of(run.exclude));

  Object cal(2);
  // Instrument constants and calibration results share this section: instrument_zero is the
  // instrument's own value, zero the calibration's.
  cal.raw("wavelength", inst.wavelength ? num(*inst.wavelength) : "null")
      .boolean("time_of_flight", calibration.unit == XUnit::tof)
      .number("difC", inst.difC)
      .number("difA", inst.difA)
      .number("difB", inst.difB)
      .number("instrument_zero", inst.zero)
      .string("geometry", geometry_name(calibration.geometry))
      .number("zero", calibration.zero)
      .number("zero_su", calibration.zero_su)
      .boolean("zero_refined", calibration.zero_refined)
      .number("displacement", calibration.displacement)
      .number("displacement_su", calibration.displacement_su)
      .boolean("displacement_refined", calibration.displacement_refined)
      .number("cell_scale", calibration.cell_scale)
      .number("cell_scale_su", calibration.cell_scale_su)
      .boolean("cell_scale_refined", calibration.cell_scale_refined)
      .number("zero_displacement_correlation", calibration.zero_displacement_correlation)
      .number("matched", calibration.matched)
      .number("rms", calibration.rms)
      .raw("notes", array_of(quoted(calibration.notes), 4));

  Object basic(2);
  basic.string("source", phase.source)
      .raw("cell", numbers_of(phase.cell))
      .string("space_group", phase.space_group)
      .number("space_group_number", phase.space_group_number)
      .string("centring", std::string(1, phase.centring))
      .raw("operations", array_of(quoted(phase.operations), 4))
      .raw("notes", array_of(quoted(phase.notes), 4));

  // Derived here from the phase, not passed in, so the section describes the same phase as
  // basic_phase above.
  const SearchLattice lattice = search_lattice(phase);
  Object search(2);
  search.raw("cell", numbers_of(lattice.cell))
      .number("lattice", code_of(lattice.centring))
      .boolean("primitive_of_centred", lattice.primitive_of_centred)
      .string("note", lattice.note);

  // The key is written in every document; its value stays null unless the run has a reference fit.
  std::string fit = "null";
  if (run.reference_fit) {
    Object f(2);
    f.number("scale", run.reference_fit->scale)
        .number("stretch", run.reference_fit->stretch)
        .number("b0", run.reference_fit->b0)
        .number("b1", run.reference_fit->b1)
        .number("xm", run.reference_fit->xm);
    fit = f.str();
  }

  std::vector<std::string> rows;
  for (const ClassifiedPeak& c : peaks) {
    // Indent 4 matches array_of(rows, 2) below, which pads each row by 2 + 2 spaces.
    Object o(4);
    // Without an hkl, nearest_x and difference are forced to null whatever the peak's fields hold,
    // in step with the empty CSV cells.
    o.number("x", c.peak.x)
        .number("x_su", c.peak.x_su)
        .number("x_corrected", c.x_corrected)
        .number("d", c.d)
        .number("fwhm", c.peak.fwhm)
        .number("height", c.peak.height)
        .number("area", c.peak.area)
        .number("area_su", c.peak.area_su)
        .number("significance", c.peak.significance)
        .string("class", peak_class_name(c.cls))
        .boolean("forced", c.forced)
        .boolean("in_sat", c.in_sat)
        .raw("hkl", c.hkl ? hkl_of(*c.hkl) : "null")
        .raw("nearest_x", c.hkl ? num(c.nearest_x) : "null")
        .raw("difference", c.hkl ? num(c.difference) : "null")
        .number("window", c.window);
    rows.push_back(o.str());
  }

  Object doc(0);
  // Every part is already rendered, so raw is used; string would quote whole objects as text.
  doc.raw("inputs", inputs.str())
      .raw("options", options.str())
      .raw("calibration", cal.str())
      .raw("basic_phase", basic.str())
      .raw("search_lattice", search.str())
      .raw("reference_fit", fit)
      .raw("peaks", array_of(rows, 2));
  return doc.str() + "\n";
}

}  // namespace magnolite
