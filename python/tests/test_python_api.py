"""The keywords of Problem, its attributes, and pickling."""

import json
import multiprocessing
import pickle
import warnings
from concurrent.futures import ProcessPoolExecutor

import numpy as np
import pytest

import magnolite
from conftest import ROOT
from test_against_program import CASES

EXAMPLES = ROOT / "examples"
GOOD = dict(cell=(4.445, 4.445, 4.445, 90, 90, 90), wavelength=2.41, tolerance=0.05,
            two_theta=[27.156, 53.430])


@pytest.mark.parametrize("given, record", [
    (dict(n_solutions=7), dict(Nsol=7)),
    (dict(index_domain=2), dict(Ind=2)),
    (dict(max_multipliers=(1, 2, 3)), dict(IaMax=1, IbMax=2, IcMax=3)),
    (dict(harmonic=2), dict(harmonic_index=2)),
    (dict(k_parallel="c"), dict(k_axis=3)),
    (dict(k_parallel="A"), dict(k_axis=1)),
    (dict(lattice="F"), dict(lattice=3)),
    (dict(lattice="r"), dict(lattice=2)),
    (dict(lattice=4), dict(lattice=4)),  # or its code
    (dict(crystal_system="hexagonal"), dict(crystal_system=6)),
    (dict(crystal_system="triclinic"), dict(crystal_system=0)),
    (dict(crystal_system=7), dict(crystal_system=7)),  # or its code
    (dict(kx_eq_ky=True, kz_zero=True, ky_zero=False), dict(kx_eq_ky=1, kz_zero=1, ky_zero=0)),
    (dict(k_ranges=[(0, 0.5), (0, 0), (0.25, 1)], divisions=(10, 1, 20)),
     dict(Kxmin=0, Kxmax=0.5, Kymin=0, Kymax=0, Kzmin=0.25, Kzmax=1, ndiv_x=10, ndiv_y=1,
          ndiv_z=20, k_ranges_given=1)),
    (dict(k_ranges=dict(y=(0.1, 0.2))), dict(Kxmin=0, Kxmax=1, Kymin=0.1, Kymax=0.2)),
])
def test_keywords_set_the_records(given, record):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        fields = magnolite.Problem(**GOOD, **given).fields()
    assert {name: fields[name] for name in record} == pytest.approx(record)


@pytest.mark.parametrize("given, error, message", [
    (dict(Nsol=5), TypeError, "unexpected keyword argument 'Nsol'"),  # a record name
    (dict(k_axis=1), TypeError, "unexpected keyword argument 'k_axis'"),
    (dict(nsol=5), TypeError, "unexpected keyword argument 'nsol'"),
    (dict(lattice="Q"), magnolite.InputError, "^lattice takes P, R, F, I or C"),
    (dict(lattice=True), magnolite.InputError, "^lattice takes P, R, F, I or C"),
    (dict(k_parallel=3), magnolite.InputError, "^k_parallel takes 'a', 'b' or 'c'"),
    (dict(crystal_system="trigonal"), magnolite.InputError,
     "^crystal_system takes 'triclinic', 'monoclinic', .* or 'cubic' \\(or their codes\\), "
     "got 'trigonal'$"),
    (dict(max_multipliers=(2, 2)), magnolite.InputError, "^max_multipliers takes 3 numbers"),
    (dict(k_ranges=[(0, 1), (0, 1)]), magnolite.InputError, "^k_ranges takes a mapping"),
    (dict(k_ranges=[(0, 1), (0, 1), (0,)]), magnolite.InputError, "^k_ranges: z takes a pair"),
])
def test_bad_keywords(given, error, message):
    with pytest.raises(error, match=message):
        magnolite.Problem(**GOOD, **given)


def results_in_worker(problem):
    return magnolite.k_search(problem, threads=1).results_text


@pytest.mark.parametrize("make", [
    lambda: magnolite.read_observations(EXAMPLES / "mno_antiferro.sat"),
    lambda: magnolite.Problem(**CASES[EXAMPLES / "mno_antiferro.sat"]),
], ids=["file", "keywords"])
def test_pickled_problem_searches_the_same(make):
    problem = make()
    clone = pickle.loads(pickle.dumps(problem))
    assert clone.fields() == problem.fields() and clone.input_file == problem.input_file
    assert clone.Kvt == problem.Kvt
    expected = magnolite.k_search(problem, threads=1)
    again = magnolite.k_search(clone, threads=1)
    assert again.results_text == expected.results_text and again.to_json() == expected.to_json()
    with ProcessPoolExecutor(1, mp_context=multiprocessing.get_context("spawn")) as pool:
        assert pool.submit(results_in_worker, problem).result() == expected.results_text


def monoclinic_satellite_peaks(cell, wavelength, k, parents):
    """2θ of the satellites h - k of the given parents on a monoclinic (b unique) cell."""
    a, b, c, _, beta, _ = cell
    sb = np.sin(np.radians(beta))
    # Reciprocal metric of a monoclinic cell.
    g = np.array([[1 / (a * sb) ** 2, 0, -np.cos(np.radians(beta)) / (a * c * sb * sb)],
                  [0, 1 / b ** 2, 0],
                  [-np.cos(np.radians(beta)) / (a * c * sb * sb), 0, 1 / (c * sb) ** 2]])
    peaks = []
    for h in parents:
        q = np.asarray(h, dtype=float) - np.asarray(k)
        s = np.sqrt(q @ g @ q)
        peaks.append(round(2 * np.degrees(np.arcsin(s * wavelength / 2)), 4))
    return sorted(peaks)


def test_default_grid_covers_the_whole_zone_where_the_metric_needs_it():
    # k = (0.3, 0.2, 0.7) on a primitive monoclinic cell: neither k nor any image of it lies in the
    # half of every axis that the program scans without options.
    cell = (5.1, 4.3, 6.2, 90, 104.5, 90)
    truth = (0.3, 0.2, 0.7)
    parents = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (1, 0, -1), (0, 1, 1),
               (1, 1, 1)]
    problem = magnolite.Problem(cell=cell, wavelength=1.54, tolerance=0.05, lattice='P',
                                two_theta=monoclinic_satellite_peaks(cell, 1.54, truth, parents))

    def right(k):
        # The images of k on this lattice: ±k with the two-fold axis along b, modulo 1.
        for image in (k, -k, k * (-1, 1, -1), k * (1, -1, 1)):
            d = (image - np.asarray(truth) + 0.5) % 1.0 - 0.5
            if np.all(np.abs(d) < 0.02):
                return True
        return False

    halved = magnolite.k_search(problem, full_zone=False)
    assert halved.status == "no_solution"
    assert not halved.grid.zone_widened
    assert any("half of each axis" in w for w in halved.warnings)

    default = magnolite.k_search(problem)
    assert default.grid.zone_widened
    assert not default.warnings
    assert right(default.best.k), default.best

    asked = magnolite.k_search(problem, full_zone=True)
    assert not asked.grid.zone_widened  # asked for, not widened
    assert asked.results_text == default.results_text


def written(result, directory):
    """The three files a result writes, as bytes."""
    out = {}
    for method, ext in (("write_results", ".sup"), ("write_report", ".html"),
                        ("write_json", ".json")):
        path = directory / f"{method}{ext}"
        getattr(result, method)(path)
        out[ext] = path.read_bytes()
    return out


@pytest.mark.parametrize("sat, options", [
    (EXAMPLES / "mno_antiferro.sat", {}),
    (EXAMPLES / "holmium_cone.sat", {}),
    (EXAMPLES / "impurity_line.sat", {}),  # k search without a solution: hints
    (ROOT / "tests" / "data" / "impurity_no_cell.sat", {}),  # cells: hints
    (ROOT / "tests" / "data" / "impurity_no_cell.sat", dict(max_unexplained=1)),
], ids=["k", "cells", "k_hints", "cell_hints", "cells_unexplained"])
def test_whole_results_pickle(sat, options, tmp_path):
    problem = magnolite.read_observations(sat)
    search = magnolite.k_search if problem.Kvt == 1 else magnolite.multicell_search
    result = search(problem, threads=2, **options)
    before = tmp_path / "before"
    before.mkdir()
    expected = written(result, before)
    copy = pickle.loads(pickle.dumps(result))
    assert copy == result and copy is not result and type(copy) is type(result)
    assert copy.problem == problem and copy.problem.input_file == problem.input_file
    assert (copy.console, copy.results_text, copy.to_json(), repr(copy)) == \
        (result.console, result.results_text, result.to_json(), repr(result))
    assert copy.hints == result.hints and (len(copy.hints) > 0) == (result.status != "solutions")
    # The page of a result pickled before it was rendered is the same page.
    fresh = pickle.loads(pickle.dumps(search(problem, threads=2, **options)))
    for one in (copy, fresh):
        again = tmp_path / f"again{id(one)}"
        again.mkdir()
        assert written(one, again) == expected
    # A copy of another result is not equal to this one.
    other = search(problem, threads=2, **{**options, "omit": [1]})
    assert other != result


def test_every_error_is_a_magnolite_error():
    assert issubclass(magnolite.InputError, magnolite.MagnoliteError)
    assert issubclass(magnolite.InputError, ValueError)
    assert issubclass(magnolite.MagnoliteError, Exception)
    for bad in (lambda: magnolite.Problem(**{**GOOD, "lattice": "Q"}),
                lambda: magnolite.k_search("not a problem"),
                lambda: magnolite.k_search(magnolite.Problem(**GOOD), threads=0),
                lambda: magnolite.read_observations(ROOT / "tests" / "data" / "strict_k2.sat")):
        with pytest.raises(magnolite.MagnoliteError):
            bad()


def test_rules_come_from_the_module():
    assert magnolite._core.lattice_letters == {"P": 1, "R": 2, "F": 3, "I": 4, "C": 5}
    assert magnolite._core.max_threads == 1024
    with pytest.raises(magnolite.InputError, match=r"^threads takes a whole number from 1 to "
                                                   r"1024 or None, got 1025$"):
        magnolite.k_search(magnolite.Problem(**GOOD), threads=1025)


@pytest.mark.parametrize("input_file, results_file", [
    ("mno.sat", "mno.sup"), ("a.sat.b", "a.sup"), ("plain", "plain.sup")])
def test_results_file_named_as_the_program_names_it(input_file, results_file, tmp_path,
                                                     monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / input_file).write_bytes((EXAMPLES / "mno_antiferro.sat").read_bytes())
    document = json.loads(magnolite.k_search(magnolite.read_observations(input_file)).to_json())
    assert (document["input_file"], document["results_file"]) == (input_file, results_file)


def test_problem_attributes_are_the_records_fields():
    problem = magnolite.read_observations(EXAMPLES / "mno_antiferro.sat")
    fields = problem.fields()
    assert set(magnolite._core.field_names) == set(fields)
    shaped = {"title", "Kvt", "cell"}  # shown in a handier form
    for name in set(fields) - shaped:
        assert getattr(problem, name) == fields[name], name
    assert problem.title == fields["title"].decode().rstrip(" ")
    with pytest.raises(AttributeError):
        problem.no_such_field
