"""Magnolite for scripts and notebooks.

Read an observation file, or build the same problem from keywords, run the multiple-cell or the
propagation-vector search in memory, and get the results as read-only objects (``Candidate``,
``Solution``, ``Satellite``, ``CellSolution``, ``Match``, ``Hint``, ``CellHint``, each
picklable; vectors as float64 numpy arrays), as the JSON document the program writes
(``to_json()``), or as the program's results file and page (``write_results``,
``write_report``)::

    import magnolite
    problem = magnolite.read_observations("examples/mno_antiferro.sat")
    result = magnolite.k_search(problem)
    result.best                             # <magnolite.Candidate 1 k=(1/2, 1/2, 1/2) ...>
    result.best_by_r.k, result.r_factor     # array([0.5, 0.5, 0.5]), 2.6e-05
    result.write_results("mno_antiferro.sup")

Every R-factor in Python is a fraction, named ``r_factor`` (the k search's JSON document gives it
in percent). Bad input raises InputError, a ValueError. The searches release the GIL and stop with
KeyboardInterrupt on Ctrl-C.
"""

import html
import json
import math
import numbers
import os
import warnings
from collections.abc import Mapping

import numpy as np

from . import _core

__version__ = _core.version
__all__ = ["Problem", "Result", "Candidate", "Solution", "Satellite", "CellSolution", "Match",
           "Hint", "CellHint", "InputError", "read_observations", "multicell_search", "k_search"]

_AXES = ("x", "y", "z")
_CELL_KEYS = ("a", "b", "c", "alpha", "beta", "gamma")
_KINDS = {0: "multiple_cell", 1: "propagation_vector"}
_LATTICES = {"P": 1, "R": 2, "F": 3, "I": 4, "C": 5}
_K_PARALLEL = {None: 0, "a": 1, "b": 2, "c": 3}
_K2_FLAGS = ("kx_eq_ky", "kz_zero", "ky_eq_kz", "kx_zero", "kx_eq_kz", "ky_zero")
# The record names the keywords had before, and the keyword each is now part of.
_RENAMED = {"Nsol": "n_solutions", "Ind": "index_domain", "harmonic_index": "harmonic",
            "k_axis": "k_parallel", "IaMax": "max_multipliers", "IbMax": "max_multipliers",
            "IcMax": "max_multipliers"}


class InputError(ValueError):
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


def _input_error(text, file, line, record, value, message):
    return InputError(text, file=file, line=line, record=record, value=value, message=message)


def _text(raw):
    return raw.decode("utf-8", "replace")


def _six(name, value):
    """A cell given as 6 numbers or as a mapping a, b, c, alpha, beta, gamma."""
    if isinstance(value, Mapping):
        missing = [k for k in _CELL_KEYS if k not in value]
        if missing:
            raise InputError(f"{name} lacks {', '.join(missing)}")
        value = [value[k] for k in _CELL_KEYS]
    values = [float(v) for v in value]
    if len(values) != 6:
        raise InputError(f"{name} takes 6 values (a, b, c, alpha, beta, gamma), "
                         f"got {len(values)}")
    return values


def _results_file_of(input_file):
    """The results file the program names for an observation file given on its command line."""
    cut = input_file.rfind(".sat")
    return (input_file[:cut] if cut >= 0 else input_file) + ".sup"


def _lattice_code(lattice):
    if isinstance(lattice, str) and lattice.upper() in _LATTICES:
        return _LATTICES[lattice.upper()]
    if isinstance(lattice, numbers.Integral) and not isinstance(lattice, bool):
        return int(lattice)
    raise InputError(f"lattice takes P, R, F, I or C (or the codes 1 to 5), got {lattice!r}",
                     value=repr(lattice))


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
        pairs = list(k_ranges)
        if len(pairs) != 3:
            raise InputError(f"k_ranges takes a mapping by axis or 3 pairs (x, y, z), "
                             f"got {len(pairs)}")
        items = list(zip(_AXES, pairs))
    out = []
    for axis, pair in items:
        pair = list(pair)
        if len(pair) != 2:
            raise InputError(f"k_ranges: {axis} takes a pair (low, high), got {len(pair)} values")
        out.append((axis, (float(pair[0]), float(pair[1]))))
    return out


def _take_renamed(old, given):
    """The values of the old record names given, each with its DeprecationWarning; a keyword given
    under both names is a TypeError."""
    unknown = sorted(set(old) - set(_RENAMED))
    if unknown:
        raise TypeError(f"Problem() got an unexpected keyword argument {unknown[0]!r}")
    for name in old:
        new = _RENAMED[name]
        if given.get(new) is not None:
            raise TypeError(f"Problem() got {name!r} and {new!r}: give {new!r} only")
        warnings.warn(f"the keyword {name} is deprecated: use {new}", DeprecationWarning,
                      stacklevel=3)
    return old


class Problem:
    """An indexing problem: the basic cell, the wavelength, the extra peaks and the records of the
    searches. The peaks are ``two_theta=[...]`` (degrees, ``tolerance`` in degrees 2θ) or
    ``d_star=[...]`` (1/Å, ``tolerance`` in 1/Å). Which search runs is chosen by the function
    called, not here.

    Multiple-cell search: ``max_multipliers`` (ia, ib, ic), ``index_domain``, ``n_cell_trials``,
    ``crystal_system``, ``cell_min``, ``cell_max``. k search: ``lattice`` (``'P'``, ``'R'``,
    ``'F'``, ``'I'``, ``'C'`` or the codes 1 to 5), ``harmonic``, ``k_parallel`` (``'a'``,
    ``'b'``, ``'c'``), the bools ``kx_eq_ky``, ``kz_zero``, ``ky_eq_kz``, ``kx_zero``,
    ``kx_eq_kz``, ``ky_zero``, ``k_ranges`` (a mapping by axis or three pairs), ``divisions``,
    ``r_max`` (percent, as record K5). Both: ``n_solutions``, ``title``.

    The record names (``Nsol``, ``Ind``, ``IaMax``, ``IbMax``, ``IcMax``, ``harmonic_index``,
    ``k_axis``) are still taken, with a DeprecationWarning.

    Everything the reader derives (S, its tolerance, 2θ, the expected R, smax) is derived as it
    does. Raises InputError without peaks, with more than 40, or with a peak without a positive S
    or without an angle. A Problem can be pickled.
    """

    def __init__(self, *, cell, wavelength, tolerance, two_theta=None, d_star=None, title="",
                 n_solutions=None, index_domain=None, max_multipliers=None, n_cell_trials=1,
                 crystal_system=0, cell_min=None, cell_max=None, lattice="P", harmonic=None,
                 k_parallel=None, kx_eq_ky=False, kz_zero=False, ky_eq_kz=False, kx_zero=False,
                 kx_eq_kz=False, ky_zero=False, k_ranges_given=None, k_ranges=None,
                 divisions=None, r_max=10.0, **old_names):
        old = _take_renamed(old_names, dict(n_solutions=n_solutions, index_domain=index_domain,
                                            max_multipliers=max_multipliers, harmonic=harmonic,
                                            k_parallel=k_parallel))
        if (two_theta is None) == (d_star is None):
            raise InputError("give the peaks as two_theta=[...] (degrees) or d_star=[...] (1/Å)")
        peaks = two_theta if d_star is None else d_star
        if isinstance(peaks, numbers.Real):
            peaks = [peaks]
        if max_multipliers is None:
            max_multipliers = [old.get(name, 2) for name in ("IaMax", "IbMax", "IcMax")]
        max_multipliers = [int(n) for n in max_multipliers]
        if len(max_multipliers) != 3:
            raise InputError("max_multipliers takes 3 numbers (ia, ib, ic)")
        values = {
            "title": str(title),
            "Idat": 1 if d_star is None else 2,
            "obs_value": [float(v) for v in peaks],
            "tolerance": float(tolerance),
            "Nsol": int(old.get("Nsol", 10) if n_solutions is None else n_solutions),
            "Ind": int(old.get("Ind", 1) if index_domain is None else index_domain),
            "cell": _six("cell", cell),
            "wavelength": float(wavelength),
            "IaMax": max_multipliers[0], "IbMax": max_multipliers[1],
            "IcMax": max_multipliers[2],
            "n_cell_trials": int(n_cell_trials),
            "crystal_system": int(crystal_system),
            "lattice": _lattice_code(lattice),
            "harmonic_index": int(old.get("harmonic_index", 0) if harmonic is None else harmonic),
            "k_axis": (int(old["k_axis"]) if "k_axis" in old
                       else _k_parallel_code(k_parallel)),
            "r_max": float(r_max),
        }
        flags = dict(kx_eq_ky=kx_eq_ky, kz_zero=kz_zero, ky_eq_kz=ky_eq_kz, kx_zero=kx_zero,
                     kx_eq_kz=kx_eq_kz, ky_zero=ky_zero)
        values.update({k: int(v) for k, v in flags.items()})
        if (cell_min is None) != (cell_max is None):
            raise InputError("give both cell_min and cell_max, or neither")
        if cell_min is not None:
            values["cell_min"] = _six("cell_min", cell_min)
            values["cell_max"] = _six("cell_max", cell_max)
        elif int(n_cell_trials) > 1:
            raise InputError("n_cell_trials above 1 needs cell_min and cell_max")
        if k_ranges_given is None:
            k_ranges_given = int(k_ranges is not None or divisions is not None)
        values["k_ranges_given"] = int(k_ranges_given)
        for axis, (low, high) in _k_range_items(k_ranges or {}):
            values[f"K{axis}min"], values[f"K{axis}max"] = low, high
        if divisions is not None:
            divisions = [int(n) for n in divisions]
            if len(divisions) != 3:
                raise InputError("divisions takes 3 numbers")
            values["ndiv_x"], values["ndiv_y"], values["ndiv_z"] = divisions
        self._data = _core.make_problem(values)
        self._input_file = None
        self._source = ("values", values)

    @classmethod
    def _wrap(cls, data, input_file, content):
        problem = cls.__new__(cls)
        problem._data = data
        problem._input_file = input_file
        problem._source = ("file", content)
        return problem

    def __getstate__(self):
        return {"source": self._source, "input_file": self._input_file}

    def __setstate__(self, state):
        kind, payload = state["source"]
        name = state["input_file"]
        self._data = (_core.read_problem(payload, name) if kind == "file"
                      else _core.make_problem(payload))
        self._input_file = name
        self._source = state["source"]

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
    and InputError when a record is missing or holds a value that cannot be read (its ``file``,
    ``line``, ``record`` and ``value`` say where, as far as known).
    """
    name = os.fspath(path)
    with open(name, "rb") as f:
        content = f.read()
    return Problem._wrap(_core.read_problem(content, name), name, content)


# ---- Results -----------------------------------------------------------------------------------

def _vector(value):
    """A read-only float64 array, or None."""
    if value is None:
        return None
    array = np.array(value, dtype=np.float64)
    array.flags.writeable = False
    return array


def _ints(value):
    return None if value is None else tuple(int(v) for v in value)


def _percent(value):
    return None if value is None else value / 100.0


def _cell_tuple(cell):
    """a, b, c, alpha, beta, gamma from the document's mapping."""
    return None if cell is None else tuple(float(cell[k]) for k in _CELL_KEYS)


def _same(value):
    return value


def _show(value):
    if isinstance(value, np.ndarray):
        return "(" + ", ".join(f"{x:.6g}" for x in value) + ")"
    if isinstance(value, float):
        return f"{value:.6g}"
    return repr(value)


class _Record:
    """A read-only record made from one object of the JSON document. ``_keys`` lists
    (attribute, key of the document, conversion); ``_shown`` the attributes __repr__ shows."""

    __slots__ = ()
    _keys = ()
    _shown = ()

    def __init__(self, fields, **extra):
        for attribute, key, convert in self._keys:
            object.__setattr__(self, attribute, convert(fields.get(key)))
        for attribute, value in extra.items():
            object.__setattr__(self, attribute, value)

    def __setattr__(self, name, value):
        raise AttributeError(f"{type(self).__name__} is read-only")

    def __delattr__(self, name):
        raise AttributeError(f"{type(self).__name__} is read-only")

    def __repr__(self):
        shown = " ".join(f"{a}={_show(getattr(self, a))}" for a in self._shown
                         if getattr(self, a) is not None)
        return f"<magnolite.{type(self).__name__} {shown}>"

    def __reduce__(self):
        attributes = [a for c in type(self).__mro__ for a in getattr(c, "__slots__", ())]
        return (_restore_record, (type(self), {a: getattr(self, a) for a in attributes}))


def _restore_record(cls, attributes):
    """A record from its pickled attributes, its vectors read-only again."""
    record = cls.__new__(cls)
    for attribute, value in attributes.items():
        if isinstance(value, np.ndarray):
            value = _vector(value)
        object.__setattr__(record, attribute, value)
    return record


class Satellite(_Record):
    """One line of the satellites of the best vector: the parent ``hkl``, the ``order`` n of
    (h k l) − n·k, S and 2θ calculated and observed. For a peak left unexplained
    (max_unexplained), ``unexplained`` is True and ``observation`` its number from 1."""

    _keys = (("hkl", "hkl", _ints), ("order", "order", _same), ("s_cal", "S_cal", _same),
             ("s_obs", "S_obs", _same), ("two_theta_cal", "two_theta_cal", _same),
             ("two_theta_obs", "two_theta_obs", _same),
             ("two_theta_diff", "two_theta_diff", _same),
             ("unexplained", "unexplained", bool), ("observation", "observation", _same))
    __slots__ = tuple(k[0] for k in _keys)
    _shown = ("hkl", "order", "two_theta_obs", "two_theta_cal")


class Match(_Record):
    """The reflection of a multiple cell closest to one observation: its ``hkl`` (on the multiple
    cell), 2θ and S observed and calculated, and ``s_diff``."""

    _keys = (("hkl", "hkl", _ints), ("two_theta_obs", "two_theta_obs", _same),
             ("two_theta_cal", "two_theta_cal", _same), ("s_obs", "S_obs", _same),
             ("s_cal", "S_cal", _same), ("s_diff", "S_diff", _same),
             ("unexplained", "unexplained", bool), ("observation", "observation", _same))
    __slots__ = tuple(k[0] for k in _keys)
    _shown = ("hkl", "two_theta_obs", "two_theta_cal")


class Solution(_Record):
    """A vector of the list of best vectors by R: ``rank``, ``k`` and ``r_factor`` (a fraction),
    the peaks it leaves ``unexplained`` (numbers from 1). The best by R (``Result.best_by_r``)
    also has its ``satellites`` (empty otherwise) and ``harmonic_k`` (None without harmonic)."""

    _keys = (("rank", "rank", _same), ("k", "k", _vector), ("r_factor", "R_factor", _percent),
             ("unexplained", "unexplained", lambda v: _ints(v or [])),
             ("harmonic_k", "harmonic_k", _vector),
             ("satellites", "satellites", lambda v: tuple(Satellite(s) for s in v or [])))
    __slots__ = tuple(k[0] for k in _keys)
    _shown = ("rank", "k", "r_factor")


class Candidate(_Record):
    """A distinct propagation vector ranked by its figure of merit F (``Result.candidates``).

    ``k`` (the grid point or the exact special vector), ``k_refined`` and ``k_su`` (or None),
    ``k_primitive``, ``label``, ``locus`` (as ``"(0,0,u)"``) and its ``locus_dimension``, ``p``
    (parameters fitted), ``underdetermined``, ``F`` (None when underdetermined), ``r_factor`` (a
    fraction), ``n_poss``, ``mean_ds``, ``max_ds`` (1/Å), ``mean_dd_over_d``, ``kind`` (``grid``,
    ``special``, ``locus``, ``refined``)."""

    _keys = (("rank", "rank", _same), ("k", "k", _vector), ("k_refined", "k_refined", _vector),
             ("k_su", "k_su", _vector), ("label", "label", _same),
             ("label_depends_on_axial_ratios", "label_depends_on_axial_ratios", _same),
             ("k_primitive", "k_primitive", _vector), ("p", "p", _same),
             ("locus", "locus", _same), ("locus_dimension", "locus_dimension", _same),
             ("underdetermined", "underdetermined", _same), ("F", "F", _same),
             ("r_factor", "R_factor", _percent), ("n_poss", "N_poss", _same),
             ("mean_ds", "mean_dS", _same), ("max_ds", "max_dS", _same),
             ("mean_dd_over_d", "mean_dd_over_d", _same), ("kind", "kind", _same),
             ("special", "special", _same), ("refined", "refined", _same),
             ("unexplained", "unexplained", lambda v: _ints(v or [])))
    __slots__ = tuple(k[0] for k in _keys)
    _shown = ("rank", "label", "k", "F", "r_factor", "kind")


class CellSolution(_Record):
    """A multiple cell a·ia × b·ib × c·ic: ``rank`` in its ranking (None for ``best`` and
    ``best_by_r``), ``solution`` (its acceptance number), ``multipliers`` (ia, ib, ic), ``r_factor`` (a fraction),
    ``n_ref``, ``fom`` (None when R is 0), ``basic_cell`` (a, b, c, α, β, γ), the peaks it leaves ``unexplained``, and for the best by F.O.M.
    and by R their ``matches`` (empty otherwise)."""

    _keys = (("rank", "rank", _same), ("solution", "solution", _same),
             ("multipliers", "multipliers", _ints), ("r_factor", "R_factor", _same),
             ("n_ref", "NRef", _same), ("fom", "FOM", _same),
             ("basic_cell", "basic_cell", _cell_tuple),
             ("unexplained", "unexplained", lambda v: _ints(v or [])),
             ("matches", "matches", lambda v: tuple(Match(m) for m in v or [])))
    __slots__ = tuple(k[0] for k in _keys)
    _shown = ("rank", "solution", "multipliers", "r_factor", "n_ref", "fom")


class Hint(_Record):
    """k search, when no grid point explains every peak: the best grid point by F among those that
    leave the peaks ``left_out`` (numbers from 1) unexplained; its ``k`` and ``F`` (None when
    undefined)."""

    _keys = (("left_out", "left_out", lambda v: _ints(v or [])), ("k", "k", _vector),
             ("F", "F", _same))
    __slots__ = tuple(k[0] for k in _keys)
    _shown = ("left_out", "k", "F")


class CellHint(_Record):
    """Multiple-cell search, when no cell explains every peak: the best cell by F.O.M. among those
    that leave the peaks ``left_out`` (numbers from 1) unexplained; its ``multipliers`` (ia, ib,
    ic), ``fom`` (None when R is 0), ``r_factor`` (a fraction, each peak left out counted at its
    tolerance), ``n_ref`` and ``basic_cell`` (a, b, c, α, β, γ)."""

    _keys = (("left_out", "left_out", lambda v: _ints(v or [])),
             ("multipliers", "multipliers", _ints), ("fom", "FOM", _same),
             ("r_factor", "R_factor", _same), ("n_ref", "NRef", _same),
             ("basic_cell", "basic_cell", _cell_tuple))
    __slots__ = tuple(k[0] for k in _keys)
    _shown = ("left_out", "multipliers", "fom", "r_factor")


class Result:
    """What a search found.

    k search: ``candidates`` (by F, best first), ``best`` (the first candidate), ``solutions``
    (the list of best vectors by R), ``best_by_r`` (the best vector by R with its satellites).
    Multiple-cell search: ``best`` (the best cell by F.O.M.), ``best_by_r``, ``by_fom`` and
    ``by_r_factor`` (``solutions``). ``r_factor`` is the best R, a fraction, in both. Every other
    key of the JSON document's ``results.multiple_cell`` or ``results.propagation_vector`` is an
    attribute in lower case (``status``, ``grid``, ``commensurate``, ``warnings``...), as in the
    document. ``console`` holds the lines the program shows."""

    def __init__(self, problem, kind, raw):
        self.problem = problem
        self.kind = kind
        self.console = [_text(line) for line in raw["console"]]
        self._results = raw["results"]
        self._json = raw["json"]
        self._page = raw["page"]
        self._html = None
        self.document = json.loads(_text(self._json))
        self._fields = self.document["results"][kind]
        self._names = {key.lower(): key for key in self._fields}
        self._typed = {}

    def _k_only(self, name):
        if self.kind != "propagation_vector":
            raise AttributeError(f"{name}: the result of a multiple-cell search has no k")

    def _cells_only(self, name):
        if self.kind != "multiple_cell":
            raise AttributeError(f"{name}: the result of a k search has no cells")

    def _cached(self, name, make):
        if name not in self._typed:
            self._typed[name] = make()
        return self._typed[name]

    def _cells(self, key):
        return self._cached(key, lambda: tuple(CellSolution(s) for s in self._fields[key]))

    def _cell(self, key):
        return self._cached(key, lambda: None if self._fields[key] is None
                            else CellSolution(self._fields[key]))

    def to_json(self):
        """The whole JSON document the program writes with --json."""
        return self._json.decode("utf-8", "surrogateescape")

    @property
    def results_text(self):
        """The results file (NAME.sup) as text."""
        return _text(self._results)

    @property
    def candidates(self):
        """k search: the distinct vectors by figure of merit F, best first (Candidate)."""
        self._k_only("candidates")
        return self._cached("candidates", lambda: tuple(
            Candidate(c) for c in self._fields.get("candidates") or []))

    @property
    def solutions(self):
        """k search: the list of best vectors by R (Solution); multiple-cell search: the ranking by
        R_factor (CellSolution)."""
        if self.kind == "multiple_cell":
            return self._cells("by_R_factor")
        return self._cached("solutions", lambda: tuple(
            Solution(s) for s in self._fields["solutions"]))

    @property
    def by_r_factor(self):
        """Multiple-cell search: the cells ranked by R_factor."""
        self._cells_only("by_r_factor")
        return self._cells("by_R_factor")

    @property
    def by_fom(self):
        """Multiple-cell search: the cells ranked by F.O.M."""
        self._cells_only("by_fom")
        return self._cells("by_FOM")

    @property
    def best_fom(self):
        """Multiple-cell search: the best cell by F.O.M. with its matches (as ``best``)."""
        self._cells_only("best_fom")
        return self._cell("best_FOM")

    @property
    def best_r_factor(self):
        """Multiple-cell search: the best cell by R_factor with its matches (as ``best_by_r``)."""
        self._cells_only("best_r_factor")
        return self._cell("best_R_factor")

    @property
    def best(self):
        """k search: the first candidate by F; multiple-cell search: the best cell by F.O.M.
        None when there is none."""
        if self.kind == "multiple_cell":
            return self._cell("best_FOM")
        candidates = self.candidates
        return candidates[0] if candidates else None

    @property
    def best_by_r(self):
        """The solution with the smallest R (with its satellites or matches), or None."""
        if self.kind == "multiple_cell":
            return self._cell("best_R_factor")
        best = self._fields["best"]
        return self._cached("best_by_r", lambda: None if best is None else Solution(best))

    @property
    def r_factor(self):
        """The smallest R-factor, a fraction, or None."""
        best = self.best_by_r
        return None if best is None else best.r_factor

    @property
    def best_k(self):
        """Deprecated: ``best_by_r.k``. The best vector by R as a tuple, or None."""
        self._k_only("best_k")
        warnings.warn("best_k is deprecated: use best (by F) or best_by_r (by R)",
                      DeprecationWarning, stacklevel=2)
        best = self._fields["best"]
        return tuple(best["k"]) if best else None

    @property
    def unexplained(self):
        """For each entry of ``solutions``, the numbers (from 1, as in the observation file) of the
        peaks it leaves without a calculated position; empty lists when every peak must be
        explained (max_unexplained 0)."""
        return [list(s.get("unexplained", [])) for s in self._fields[
            "solutions" if self.kind == "propagation_vector" else "by_R_factor"]]

    @property
    def hints(self):
        """When no solution explains every peak: per peak that stops them all, the best solution
        without it, best first (``CellHint`` for cells, ``Hint`` for vectors). Empty when a
        solution was found or no such peak was looked for."""
        kind = CellHint if self.kind == "multiple_cell" else Hint
        return self._cached("hints", lambda: tuple(
            kind(h) for h in self._fields.get("hints") or []))

    def write_results(self, path):
        """Writes the results file as the program writes it."""
        with open(path, "wb") as f:
            f.write(self._results)

    def write_report(self, path):
        """Writes the page the program writes with --report (rendered on the first call)."""
        if self._html is None:
            self._html = self._page.render()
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
        best = self.best
        return (f"<magnolite.Result {self.kind}: {self._fields['status']}"
                f"{'' if best is None else ', best ' + repr(best)}>")

    def _repr_html_(self):
        if self.kind == "propagation_vector":
            head = ("rank", "k", "label", "F", "R (fraction)", "N_poss", "kind")
            rows = [(c.rank, _show(c.k), c.label, _show(c.F), _show(c.r_factor), c.n_poss,
                     c.kind) for c in self.candidates]
            caption = "Candidates by F"
        else:
            head = ("rank", "ia × ib × ic", "R (fraction)", "NRef", "F.O.M.")
            rows = [(c.rank, " × ".join(map(str, c.multipliers)), _show(c.r_factor), c.n_ref,
                     _show(c.fom)) for c in self.by_fom]
            caption = "Cells by F.O.M."
        cells = "".join("<tr>" + "".join(f"<td>{html.escape(str(v))}</td>" for v in row)
                        + "</tr>" for row in rows)
        return (f"<table><caption>{caption}: {html.escape(self._fields['status'])}</caption>"
                "<tr>" + "".join(f"<th>{html.escape(h)}</th>" for h in head) + "</tr>"
                + cells + "</table>")


def _measured_data(max_unexplained, omit, zero):
    """The options for measured data, checked as the command line checks them."""
    if (isinstance(max_unexplained, bool) or not isinstance(max_unexplained, numbers.Integral)
            or not 0 <= max_unexplained <= _core.max_obs):
        raise InputError(f"max_unexplained takes a whole number from 0 to {_core.max_obs}, "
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
        raise InputError(f"omit takes observation numbers from 1 (as [2, 5]), got {omit!r}")
    if zero is not None:
        if isinstance(zero, bool) or not isinstance(zero, numbers.Real) \
                or not math.isfinite(zero):
            raise InputError(f"zero takes an offset in degrees 2theta, got {zero!r}")
        zero = float(zero)
    return int(max_unexplained), [int(n) for n in numbers_given], zero


def _search(problem, kvt, threads, new_tolerance, full_zone=None, max_unexplained=0, omit=None,
            zero=None):
    if not isinstance(problem, Problem):
        raise TypeError(f"expected a magnolite.Problem, got {type(problem).__name__}")
    if problem.Kvt is not None and problem.Kvt != kvt:
        if problem.Kvt in _KINDS:
            wanted = "k_search" if problem.Kvt == 1 else "multicell_search"
            raise InputError(f"{problem.input_file} was written for the other search "
                             f"(Kvt = {problem.Kvt}): call {wanted}")
        raise InputError("Invalid KV parameter!")
    if threads is None:
        threads = 0
    elif isinstance(threads, bool) or not isinstance(threads, int) or not 1 <= threads <= 1024:
        raise InputError(f"threads takes a whole number from 1 to 1024 or None, got {threads!r}")
    if new_tolerance is not None:
        new_tolerance = float(new_tolerance)
        if not (new_tolerance > 0 and math.isfinite(new_tolerance)):
            raise InputError(f"new_tolerance must be a positive number, got {new_tolerance!r}")
    max_unexplained, omit, zero = _measured_data(max_unexplained, omit, zero)
    input_file = problem.input_file or ""
    results_file = _results_file_of(input_file) if input_file else ""
    raw = _core.search(problem._data, kvt, threads, new_tolerance, input_file, results_file,
                       None if full_zone is None else bool(full_zone), max_unexplained, omit,
                       zero)
    return Result(problem, _KINDS[kvt], raw)


def multicell_search(problem, threads=None, max_unexplained=0, omit=None, zero=None):
    """Searches the multiple cells a·ia × b·ib × c·ic that index every peak.

    threads: worker threads (None: all cores). A search that finds no cell returns a Result whose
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

