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
#include "bind_pattern.h"
#include "console/console.h"
#include "driver/file_names.h"
#include "io/reader.h"
#include "problem/record_fields.h"
#include "session.h"
#include "version.h"

namespace py = pybind11;

namespace magnolite::python {

namespace {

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
    const auto n = whole_in(threads, 1, max_run_threads);
    if (!n) {
      bad_value("threads takes a whole number from 1 to " + std::to_string(max_run_threads) +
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

py::dict lattice_letters() {
  py::dict letters;
  for (const CentringName& c : centring_names()) {
    letters[py::str(std::string(1, c.letter))] = code_of(c.centring);
  }
  return letters;
}

// Record K1's centring code from a letter (any case) or a code.
int lattice_code(const py::object& lattice) {
  if (py::isinstance<py::str>(lattice)) {
    const std::string given = py::cast<std::string>(lattice);
    if (given.size() == 1) {
      if (const auto centring = centring_of_letter(given[0])) return code_of(*centring);
    }
  } else if (const auto code = whole_in(lattice, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max())) {
    return static_cast<int>(*code);
  }
  const auto names = centring_names();
  std::string letters;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) letters += i + 1 == names.size() ? " or " : ", ";
    letters += names[i].letter;
  }
  bad_value("lattice takes " + letters + " (or the codes " +
                std::to_string(code_of(names.front().centring)) + " to " +
                std::to_string(code_of(names.back().centring)) + "), got " + repr_of(lattice),
            repr_of(lattice));
}

// The fields of the record by name, for fields() and for the values of a keyword problem: those
// of the observation file (problem/record_fields), then what the module adds.
using R = ProblemRecord;
// The cell and its ranges as six values (the file gives the ranges as half-widths).
struct CellField {
  const char* name;
  std::array<float, 6> R::*member;
};
constexpr CellField kCellFields[] = {
    {"cell", &R::cell}, {"cell_min", &R::cell_min}, {"cell_max", &R::cell_max}};
// Derived by the reader, never given: for each observation, and for the problem.
struct ObsField {
  const char* name;
  std::array<float, max_obs> R::*member;
};
constexpr ObsField kDerivedObsFields[] = {
    {"sobs", &R::sobs}, {"tth_obs", &R::tth_obs}, {"sobs_error", &R::sobs_error}};
struct FloatField {
  const char* name;
  float R::*member;
};
constexpr FloatField kDerivedFields[] = {{"expected_max_r", &R::expected_max_r},
                                         {"smax", &R::smax}};

// Fields of the file that a keyword problem does not give: NOBS counts the observations, Kvt
// follows from the search called.
bool counted_or_chosen(std::string_view name) { return name == "NOBS" || name == "Kvt"; }

py::tuple float_tuple(const float* values, std::size_t n) {
  py::tuple t(n);
  for (std::size_t i = 0; i < n; ++i) t[i] = values[i];
  return t;
}

py::object field_object(const RecordField& field, const ProblemRecord& p) {
  const FieldValue value = field_value(field, p);
  if (const auto* text = std::get_if<std::string>(&value)) return py::bytes(*text);
  if (const auto* n = std::get_if<int>(&value)) return py::int_(*n);
  if (const auto* x = std::get_if<float>(&value)) return py::float_(*x);
  const auto& values = std::get<std::vector<float>>(value);
  return float_tuple(values.data(), values.size());
}

py::list field_names() {
  py::list names;
  for (const RecordField& f : record_fields()) names.append(std::string(f.name));
  for (const CellField& f : kCellFields) names.append(f.name);
  for (const FloatField& f : kDerivedFields) names.append(f.name);
  for (const ObsField& f : kDerivedObsFields) names.append(f.name);
  return names;
}

py::dict fields_of(const ProblemRecord& p) {
  py::dict d;
  for (const RecordField& f : record_fields()) d[py::str(std::string(f.name))] = field_object(f, p);
  for (const CellField& f : kCellFields) d[f.name] = float_tuple((p.*f.member).data(), 6);
  for (const FloatField& f : kDerivedFields) d[f.name] = p.*f.member;
  const auto n = static_cast<std::size_t>(std::clamp(p.NOBS, 0, max_obs));
  for (const ObsField& f : kDerivedObsFields) d[f.name] = float_tuple((p.*f.member).data(), n);
  return d;
}

// A keyword problem from the record's fields by name (the cell and its ranges as six values
// each); the observations as obs_value.
ProblemData problem_from_dict(const py::dict& values) {
  ProblemRecord p;
  int n_obs = 0;
  for (const auto& [key, value] : values) {
    const std::string name = py::cast<std::string>(key);
    const RecordField* field = field_named(name);
    const auto cell = std::find_if(std::begin(kCellFields), std::end(kCellFields),
                                   [&](const CellField& f) { return name == f.name; });
    if (cell != std::end(kCellFields)) {
      const auto v = py::cast<std::vector<double>>(value);
      if (v.size() != 6) bad_value(name + " takes 6 values");
      for (std::size_t j = 0; j < 6; ++j) (p.*cell->member)[j] = static_cast<float>(v[j]);
    } else if (field == nullptr || counted_or_chosen(name)) {
      bad_value("not a field that can be given: " + name);
    } else if (kind_of(*field) == FieldKind::observations) {
      const auto v = py::cast<std::vector<double>>(value);
      // The count as given (above max_obs the problem stops before its observations are used).
      n_obs = static_cast<int>(std::min<std::size_t>(
          v.size(), static_cast<std::size_t>(std::numeric_limits<int>::max())));
      for (std::size_t i = 0; i < v.size() && i < max_obs; ++i) {
        p.obs_value[i] = static_cast<float>(v[i]);
      }
    } else if (kind_of(*field) == FieldKind::text) {
      set_field_value(*field, p, py::cast<std::string>(value));
    } else if (kind_of(*field) == FieldKind::integer) {
      set_field_value(*field, p, py::cast<int>(value));
    } else {
      set_field_value(*field, p, static_cast<float>(py::cast<double>(value)));
    }
  }
  return problem_from_values(std::move(p), n_obs);
}

// Record M2's crystal-system code from a name ("hexagonal") or a code.
int crystal_system_code(const py::object& system) {
  if (py::isinstance<py::str>(system)) {
    if (const auto named = crystal_system_named(py::cast<std::string>(system))) {
      return code_of(*named);
    }
  } else if (const auto code = whole_in(system, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max())) {
    return static_cast<int>(*code);
  }
  std::string names;
  const auto all = crystal_system_names();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) names += i + 1 == all.size() ? " or " : ", ";
    names += "'" + std::string(all[i].name) + "'";
  }
  bad_value("crystal_system takes " + names + " (or their codes), got " + repr_of(system),
            repr_of(system));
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
    // Leaves the error pending in the interpreter and returns normally, which is how an exception
    // translator reports to pybind11.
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
  // The worker refers to this and the locals below by reference, so it must be joined before the
  // function leaves their scope.
  StopToken stop;
  // Optional because the worker constructs the value later; the result type needs no default
  // constructor.
  std::optional<decltype(work(stop))> result;
  std::exception_ptr failure;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::optional<py::error_already_set> raised;
  {
    // From here to the end of the block this thread may not touch Python objects except under the
    // acquire below, and `work` may not touch them at all.
    py::gil_scoped_release release;
    std::thread worker([&] {
      try {
        result.emplace(work(stop));
      } catch (...) {
        // An exception that left the thread function would terminate the process, so it is carried
        // over and rethrown in the caller.
        failure = std::current_exception();
      }
      // Setting done under the mutex keeps the waiter from missing the notification between its
      // test and its sleep.
      std::lock_guard lock(m);
      done = true;
      cv.notify_all();
    });
    std::unique_lock lock(m);
    while (!done) {
      // Returns true as soon as the work is done, false after 20 ms without that; the predicate
      // absorbs spurious wakeups.
      if (cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) break;
      // Once a handler has raised, signals are no longer checked and the loop just waits for the
      // work to notice the stop token.
      if (raised) continue;
      // Python handlers may run for a while, and the worker must be able to take the mutex and
      // finish meanwhile.
      lock.unlock();
      {
        py::gil_scoped_acquire acquire;
        // Nonzero means a handler raised. Building error_already_set takes the pending exception
        // out of the interpreter, which needs the GIL held here.
        if (PyErr_CheckSignals() != 0) raised.emplace();
      }
      lock.lock();
      if (raised) stop.request(SIGINT);
    }
    lock.unlock();
    // After the join, result and failure can be read without the lock.
    worker.join();
  }
  // The handler's exception wins over whatever the worker left, be it the Interrupted caused by
  // the stop or a result finished at the same moment. The GIL is held again at this point.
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
  m.attr("max_threads") = max_run_threads;
  m.attr("field_names") = py::tuple(field_names());
  m.attr("lattice_letters") = lattice_letters();
  bind_outcome(m);
  bind_pattern(m);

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
      .def("fields", [](const ProblemData& d) { return fields_of(d.record); })
      .def_readonly("from_file", &ProblemData::from_file)
      .def_property_readonly("echo", [](const ProblemData& d) { return py::bytes(d.echo); })
      .def_property_readonly("echo_console",
                             [](const ProblemData& d) { return byte_lines(d.console); });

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
         const py::object& max_unexplained, const py::object& omit, const py::object& zero,
         std::optional<double> satellite_s_max) {
        const ProblemData& data = problem.attr("_data").cast<const ProblemData&>();
        const py::object input_file = problem.attr("input_file");
        SearchRequest request =
            checked_request(threads, new_tolerance, max_unexplained, omit, zero);
        request.kvt = kvt;
        // None: the whole zone where the metric needs it, as the program's --fom.
        request.full_zone = full_zone.value_or(false);
        request.full_zone_where_needed = !full_zone.has_value();
        if (satellite_s_max && *satellite_s_max > 0 && std::isfinite(*satellite_s_max))
          request.satellite_s_max = static_cast<float>(*satellite_s_max);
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
      py::arg("satellite_s_max") = std::nullopt,
      "Runs the search (kvt 0: multiple cell, 1: propagation vector) on a magnolite.Problem with "
      "the GIL released; the options as magnolite.k_search takes them.");
  m.def("crystal_system_code", &crystal_system_code, py::arg("crystal_system"),
        "The code of record M2 for a crystal system given by its name or by its code.");
  m.def("lattice_code", &lattice_code, py::arg("lattice"),
        "The centring code of a lattice given by its letter (any case) or by its code.");
}
