// magnolite._core: the problem record, the reader and the searches for the Python package.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bind_outcome.h"
#include "console/console.h"
#include "driver/file_names.h"
#include "geometry/lattice.h"
#include "io/reader.h"
#include "session.h"
#include "version.h"

namespace py = pybind11;

namespace magnolite::python {

namespace {

// The largest worker count a run takes, as the command line's --threads.
constexpr int kMaxThreads = 1024;
// The centring codes of record K1, 1 (P) to 5 (C).
constexpr int kLatticeCodes = 5;

[[noreturn]] void bad_value(std::string message, std::string value = {}) {
  throw InputError(StopReason{.message = std::move(message), .value = std::move(value)});
}

std::string repr_of(const py::handle& v) { return py::cast<std::string>(py::repr(v)); }

// A whole number of Python's (not a bool), as numbers.Integral says.
bool whole_number(const py::handle& v) {
  return !py::isinstance<py::bool_>(v) &&
         py::isinstance(v, py::module_::import("numbers").attr("Integral"));
}

// A whole number within [low, high], or none.
std::optional<long long> whole_in(const py::handle& v, long long low, long long high) {
  if (!whole_number(v)) return std::nullopt;
  try {
    const long long n = py::int_(py::reinterpret_borrow<py::object>(v)).cast<long long>();
    if (n >= low && n <= high) return n;
  } catch (const py::cast_error&) {
  }
  return std::nullopt;
}

// The options of a search as the keywords give them, checked as the command line checks them.
SearchRequest checked_request(const py::object& threads, const py::object& new_tolerance,
                              const py::object& max_unexplained, const py::object& omit,
                              const py::object& zero) {
  SearchRequest request;
  if (!threads.is_none()) {
    const auto n = whole_in(threads, 1, kMaxThreads);
    if (!n) {
      bad_value("threads takes a whole number from 1 to " + std::to_string(kMaxThreads) +
                " or None, got " + repr_of(threads));
    }
    request.threads = static_cast<int>(*n);
  }
  if (!new_tolerance.is_none()) {
    py::object value;
    try {
      value = py::float_(new_tolerance);
    } catch (const py::error_already_set&) {
      bad_value("new_tolerance must be a positive number, got " + repr_of(new_tolerance));
    }
    const double x = value.cast<double>();
    if (!(x > 0 && std::isfinite(x))) {
      bad_value("new_tolerance must be a positive number, got " + repr_of(value));
    }
    request.new_tolerance = static_cast<float>(x);
  }
  const auto n = whole_in(max_unexplained, 0, max_obs);
  if (!n) {
    bad_value("max_unexplained takes a whole number from 0 to " + std::to_string(max_obs) +
              ", got " + repr_of(max_unexplained));
  }
  request.max_unexplained = static_cast<int>(*n);
  if (whole_number(omit)) {
    const auto one =
        whole_in(omit, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!one) bad_value("omit takes observation numbers from 1 (as [2, 5]), got " + repr_of(omit));
    request.omit.push_back(static_cast<int>(*one));
  } else if (!omit.is_none()) {
    bool taken = !py::isinstance<py::str>(omit) && py::hasattr(omit, "__iter__");
    if (taken) {
      for (const py::handle item : omit) {
        const auto number =
            whole_in(item, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (!number) {
          taken = false;
          break;
        }
        request.omit.push_back(static_cast<int>(*number));
      }
    }
    if (!taken)
      bad_value("omit takes observation numbers from 1 (as [2, 5]), got " + repr_of(omit));
  }
  if (!zero.is_none()) {
    const bool real = !py::isinstance<py::bool_>(zero) &&
                      py::isinstance(zero, py::module_::import("numbers").attr("Real"));
    const double x = real ? py::float_(zero).cast<double>() : 0.0;
    if (!real || !std::isfinite(x)) {
      bad_value("zero takes an offset in degrees 2theta, got " + repr_of(zero));
    }
    request.zero_offset = static_cast<float>(x);
  }
  return request;
}

// The letter of each centring code, as the lattice names it.
char lattice_letter(int code) {
  return Lattice(std::array<float, 6>{1, 1, 1, 90, 90, 90}, code).centring();
}

py::dict lattice_letters() {
  py::dict letters;
  for (int code = 1; code <= kLatticeCodes; ++code) {
    letters[py::str(std::string(1, lattice_letter(code)))] = code;
  }
  return letters;
}

// Record K1's centring code from a letter (any case) or a code.
int lattice_code(const py::object& lattice) {
  if (py::isinstance<py::str>(lattice)) {
    const std::string given = py::cast<std::string>(lattice);
    for (int code = 1; code <= kLatticeCodes; ++code) {
      if (given.size() == 1 &&
          std::toupper(static_cast<unsigned char>(given[0])) == lattice_letter(code)) {
        return code;
      }
    }
  } else if (const auto code = whole_in(lattice, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max())) {
    return static_cast<int>(*code);
  }
  std::string letters;
  for (int code = 1; code <= kLatticeCodes; ++code) {
    if (code > 1) letters += code == kLatticeCodes ? " or " : ", ";
    letters += lattice_letter(code);
  }
  bad_value("lattice takes " + letters + " (or the codes 1 to " + std::to_string(kLatticeCodes) +
                "), got " + repr_of(lattice),
            repr_of(lattice));
}

// The fields of the record by name, for fields() and for the values of a keyword problem.
struct IntField {
  const char* name;
  int ProblemRecord::*member;
};
struct FloatField {
  const char* name;
  float ProblemRecord::*member;
};
struct CellField {
  const char* name;
  std::array<float, 6> ProblemRecord::*member;
};
struct ObsField {
  const char* name;
  std::array<float, max_obs> ProblemRecord::*member;
};

using R = ProblemRecord;
constexpr IntField kIntFields[] = {
    {"NOBS", &R::NOBS},
    {"Nsol", &R::Nsol},
    {"Idat", &R::Idat},
    {"Ind", &R::Ind},
    {"Kvt", &R::Kvt},
    {"IaMax", &R::IaMax},
    {"IbMax", &R::IbMax},
    {"IcMax", &R::IcMax},
    {"n_cell_trials", &R::n_cell_trials},
    {"crystal_system", &R::crystal_system},
    {"lattice", &R::lattice},
    {"harmonic_index", &R::harmonic_index},
    {"k_axis", &R::k_axis},
    {"kx_eq_ky", &R::kx_eq_ky},
    {"kz_zero", &R::kz_zero},
    {"ky_eq_kz", &R::ky_eq_kz},
    {"kx_zero", &R::kx_zero},
    {"kx_eq_kz", &R::kx_eq_kz},
    {"ky_zero", &R::ky_zero},
    {"k_ranges_given", &R::k_ranges_given},
    {"ndiv_x", &R::ndiv_x},
    {"ndiv_y", &R::ndiv_y},
    {"ndiv_z", &R::ndiv_z},
};
constexpr FloatField kFloatFields[] = {
    {"tolerance", &R::tolerance},
    {"wavelength", &R::wavelength},
    {"expected_max_r", &R::expected_max_r},
    {"smax", &R::smax},
    {"Kxmin", &R::Kxmin},
    {"Kxmax", &R::Kxmax},
    {"Kymin", &R::Kymin},
    {"Kymax", &R::Kymax},
    {"Kzmin", &R::Kzmin},
    {"Kzmax", &R::Kzmax},
    {"r_max", &R::r_max},
};
constexpr CellField kCellFields[] = {
    {"cell", &R::cell}, {"cell_min", &R::cell_min}, {"cell_max", &R::cell_max}};
constexpr ObsField kObsFields[] = {{"obs_value", &R::obs_value},
                                   {"sobs", &R::sobs},
                                   {"tth_obs", &R::tth_obs},
                                   {"sobs_error", &R::sobs_error}};

// Filled by derive_observations, never given.
bool derived(std::string_view name) {
  return name == "NOBS" || name == "Kvt" || name == "expected_max_r" || name == "smax" ||
         name == "sobs" || name == "tth_obs" || name == "sobs_error";
}

py::dict record_fields(const ProblemRecord& p) {
  py::dict d;
  d["title"] = py::bytes(p.title);
  for (const IntField& f : kIntFields) d[f.name] = p.*f.member;
  for (const FloatField& f : kFloatFields) d[f.name] = p.*f.member;
  for (const CellField& f : kCellFields) {
    const auto& a = p.*f.member;
    d[f.name] = py::make_tuple(a[0], a[1], a[2], a[3], a[4], a[5]);
  }
  const int n = std::clamp(p.NOBS, 0, max_obs);
  for (const ObsField& f : kObsFields) {
    py::tuple t(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) t[static_cast<std::size_t>(i)] = (p.*f.member)[i];
    d[f.name] = t;
  }
  return d;
}

// A keyword problem from the record's fields by name; the observations as obs_value.
ProblemData problem_from_dict(const py::dict& values) {
  ProblemRecord p;
  int n_obs = 0;
  for (const auto& [key, value] : values) {
    const std::string name = py::cast<std::string>(key);
    bool known = false;
    if (name == "title") {
      p.title = py::cast<std::string>(value);
      known = true;
    }
    for (const IntField& f : kIntFields) {
      if (name == f.name && !derived(name)) {
        p.*f.member = py::cast<int>(value);
        known = true;
      }
    }
    for (const FloatField& f : kFloatFields) {
      if (name == f.name && !derived(name)) {
        p.*f.member = static_cast<float>(py::cast<double>(value));
        known = true;
      }
    }
    for (const CellField& f : kCellFields) {
      if (name == f.name) {
        const auto v = py::cast<std::vector<double>>(value);
        if (v.size() != 6) bad_value(name + " takes 6 values");
        for (std::size_t j = 0; j < 6; ++j) (p.*f.member)[j] = static_cast<float>(v[j]);
        known = true;
      }
    }
    if (name == "obs_value") {
      const auto v = py::cast<std::vector<double>>(value);
      // The count as given (above max_obs the problem stops before its observations are used).
      n_obs = static_cast<int>(std::min<std::size_t>(
          v.size(), static_cast<std::size_t>(std::numeric_limits<int>::max())));
      for (std::size_t i = 0; i < v.size() && i < max_obs; ++i) {
        p.obs_value[i] = static_cast<float>(v[i]);
      }
      known = true;
    }
    if (!known) bad_value("not a field that can be given: " + name);
  }
  return problem_from_values(std::move(p), n_obs);
}

// Lines as bytes: the title may hold any bytes; the package decodes.
py::list byte_lines(const std::vector<std::string>& lines) {
  py::list out;
  for (const std::string& line : lines) out.append(py::bytes(line));
  return out;
}

// Raises magnolite.InputError (a ValueError) from what the stop knows: its text is the message,
// with the file, line and record ahead of it when the line is known; fields not known are None.
void raise_input_error(const StopReason& reason) {
  auto known = [](const std::string& s) { return s.empty() ? py::none() : py::object(py::str(s)); };
  try {
    const py::object type = py::module_::import("magnolite").attr("InputError");
    const py::object raised =
        type(located_message(reason), py::arg("file") = known(reason.file),
             py::arg("line") = reason.line > 0 ? py::object(py::int_(reason.line)) : py::none(),
             py::arg("record") = known(reason.record), py::arg("value") = known(reason.value),
             py::arg("message") = reason.message);
    PyErr_SetObject(type.ptr(), raised.ptr());
  } catch (py::error_already_set& failed) {
    failed.restore();  // the package could not make it: that error instead
  }
}

// Runs `work` on its own thread with the GIL released. The calling thread (the main one, where
// Python runs its signal handlers) checks for signals every few milliseconds; when a handler
// raises (KeyboardInterrupt for Ctrl-C), the stop token is set, the search stops at its next
// check point, and that exception is raised here.
template <class Work>
auto run_interruptible(Work work) {
  StopToken stop;
  std::optional<decltype(work(stop))> result;
  std::exception_ptr failure;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::optional<py::error_already_set> raised;
  {
    py::gil_scoped_release release;
    std::thread worker([&] {
      try {
        result.emplace(work(stop));
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard lock(m);
      done = true;
      cv.notify_all();
    });
    std::unique_lock lock(m);
    while (!done) {
      if (cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) break;
      if (raised) continue;
      lock.unlock();
      {
        py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) raised.emplace();
      }
      lock.lock();
      if (raised) stop.request(SIGINT);
    }
    lock.unlock();
    worker.join();
  }
  if (raised) throw *raised;
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace

}  // namespace magnolite::python

PYBIND11_MODULE(_core, m) {
  using namespace magnolite;
  using namespace magnolite::python;
  m.doc() = "The problem record, the reader and the searches of magnolite.";
  m.attr("version") = kVersion;
  m.attr("max_obs") = max_obs;
  m.attr("max_threads") = kMaxThreads;
  py::list fields;
  fields.append("title");
  for (const IntField& f : kIntFields) fields.append(f.name);
  for (const FloatField& f : kFloatFields) fields.append(f.name);
  for (const CellField& f : kCellFields) fields.append(f.name);
  for (const ObsField& f : kObsFields) fields.append(f.name);
  m.attr("field_names") = py::tuple(fields);
  m.attr("lattice_letters") = lattice_letters();
  bind_outcome(m);

  py::register_exception_translator([](std::exception_ptr e) {
    try {
      if (e) std::rethrow_exception(e);
    } catch (const FatalStop& stop) {
      raise_input_error(stop.reason);
    } catch (const InputError& error) {
      raise_input_error(error.reason);
    } catch (const Interrupted&) {
      PyErr_SetNone(PyExc_KeyboardInterrupt);
    }
  });

  py::class_<ProblemData>(m, "ProblemData")
      .def("fields", [](const ProblemData& d) { return record_fields(d.record); })
      .def_readonly("from_file", &ProblemData::from_file)
      .def_property_readonly("echo", [](const ProblemData& d) { return py::bytes(d.echo); })
      .def_property_readonly("echo_console",
                             [](const ProblemData& d) { return byte_lines(d.echo_console); });

  m.def(
      "read_problem",
      [](const py::bytes& content, const std::string& name) {
        return read_problem(std::string(content), name);
      },
      py::arg("content"), py::arg("name"),
      "Reads an observation file given as bytes; name is the file name the messages give.");
  m.def("make_problem", &problem_from_dict, py::arg("values"),
        "A problem from the record's fields by name (obs_value for the observations).");
  m.def(
      "search",
      [](const py::object& problem, int kvt, const py::object& threads,
         const py::object& new_tolerance, std::optional<bool> full_zone,
         const py::object& max_unexplained, const py::object& omit, const py::object& zero) {
        const ProblemData& data = problem.attr("_data").cast<const ProblemData&>();
        const py::object input_file = problem.attr("input_file");
        SearchRequest request =
            checked_request(threads, new_tolerance, max_unexplained, omit, zero);
        request.kvt = kvt;
        // None: the whole zone where the metric needs it, as the program's --fom.
        request.full_zone = full_zone.value_or(false);
        request.full_zone_where_needed = !full_zone.has_value();
        if (!input_file.is_none()) {
          const FileNames names = names_from_command_line(py::cast<std::string>(input_file));
          request.input_file = py::cast<std::string>(input_file);
          request.results_file = names.results_file;
        }
        SearchData found = run_interruptible([&](const StopToken& stop) {
          SearchRequest r = request;
          r.stop = &stop;
          return run_search(data, r);
        });
        return make_result(std::move(found), problem);
      },
      py::arg("problem"), py::arg("kvt"), py::arg("threads") = py::none(),
      py::arg("new_tolerance") = py::none(), py::arg("full_zone") = std::nullopt,
      py::arg("max_unexplained") = 0, py::arg("omit") = py::none(), py::arg("zero") = py::none(),
      "Runs the search (kvt 0: multiple cell, 1: propagation vector) on a magnolite.Problem with "
      "the GIL released; the options as magnolite.k_search takes them.");
  m.def("lattice_code", &lattice_code, py::arg("lattice"),
        "The centring code of a lattice given by its letter (any case) or by its code.");
}
