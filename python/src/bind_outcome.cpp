// The Python classes of what the searches found.
#include "bind_outcome.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <tuple>
#include <utility>

namespace py = pybind11;

namespace magnolite::python {

// Goes through Python's own io.open, so path may be whatever that function accepts and a failure
// to open reaches the caller as the usual Python exception. Mode "wb" truncates an existing file
// and leaves the bytes as they are, with no newline translation or encoding step.
void write_bytes(const py::object& path, const std::string& data) {
  const py::object file = py::module_::import("io").attr("open")(path, "wb");
  try {
    file.attr("write")(py::bytes(data));
  } catch (...) {
    // The file is closed before the write error travels on, so that the descriptor is not left to
    // the garbage collector.
    file.attr("close")();
    throw;
  }
  // Kept outside the try block: closing flushes the buffer and can itself fail, for instance on a
  // full disk. That error must reach the caller, and the handler above must not close the file a
  // second time.
  file.attr("close")();
}

namespace {

// ---- Values as Python shows them ---------------------------------------------------------------

// Vectors as read-only float64 arrays; other arrays and lists as tuples; none as None.
py::object out(const Vec3& v) {
  // A fresh array with its own storage, so it stays valid after the view it came from is gone.
  // Being a plain function, this overload wins over the templates below when both match a Vec3
  // equally well.
  py::array_t<double> a(3);
  std::copy(v.begin(), v.end(), a.mutable_data());
  // Done after the copy, since mutable_data() refuses an array that is not writeable. Read-only
  // because the array is a copy: assigning to an element would change nothing in the record it was
  // read from.
  a.attr("setflags")(py::arg("write") = false);
  return a;
}
// The fallback for numbers, strings, flags and bound classes. Given an lvalue, py::cast copies
// under its default policy, so the Python object never points into x.
template <class X>
py::object out(const X& x) {
  return py::cast(x);
}
// Chosen over the fallback because it is the more specialised template. Elements go through
// py::cast and not through out, so only the outer level becomes a tuple; a nested vector would
// arrive as a list.
template <class X, std::size_t N>
py::object out(const std::array<X, N>& a) {
  py::tuple t(N);
  for (std::size_t i = 0; i < N; ++i) t[i] = py::cast(a[i]);
  return t;
}
// An empty vector gives an empty tuple, not None. Without this overload the fallback would hand
// out a list, which callers could alter.
template <class X>
py::object out(const std::vector<X>& v) {
  py::tuple t(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) t[i] = py::cast(v[i]);
  return t;
}
// Has to stay below the other overloads: the call out(*x) finds by ordinary lookup only those
// declared before it. Placed higher, an optional vector could fall to the generic overload and
// come out as a list.
template <class X>
py::object out(const std::optional<X>& x) {
  return x ? out(*x) : py::none();
}
// Neither converts nor checks: o must already be a tuple. It only takes one more reference and
// changes the static type, which suits the results of out on a vector and of py::cast on a
// std::tuple.
py::tuple tuple_of(const py::object& o) { return py::reinterpret_borrow<py::tuple>(o); }

// The handler named by errors decides what becomes of bytes that are not UTF-8. With "replace"
// they turn into U+FFFD and are lost; with "surrogateescape" byte 0xE9 becomes the lone surrogate
// U+DCE9, which encodes back to the same byte.
py::str decoded(const std::string& s, const char* errors) {
  PyObject* text = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), errors);
  // A null result means that Python has already set its error indicator; error_already_set picks
  // that up and carries it as a C++ exception.
  if (text == nullptr) throw py::error_already_set();
  // The decoder returns a new reference, so it is stolen here; borrowing it would leak one count
  // per call.
  return py::reinterpret_steal<py::str>(text);
}

// As the records show their values: arrays as (x, y, z) and floats with 6 digits.
std::string shown(const py::handle& value) {
  // Six significant digits without trailing zeros: 0.33333333 shows as 0.333333 and 2.0 as 2.
  const py::str six("{:.6g}");
  if (py::isinstance<py::array>(value)) {
    std::string text = "(";
    for (const py::handle x : value.attr("tolist")()) {
      // The text starts as "(", so a length above 1 means that an element has already been written
      // and a comma is due. The elements 0, 0 and 0.5 give (0, 0, 0.5).
      if (text.size() > 1) text += ", ";
      text += py::cast<std::string>(six.format(x));
    }
    return text + ")";
  }
  // Only a float itself is shortened. Integers, booleans, strings and tuples fall through to repr,
  // so a string keeps its quotes and floats inside a tuple keep all their digits.
  if (py::isinstance<py::float_>(value)) return py::cast<std::string>(six.format(value));
  return py::cast<std::string>(py::repr(value));
}

// ---- Records -----------------------------------------------------------------------------------

// The pickled state of a view: a copy of its members, in the order members() lists them (the
// members are only read here).
template <class T>
auto state_of(const T& v) {
  // make_tuple stores values and not references, so the state outlives v. The const_cast is there
  // to call members() on a const object.
  return std::apply([](const auto&... m) { return std::make_tuple(m...); },
                    const_cast<T&>(v).members());
}
// State is deduced from state_of, so reading and writing share one list of types. A tuple of
// another length or with unsuitable values makes py::cast throw. Reordering members of equal type
// in members() would go unnoticed and load older pickles into the wrong members.
template <class T>
T from_state(const py::tuple& state) {
  using State = decltype(state_of(std::declval<const T&>()));
  T v;
  // This assigns to the temporary that members() returns; v is filled because that tuple refers to
  // its members.
  v.members() = py::cast<State>(state);
  return v;
}

// Builds the Python class of one view type: the constructor adds pickling, equality and repr, and
// each call of field adds one attribute. A Record may be a temporary, since the module keeps the
// class alive after it. The name is kept as a pointer by __repr__ and must therefore be a string
// literal or live as long.
template <class T>
class Record {
 public:
  // `shown`: the attributes __repr__ gives, those that are not None.
  Record(py::module_& m, const char* name, const char* doc, std::vector<const char*> shown_names)
      : c_(m, name, doc) {
    c_.def(py::pickle([](const T& v) { return tuple_of(py::cast(state_of(v))); },
                      [](const py::tuple& state) { return from_state<T>(state); }));
    // For an object of another class the answer is NotImplemented, not False. Python then tries
    // the other operand and finally compares identities, so record == None is False and raises
    // nothing.
    c_.def(
        "__eq__",
        [](const T& a, const py::object& b) -> py::object {
          if (!py::isinstance<T>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
          return py::bool_(a == b.cast<const T&>());
        },
        py::is_operator());
    // Takes the Python object and not T, so that values are read through the properties and look
    // as a user sees them. A Solution whose rank is None skips it and begins with k.
    c_.def("__repr__", [name, shown_names](const py::object& self) {
      std::string text = std::string("<magnolite.") + name;
      for (const char* attribute : shown_names) {
        const py::object value = self.attr(attribute);
        if (!value.is_none()) text += std::string(" ") + attribute + "=" + shown(value);
      }
      return text + ">";
    });
  }

  // The getter runs out on each read, so two reads of an array or tuple attribute give equal but
  // separate objects. Returning the Record itself is what lets the calls below be chained.
  template <class M>
  Record& field(const char* name, M T::*member, const char* doc = nullptr) {
    c_.def_property_readonly(
        name, [member](const T& v) { return out(v.*member); }, doc);
    return *this;
  }

 private:
  py::class_<T> c_;
};

// The strings here are the public Python names, while the member pointers tie them to the C++
// views. Every name in the list that ends a constructor call must also be registered with field,
// because __repr__ looks it up as an attribute and would raise AttributeError otherwise.
void bind_records(py::module_& m) {
  Record<SatelliteView>(m, "Satellite",
                        "One line of the satellites of the best vector: the parent hkl, the order "
                        "n of (h k l) - n k, S and 2theta calculated and observed. A peak left "
                        "unexplained has unexplained True and no calculated values.",
                        {"hkl", "order", "two_theta_obs", "two_theta_cal"})
      .field("hkl", &SatelliteView::hkl)
      .field("order", &SatelliteView::order)
      .field("s_cal", &SatelliteView::s_cal)
      .field("s_obs", &SatelliteView::s_obs)
      .field("two_theta_cal", &SatelliteView::two_theta_cal)
      .field("two_theta_obs", &SatelliteView::two_theta_obs)
      .field("two_theta_diff", &SatelliteView::two_theta_diff)
      .field("unexplained", &SatelliteView::unexplained)
      .field("observation", &SatelliteView::observation, "Its number in the file, from 1.");

  Record<SatellitePositionView>(m, "SatellitePosition",
                                "One satellite of a vector over the whole range: the reflection "
                                "hkl + multiple k (multiple +-1, or +-n for the harmonic of order "
                                "n), hkl's first non-zero index positive; S as the search "
                                "computes it, and 2theta (None without an angle).",
                                {"hkl", "multiple", "s"})
      .field("hkl", &SatellitePositionView::hkl)
      .field("multiple", &SatellitePositionView::multiple)
      .field("harmonic", &SatellitePositionView::harmonic)
      .field("s", &SatellitePositionView::s, "1/angstrom.")
      .field("two_theta", &SatellitePositionView::two_theta);

  Record<AllSatellitesView>(m, "AllSatellites",
                            "Every satellite of a vector with S <= s_max, ascending S (at equal "
                            "S, order 1 before the harmonic). complete is False when the index "
                            "box for s_max outgrew the parent table.",
                            {"s_max", "complete"})
      .field("s_max", &AllSatellitesView::s_max, "1/angstrom.")
      .field("complete", &AllSatellitesView::complete)
      .field("satellites", &AllSatellitesView::satellites);

  Record<SolutionView>(m, "Solution",
                       "A vector of the list of best vectors by R. The best by R "
                       "(best_by_r) has its satellites and no rank.",
                       {"rank", "k", "r_factor"})
      .field("rank", &SolutionView::rank)
      .field("k", &SolutionView::k)
      .field("r_factor", &SolutionView::r_factor, "A fraction.")
      .field("unexplained", &SolutionView::unexplained, "Observation numbers, from 1.")
      .field("harmonic_k", &SolutionView::harmonic_k)
      .field("satellites", &SolutionView::satellites)
      .field("all_satellites", &SolutionView::all_satellites,
             "The best by R: every satellite over the range, or None.");

  Record<CandidateView>(m, "Candidate",
                        "A distinct propagation vector ranked by its figure of merit F.",
                        {"rank", "label", "k", "F", "r_factor", "kind"})
      .field("rank", &CandidateView::rank)
      .field("k", &CandidateView::k, "The grid point or the exact special vector.")
      .field("k_refined", &CandidateView::k_refined)
      .field("k_su", &CandidateView::k_su)
      .field("label", &CandidateView::label)
      .field("label_depends_on_axial_ratios", &CandidateView::label_depends_on_axial_ratios)
      .field("k_primitive", &CandidateView::k_primitive)
      .field("p", &CandidateView::p, "Parameters fitted.")
      .field("locus", &CandidateView::locus)
      .field("locus_dimension", &CandidateView::locus_dimension)
      .field("underdetermined", &CandidateView::underdetermined)
      .field("F", &CandidateView::F, "None when underdetermined.")
      .field("r_factor", &CandidateView::r_factor, "A fraction.")
      .field("n_poss", &CandidateView::n_poss)
      .field("mean_ds", &CandidateView::mean_ds, "1/angstrom.")
      .field("max_ds", &CandidateView::max_ds, "1/angstrom.")
      .field("mean_dd_over_d", &CandidateView::mean_dd_over_d)
      .field("kind", &CandidateView::kind, "grid, special, locus or refined.")
      .field("special", &CandidateView::special)
      .field("refined", &CandidateView::refined)
      .field("unexplained", &CandidateView::unexplained)
      .field("all_satellites", &CandidateView::all_satellites,
             "The first ten candidates: every satellite over the range, or None.");

  Record<HintView>(m, "Hint",
                   "k search, when no grid point explains every peak: the best grid point by F "
                   "among those that leave the peaks left_out unexplained.",
                   {"left_out", "k", "F"})
      .field("left_out", &HintView::left_out)
      .field("k", &HintView::k)
      .field("F", &HintView::F);

  Record<CommensurateView>(m, "Commensurate",
                           "A commensurate vector that explains every peak, ranked on the grid.",
                           {"label", "r_factor", "rank"})
      .field("label", &CommensurateView::label)
      .field("k", &CommensurateView::k)
      .field("r_factor", &CommensurateView::r_factor, "A fraction.")
      .field("rank", &CommensurateView::rank)
      .field("n_lower", &CommensurateView::n_lower)
      .field("n_equal", &CommensurateView::n_equal)
      .field("on_grid", &CommensurateView::on_grid)
      .field("within_r_max", &CommensurateView::within_r_max);

  Record<GridView>(m, "Grid", "The grid the k search scanned.", {"divisions", "n_points"})
      .field("divisions", &GridView::divisions)
      .field("last_index", &GridView::last_index)
      .field("n_points", &GridView::n_points)
      .field("zone_widened", &GridView::zone_widened)
      .field("n_accepted", &GridView::n_accepted)
      .field("n_found", &GridView::n_found);

  Record<MatchView>(m, "Match", "The reflection of a multiple cell closest to one observation.",
                    {"hkl", "two_theta_obs", "two_theta_cal"})
      .field("hkl", &MatchView::hkl)
      .field("two_theta_obs", &MatchView::two_theta_obs)
      .field("two_theta_cal", &MatchView::two_theta_cal)
      .field("s_obs", &MatchView::s_obs)
      .field("s_cal", &MatchView::s_cal)
      .field("s_diff", &MatchView::s_diff)
      .field("unexplained", &MatchView::unexplained)
      .field("observation", &MatchView::observation);

  Record<CellSolutionView>(m, "CellSolution",
                           "A multiple cell a*ia x b*ib x c*ic; the best ones have their matches "
                           "and no rank.",
                           {"rank", "solution", "multipliers", "r_factor", "n_ref", "fom"})
      .field("rank", &CellSolutionView::rank)
      .field("solution", &CellSolutionView::solution, "Its acceptance number, from 1.")
      .field("multipliers", &CellSolutionView::multipliers)
      .field("r_factor", &CellSolutionView::r_factor)
      .field("n_ref", &CellSolutionView::n_ref)
      .field("fom", &CellSolutionView::fom, "None when R is 0.")
      .field("basic_cell", &CellSolutionView::basic_cell)
      .field("unexplained", &CellSolutionView::unexplained)
      .field("matches", &CellSolutionView::matches);

  Record<CellHintView>(m, "CellHint",
                       "Multiple-cell search, when no cell explains every peak: the best cell by "
                       "F.O.M. among those that leave the peaks left_out unexplained.",
                       {"left_out", "multipliers", "fom", "r_factor"})
      .field("left_out", &CellHintView::left_out)
      .field("multipliers", &CellHintView::multipliers)
      .field("fom", &CellHintView::fom)
      .field("r_factor", &CellHintView::r_factor)
      .field("n_ref", &CellHintView::n_ref)
      .field("basic_cell", &CellHintView::basic_cell);
}

// ---- Results -----------------------------------------------------------------------------------

void fill(KSearchResult& r) {
  // Converted once and stored, so repeated reads of result.candidates return the same objects.
  // They are copies: the view must be complete before fill runs, and a later change to it would
  // not show here.
  r.candidates = tuple_of(out(r.view.candidates));
  r.solutions = tuple_of(out(r.view.solutions));
  r.hints = tuple_of(out(r.view.hints));
  r.commensurate = tuple_of(out(r.view.commensurate));
  r.best_by_r = out(r.view.best);
  r.grid = py::cast(r.view.grid);
}

// The same step for the multiple-cell search, with the same condition that the view is already in
// place. The two best cells become None when the view has none.
void fill(MulticellResult& r) {
  r.by_r_factor = tuple_of(out(r.view.by_r_factor));
  r.by_fom = tuple_of(out(r.view.by_fom));
  r.hints = tuple_of(out(r.view.hints));
  r.best_r_factor = out(r.view.best_r_factor);
  r.best_fom = out(r.view.best_fom);
}

// Gives one entry per solution in the order of the list, including those with nothing unexplained,
// so index i belongs to solution i. It uses py::cast and not out, so a vector arrives as a list,
// and the outer list is new on every call.
template <class Solutions>
py::list unexplained_of(const Solutions& solutions) {
  py::list all;
  for (const auto& s : solutions) all.append(py::cast(s.unexplained));
  return all;
}

// What both results pickle ahead of their own view: the problem, the console and the texts (the
// page rendered now).
template <class R>
py::tuple result_state(R& r) {
  // Lines are stored as bytes because they need not be valid UTF-8; casting a std::string to a
  // Python str would raise on such a line. R is taken by non-const reference since page_text()
  // below may render and cache the page.
  py::list console;
  for (const std::string& line : r.console) console.append(py::bytes(line));
  // The order of these six items is the format that result_from_state reads by index, so both must
  // change together. Only the rendered text of the page is kept, not the page object.
  return py::make_tuple(r.problem, console, py::bytes(r.results), py::bytes(r.json),
                        py::bytes(r.page_text()), py::cast(state_of(r.view)));
}

template <class R>
R result_from_state(const py::tuple& state) {
  // The six are problem, console, results, JSON, page text and view. Anything else is refused
  // before an item is read, and pybind11 raises it in Python as RuntimeError.
  if (state.size() != 6) throw std::runtime_error("not the state of a search result");
  R r;
  r.problem = state[0];
  for (const py::handle line : state[1]) r.console.push_back(py::cast<std::string>(line));
  r.results = py::cast<std::string>(state[2]);
  r.json = py::cast<std::string>(state[3]);
  // Setting html, even to an empty string, marks the page as rendered, so page_text() returns it
  // and never looks for the page object that a restored result lacks.
  r.html = py::cast<std::string>(state[4]);
  r.view = from_state<decltype(r.view)>(tuple_of(state[5]));
  // The Python tuples are not in the pickle; they are rebuilt here from the view, which must be
  // restored first.
  fill(r);
  return r;
}

template <class R>
bool same_result(const R& a, const R& b) {
  // The page is left out, so comparing does not render it, and so are the Python tuples, which
  // derive from the view. The problem comes last because it calls Python's ==, which runs only
  // when all the rest agrees.
  return a.view == b.view && a.results == b.results && a.json == b.json && a.console == b.console &&
         a.problem.equal(b.problem);
}

// Adds what both result classes share. The repr reads the attributes best and status, which each
// class registers itself after this call; that order works because they are looked up only when
// repr runs.
template <class R>
void result_methods(py::class_<R, Result>& c, const char* kind) {
  c.def_property_readonly("kind", [kind](const R&) { return kind; });
  c.def(py::pickle([](R& r) { return result_state(r); },
                   [](const py::tuple& state) { return result_from_state<R>(state); }));
  c.def(
      "__eq__",
      [](const R& a, const py::object& b) -> py::object {
        if (!py::isinstance<R>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        return py::bool_(same_result(a, b.cast<const R&>()));
      },
      py::is_operator());
  c.def("__repr__", [](const py::object& self) {
    const py::object best = self.attr("best");
    // The name is taken from the object's own type, so a subclass written in Python shows its own
    // name.
    std::string text = "<magnolite." + py::cast<std::string>(py::type::of(self).attr("__name__")) +
                       " " + py::cast<std::string>(self.attr("status"));
    if (!best.is_none()) text += ", best " + py::cast<std::string>(py::repr(best));
    return text + ">";
  });
}

// Result has to be registered first, since pybind11 refuses a class whose named base it does not
// know. No class here is given a constructor: instances come from make_result or from a pickle.
void bind_results(py::module_& m) {
  py::class_<Result>(m, "Result", "What a search found: the base of both searches' results.")
      .def_property_readonly(
          "problem", [](const Result& r) { return r.problem; }, "The Problem searched.")
      .def_property_readonly(
          "console",
          [](const Result& r) {
            py::list lines;
            // With "replace" a line holding stray bytes still reads as text instead of raising;
            // the stored bytes stay unchanged for pickling and comparison.
            for (const std::string& line : r.console) lines.append(decoded(line, "replace"));
            return lines;
          },
          "The lines the program shows on its console.")
      .def_property_readonly(
          "results_text", [](const Result& r) { return decoded(r.results, "replace"); },
          "The results file (NAME.sup) as text.")
      .def(
          "to_json", [](const Result& r) { return decoded(r.json, "surrogateescape"); },
          "The whole JSON document the program writes with --json.")
      .def(
          "write_results",
          [](const Result& r, const py::object& path) { write_bytes(path, r.results); },
          py::arg("path"), "Writes the results file as the program writes it.")
      .def(
          "write_report",
          [](Result& r, const py::object& path) { write_bytes(path, r.page_text()); },
          py::arg("path"), "Writes the page the program writes with --report.")
      .def(
          "write_json", [](const Result& r, const py::object& path) { write_bytes(path, r.json); },
          py::arg("path"), "Writes the JSON document the program writes with --json.");

  py::class_<KSearchResult, Result> k(m, "KSearchResult",
                                      "What the propagation-vector search found.");
  result_methods(k, "propagation_vector");
  // Two rankings live side by side: best and candidates go by F, while solutions, best_by_r,
  // r_factor and unexplained go by R. Entry i of unexplained therefore belongs to solutions[i],
  // not to candidates[i].
  k.def_property_readonly("status", [](const KSearchResult& r) { return r.view.status; })
      .def_property_readonly("grid", [](const KSearchResult& r) { return r.grid; })
      .def_property_readonly("hkl_max", [](const KSearchResult& r) { return out(r.view.hkl_max); })
      .def_property_readonly("n_parent", [](const KSearchResult& r) { return r.view.n_parent; })
      .def_property_readonly("new_tolerance",
                             [](const KSearchResult& r) { return out(r.view.new_tolerance); })
      .def_property_readonly(
          "solutions", [](const KSearchResult& r) { return r.solutions; },
          "The list of best vectors by R (Solution).")
      .def_property_readonly(
          "best_by_r", [](const KSearchResult& r) { return r.best_by_r; },
          "The best vector by R with its satellites, or None.")
      .def_property_readonly(
          "best",
          [](const KSearchResult& r) -> py::object {
            return r.candidates.empty() ? py::none() : py::object(r.candidates[0]);
          },
          "The first candidate by F, or None.")
      .def_property_readonly(
          "r_factor",
          [](const KSearchResult& r) -> py::object {
            // Read from the best vector by R, so it need not be the r_factor of the vector that
            // best returns.
            return r.view.best ? py::object(py::float_(r.view.best->r_factor)) : py::none();
          },
          "The smallest R-factor, a fraction, or None.")
      .def_property_readonly("commensurate", [](const KSearchResult& r) { return r.commensurate; })
      .def_property_readonly(
          "candidates", [](const KSearchResult& r) { return r.candidates; },
          "The distinct vectors by figure of merit F, best first (Candidate).")
      .def_property_readonly("n_candidate_points",
                             [](const KSearchResult& r) { return r.view.n_candidate_points; })
      .def_property_readonly(
          "candidate_points_truncated",
          [](const KSearchResult& r) { return r.view.candidate_points_truncated; })
      .def_property_readonly("n_local_maxima",
                             [](const KSearchResult& r) { return r.view.n_local_maxima; })
      .def_property_readonly("n_local_maxima_chained",
                             [](const KSearchResult& r) { return r.view.n_local_maxima_chained; })
      .def_property_readonly("F_floor", [](const KSearchResult& r) { return r.view.F_floor; })
      .def_property_readonly("warnings",
                             [](const KSearchResult& r) { return out(r.view.warnings); })
      .def_property_readonly(
          "hints", [](const KSearchResult& r) { return r.hints; },
          "When no vector explains every peak: per peak that stops them all, the best grid point "
          "without it (Hint).")
      .def_property_readonly(
          "unexplained", [](const KSearchResult& r) { return unexplained_of(r.view.solutions); },
          "For each solution, the numbers of the peaks it leaves unexplained.");

  py::class_<MulticellResult, Result> c(m, "MulticellResult",
                                        "What the multiple-cell search found.");
  result_methods(c, "multiple_cell");
  // Here best means the best F.O.M., while solutions is the list by R_factor. unexplained follows
  // that same list, so its entries match solutions and not by_fom.
  c.def_property_readonly("status", [](const MulticellResult& r) { return r.view.status; })
      .def_property_readonly("n_solutions",
                             [](const MulticellResult& r) { return r.view.n_solutions; })
      .def_property_readonly("n_listed", [](const MulticellResult& r) { return r.view.n_listed; })
      .def_property_readonly(
          "best_fom", [](const MulticellResult& r) { return r.best_fom; },
          "The best cell by F.O.M. with its matches, or None.")
      .def_property_readonly(
          "best_r_factor", [](const MulticellResult& r) { return r.best_r_factor; },
          "The best cell by R_factor with its matches, or None.")
      .def_property_readonly(
          "best", [](const MulticellResult& r) { return r.best_fom; }, "As best_fom.")
      .def_property_readonly(
          "best_by_r", [](const MulticellResult& r) { return r.best_r_factor; },
          "As best_r_factor.")
      .def_property_readonly(
          "by_fom", [](const MulticellResult& r) { return r.by_fom; }, "The cells ranked by F.O.M.")
      .def_property_readonly(
          "by_r_factor", [](const MulticellResult& r) { return r.by_r_factor; },
          "The cells ranked by R_factor.")
      .def_property_readonly(
          "solutions", [](const MulticellResult& r) { return r.by_r_factor; }, "As by_r_factor.")
      .def_property_readonly(
          "r_factor",
          [](const MulticellResult& r) -> py::object {
            return r.view.best_r_factor ? py::object(py::float_(r.view.best_r_factor->r_factor))
                                        : py::none();
          },
          "The smallest R_factor, or None.")
      .def_property_readonly(
          "hints", [](const MulticellResult& r) { return r.hints; },
          "When no cell explains every peak: per peak that stops them all, the best cell without "
          "it (CellHint).")
      .def_property_readonly(
          "unexplained",
          [](const MulticellResult& r) { return unexplained_of(r.view.by_r_factor); },
          "For each solution, the numbers of the peaks it leaves unexplained.");
}

}  // namespace

const std::string& Result::page_text() {
  // html serves as the cache and its being unset means not rendered yet. Rendering waits for the
  // first report or pickle, so a result used for its values alone never pays for it. Without a
  // page the text is empty, and write_report then writes an empty file.
  if (!html) {
    html = page ? page->render() : std::string();
    // Released only once the text is stored: if render() throws, html stays unset and the page
    // stays in place, so a later call can try again.
    page.reset();
  }
  return *html;
}

py::object make_result(SearchData data, py::object problem) {
  // Moves the shared parts out of data and problem, so it may run only once per call of
  // make_result; each of the two paths below calls it exactly once.
  auto common = [&](Result& r) {
    r.problem = std::move(problem);
    r.console = std::move(data.console);
    r.results = std::move(data.results);
    r.json = std::move(data.json);
    r.page = std::move(data.page);
  };
  // The multiple-cell outcome is tested first and would win if both were present.
  if (data.cells) {
    MulticellResult r;
    common(r);
    r.view = std::move(*data.cells);
    // Must follow the move of the view. The objects it makes are copies that hold no pointers into
    // r.view, so moving r into its Python object on the next line leaves them valid.
    fill(r);
    return py::cast(std::move(r));
  }
  // Checked before the result is built, since dereferencing an empty outcome would be undefined
  // behaviour. Python sees this as a RuntimeError.
  if (!data.k) throw std::logic_error("a search that returned neither outcome");
  KSearchResult r;
  common(r);
  r.view = std::move(*data.k);
  fill(r);
  return py::cast(std::move(r));
}

// Must have run on the module before make_result is called: casting a result or one of its views
// needs the class to be registered.
void bind_outcome(py::module_& m) {
  bind_records(m);
  bind_results(m);
}

}  // namespace magnolite::python
