// magnolite._core: the problem record, the reader and the searches for the Python package.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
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

#include "console/console.h"
#include "io/reader.h"
#include "session.h"
#include "version.h"

namespace py = pybind11;

namespace magnolite::python {

namespace {

// The fields of the record by name, for fields() and for the values of a keyword problem.
struct IntField {
  const char* name;
  // A pointer to member, so p.*f.member reads or writes this field of whichever record is at hand.
  // One table thus serves both directions.
  int ProblemRecord::*member;
};
struct FloatField {
  const char* name;
  float ProblemRecord::*member;
};
struct CellField {
  const char* name;
  // These fields hold six numbers, and problem_from_dict refuses a list of another length before
  // it copies.
  std::array<float, 6> ProblemRecord::*member;
};
struct ObsField {
  const char* name;
  // The array has room for max_obs values, of which the first NOBS belong to the problem.
  std::array<float, max_obs> ProblemRecord::*member;
};

using R = ProblemRecord;
// A row here makes a field readable through record_fields and settable through problem_from_dict.
// A field that is computed must also be named in derived(), or callers could set it.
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
// Read by record_fields alone; problem_from_dict has its own branch for obs_value, which also
// takes the count from the length of the list.
constexpr ObsField kObsFields[] = {{"obs_value", &R::obs_value},
                                   {"sobs", &R::sobs},
                                   {"tth_obs", &R::tth_obs},
                                   {"sobs_error", &R::sobs_error}};

// Filled by derive_observations, never given.
bool derived(std::string_view name) {
  // A name listed here stays unknown to problem_from_dict, which then raises ValueError. NOBS is
  // set from the number of observations in problem_from_values, and Kvt from the search request.
  return name == "NOBS" || name == "Kvt" || name == "expected_max_r" || name == "smax" ||
         name == "sobs" || name == "tth_obs" || name == "sobs_error";
}

py::dict record_fields(const ProblemRecord& p) {
  py::dict d;
  // Handed over as bytes because a Python str would need valid UTF-8, which a title need not be.
  d["title"] = py::bytes(p.title);
  for (const IntField& f : kIntFields) d[f.name] = p.*f.member;
  for (const FloatField& f : kFloatFields) d[f.name] = p.*f.member;
  for (const CellField& f : kCellFields) {
    const auto& a = p.*f.member;
    d[f.name] = py::make_tuple(a[0], a[1], a[2], a[3], a[4], a[5]);
  }
  // Keeps the loops below inside the fixed arrays whatever NOBS holds: a negative count gives
  // empty tuples, one above max_obs gives max_obs values.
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
  // Fields that the dict leaves out keep the initial values of ProblemRecord.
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
      // A derived name matches the table but is skipped, so known stays false and the field is
      // refused below.
      if (name == f.name && !derived(name)) {
        p.*f.member = py::cast<int>(value);
        known = true;
      }
    }
    for (const FloatField& f : kFloatFields) {
      if (name == f.name && !derived(name)) {
        // Read as a Python float, then narrowed to the single precision of the record.
        p.*f.member = static_cast<float>(py::cast<double>(value));
        known = true;
      }
    }
    for (const CellField& f : kCellFields) {
      if (name == f.name) {
        const auto v = py::cast<std::vector<double>>(value);
        // Checked before the copy, which indexes v up to 5 without a test of its own.
        if (v.size() != 6) throw py::value_error(name + " takes 6 values");
        for (std::size_t j = 0; j < 6; ++j) (p.*f.member)[j] = static_cast<float>(v[j]);
        known = true;
      }
    }
    if (name == "obs_value") {
      const auto v = py::cast<std::vector<double>>(value);
      // The count as given (above max_obs the problem stops before its observations are used).
      n_obs = static_cast<int>(std::min<std::size_t>(
          v.size(), static_cast<std::size_t>(std::numeric_limits<int>::max())));
      // The copy stops at the array's capacity while n_obs keeps the larger count, so
      // check_observation_count still sees how many were given.
      for (std::size_t i = 0; i < v.size() && i < max_obs; ++i) {
        p.obs_value[i] = static_cast<float>(v[i]);
      }
      known = true;
    }
    // Misspelled names and derived fields both end here, so no key of the dict is dropped
    // silently.
    if (!known) throw py::value_error("not a field that can be given: " + name);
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

  // Exceptions not caught here leave the lambda, and pybind11 passes them to its other
  // translators; py::value_error takes that way.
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

  // No constructor is bound, so Python gets these objects from read_problem and make_problem.
  py::class_<ProblemData>(m, "ProblemData")
      .def("fields", [](const ProblemData& d) { return record_fields(d.record); })
      .def_readonly("from_file", &ProblemData::from_file)
      .def_property_readonly("echo", [](const ProblemData& d) { return py::bytes(d.echo); })
      .def_property_readonly("echo_console",
                             [](const ProblemData& d) { return byte_lines(d.echo_console); });

  // The shared_ptr holder matches SearchData::page, so the page outlives the search and is
  // rendered on request.
  py::class_<PageSource, std::shared_ptr<PageSource>>(m, "PageSource")
      .def(
          "render", [](PageSource& page) { return py::bytes(page.render()); },
          "The page the program writes with --report for this search.");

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
      [](const ProblemData& problem, int kvt, int threads, std::optional<double> new_tolerance,
         const std::string& input_file, const std::string& results_file,
         std::optional<bool> full_zone, int max_unexplained, const std::vector<int>& omit,
         std::optional<double> zero) {
        SearchRequest request;
        request.kvt = kvt;
        // None: the whole zone where the metric needs it, as the program's --fom.
        request.full_zone = full_zone.value_or(false);
        // None gives full_zone false and this flag true; True gives true and false; False gives
        // false for both.
        request.full_zone_where_needed = !full_zone.has_value();
        request.max_unexplained = max_unexplained;
        request.omit = omit;
        // An offset of 0 still differs from none: a value that is present makes the search derive
        // the observations again.
        if (zero) request.zero_offset = static_cast<float>(*zero);
        request.threads = threads;
        if (new_tolerance) request.new_tolerance = static_cast<float>(*new_tolerance);
        request.input_file = input_file;
        request.results_file = results_file;
        SearchData data = run_interruptible([&](const StopToken& stop) {
          // A copy takes the token's address, since the token lives only inside run_interruptible
          // and the outer request should not keep a pointer to it.
          SearchRequest r = request;
          r.stop = &stop;
          return run_search(problem, r);
        });
        // The GIL is held again once run_interruptible returns, so Python objects may be created
        // from here on.
        py::dict d;
        d["results"] = py::bytes(data.results);
        d["console"] = byte_lines(data.console);
        d["json"] = py::bytes(data.json);
        d["page"] = py::cast(std::move(data.page));
        return d;
      },
      py::arg("problem"), py::arg("kvt"), py::arg("threads") = 0,
      py::arg("new_tolerance") = std::nullopt, py::arg("input_file") = "",
      py::arg("results_file") = "", py::arg("full_zone") = std::nullopt,
      py::arg("max_unexplained") = 0, py::arg("omit") = std::vector<int>{},
      py::arg("zero") = std::nullopt,
      "Runs the search (kvt 0: multiple cell, 1: propagation vector) with the GIL released; "
      "max_unexplained, omit and zero as --max-unexplained, --omit and --zero.");
}
