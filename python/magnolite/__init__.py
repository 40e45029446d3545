"""Magnolite for scripts and notebooks.

Read an observation file, or build the same problem from keywords, run the multiple-cell or the
propagation-vector search in memory, and get the results as read-only objects
(``KSearchResult`` and ``MulticellResult``, both a ``Result``, and their records ``Candidate``,
``Solution``, ``Satellite``, ``AllSatellites``, ``SatellitePosition``, ``Commensurate``, ``Grid``,
``Hint``, ``CellSolution``, ``Match``, ``CellHint``; every one picklable; vectors as read-only float64 numpy arrays), as the JSON
document the program writes (``to_json()``), or as the program's results file and page
(``write_results``, ``write_report``, ``write_json``)::

    import magnolite
    problem = magnolite.read_observations("examples/mno_antiferro.sat")
    result = magnolite.k_search(problem)
    result.best                             # <magnolite.Candidate rank=1 label='L' k=(0.5, ...
    result.best_by_r.k, result.r_factor     # array([0.5, 0.5, 0.5]), 2.6e-05
    result.write_results("mno_antiferro.sup")

From a measured pattern: ``read_pattern`` gives a ``Pattern`` (x, y, su as numpy arrays, its
``Instrument``), ``find_peaks`` the ``Peaks`` that magnolite-peaks finds (``Peak`` objects, their
``Calibration``, the files it writes), ``Problem.from_peaks`` the problem of its observation
file, and ``KSearchResult.plot`` draws a candidate's satellites on the pattern (matplotlib)::

    pattern = magnolite.read_pattern("Ba6Co6.xye", instrument="D1B.PRM")
    peaks = magnolite.find_peaks(pattern, structure="Ba6Co6.cif")
    result = magnolite.k_search(magnolite.Problem.from_peaks(peaks))
    result.plot(peaks, candidate=0)

Every R-factor in Python is a fraction, named ``r_factor``; numbers are those the JSON document
holds. Every error the package raises is a MagnoliteError; bad input raises InputError, also a
ValueError. The searches release the GIL and stop with KeyboardInterrupt on Ctrl-C.
"""

import html
import numbers
import os
from collections.abc import Mapping

from . import _core
from ._core import (AllSatellites, Calibration, Candidate, CellHint, CellSolution, Commensurate,
                    Grid, Hint, Instrument, KSearchResult, Match, MulticellResult, Pattern, Peak,
                    Peaks, Result, Satellite, SatellitePosition, Solution)

__version__ = _core.version
__all__ = ["Problem", "Result", "KSearchResult", "MulticellResult", "Candidate", "Solution",
           "Satellite", "AllSatellites", "SatellitePosition", "Commensurate", "Grid", "Hint",
           "CellSolution", "Match", "CellHint", "MagnoliteError", "InputError", "DependencyError",
           "read_observations", "multicell_search", "k_search", "Pattern", "Instrument",
           "Calibration", "Peak", "Peaks", "read_pattern", "find_peaks"]

_AXES = ("x", "y", "z")
_CELL_KEYS = ("a", "b", "c", "alpha", "beta", "gamma")
_K_PARALLEL = {None: 0, "a": 1, "b": 2, "c": 3}


class MagnoliteError(Exception):
    """The base of every error the package raises."""


class InputError(MagnoliteError, ValueError):
    """Input that cannot be searched: a record of an observation file, a keyword or an option.

    ``str()`` is the whole message; the attributes hold what is known of it, None otherwise:
    ``file`` (the observation file), ``line`` (from 1), ``record`` (as ``"K2"``), ``value`` (the
    record as read) and ``message`` (what is wrong, without the place).
    """

    def __init__(self, text, *, file=None, line=None, record=None, value=None, message=None):
        super().__init__(text)
        self.file = file
        self.line = line
        self.record = record
        self.value = value
        self.message = text if message is None else message

    def __reduce__(self):
        return (_input_error, (str(self), self.file, self.line, self.record, self.value,
                               self.message))


class DependencyError(MagnoliteError, ImportError):
    """An optional package that a call needs is missing (matplotlib for ``plot``)."""


def _input_error(text, file, line, record, value, message):
    return InputError(text, file=file, line=line, record=record, value=value, message=message)


def _text(raw):
    return raw.decode("utf-8", "replace")


def _real(name, value):
    try:
        return float(value)
    except (TypeError, ValueError):
        raise InputError(f"{name} takes a number, got {value!r}", value=repr(value)) from None


def _whole(name, value):
    try:
        return int(value)
    except (TypeError, ValueError):
        raise InputError(f"{name} takes a whole number, got {value!r}",
                         value=repr(value)) from None


def _items(name, value):
    try:
        return list(value)
    except TypeError:
        raise InputError(f"{name} takes a sequence of numbers, got {value!r}",
                         value=repr(value)) from None


def _six(name, value):
    """A cell given as 6 numbers or as a mapping a, b, c, alpha, beta, gamma."""
    if isinstance(value, Mapping):
        missing = [k for k in _CELL_KEYS if k not in value]
        if missing:
            raise InputError(f"{name} lacks {', '.join(missing)}")
        value = [value[k] for k in _CELL_KEYS]
    values = [_real(name, v) for v in _items(name, value)]
    if len(values) != 6:
        raise InputError(f"{name} takes 6 values (a, b, c, alpha, beta, gamma), "
                         f"got {len(values)}")
    return values


def _k_parallel_code(axis):
    key = axis.lower() if isinstance(axis, str) else axis
    if key not in _K_PARALLEL:
        raise InputError(f"k_parallel takes 'a', 'b' or 'c' (k along a*, b* or c*) or None, "
                         f"got {axis!r}", value=repr(axis))
    return _K_PARALLEL[key]


def _k_range_items(k_ranges):
    """The ranges as (axis, (low, high)): a mapping by axis or three pairs for x, y, z."""
    if isinstance(k_ranges, Mapping):
        items = list(k_ranges.items())
        for axis, _ in items:
            if axis not in _AXES:
                raise InputError(f"k_ranges: axes are x, y, z, got {axis!r}")
    else:
        pairs = _items("k_ranges", k_ranges)
        if len(pairs) != 3:
            raise InputError(f"k_ranges takes a mapping by axis or 3 pairs (x, y, z), "
                             f"got {len(pairs)}")
        items = list(zip(_AXES, pairs))
    out = []
    for axis, pair in items:
        pair = _items(f"k_ranges: {axis}", pair)
        if len(pair) != 2:
            raise InputError(f"k_ranges: {axis} takes a pair (low, high), got {len(pair)} values")
        out.append((axis, (_real(f"k_ranges: {axis}", pair[0]),
                           _real(f"k_ranges: {axis}", pair[1]))))
    return out


class Problem:
    """An indexing problem: the basic cell, the wavelength, the extra peaks and the records of the
    searches. The peaks are ``two_theta=[...]`` (degrees, ``tolerance`` in degrees 2θ) or
    ``d_star=[...]`` (1/Å, ``tolerance`` in 1/Å). Which search runs is chosen by the function
    called, not here.

    Multiple-cell search: ``max_multipliers`` (ia, ib, ic), ``index_domain``, ``n_cell_trials``,
    ``crystal_system`` (a name, as ``'hexagonal'``, or its code), ``cell_min``, ``cell_max``.
    k search: ``lattice`` (``'P'``, ``'R'``, ``'F'``, ``'I'``, ``'C'`` or the codes 1 to 5),
    ``harmonic``, ``k_parallel`` (``'a'``,
    ``'b'``, ``'c'``), the bools ``kx_eq_ky``, ``kz_zero``, ``ky_eq_kz``, ``kx_zero``,
    ``kx_eq_kz``, ``ky_zero``, ``k_ranges`` (a mapping by axis or three pairs), ``divisions``,
    ``r_max`` (percent, as record K5). Both: ``n_solutions``, ``title``.

    Everything the reader derives (S, its tolerance, 2θ, the expected R, smax) is derived as it
    does. Raises InputError without peaks, with more than 40, or with a peak without a positive S
    or without an angle. A Problem can be pickled.
    """

    def __init__(self, *, cell, wavelength, tolerance, two_theta=None, d_star=None, title="",
                 n_solutions=None, index_domain=None, max_multipliers=None, n_cell_trials=1,
                 crystal_system=0, cell_min=None, cell_max=None, lattice="P", harmonic=None,
                 k_parallel=None, kx_eq_ky=False, kz_zero=False, ky_eq_kz=False, kx_zero=False,
                 kx_eq_kz=False, ky_zero=False, k_ranges_given=None, k_ranges=None,
                 divisions=None, r_max=10.0):
        if (two_theta is None) == (d_star is None):
            raise InputError("give the peaks as two_theta=[...] (degrees) or d_star=[...] (1/Å)")
        peaks = two_theta if d_star is None else d_star
        peak_name = "two_theta" if d_star is None else "d_star"
        if isinstance(peaks, numbers.Real):
            peaks = [peaks]
        if max_multipliers is None:
            max_multipliers = [2, 2, 2]
        max_multipliers = [_whole("max_multipliers", n)
                           for n in _items("max_multipliers", max_multipliers)]
        if len(max_multipliers) != 3:
            raise InputError("max_multipliers takes 3 numbers (ia, ib, ic)")
        values = {
            "title": str(title),
            "Idat": 1 if d_star is None else 2,
            "obs_value": [_real(peak_name, v) for v in _items(peak_name, peaks)],
            "tolerance": _real("tolerance", tolerance),
            "Nsol": _whole("n_solutions", 10 if n_solutions is None else n_solutions),
            "Ind": _whole("index_domain", 1 if index_domain is None else index_domain),
            "cell": _six("cell", cell),
            "wavelength": _real("wavelength", wavelength),
            "IaMax": max_multipliers[0], "IbMax": max_multipliers[1],
            "IcMax": max_multipliers[2],
            "n_cell_trials": _whole("n_cell_trials", n_cell_trials),
            "crystal_system": _core.crystal_system_code(crystal_system),
            "lattice": _core.lattice_code(lattice),
            "harmonic_index": _whole("harmonic", 0 if harmonic is None else harmonic),
            "k_axis": _k_parallel_code(k_parallel),
            "r_max": _real("r_max", r_max),
        }
        flags = dict(kx_eq_ky=kx_eq_ky, kz_zero=kz_zero, ky_eq_kz=ky_eq_kz, kx_zero=kx_zero,
                     kx_eq_kz=kx_eq_kz, ky_zero=ky_zero)
        values.update({k: _whole(k, v) for k, v in flags.items()})
        if (cell_min is None) != (cell_max is None):
            raise InputError("give both cell_min and cell_max, or neither")
        if cell_min is not None:
            values["cell_min"] = _six("cell_min", cell_min)
            values["cell_max"] = _six("cell_max", cell_max)
        elif values["n_cell_trials"] > 1:
            raise InputError("n_cell_trials above 1 needs cell_min and cell_max")
        if k_ranges_given is None:
            k_ranges_given = int(k_ranges is not None or divisions is not None)
        values["k_ranges_given"] = _whole("k_ranges_given", k_ranges_given)
        for axis, (low, high) in _k_range_items(k_ranges or {}):
            values[f"K{axis}min"], values[f"K{axis}max"] = low, high
        if divisions is not None:
            divisions = [_whole("divisions", n) for n in _items("divisions", divisions)]
            if len(divisions) != 3:
                raise InputError("divisions takes 3 numbers")
            values["ndiv_x"], values["ndiv_y"], values["ndiv_z"] = divisions
        self._data = _core.make_problem(values)
        self._input_file = None
        self._source = ("values", values)
        self._peaks = None

    @classmethod
    def _wrap(cls, data, input_file, content, peaks=None):
        problem = cls.__new__(cls)
        problem._data = data
        problem._input_file = input_file
        problem._source = ("file", content)
        problem._peaks = peaks
        return problem

    @classmethod
    def from_peaks(cls, peaks, input_file=None):
        """The problem of the observation file that magnolite-peaks writes from these peaks
        (``Peaks.observations_text``), read as the program reads it. input_file: the name the
        results and messages give it; None: NAME.sat, as magnolite-peaks names it. The problem
        keeps the peaks (``problem.peaks``): ``KSearchResult.plot`` places its ticks through their
        calibration. Raises InputError when there is no extra peak."""
        if not isinstance(peaks, Peaks):
            raise InputError(f"expected the magnolite.Peaks of find_peaks, got "
                             f"{type(peaks).__name__}")
        text = peaks.observations_text
        if text is None:
            raise InputError(f"no extra peak among the {len(peaks)} peaks found: there is no "
                             f"problem to search")
        name = peaks.name + ".sat" if input_file is None else os.fspath(input_file)
        content = text.encode("utf-8", "surrogateescape")
        return cls._wrap(_core.read_problem(content, name), name, content, peaks)

    def __getstate__(self):
        return {"source": self._source, "input_file": self._input_file, "peaks": self._peaks}

    def __setstate__(self, state):
        kind, payload = state["source"]
        name = state["input_file"]
        self._data = (_core.read_problem(payload, name) if kind == "file"
                      else _core.make_problem(payload))
        self._input_file = name
        self._source = state["source"]
        self._peaks = state.get("peaks")

    @property
    def peaks(self):
        """The Peaks the problem was made from (Problem.from_peaks), or None."""
        return self._peaks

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

    def __eq__(self, other):
        if not isinstance(other, Problem):
            return NotImplemented
        return self._input_file == other._input_file and self.fields() == other.fields()

    __hash__ = None

    def __repr__(self):
        f = self._data.fields()
        source = repr(self._input_file) if self._input_file else "keywords"
        return (f"<magnolite.Problem {self.title!r} from {source}: {f['NOBS']} peaks, "
                f"cell {tuple(round(x, 4) for x in f['cell'])}, wavelength {f['wavelength']:.5g}>")


def _record_field(name):
    return property(lambda self: self._data.fields()[name],
                    doc=f"The record's field {name}, as the searches get it.")


# Every field of the record the module names is an attribute; those above show it in a handier
# form (title as text, Kvt None for keywords).
for _name in _core.field_names:
    if not hasattr(Problem, _name):
        setattr(Problem, _name, _record_field(_name))
del _name


def read_observations(path):
    """Reads an observation file (NAME.sat) into a Problem, as the program reads it.

    Raises FileNotFoundError when the file is missing (OSError for other failures to open it),
    and InputError when a record is missing or holds a value that cannot be read (its ``file``,
    ``line``, ``record`` and ``value`` say where, as far as known).
    """
    name = os.fspath(path)
    with open(name, "rb") as f:
        content = f.read()
    return Problem._wrap(_core.read_problem(content, name), name, content)


def _show(value):
    if isinstance(value, float):
        return f"{value:.6g}"
    if isinstance(value, tuple) and len(value) == 3 and all(isinstance(x, float) for x in value):
        return "(" + ", ".join(f"{x:.6g}" for x in value) + ")"
    return str(value)


def _repr_html_(self):
    """A table of the candidates by F (k search) or of the cells by F.O.M."""
    if isinstance(self, KSearchResult):
        head = ("rank", "k", "label", "F", "R (fraction)", "N_poss", "kind")
        rows = [(c.rank, _show(tuple(c.k.tolist())), c.label, _show(c.F), _show(c.r_factor),
                 c.n_poss, c.kind) for c in self.candidates]
        caption = "Candidates by F"
    else:
        head = ("rank", "ia × ib × ic", "R (fraction)", "NRef", "F.O.M.")
        rows = [(c.rank, " × ".join(map(str, c.multipliers)), _show(c.r_factor), c.n_ref,
                 _show(c.fom)) for c in self.by_fom]
        caption = "Cells by F.O.M."
    cells = "".join("<tr>" + "".join(f"<td>{html.escape(str(v))}</td>" for v in row)
                    + "</tr>" for row in rows)
    return (f"<table><caption>{caption}: {html.escape(self.status)}</caption>"
            "<tr>" + "".join(f"<th>{html.escape(h)}</th>" for h in head) + "</tr>"
            + cells + "</table>")


Result._repr_html_ = _repr_html_


def _search(problem, kvt, threads, new_tolerance, full_zone=None, max_unexplained=0, omit=None,
            zero=None):
    if not isinstance(problem, Problem):
        raise InputError(f"expected a magnolite.Problem, got {type(problem).__name__}")
    if problem.Kvt is not None and problem.Kvt != kvt:
        if problem.Kvt in (0, 1):
            wanted = "k_search" if problem.Kvt == 1 else "multicell_search"
            raise InputError(f"{problem.input_file} was written for the other search "
                             f"(Kvt = {problem.Kvt}): call {wanted}")
        raise InputError("Invalid KV parameter!")
    # A problem made from a pattern lists the candidates' satellites over the whole pattern.
    top = problem.peaks.s_max if problem.peaks is not None else None
    return _core.search(problem, kvt, threads=threads, new_tolerance=new_tolerance,
                        full_zone=None if full_zone is None else bool(full_zone),
                        max_unexplained=max_unexplained, omit=omit, zero=zero,
                        satellite_s_max=top)


def multicell_search(problem, threads=None, max_unexplained=0, omit=None, zero=None):
    """Searches the multiple cells a·ia × b·ib × c·ic that index every peak.

    threads: worker threads (None: all cores). A search that finds no cell returns a result whose
    status is "no_solution"; its ``hints`` then name the peaks without which a cell is found.
    Raises InputError when the problem cannot be searched (e.g. a basic cell without a valid
    metric) and KeyboardInterrupt when interrupted.

    max_unexplained: accept a solution that leaves at most this many peaks without a calculated
    position, as --max-unexplained (0: every peak must be explained; N needs more than 2 × N
    peaks). omit: observation numbers from 1 left out of the search, as --omit. zero: 2θ data
    only, a zero offset in degrees taken off every observed 2θ, as --zero. Values that cannot be
    taken, or that do not fit the problem, raise InputError.
    """
    return _search(problem, 0, threads, None, max_unexplained=max_unexplained, omit=omit,
                   zero=zero)


def k_search(problem, threads=None, full_zone=None, new_tolerance=None, max_unexplained=0,
             omit=None, zero=None):
    """Searches the propagation vector k whose satellites index every peak.

    threads: worker threads (None: all cores). new_tolerance: the answer (in 1/Å) to the question
    of the automatic grid, whether to change the tolerance; None answers no. full_zone: on a
    primitive lattice, True scans the whole zone (half of one axis only), as --full-zone; False
    halves every axis, as the program does by default; None (the default) scans the whole zone
    only where the metric needs it (neither orthogonal nor hexagonal), as --fom does. Raises
    InputError when the problem cannot be searched and KeyboardInterrupt when interrupted.

    max_unexplained: accept a solution that leaves at most this many peaks without a calculated
    position, as --max-unexplained (0: every peak must be explained; N needs more than 2 × N
    peaks). omit: observation numbers from 1 left out of the search, as --omit. zero: 2θ data
    only, a zero offset in degrees taken off every observed 2θ, as --zero. Values that cannot be
    taken, or that do not fit the problem, raise InputError.
    """
    return _search(problem, 1, threads, new_tolerance, full_zone, max_unexplained, omit, zero)



def read_pattern(path, instrument=None, bank=1):
    """Reads one bank of a measured pattern as magnolite-peaks reads it: column text (.xy .xye
    .dat .txt .csv), GSAS raw (.gss .gsa .gda .fxye .raw) or powder CIF, by its extension or its
    contents. instrument: the instrument file (.instprm, .prm, .inst, .ins) or an Instrument; it
    says whether x is time of flight and gives the wavelength. bank: from 1.

    Raises InputError naming the file and the line of what cannot be read."""
    if instrument is not None and not isinstance(instrument, Instrument):
        instrument = os.fspath(instrument)
    return _core.read_pattern(os.fspath(path), instrument, bank)


def _option_text(value):
    """A keyword's value as the command line gives it: numbers exactly (the shortest text that
    reads back to the same float), paths as paths, the rest as text."""
    if isinstance(value, bool):
        return str(value)
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    if isinstance(value, os.PathLike):
        return os.fspath(value)
    return str(value)


def _joined(value, sep):
    if isinstance(value, (str, bytes, os.PathLike)) or not hasattr(value, "__iter__"):
        return _option_text(value)
    return sep.join(_option_text(v) for v in value)


def _ranges(value):
    """LO:HI[,LO:HI...] from a pair or a sequence of pairs (or the text itself)."""
    if isinstance(value, str) or not hasattr(value, "__iter__"):
        return _option_text(value)
    items = list(value)
    if items and all(not hasattr(v, "__iter__") or isinstance(v, str) for v in items):
        return _joined(items, ":")
    return ",".join(_joined(v, ":") for v in items)


# The keywords of find_peaks: the options of magnolite-peaks, with underscores, and how each
# value is written on its command line.
_PEAKS_OPTIONS = {
    "structure": _option_text, "cell": lambda v: _joined(v, ","), "centring": _option_text,
    "space_group": _option_text, "instrument": _option_text, "wavelength": _option_text,
    "bank": _option_text, "range": _ranges, "exclude": _ranges, "zero": _option_text,
    "min_significance": _option_text, "d_min": _option_text, "geometry": _option_text,
    "kind": _option_text, "max_multipliers": lambda v: _joined(v, ","),
}


def find_peaks(pattern, reference=None, *, structure=None, cell=None, centring=None,
               space_group=None, instrument=None, wavelength=None, bank=None, range=None,
               exclude=None, zero=None, min_significance=None, d_min=None, geometry=None,
               kind=None, max_multipliers=None, overrides=None):
    """Finds and fits the peaks of a measured pattern, refines the zero on the basic phase and
    tells the extra peaks from the basic ones, as magnolite-peaks does: the keywords are its
    options (--min-significance is min_significance=...), with the same defaults and the same
    checks. A value that the option does not take raises InputError naming the keyword.

    pattern, reference: a Pattern (read_pattern) or a file name. The basic phase: structure= (a
    CIF), or cell= (six numbers) with centring= and space_group=. instrument= a file name; without
    it the pattern's own instrument. range=(lo, hi) and exclude=[(lo, hi), ...] in the pattern's
    x unit. overrides={number: 'extra' | 'basic' | 'excluded'} classes the peaks numbered so
    (from 1, as Peak.number) by hand: find them once, then again with the overrides.

    Returns Peaks; Problem.from_peaks makes the problem of its observation file."""
    given = dict(structure=structure, cell=cell, centring=centring, space_group=space_group,
                 instrument=instrument, wavelength=wavelength, bank=bank, range=range,
                 exclude=exclude, zero=zero, min_significance=min_significance, d_min=d_min,
                 geometry=geometry, kind=kind, max_multipliers=max_multipliers)
    args = []
    read = None
    if isinstance(pattern, Pattern):
        read = pattern
        if bank is None:
            given["bank"] = pattern.bank
    elif not isinstance(pattern, (str, os.PathLike)):
        raise InputError(f"expected a magnolite.Pattern or a file name, got "
                         f"{type(pattern).__name__}")
    ref = None
    if isinstance(reference, Pattern):
        ref = reference
        args += ["--reference", reference.file]
    elif reference is not None:
        args += ["--reference", _option_text(reference)]
    for name, value in given.items():
        if value is not None:
            args += ["--" + name.replace("_", "-"), _PEAKS_OPTIONS[name](value)]
    args.append(read.file if read is not None else os.fspath(pattern))
    return _core.find_peaks(args, read, ref, overrides)


def _tick_row(ax, x, y, within, **style):
    """A row of ticks at the distinct x on the pattern (`within` its first and last x), at
    height y."""
    x = sorted({float(v) for v in x if within[0] <= v <= within[1]})
    return ax.plot(x, [y] * len(x), linestyle="none", marker="|", markersize=12,
                   markeredgewidth=1.2, **style)[0]


def _plot(self, pattern, candidate=0, ax=None):
    """Draws the pattern with the basic phase's reflections and the satellites of a candidate
    (by F, from 0) as rows of ticks under it, and the extra peaks marked; returns the matplotlib
    Axes (a new figure's when ax is None).

    pattern: the Peaks of find_peaks, or a Pattern when the problem searched came from
    Problem.from_peaks (its peaks give the calibration that places the ticks). Needs matplotlib
    (Debian: python3-matplotlib): DependencyError without it."""
    try:
        from matplotlib import pyplot
    except ImportError as e:
        raise DependencyError("KSearchResult.plot needs matplotlib (Debian: python3-matplotlib; "
                              "pip: matplotlib)") from e
    if isinstance(pattern, Peaks):
        peaks, pattern = pattern, pattern.pattern
    elif isinstance(pattern, Pattern):
        peaks = self.problem.peaks
    else:
        raise InputError(f"plot takes a magnolite.Pattern or Peaks, got {type(pattern).__name__}")
    if peaks is None:
        raise InputError("plot places the ticks through the calibration of the peaks found: "
                         "give the Peaks of find_peaks, or search a Problem.from_peaks")
    if isinstance(candidate, bool) or not isinstance(candidate, numbers.Integral) or \
            not 0 <= candidate < len(self.candidates):
        raise InputError(f"candidate takes a number from 0 to {len(self.candidates) - 1} (by F), "
                         f"got {candidate!r}" if self.candidates else
                         "the search found no candidate to draw")
    chosen = self.candidates[candidate]
    if chosen.all_satellites is None:
        raise InputError(f"candidate {candidate} has no list of satellites: the search lists "
                         f"those of the first candidates by F")
    sats = chosen.all_satellites.satellites
    if ax is None:
        ax = pyplot.subplots(figsize=(10, 4.5))[1]
    x, y = pattern.x, pattern.y
    ax.plot(x, y, linewidth=0.8, color="#1f4e9c", label="Observed", gid="observed")
    low, high = (float(y.min()), float(y.max())) if len(y) else (0.0, 1.0)
    if peaks.difference is not None and pattern == peaks.pattern:
        ax.plot(x, peaks.difference, linewidth=0.8, color="#5f3dc4", label="Difference",
                gid="difference")
        low = min(low, float(peaks.difference.min()))
    step = 0.06 * ((high - low) or 1.0)
    within = (float(x[0]), float(x[-1])) if len(x) else (0.0, 0.0)
    basic = peaks.basic_reflections()["x"]
    _tick_row(ax, basic, low - step, within, color="#2b8a3e", label="Basic phase", gid="basic")
    first = [s.s for s in sats if not s.harmonic]
    harmonic = [s.s for s in sats if s.harmonic]
    _tick_row(ax, peaks.x_of_s(first), low - 2 * step, within, color="#c2255c",
              label=f"Satellites of k = {chosen.label}", gid="satellites")
    if harmonic:
        _tick_row(ax, peaks.x_of_s(harmonic), low - 3 * step, within, color="#e8590c",
                  label="Harmonic satellites", gid="harmonics")
    extra = [p for p in peaks.peaks if p.peak_class == "extra"]
    if extra and pattern == peaks.pattern:
        at = [float(p.x) for p in extra]
        top = [float(y[min(int(x.searchsorted(a)), len(y) - 1)]) for a in at]
        ax.plot(at, [t + step for t in top], linestyle="none", marker="v", color="#c2255c",
                label="Extra peaks", gid="extra")
    k = ", ".join(f"{v:.4f}" for v in chosen.k)
    ax.set_title(f"Candidate {candidate + 1}: k = ({k}) {chosen.label}")
    ax.set_xlabel(pattern.x_title)
    ax.set_ylabel("Counts")
    ax.legend(loc="upper right", fontsize="small")
    return ax


KSearchResult.plot = _plot
