"""Magnolite for scripts and notebooks.

Read an observation file, or build the same problem from keywords, run the multiple-cell or the
propagation-vector search in memory, and get the results as attributes, as the JSON document the
program writes (``to_json()``), or as the program's results file and page (``write_results``,
``write_report``)::

    import magnolite
    problem = magnolite.read_observations("examples/mno_antiferro.sat")
    result = magnolite.k_search(problem)
    result.best_k, result.r_factor          # (0.5, 0.5, 0.5), 0.0026...
    result.write_results("mno_antiferro.sup")

The searches release the GIL and stop with KeyboardInterrupt on Ctrl-C.
"""

import json
import math
import numbers
import os

from . import _core

__version__ = _core.version
__all__ = ["Problem", "Result", "read_observations", "multicell_search", "k_search"]

_AXES = ("x", "y", "z")
_CELL_KEYS = ("a", "b", "c", "alpha", "beta", "gamma")
_K_FLAGS = ("k_axis", "kx_eq_ky", "kz_zero", "ky_eq_kz", "kx_zero", "kx_eq_kz", "ky_zero")
_KINDS = {0: "multiple_cell", 1: "propagation_vector"}


def _text(raw):
    return raw.decode("utf-8", "replace")


def _six(name, value):
    """A cell given as 6 numbers or as a mapping a, b, c, alpha, beta, gamma."""
    if isinstance(value, dict):
        missing = [k for k in _CELL_KEYS if k not in value]
        if missing:
            raise ValueError(f"{name} lacks {', '.join(missing)}")
        value = [value[k] for k in _CELL_KEYS]
    values = [float(v) for v in value]
    if len(values) != 6:
        raise ValueError(f"{name} takes 6 values (a, b, c, alpha, beta, gamma), got {len(values)}")
    return values


def _results_file_of(input_file):
    """The results file the program names for an observation file given on its command line."""
    cut = input_file.rfind(".sat")
    return (input_file[:cut] if cut >= 0 else input_file) + ".sup"


class Problem:
    """An indexing problem: the basic cell, the wavelength, the extra peaks and the records of the
    searches. Keywords are named as the keys of the JSON document's ``problem``; the peaks are
    ``two_theta=[...]`` (degrees, ``tolerance`` in degrees 2θ) or ``d_star=[...]`` (1/Å,
    ``tolerance`` in 1/Å). Which search runs is chosen by the function called, not here.

    Everything the reader derives (S, its tolerance, 2θ, the expected R, smax) is derived as it
    does. Raises ValueError without peaks, with more than 40, or with a peak without a positive S
    or without an angle.
    """

    def __init__(self, *, cell, wavelength, tolerance, two_theta=None, d_star=None, title="",
                 Nsol=10, Ind=1, IaMax=2, IbMax=2, IcMax=2, n_cell_trials=1, crystal_system=0,
                 cell_min=None, cell_max=None, lattice=1, harmonic_index=0, k_axis=0,
                 kx_eq_ky=0, kz_zero=0, ky_eq_kz=0, kx_zero=0, kx_eq_kz=0, ky_zero=0,
                 k_ranges_given=None, k_ranges=None, divisions=None, r_max=10.0):
        if (two_theta is None) == (d_star is None):
            raise ValueError("give the peaks as two_theta=[...] (degrees) or d_star=[...] (1/Å)")
        peaks = two_theta if d_star is None else d_star
        if isinstance(peaks, numbers.Real):
            peaks = [peaks]
        values = {
            "title": str(title),
            "Idat": 1 if d_star is None else 2,
            "obs_value": [float(v) for v in peaks],
            "tolerance": float(tolerance),
            "Nsol": int(Nsol),
            "Ind": int(Ind),
            "cell": _six("cell", cell),
            "wavelength": float(wavelength),
            "IaMax": int(IaMax), "IbMax": int(IbMax), "IcMax": int(IcMax),
            "n_cell_trials": int(n_cell_trials),
            "crystal_system": int(crystal_system),
            "lattice": int(lattice),
            "harmonic_index": int(harmonic_index),
            "r_max": float(r_max),
        }
        flags = dict(k_axis=k_axis, kx_eq_ky=kx_eq_ky, kz_zero=kz_zero, ky_eq_kz=ky_eq_kz,
                     kx_zero=kx_zero, kx_eq_kz=kx_eq_kz, ky_zero=ky_zero)
        values.update({k: int(v) for k, v in flags.items()})
        if (cell_min is None) != (cell_max is None):
            raise ValueError("give both cell_min and cell_max, or neither")
        if cell_min is not None:
            values["cell_min"] = _six("cell_min", cell_min)
            values["cell_max"] = _six("cell_max", cell_max)
        elif int(n_cell_trials) > 1:
            raise ValueError("n_cell_trials above 1 needs cell_min and cell_max")
        if k_ranges_given is None:
            k_ranges_given = int(k_ranges is not None or divisions is not None)
        values["k_ranges_given"] = int(k_ranges_given)
        for axis, (low, high) in (k_ranges or {}).items():
            if axis not in _AXES:
                raise ValueError(f"k_ranges: axes are x, y, z, got {axis!r}")
            values[f"K{axis}min"], values[f"K{axis}max"] = float(low), float(high)
        if divisions is not None:
            divisions = [int(n) for n in divisions]
            if len(divisions) != 3:
                raise ValueError("divisions takes 3 numbers")
            values["ndiv_x"], values["ndiv_y"], values["ndiv_z"] = divisions
        self._data = _core.make_problem(values)
        self._input_file = None

    @classmethod
    def _wrap(cls, data, input_file):
        problem = cls.__new__(cls)
        problem._data = data
        problem._input_file = input_file
        return problem

    def fields(self):
        """Every field of the problem record by name, as the searches get it (the title as
        bytes, 80 columns; the observation arrays as long as NOBS)."""
        return self._data.fields()

    @property
    def input_file(self):
        """The observation file read, or None for a problem built from keywords."""
        return self._input_file

    @property
    def Kvt(self):
        """The search kind of the observation file; None for a problem built from keywords."""
        return self._data.fields()["Kvt"] if self._data.from_file else None

    @property
    def title(self):
        return _text(self._data.fields()["title"]).rstrip(" ")

    @property
    def cell(self):
        return self._data.fields()["cell"]

    @property
    def values(self):
        """The peaks as given: 2θ (Idat 1) or d* (Idat 2)."""
        return self._data.fields()["obs_value"]

    @property
    def two_theta(self):
        return self._data.fields()["tth_obs"]

    @property
    def S(self):
        return self._data.fields()["sobs"]

    @property
    def S_tolerance(self):
        return self._data.fields()["sobs_error"]

    @property
    def k_ranges(self):
        f = self._data.fields()
        return {a: (f[f"K{a}min"], f[f"K{a}max"]) for a in _AXES}

    @property
    def divisions(self):
        f = self._data.fields()
        return (f["ndiv_x"], f["ndiv_y"], f["ndiv_z"])

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        fields = self._data.fields()
        if name in fields:
            return fields[name]
        raise AttributeError(f"'Problem' object has no attribute {name!r}")

    def __repr__(self):
        f = self._data.fields()
        source = repr(self._input_file) if self._input_file else "keywords"
        return (f"<magnolite.Problem {self.title!r} from {source}: {f['NOBS']} peaks, "
                f"cell {tuple(round(x, 4) for x in f['cell'])}, wavelength {f['wavelength']:.5g}>")


def read_observations(path):
    """Reads an observation file (NAME.sat) into a Problem, as the program reads it.

    Raises FileNotFoundError when the file is missing (OSError for other failures to open it),
    and ValueError when a record is missing or holds a value that cannot be read (the message
    names the file, the line and the record).
    """
    name = os.fspath(path)
    with open(name, "rb") as f:
        content = f.read()
    return Problem._wrap(_core.read_problem(content, name), name)


class Result:
    """What a search found. Every key of the JSON document's ``results.multiple_cell`` or
    ``results.propagation_vector`` is an attribute in lower case (``status``, ``solutions``,
    ``best``, ``grid``, ``by_r_factor``, ``best_fom``, ...); ``best_k`` and ``r_factor`` give the
    best vector and the best R-factor. ``console`` holds the lines the program shows."""

    def __init__(self, problem, kind, raw):
        self.problem = problem
        self.kind = kind
        self.console = [_text(line) for line in raw["console"]]
        self._results = raw["results"]
        self._json = raw["json"]
        self._html = raw["html"]
        self.document = json.loads(_text(self._json))
        self._fields = self.document["results"][kind]
        self._names = {key.lower(): key for key in self._fields}

    def to_json(self):
        """The whole JSON document the program writes with --json."""
        return self._json.decode("utf-8", "surrogateescape")

    @property
    def results_text(self):
        """The results file (NAME.sup) as text."""
        return _text(self._results)

    @property
    def solutions(self):
        """k search: the list of best vectors; multiple-cell search: the ranking by R_factor."""
        key = "solutions" if self.kind == "propagation_vector" else "by_R_factor"
        return self._fields[key]

    @property
    def best_k(self):
        """The best propagation vector as a tuple, or None (k search only)."""
        if self.kind != "propagation_vector":
            raise AttributeError("best_k: the result of a multiple-cell search has no k")
        best = self._fields["best"]
        return tuple(best["k"]) if best else None

    @property
    def r_factor(self):
        """The best R-factor (k search: percent; multiple cell: a fraction), or None."""
        best = self._fields["best" if self.kind == "propagation_vector" else "best_R_factor"]
        return best["R_factor"] if best else None

    @property
    def unexplained(self):
        """For each entry of ``solutions``, the numbers (from 1, as in the observation file) of the
        peaks it leaves without a calculated position; empty lists when every peak must be
        explained (max_unexplained 0)."""
        return [list(s.get("unexplained", [])) for s in self.solutions]

    @property
    def hints(self):
        """When no solution explains every peak: per peak that stops them all, the best solution
        without it, best first, as dicts (``left_out``, a list of observation numbers from 1;
        ``multipliers`` and ``FOM`` for cells, ``k`` and ``F`` for vectors; F None when
        undefined). Empty when a solution was found or no such peak was looked for."""
        return list(self._fields.get("hints", []))

    def write_results(self, path):
        """Writes the results file as the program writes it."""
        with open(path, "wb") as f:
            f.write(self._results)

    def write_report(self, path):
        """Writes the page the program writes with --report."""
        with open(path, "wb") as f:
            f.write(self._html)

    def write_json(self, path):
        """Writes the JSON document the program writes with --json."""
        with open(path, "wb") as f:
            f.write(self._json)

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        key = self._names.get(name)
        if key is None:
            raise AttributeError(f"'Result' object has no attribute {name!r}")
        return self._fields[key]

    def __repr__(self):
        return f"<magnolite.Result {self.kind}: {self._fields['status']}>"


def _measured_data(max_unexplained, omit, zero):
    """The options for measured data, checked as the command line checks them."""
    if (isinstance(max_unexplained, bool) or not isinstance(max_unexplained, numbers.Integral)
            or not 0 <= max_unexplained <= _core.max_obs):
        raise ValueError(f"max_unexplained takes a whole number from 0 to {_core.max_obs}, "
                         f"got {max_unexplained!r}")
    if omit is None:
        omit = []
    elif isinstance(omit, numbers.Integral) and not isinstance(omit, bool):
        omit = [omit]
    try:
        numbers_given = list(omit)
    except TypeError:
        numbers_given = None
    if numbers_given is None or any(isinstance(n, bool) or not isinstance(n, numbers.Integral)
                                    or not -2**31 <= n < 2**31 for n in numbers_given):
        raise ValueError(f"omit takes observation numbers from 1 (as [2, 5]), got {omit!r}")
    if zero is not None:
        if isinstance(zero, bool) or not isinstance(zero, numbers.Real) \
                or not math.isfinite(zero):
            raise ValueError(f"zero takes an offset in degrees 2theta, got {zero!r}")
        zero = float(zero)
    return int(max_unexplained), [int(n) for n in numbers_given], zero


def _search(problem, kvt, threads, new_tolerance, full_zone=False, max_unexplained=0, omit=None,
            zero=None):
    if not isinstance(problem, Problem):
        raise TypeError(f"expected a magnolite.Problem, got {type(problem).__name__}")
    if problem.Kvt is not None and problem.Kvt != kvt:
        if problem.Kvt in _KINDS:
            wanted = "k_search" if problem.Kvt == 1 else "multicell_search"
            raise ValueError(f"{problem.input_file} was written for the other search "
                             f"(Kvt = {problem.Kvt}): call {wanted}")
        raise ValueError("Invalid KV parameter!")
    if threads is None:
        threads = 0
    elif isinstance(threads, bool) or not isinstance(threads, int) or not 1 <= threads <= 1024:
        raise ValueError(f"threads takes a whole number from 1 to 1024 or None, got {threads!r}")
    if new_tolerance is not None:
        new_tolerance = float(new_tolerance)
        if not (new_tolerance > 0 and math.isfinite(new_tolerance)):
            raise ValueError(f"new_tolerance must be a positive number, got {new_tolerance!r}")
    max_unexplained, omit, zero = _measured_data(max_unexplained, omit, zero)
    input_file = problem.input_file or ""
    results_file = _results_file_of(input_file) if input_file else ""
    raw = _core.search(problem._data, kvt, threads, new_tolerance, input_file, results_file,
                       bool(full_zone), max_unexplained, omit, zero)
    return Result(problem, _KINDS[kvt], raw)


def multicell_search(problem, threads=None, max_unexplained=0, omit=None, zero=None):
    """Searches the multiple cells a·ia × b·ib × c·ic that index every peak.

    threads: worker threads (None: all cores). A search that finds no cell returns a Result whose
    status is "no_solution"; its ``hints`` then name the peaks without which a cell is found.
    Raises ValueError when the problem cannot be searched (e.g. a basic cell without a valid
    metric) and KeyboardInterrupt when interrupted.

    max_unexplained: accept a solution that leaves at most this many peaks without a calculated
    position, as --max-unexplained (0: every peak must be explained; N needs more than 2 × N
    peaks). omit: observation numbers from 1 left out of the search, as --omit. zero: 2θ data
    only, a zero offset in degrees taken off every observed 2θ, as --zero. Values that cannot be
    taken, or that do not fit the problem, raise ValueError.
    """
    return _search(problem, 0, threads, None, max_unexplained=max_unexplained, omit=omit,
                   zero=zero)


def k_search(problem, threads=None, full_zone=False, new_tolerance=None, max_unexplained=0,
             omit=None, zero=None):
    """Searches the propagation vector k whose satellites index every peak.

    threads: worker threads (None: all cores). new_tolerance: the answer (in 1/Å) to the question
    of the automatic grid, whether to change the tolerance; None answers no. full_zone: on a
    primitive lattice, scan the whole zone (half of one axis only), as --full-zone. Raises
    ValueError when the problem cannot be searched and KeyboardInterrupt when interrupted.

    max_unexplained: accept a solution that leaves at most this many peaks without a calculated
    position, as --max-unexplained (0: every peak must be explained; N needs more than 2 × N
    peaks). omit: observation numbers from 1 left out of the search, as --omit. zero: 2θ data
    only, a zero offset in degrees taken off every observed 2θ, as --zero. Values that cannot be
    taken, or that do not fit the problem, raise ValueError.
    """
    return _search(problem, 1, threads, new_tolerance, full_zone, max_unexplained, omit, zero)

