// The Python classes of measured patterns and the extraction of their peaks.
#include "bind_pattern.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bind_outcome.h"
#include "driver/measured_pattern.h"
#include "driver/pattern_figures.h"
#include "driver/peaks_arguments.h"
#include "driver/peaks_run.h"
#include "io/reader.h"
#include "pattern/instrument_file.h"
#include "pattern/read_pattern.h"
#include "report/pattern_svg.h"
#include "report/report_svg.h"

namespace py = pybind11;

namespace magnolite::python {

namespace {

// Exposes measured patterns, instruments, calibrations and extracted peaks to Python as read-only
// classes, with functions that read them from files and run the peak extraction. A call first
// checks its keywords, then runs the C++ reader or extraction, and failures leave as
// magnolite.InputError. The extraction's outcome is moved into one PeaksData, which the Peaks
// class serves as Peak objects, numpy columns and ready-made file texts. The tie_of overloads at
// the top define each struct's state; pickling and equality both rest on them. Numeric arrays of a
// pattern are views into the C++ vectors, kept alive by the Python object that owns them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- Pickled states: each struct's members in one list, as tuples of plain values ---------------

auto tie_of(Instrument& i) {
  return std::tie(i.file, i.radiation, i.time_of_flight, i.wavelength, i.wavelength2, i.zero, i.U,
                  i.V, i.W, i.X, i.Y, i.difC, i.difA, i.difB);
}
auto tie_of(Pattern& p) { return std::tie(p.file, p.title, p.bank, p.unit, p.x, p.y, p.su); }
// Both members have a tie_of of their own, so the state nests: a tuple of two tuples.
auto tie_of(PatternData& p) { return std::tie(p.pattern, p.instrument); }
// The notes are part of the state, so two calibrations with the same numbers but different notes
// compare unequal.
auto tie_of(Calibration& c) {
  return std::tie(c.unit, c.geometry, c.zero, c.zero_su, c.zero_refined, c.displacement,
                  c.displacement_su, c.displacement_refined, c.cell_scale, c.cell_scale_su,
                  c.cell_scale_refined, c.zero_displacement_correlation, c.matched, c.rms, c.notes);
}
// The members of the inner peak are listed one by one, which spares that struct a tie_of of its
// own. The state is one flat tuple of 16 items: 7 from the peak, then 9 of the classification.
auto tie_of(ClassifiedPeak& c) {
  return std::tie(c.peak.x, c.peak.x_su, c.peak.fwhm, c.peak.height, c.peak.area, c.peak.area_su,
                  c.peak.significance, c.x_corrected, c.d, c.cls, c.forced, c.hkl, c.nearest_x,
                  c.difference, c.window, c.in_sat);
}
auto tie_of(PeakData& p) { return std::tie(p.number, p.unit, p.peak); }
auto tie_of(BasicReflection& r) { return std::tie(r.hkl, r.d, r.count); }
// The texts of the files (sat, csv, json, html) belong to the state, so an unpickled object can
// write them without running the extraction again. It also means that == compares those texts.
auto tie_of(PeaksData& d) {
  return std::tie(d.pattern, d.reference, d.difference, d.background, d.reference_scale,
                  d.calibration, d.reflections, d.peaks, d.lines, d.name, d.tolerance_x, d.sat,
                  d.csv, d.json, d.html);
}

// True for a struct that has a tie_of overload; put and take use it to choose the tuple form.
// Overloads belong above this point, because ordinary name lookup in a template sees only what is
// declared before it.
template <class X>
concept Tied = requires(X& x) {
  tie_of(x);
};
// A vector of strings or structs, which goes item by item (one of numbers goes whole).
template <class X>
struct is_vector : std::false_type {};
// vector<std::string> gives true and vector<double> gives false, so a pattern's x, y and su are
// converted by pybind11 in one step rather than through a put call for each number.
template <class X>
struct is_vector<std::vector<X>> : std::bool_constant<!std::is_arithmetic_v<X>> {};
template <class X>
struct is_optional : std::false_type {};
template <class X>
struct is_optional<std::optional<X>> : std::true_type {};

// Declared ahead because put_all and put call each other. For a plain double or a standard type
// there is no argument-dependent lookup that would find a later definition.
template <class X>
py::object put(const X& x);

// Turns a tuple of references into a Python tuple of the same length, running put on each member;
// a nested struct becomes a nested tuple.
template <class... M>
py::tuple put_all(const std::tuple<M&...>& members) {
  return std::apply([](const auto&... m) { return py::make_tuple(put(m)...); }, members);
}

// Strings as bytes (a title may hold any), enums as their values, structs as tuples.
template <class X>
py::object put(const X& x) {
  if constexpr (std::is_same_v<X, std::string>) {
    // Bytes carry the string unchanged, whereas a Python str would have to be decoded as UTF-8 and
    // would fail on other bytes. take needs no branch for this, since pybind11 loads a std::string
    // from bytes too.
    return py::bytes(x);
  } else if constexpr (std::is_enum_v<X>) {
    return py::int_(static_cast<int>(x));
  } else if constexpr (Tied<X>) {
    return put_all(tie_of(const_cast<X&>(x)));  // the members are only read
  } else if constexpr (is_optional<X>::value) {
    // An empty optional becomes None, which take reads back as empty. A value goes through put
    // again, so an optional struct such as the reference pattern becomes a tuple.
    return x ? put(*x) : py::none();
  } else if constexpr (is_vector<X>::value) {
    py::list items;
    for (const auto& item : x) items.append(put(item));
    return items;
  } else {
    // What remains are numbers, bools, vectors of numbers and the fixed-size hkl array; the last
    // two become Python lists through pybind11's STL conversions.
    return py::cast(x);
  }
}

// Declared ahead for the same reason as put: take_all and take call each other.
template <class X>
void take(const py::handle& h, X& x);

// Fills the referenced members from a tuple in the order put_all wrote them. The fold over the
// comma operator runs left to right, so t[i++] pairs item 0 with the first member, item 1 with the
// second, and so on.
template <class... M>
void take_all(const py::handle& h, const std::tuple<M&...>& members) {
  const auto t = py::reinterpret_borrow<py::tuple>(h);
  // The length is checked before any member of this struct is written. Only the count is compared
  // here; a wrong item type shows up later, as a failed cast in take.
  if (t.size() != sizeof...(M)) throw std::runtime_error("not a pickled state of magnolite");
  std::size_t i = 0;
  std::apply([&](auto&... m) { (take(t[i++], m), ...); }, members);
}

// The inverse of put; its branches must stay matched with those of put, or a state written by one
// can't be read by the other.
template <class X>
void take(const py::handle& h, X& x) {
  if constexpr (std::is_enum_v<X>) {
    x = static_cast<X>(h.cast<int>());
  } else if constexpr (Tied<X>) {
    take_all(h, tie_of(x));
  } else if constexpr (is_optional<X>::value) {
    if (h.is_none()) {
      x.reset();
    } else {
      // The optional has to hold a default value first, because take fills an existing object
      // through a reference.
      x.emplace();
      take(h, *x);
    }
  } else if constexpr (is_vector<X>::value) {
    x.clear();
    // Each item is built in place at the end of the vector and then filled, so the element type
    // must be default-constructible.
    for (const py::handle item : h) take(item, x.emplace_back());
  } else {
    x = h.cast<X>();
  }
}

// Pickling and equality by the state: two objects are equal when their states are.
template <class T, class... Extra>
void stateful(py::class_<T, Extra...>& c) {
  c.def(py::pickle([](const T& v) { return py::reinterpret_borrow<py::tuple>(put(v)); },
                   [](const py::tuple& state) {
                     T v;
                     take(state, v);
                     return v;
                   }));
  c.def(
      "__eq__",
      [](const T& a, const py::object& b) -> py::object {
        // NotImplemented lets Python try the other operand's comparison and then fall back to
        // identity, so comparing with an unrelated type gives False instead of raising.
        if (!py::isinstance<T>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        // Both states are built in full and compared as Python tuples, so the cost grows with the
        // number of points and the length of the stored texts.
        return py::bool_(put(a).equal(put(b.cast<const T&>())));
      },
      py::is_operator());
  // Makes the objects unhashable, as Python does for a class that defines only __eq__. A hash by
  // identity would let equal objects sit side by side in a set or dict.
  c.attr("__hash__") = py::none();
}

// ---- Values as Python shows them ---------------------------------------------------------------

// A read-only float64 array over `v`, which `owner` keeps alive.
py::array_t<double> view(const std::vector<double>& v, const py::handle& owner) {
  // Because a base object is passed, pybind11 wraps the vector's memory instead of copying it and
  // holds a reference to `owner`. `owner` must therefore be the Python object that contains `v`,
  // and `v` must not be resized while arrays on it exist.
  py::array_t<double> a({static_cast<py::ssize_t>(v.size())}, {sizeof(double)}, v.data(), owner);
  // An array over borrowed memory would otherwise be writable, and Python code could change the
  // pattern behind the object's back.
  a.attr("setflags")(py::arg("write") = false);
  return a;
}

// Decodes UTF-8 without failing on stray bytes: surrogateescape turns each undecodable byte into a
// lone surrogate, for example 0xE9 into U+DCE9, and encoding with the same handler restores it.
py::str text(const std::string& s) {
  PyObject* t =
      PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
  // A null result means Python has already set an error; error_already_set picks it up and carries
  // it through the C++ frames.
  if (t == nullptr) throw py::error_already_set();
  // The decode call returns a new reference, so it is stolen; borrowing it would leak one string
  // per call.
  return py::reinterpret_steal<py::str>(t);
}

py::tuple texts(const std::vector<std::string>& lines) {
  py::tuple t(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) t[i] = text(lines[i]);
  return t;
}

py::object number_or_none(const std::optional<double>& x) {
  return x ? py::object(py::float_(*x)) : py::none();
}

// Python sees the unit as a plain string, so the enum itself is never registered with pybind11.
// The return after the switch covers a value outside the three enumerators.
const char* unit_name(XUnit u) {
  switch (u) {
    case XUnit::two_theta:
      return "two_theta";
    case XUnit::tof:
      return "tof";
    case XUnit::d_spacing:
      return "d_spacing";
  }
  return "two_theta";
}

const char* radiation_name(Radiation r) {
  switch (r) {
    case Radiation::xray:
      return "xray";
    case Radiation::neutron:
      return "neutron";
    // Leaves the switch for the shared return, so this enumerator and a value outside the enum
    // read the same.
    case Radiation::unknown:
      break;
  }
  return "unknown";
}

// Drops the directories for display: "data/run1.xye" gives "run1.xye".
std::string base_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Six significant digits through Python's own formatting, without trailing zeros: 1.540593 gives
// "1.54059" and 0.5 gives "0.5".
std::string g6(double x) { return py::cast<std::string>(py::str("{:.6g}").format(x)); }

// ---- Errors
// --------------------------------------------------------------------------------------

// magnolite.InputError with the text the program shows (without its name) and the stop's fields.
[[noreturn]] void raise_input_error(std::string text, const StopReason& reason) {
  constexpr std::string_view program = "magnolite: ";
  // rfind with position 0 can match only at the start, so it is a prefix test; the program's name
  // further inside the text stays.
  if (text.rfind(program, 0) == 0) text.erase(0, program.size());
  auto known = [](const std::string& s) { return s.empty() ? py::none() : py::object(py::str(s)); };
  // The exception class is looked up in the Python package at the time of the error, so nothing
  // has to be registered or kept alive on the C++ side.
  const py::object type = py::module_::import("magnolite").attr("InputError");
  const py::object raised =
      type(text, py::arg("file") = known(reason.file),
           py::arg("line") = reason.line > 0 ? py::object(py::int_(reason.line)) : py::none(),
           py::arg("record") = known(reason.record), py::arg("value") = known(reason.value),
           py::arg("message") = reason.message.empty() ? text : reason.message);
  // The error must be set before the throw, because error_already_set takes over whatever Python
  // error is current when it is constructed.
  PyErr_SetObject(type.ptr(), raised.ptr());
  throw py::error_already_set();
}

// Errors in keyword values raise the same exception type as errors in files, but with file, line,
// record and value all None.
[[noreturn]] void bad_keyword(const std::string& text) {
  raise_input_error(text, StopReason{.message = text});
}

// The command line's message in the keywords' names: "--min-significance takes" becomes
// "min_significance= takes".
std::string in_keywords(std::string text) {
  constexpr std::string_view program = "magnolite-peaks: ";
  if (text.rfind(program, 0) == 0) text.erase(0, program.size());
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // An option counts only at the start of the text or after a space, and only with a letter
    // after the dashes. "a--b" and "-- 5" therefore pass through unchanged.
    const bool starts = text.compare(i, 2, "--") == 0 && (i == 0 || text[i - 1] == ' ') &&
                        i + 2 < text.size() &&
                        std::isalpha(static_cast<unsigned char>(text[i + 2]));
    if (!starts) {
      out += text[i++];
      continue;
    }
    i += 2;
    // Copies the option's name, turning each inner dash into an underscore, and stops at the first
    // character that is neither a letter, a digit nor a dash. The text from there on is copied as
    // it is.
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-'))
      out += text[i] == '-' ? '_' : text[i], ++i;
    out += '=';
  }
  return out;
}

// ---- Reading
// -------------------------------------------------------------------------------------

int bank_of(const py::object& bank) {
  // bool has to be excluded by name, since Python counts True as an integer and it would pass as
  // bank 1. numbers.Integral also admits numpy integers, while 2.0 is refused.
  const bool whole = !py::isinstance<py::bool_>(bank) &&
                     py::isinstance(bank, py::module_::import("numbers").attr("Integral"));
  long long n = 0;
  if (whole) {
    try {
      n = py::int_(bank).cast<long long>();
    } catch (const py::cast_error&) {
      // An integer too large for long long, such as 10**30, becomes 0 and so fails the range test
      // below with the usual message.
      n = 0;
    }
  }
  // The upper limit keeps the narrowing to int on return exact.
  if (n < 1 || n > std::numeric_limits<int>::max())
    bad_keyword("bank takes a whole number from 1, got " + py::cast<std::string>(py::repr(bank)));
  return static_cast<int>(n);
}

PatternData read_pattern_data(const std::string& path, const py::object& instrument,
                              const py::object& bank) {
  // Checked before any file is opened, so a bad bank is reported even when the path is wrong as
  // well.
  const int b = bank_of(bank);
  PatternData d;
  try {
    // An Instrument object is copied in; anything else except None is turned into a string and
    // read as a file name, which lets a pathlib.Path through. With None, d.instrument keeps its
    // default state.
    if (py::isinstance<Instrument>(instrument)) {
      d.instrument = instrument.cast<Instrument>();
    } else if (!instrument.is_none()) {
      d.instrument = read_instrument(py::cast<std::string>(py::str(instrument)), b);
    }
    // Comes after the instrument is settled, because the reader is handed a pointer to it.
    d.pattern = read_pattern(path, b, &d.instrument);
  } catch (const InputError& e) {
    // The C++ exception is translated here, so both an unreadable instrument and an unreadable
    // pattern reach Python with the file, line and record they name.
    raise_input_error(e.what(), e.reason);
  }
  return d;
}

// ---- Extraction
// ----------------------------------------------------------------------------------

// {number: class} for the peaks the caller classes itself; numbers from 1, kept by index.
std::map<std::size_t, PeakOverride> overrides_of(const py::object& given) {
  // The map is ordered by index; find_peaks_data relies on that to take the highest peak number
  // from its last entry.
  std::map<std::size_t, PeakOverride> out;
  if (given.is_none()) return out;
  // One message for each way the argument can be wrong, with the whole argument shown. It always
  // throws, so the code after a call to it is not reached.
  const auto fail = [&] {
    bad_keyword(std::string("overrides takes {peak number: '") + peak_class_name(PeakClass::extra) +
                "', '" + peak_class_name(PeakClass::basic) + "' or '" +
                peak_class_name(PeakClass::excluded) + "'}, numbers from 1, got " +
                py::cast<std::string>(py::repr(given)));
  };
  if (!py::isinstance<py::dict>(given)) fail();
  for (const auto& [key, value] : py::reinterpret_borrow<py::dict>(given)) {
    // True is an int to Python and would stand for peak 1, so bool is refused before the int test.
    if (py::isinstance<py::bool_>(key) || !py::isinstance<py::int_>(key) ||
        !py::isinstance<py::str>(value))
      fail();
    long long n = 0;
    try {
      // A number beyond long long fails the cast and is reported like any other bad key.
      n = key.cast<long long>();
    } catch (const py::cast_error&) {
      fail();
    }
    const std::string cls = value.cast<std::string>();
    // Stays none unless the text equals one of the three class names. The fourth class, residue,
    // can't be forced and is therefore rejected below.
    PeakOverride o = PeakOverride::none;
    if (cls == peak_class_name(PeakClass::extra)) o = PeakOverride::force_extra;
    if (cls == peak_class_name(PeakClass::basic)) o = PeakOverride::force_basic;
    if (cls == peak_class_name(PeakClass::excluded)) o = PeakOverride::exclude;
    if (n < 1 || o == PeakOverride::none) fail();
    // Python's peak 1 is index 0 here. The test above guarantees n >= 1, so the subtraction can't
    // wrap around in the unsigned index.
    out[static_cast<std::size_t>(n - 1)] = o;
  }
  return out;
}

// Runs the extraction on command-line arguments, with patterns already in memory taking the place
// of files. `pattern` and `reference` are copied into the input, so the caller's objects stay
// unchanged. Of the reference only the pattern is passed on, not its instrument.
PeaksData find_peaks_data(const std::vector<std::string>& args,
                          const std::optional<PatternData>& pattern,
                          const std::optional<PatternData>& reference,
                          const py::object& overrides) {
  const PeaksArguments parsed = parse_peaks_arguments(args);
  // The parser returns its complaint as text instead of throwing; the text is reworded because the
  // Python caller passed keywords, not options.
  if (!parsed.error.empty()) bad_keyword(in_keywords(parsed.error));
  PeaksInputs input;
  if (pattern) {
    input.pattern = pattern->pattern;
    input.instrument = pattern->instrument;
  }
  if (reference) input.reference = reference->pattern;
  input.peak_overrides = overrides_of(overrides);
  PeaksOutcome out = extract_peaks(parsed.options, args, input);
  // A stop is reported through the status, so it is tested before the other members of `out` are
  // used.
  if (out.status != PeaksOutcome::done) raise_input_error(out.stop_text, out.stop);
  // How many peaks exist is known only after the extraction, hence the late check. The last key of
  // the ordered map is the largest, so testing it covers them all: with 12 peaks found, an
  // override for peak 13 has index 12 and is refused as "there is no peak 13".
  if (!input.peak_overrides.empty() &&
      input.peak_overrides.rbegin()->first >= out.search.peaks.size())
    bad_keyword("overrides: there is no peak " +
                std::to_string(input.peak_overrides.rbegin()->first + 1) + ", " +
                std::to_string(out.search.peaks.size()) + " peaks were found");
  PeaksData d;
  // From here `out` is taken apart by moves, which avoids copying the curves and texts. Nothing
  // may read a moved member afterwards; the peak count above was needed before this point.
  d.pattern = PatternData{std::move(out.pattern), std::move(out.instrument)};
  d.reference = std::move(out.reference);
  d.difference = std::move(out.difference);
  d.background = std::move(out.search.background);
  d.reference_scale = out.reference_scale;
  d.calibration = std::move(out.calibration);
  d.reflections = std::move(out.reflections);
  d.peaks = std::move(out.peaks);
  d.lines = std::move(out.lines);
  // Taken from the command-line argument, not from the file of a pattern passed as an object:
  // "data/run1.xye" gives "run1".
  d.name = std::filesystem::path(parsed.options.pattern).stem().string();
  // Without an observation file tolerance_x keeps its default; the `tolerance` property returns
  // None in that case, so the default is not shown.
  if (out.sat) d.tolerance_x = out.sat->tolerance_x;
  d.sat = std::move(out.sat_text);
  d.csv = std::move(out.csv);
  d.json = std::move(out.json);
  d.html = std::move(out.html);
  return d;
}

// The pattern as the results page draws on it: the calibration places the ticks.
MeasuredPattern measured(const PeaksData& d) {
  MeasuredPattern m;
  m.pattern = d.pattern.pattern;
  m.instrument = d.pattern.instrument;
  m.calibration = d.calibration;
  return m;
}

// ---- Notebooks
// -----------------------------------------------------------------------------------

std::string svg_of(const PatternData& d) {
  const Pattern& p = d.pattern;
  PatternPlot plot;
  plot.label = "The pattern " + base_name(p.file);
  plot.x_title = std::string(x_unit_name(p.unit));
  plot.y_title = "Counts";
  plot.curves.push_back({"Observed", "obs", p.x, p.y});
  // Wrapped for Jupyter below: _repr_svg_ on the Pattern class returns this text, and the notebook
  // shows it inline.
  std::string svg = pattern_svg(plot);
  // The curves take their strokes from a style sheet, which a notebook does not have.
  const std::size_t open = svg.find('>');
  if (open != std::string::npos)
    svg.insert(open + 1, std::string("<style>") + pattern_svg_style() + "</style>");
  return svg;
}

// ---- Classes
// -------------------------------------------------------------------------------------

void bind_instrument(py::module_& m) {
  // Optional members go through number_or_none and appear as float or None, while the plain ones
  // are exposed directly. There are no setters, so Python code can't alter an instrument that a
  // pattern holds.
  py::class_<Instrument> c(m, "Instrument",
                           "What an instrument file says: the radiation, the wavelength or the "
                           "time-of-flight constants, the zero and the peak-width terms. Angles "
                           "in degrees 2theta, times in microseconds.");
  stateful(c);
  c.def_property_readonly("file", [](const Instrument& i) { return i.file; })
      .def_property_readonly("radiation",
                             [](const Instrument& i) { return radiation_name(i.radiation); })
      .def_readonly("time_of_flight", &Instrument::time_of_flight)
      .def_property_readonly("wavelength",
                             [](const Instrument& i) { return number_or_none(i.wavelength); })
      .def_property_readonly("wavelength2",
                             [](const Instrument& i) { return number_or_none(i.wavelength2); })
      .def_readonly("zero", &Instrument::zero)
      .def_property_readonly("U", [](const Instrument& i) { return number_or_none(i.U); })
      .def_property_readonly("V", [](const Instrument& i) { return number_or_none(i.V); })
      .def_property_readonly("W", [](const Instrument& i) { return number_or_none(i.W); })
      .def_property_readonly("X", [](const Instrument& i) { return number_or_none(i.X); })
      .def_property_readonly("Y", [](const Instrument& i) { return number_or_none(i.Y); })
      .def_readonly("difC", &Instrument::difC)
      .def_readonly("difA", &Instrument::difA)
      .def_readonly("difB", &Instrument::difB)
      .def("__repr__", [](const Instrument& i) {
        std::string t = "<magnolite.Instrument";
        if (!i.file.empty()) t += " " + py::cast<std::string>(py::repr(py::str(i.file)));
        t += std::string(" ") + radiation_name(i.radiation);
        // Time of flight is tested first, so such an instrument shows difC even when it also has a
        // wavelength.
        if (i.time_of_flight) {
          t += " time of flight, difC " + g6(i.difC);
        } else if (i.wavelength) {
          t += ", wavelength " + g6(*i.wavelength);
        }
        return t + ">";
      });
}

void bind_pattern_class(py::module_& m) {
  py::class_<PatternData> c(m, "Pattern",
                            "One bank of a measured pattern: x increasing (unit: two_theta in "
                            "degrees, tof in microseconds, or d_spacing in angstrom), the counts "
                            "y and their standard uncertainties su, as read-only numpy arrays; "
                            "the instrument says what x is.");
  stateful(c);
  c.def_property_readonly("file", [](const PatternData& d) { return d.pattern.file; })
      .def_property_readonly("title", [](const PatternData& d) { return text(d.pattern.title); })
      .def_property_readonly("bank", [](const PatternData& d) { return d.pattern.bank; })
      .def_property_readonly("unit", [](const PatternData& d) { return unit_name(d.pattern.unit); })
      .def_property_readonly(
          "x_title", [](const PatternData& d) { return std::string(x_unit_name(d.pattern.unit)); })
      .def_property_readonly("x",
                             [](const py::object& self) {
                               // These three getters take `self` as a Python object, not as a C++
                               // reference, because the array needs that object as its owner. A
                               // Python variable holding only the array thus keeps the pattern in
                               // memory.
                               return view(self.cast<const PatternData&>().pattern.x, self);
                             })
      .def_property_readonly("y",
                             [](const py::object& self) {
                               return view(self.cast<const PatternData&>().pattern.y, self);
                             })
      .def_property_readonly("su",
                             [](const py::object& self) {
                               return view(self.cast<const PatternData&>().pattern.su, self);
                             })
      .def_readonly("instrument", &PatternData::instrument)
      .def_property_readonly(
          "wavelength",
          [](const PatternData& d) { return number_or_none(d.instrument.wavelength); },
          "Angstrom; None for time of flight or when no instrument gave it.")
      .def("__len__", [](const PatternData& d) { return d.pattern.x.size(); })
      .def("_repr_svg_", [](const PatternData& d) { return text(svg_of(d)); })
      .def("__repr__", [](const PatternData& d) {
        const Pattern& p = d.pattern;
        std::string t = "<magnolite.Pattern " +
                        py::cast<std::string>(py::repr(py::str(base_name(p.file)))) + " bank " +
                        std::to_string(p.bank) + ": " + std::to_string(p.x.size()) + " points";
        // front and back are undefined on an empty vector, so the range is left out when there are
        // no points.
        if (!p.x.empty())
          t += ", " + std::string(x_unit_name(p.unit)) + " " + g6(p.x.front()) + " to " +
               g6(p.x.back());
        if (d.instrument.wavelength) t += ", wavelength " + g6(*d.instrument.wavelength);
        return t + ">";
      });
}

void bind_calibration(py::module_& m) {
  // All values are as the extraction left them. The *_refined flags are separate members, so a
  // caller can tell a refined value from one that was not refined.
  py::class_<Calibration> c(m, "Calibration",
                            "The zero (and for 2theta the sample displacement) refined on the "
                            "basic phase's peaks, and the scale of its cell; in the pattern's x "
                            "unit.");
  stateful(c);
  c.def_property_readonly("geometry",
                          [](const Calibration& k) { return geometry_name(k.geometry); })
      .def_readonly("zero", &Calibration::zero)
      .def_readonly("zero_su", &Calibration::zero_su)
      .def_readonly("zero_refined", &Calibration::zero_refined)
      .def_readonly("displacement", &Calibration::displacement)
      .def_readonly("displacement_su", &Calibration::displacement_su)
      .def_readonly("displacement_refined", &Calibration::displacement_refined)
      .def_readonly("cell_scale", &Calibration::cell_scale)
      .def_readonly("cell_scale_su", &Calibration::cell_scale_su)
      .def_readonly("cell_scale_refined", &Calibration::cell_scale_refined)
      .def_readonly("zero_displacement_correlation", &Calibration::zero_displacement_correlation)
      .def_readonly("matched", &Calibration::matched, "Basic peaks matched at the end.")
      .def_readonly("rms", &Calibration::rms, "Of their differences, in x units.")
      .def_property_readonly("notes", [](const Calibration& k) { return texts(k.notes); })
      .def("__repr__", [](const Calibration& k) {
        return "<magnolite.Calibration zero=" + g6(k.zero) + " zero_su=" + g6(k.zero_su) +
               " displacement=" + g6(k.displacement) + " cell_scale=" + g6(k.cell_scale) +
               " matched=" + std::to_string(k.matched) + ">";
      });
}

// hkl is unset when the peak has no nearest basic reflection; otherwise the three indices become a
// tuple, which unlike a list can serve as a dict key.
py::object hkl_or_none(const PeakData& p) {
  if (!p.peak.hkl) return py::none();
  const auto& h = *p.peak.hkl;
  return py::make_tuple(h[0], h[1], h[2]);
}

void bind_peak(py::module_& m) {
  // Each PeakData carries its own number and unit besides the fitted values, so a Peak stays
  // complete when its Peaks object is gone.
  py::class_<PeakData> c(m, "Peak",
                         "A fitted peak, in its pattern's x unit: position x and its su, FWHM, "
                         "height above the background, area and its su, I/sigma (significance), "
                         "its class and the nearest basic reflection.");
  stateful(c);
  c.def_readonly("number", &PeakData::number, "From 1, as the peaks table numbers it.")
      .def_property_readonly("x", [](const PeakData& p) { return p.peak.peak.x; })
      .def_property_readonly("x_su", [](const PeakData& p) { return p.peak.peak.x_su; })
      .def_property_readonly("fwhm", [](const PeakData& p) { return p.peak.peak.fwhm; })
      .def_property_readonly("height", [](const PeakData& p) { return p.peak.peak.height; })
      .def_property_readonly("area", [](const PeakData& p) { return p.peak.peak.area; })
      .def_property_readonly("area_su", [](const PeakData& p) { return p.peak.peak.area_su; })
      .def_property_readonly(
          "significance", [](const PeakData& p) { return p.peak.peak.significance; },
          "I / sigma(I).")
      .def_property_readonly(
          "x_corrected", [](const PeakData& p) { return p.peak.x_corrected; },
          "x less the zero and the displacement.")
      .def_property_readonly(
          "d", [](const PeakData& p) { return p.peak.d; }, "Angstrom.")
      .def_property_readonly(
          "peak_class", [](const PeakData& p) { return peak_class_name(p.peak.cls); },
          "extra, basic, excluded or residue.")
      .def_property_readonly(
          "forced", [](const PeakData& p) { return p.peak.forced; },
          "The class was given (overrides), not found.")
      .def_property_readonly(
          "in_sat", [](const PeakData& p) { return p.peak.in_sat; },
          "One of the observations of the observation file.")
      .def_property_readonly("hkl", &hkl_or_none, "The nearest basic reflection, or None.")
      .def_property_readonly(
          "nearest_x",
          [](const PeakData& p) -> py::object {
            // nearest_x is a plain double that has a meaning only together with hkl, so hkl
            // decides whether a number or None is shown. `difference` follows the same rule.
            return p.peak.hkl ? py::object(py::float_(p.peak.nearest_x)) : py::none();
          },
          "The nearest basic reflection's position at the calibration, or None.")
      .def_property_readonly(
          "difference",
          [](const PeakData& p) -> py::object {
            return p.peak.hkl ? py::object(py::float_(p.peak.difference)) : py::none();
          },
          "x - nearest_x, or None.")
      .def_property_readonly(
          "window", [](const PeakData& p) { return p.peak.window; },
          "Within it of a basic reflection the peak is basic.")
      .def("__repr__", [](const PeakData& p) {
        // Four digits for 2theta and two for the other units, used for the position and its su
        // alike.
        const int digits = p.unit == XUnit::two_theta ? 4 : 2;
        std::string t = "<magnolite.Peak " + std::to_string(p.number) +
                        " x=" + fixed(p.peak.peak.x, digits) + "(" +
                        fixed(p.peak.peak.x_su, digits) + ") " + peak_class_name(p.peak.cls) +
                        " I/sigma=" + fixed(p.peak.peak.significance, 1);
        if (p.peak.hkl) {
          const auto& h = *p.peak.hkl;
          t += " nearest=(" + std::to_string(h[0]) + " " + std::to_string(h[1]) + " " +
               std::to_string(h[2]) + ")";
        }
        return t + ">";
      });
}

// Joins a copy of peak i with its number (index 0 is peak 1) and the pattern's unit. The index is
// not checked here, so callers must keep it below the number of peaks.
PeakData peak_at(const PeaksData& d, std::size_t i) {
  return PeakData{static_cast<int>(i + 1), d.pattern.pattern.unit, d.peaks[i]};
}

// Every column of the peaks as one numpy array each.
py::dict table_of(const PeaksData& d) {
  const std::size_t n = d.peaks.size();
  // Builds one column by calling `value` on each peak with its index. The return type of `value`
  // sets the numpy type: double, int or bool. That type comes from decltype, which evaluates
  // nothing, so peaks[0] is harmless when there are no peaks.
  auto column = [&](auto value) {
    using V = decltype(value(d.peaks[0], 0));
    py::array_t<V> a(static_cast<py::ssize_t>(n));
    auto* data = a.mutable_data();
    for (std::size_t i = 0; i < n; ++i) data[i] = value(d.peaks[i], i);
    return a;
  };
  py::dict t;
  t["number"] =
      column([](const ClassifiedPeak&, std::size_t i) { return static_cast<int>(i + 1); });
  t["x"] = column([](const ClassifiedPeak& c, std::size_t) { return c.peak.x; });
  t["x_su"] = column([](const ClassifiedPeak& c, std::size_t) { return c.peak.x_su; });
  t["fwhm"] = column([](const ClassifiedPeak& c, std::size_t) { return c.peak.fwhm; });
  t["height"] = column([](const ClassifiedPeak& c, std::size_t) { return c.peak.height; });
  t["area"] = column([](const ClassifiedPeak& c, std::size_t) { return c.peak.area; });
  t["area_su"] = column([](const ClassifiedPeak& c, std::size_t) { return c.peak.area_su; });
  t["significance"] =
      column([](const ClassifiedPeak& c, std::size_t) { return c.peak.significance; });
  t["x_corrected"] = column([](const ClassifiedPeak& c, std::size_t) { return c.x_corrected; });
  t["d"] = column([](const ClassifiedPeak& c, std::size_t) { return c.d; });
  py::list classes;
  for (const ClassifiedPeak& c : d.peaks) classes.append(peak_class_name(c.cls));
  // "U8" holds up to eight characters, just enough for "excluded"; numpy would silently cut a
  // longer class name. Giving the type also keeps it the same for an empty table.
  t["peak_class"] = py::module_::import("numpy").attr("array")(classes, "U8");
  t["forced"] = column([](const ClassifiedPeak& c, std::size_t) { return c.forced; });
  t["in_sat"] = column([](const ClassifiedPeak& c, std::size_t) { return c.in_sat; });
  // An integer array has no NaN, so rows without a reflection are filled with zeros, and has_hkl
  // tells them apart from real indices.
  py::array_t<int> hkl({static_cast<py::ssize_t>(n), py::ssize_t{3}});
  auto h = hkl.mutable_unchecked<2>();
  for (std::size_t i = 0; i < n; ++i)
    for (py::ssize_t j = 0; j < 3; ++j) h(i, j) = d.peaks[i].hkl ? (*d.peaks[i].hkl)[j] : 0;
  t["hkl"] = hkl;
  t["has_hkl"] = column([](const ClassifiedPeak& c, std::size_t) { return c.hkl.has_value(); });
  // NaN stands where the Peak class gives None, which keeps the column a float64 array.
  t["nearest_x"] =
      column([](const ClassifiedPeak& c, std::size_t) { return c.hkl ? c.nearest_x : kNaN; });
  t["difference"] =
      column([](const ClassifiedPeak& c, std::size_t) { return c.hkl ? c.difference : kNaN; });
  t["window"] = column([](const ClassifiedPeak& c, std::size_t) { return c.window; });
  return t;
}

// The basic reflections at the calibration: those that fall on the pattern's x.
py::dict reflections_of(const PeaksData& d) {
  std::vector<double> x, spacing;
  std::vector<int> count;
  std::vector<std::array<int, 3>> hkl;
  for (const BasicReflection& r : d.reflections) {
    // Converts the reflection's d to a position in the pattern's unit, with the refined
    // calibration applied.
    const double at = calibrated_x(d.calibration, d.pattern.instrument, r.d);
    // A reflection without a finite position is dropped from all four vectors at once, so row i of
    // each array in the result describes the same reflection.
    if (!std::isfinite(at)) continue;
    x.push_back(at);
    spacing.push_back(r.d);
    count.push_back(r.count);
    hkl.push_back(r.hkl);
  }
  py::array_t<int> h({static_cast<py::ssize_t>(hkl.size()), py::ssize_t{3}});
  auto hv = h.mutable_unchecked<2>();
  for (std::size_t i = 0; i < hkl.size(); ++i)
    for (py::ssize_t j = 0; j < 3; ++j) hv(i, j) = hkl[i][j];
  py::dict t;
  t["hkl"] = h;
  // No base object is passed here, so numpy gets its own copy; the local vectors are gone once the
  // function returns.
  t["d"] = py::array_t<double>(spacing.size(), spacing.data());
  t["x"] = py::array_t<double>(x.size(), x.data());
  t["count"] = py::array_t<int>(count.size(), count.data());
  return t;
}

void bind_peaks(py::module_& m) {
  py::class_<PeaksData> c(m, "Peaks",
                          "What find_peaks found: the peaks (a sequence of Peak), the "
                          "calibration, the basic phase's reflections and the files "
                          "magnolite-peaks writes.");
  stateful(c);
  c.def_property_readonly(
       "peaks",
       [](const PeaksData& d) {
         // A new tuple of new Peak objects is built on each access. Peaks from two accesses are
         // equal by state but not identical, and a loop is cheaper over a stored tuple.
         py::tuple t(d.peaks.size());
         for (std::size_t i = 0; i < d.peaks.size(); ++i) t[i] = py::cast(peak_at(d, i));
         return t;
       },
       "Every peak by x (Peak).")
      .def("__len__", [](const PeaksData& d) { return d.peaks.size(); })
      .def("__getitem__",
           [](const PeaksData& d, py::ssize_t i) {
             const auto n = static_cast<py::ssize_t>(d.peaks.size());
             // Negative indices count from the end as in Python lists: with 5 peaks, -1 becomes 4,
             // while -6 becomes -1 and is refused.
             if (i < 0) i += n;
             // The class defines no __iter__, so a Python for loop calls this with 0, 1, 2 and so
             // on, and the IndexError is what ends it. Another exception type would break
             // iteration.
             if (i < 0 || i >= n) throw py::index_error("peak index out of range");
             return peak_at(d, static_cast<std::size_t>(i));
           })
      .def("table", &table_of,
           "Every column of the peaks as a numpy array: number, x, x_su, fwhm, height, area, "
           "area_su, significance, x_corrected, d, peak_class, forced, in_sat, hkl (n x 3; 0 0 0 "
           "where has_hkl is False), has_hkl, nearest_x and difference (NaN without hkl), "
           "window.")
      .def("basic_reflections", &reflections_of,
           "The basic phase's reflections on the pattern at the calibration: hkl (n x 3), d "
           "(angstrom), x, count (equivalents at that d).")
      .def_readonly("pattern", &PeaksData::pattern)
      .def_property_readonly(
          "reference",
          [](const PeaksData& d) -> py::object {
            // Only the bare pattern of the reference is stored, so it is paired with the main
            // pattern's instrument. The result is a copy, made anew on each access.
            if (!d.reference) return py::none();
            return py::cast(PatternData{*d.reference, d.pattern.instrument});
          },
          "The reference pattern, or None.")
      .def_property_readonly("reference_scale",
                             [](const PeaksData& d) -> py::object {
                               // The scale is stored in either case but says something only with a
                               // reference, so None is returned without one.
                               return d.reference ? py::object(py::float_(d.reference_scale))
                                                  : py::none();
                             })
      .def_property_readonly(
          "difference",
          [](const py::object& self) -> py::object {
            const auto& d = self.cast<const PeaksData&>();
            // An empty vector is the mark for "no difference", so it becomes None and not an array
            // of length 0.
            if (d.difference.empty()) return py::none();
            return view(d.difference, self);
          },
          "The pattern less the scaled reference, on the pattern's x, or None.")
      .def_property_readonly(
          "background",
          [](const py::object& self) {
            return view(self.cast<const PeaksData&>().background, self);
          },
          "Under the peaks searched (of the difference with a reference), on the pattern's x.")
      .def_readonly("calibration", &PeaksData::calibration)
      .def_property_readonly(
          "lines", [](const PeaksData& d) { return texts(d.lines); },
          "What magnolite-peaks tells on its console.")
      .def_readonly("name", &PeaksData::name,
                    "NAME, as magnolite-peaks names its files NAME.sat ...: the pattern's stem.")
      .def_property_readonly(
          "tolerance",
          [](const PeaksData& d) -> py::object {
            // The text of the observation file decides for this property and the next, so both are
            // None together.
            return d.sat.empty() ? py::none() : py::object(py::float_(d.tolerance_x));
          },
          "The tolerance of the observation file in x units, or None when no extra peak.")
      .def_property_readonly(
          "observations_text",
          [](const PeaksData& d) -> py::object {
            if (d.sat.empty()) return py::none();
            return text(d.sat);
          },
          "The observation file NAME.sat, or None when there is no extra peak.")
      .def_property_readonly(
          "s_max", [](const PeaksData& d) { return pattern_top_s(measured(d)); },
          "The largest S = 1/d (1/angstrom) the pattern reaches: the k search of a problem "
          "from these peaks lists its candidates' satellites up to it.")
      .def(
          "x_of_s",
          [](const PeaksData& d, const py::array_t<double, py::array::forcecast>& s) {
            // Copies the pattern once for the whole array; the loop below then reuses it for each
            // element.
            const MeasuredPattern on = measured(d);
            // The result has the shape of the input, so a two-dimensional array of S gives a
            // two-dimensional array of positions.
            py::array_t<double> x(s.request().shape);
            const auto* in = s.data();
            auto* out = x.mutable_data();
            // S in single precision, as the search computes it (the view holds the number the
            // JSON writes, which reads back to the same float).
            for (py::ssize_t i = 0; i < s.size(); ++i)
              out[i] = pattern_x_of_s(on, static_cast<float>(in[i]));
            return x;
          },
          py::arg("s"),
          "The positions in the pattern's x of spacings S = 1/d (1/angstrom, taken in single "
          "precision as the search computes them) of the cell of the observation file, as the "
          "results page places them; NaN where the pattern has none.")
      .def(
          "to_csv", [](const PeaksData& d) { return text(d.csv); }, "NAME.peaks.csv.")
      .def(
          "to_json", [](const PeaksData& d) { return text(d.json); }, "NAME.peaks.json.")
      .def(
          "write_csv", [](const PeaksData& d, const py::object& p) { write_bytes(p, d.csv); },
          py::arg("path"))
      .def(
          "write_json", [](const PeaksData& d, const py::object& p) { write_bytes(p, d.json); },
          py::arg("path"))
      .def(
          "write_report", [](const PeaksData& d, const py::object& p) { write_bytes(p, d.html); },
          py::arg("path"), "Writes the peaks page, NAME.peaks.html.")
      .def(
          "write_observations",
          [](const PeaksData& d, const py::object& p) {
            // Tested before the path is touched, so a refused call neither creates an empty file
            // nor overwrites an existing one.
            if (d.sat.empty())
              bad_keyword("no extra peak among the " + std::to_string(d.peaks.size()) +
                          " peaks found: there is no observation file to write");
            // The stored bytes are written without decoding, so the file equals the extraction's
            // text byte for byte. The other write methods work the same way.
            write_bytes(p, d.sat);
          },
          py::arg("path"), "Writes NAME.sat as magnolite-peaks writes it.")
      .def("__repr__", [](const PeaksData& d) {
        int extra = 0;
        // The comparison adds 0 or 1, so this counts the peaks of class extra.
        for (const ClassifiedPeak& p : d.peaks) extra += p.cls == PeakClass::extra;
        return "<magnolite.Peaks of " +
               py::cast<std::string>(py::repr(py::str(base_name(d.pattern.pattern.file)))) + ": " +
               std::to_string(d.peaks.size()) + " peaks, " + std::to_string(extra) + " extra>";
      });
}

}  // namespace

// The classes are registered before the functions, and each class before those that return it.
// pybind11 writes a signature when a function is defined and can name a Python type only if it is
// already registered.
void bind_pattern(py::module_& m) {
  bind_instrument(m);
  bind_pattern_class(m);
  bind_calibration(m);
  bind_peak(m);
  bind_peaks(m);
  m.def(
      "read_pattern",
      [](const std::string& path, const py::object& instrument, const py::object& bank) {
        return read_pattern_data(path, instrument, bank);
      },
      py::arg("path"), py::arg("instrument") = py::none(), py::arg("bank") = 1,
      "Reads one bank of a pattern file, with the instrument (a file name or an Instrument).");
  m.def(
      "read_instrument",
      [](const std::string& path, const py::object& bank) {
        try {
          // bank_of may throw inside this try, but it throws a Python error and not an InputError,
          // so that passes through the catch unchanged.
          return read_instrument(path, bank_of(bank));
        } catch (const InputError& e) {
          raise_input_error(e.what(), e.reason);
        }
      },
      py::arg("path"), py::arg("bank") = 1);
  // No argument has a default, so the caller must pass all four. None for `pattern` or `reference`
  // becomes an empty optional, and the extraction then works from the command line's own names.
  m.def("find_peaks", &find_peaks_data, py::arg("args"), py::arg("pattern"), py::arg("reference"),
        py::arg("overrides"),
        "The extraction of magnolite-peaks on its command line `args`, on the patterns given in "
        "place of those the command line names.");
}

}  // namespace magnolite::python
