"""The module against the program: the same JSON document, results file, page and console lines,
from the observation file and from keywords."""

import json
import pickle

import numpy as np
import pytest

import magnolite
from conftest import ROOT, f32

EXAMPLES = ROOT / "examples"
DATA = ROOT / "tests" / "data"

# Each observation file with the keywords that state the same problem.
CASES = {
    EXAMPLES / "mno_antiferro.sat": dict(
        title="MnO antiferromagnet: magnetic peaks of the type-II structure, neutrons 2.41 A",
        tolerance=0.05, n_solutions=5, index_domain=1, cell=(4.445, 4.445, 4.445, 90, 90, 90), wavelength=2.41,
        two_theta=[27.156, 53.430, 72.432, 89.549, 106.624, 125.454],
        lattice='F', harmonic=0, k_ranges=dict(x=(0, 1), y=(0, 1), z=(0, 1)),
        divisions=(20, 20, 20), r_max=1.0),
    EXAMPLES / "cuo_monoclinic.sat": dict(
        title="CuO: magnetic peaks of the commensurate antiferromagnet, C-centred monoclinic cell",
        tolerance=0.05, n_solutions=5, index_domain=1,
        cell=dict(a=4.6837, b=3.4226, c=5.1288, alpha=90, beta=99.54, gamma=90), wavelength=2.41,
        two_theta=[18.578, 21.984, 42.144, 45.574, 45.873, 47.184, 47.205, 50.621, 57.925,
                   60.426],
        lattice='C', k_ranges=dict(x=(0, 1), y=(0, 1), z=(0, 1)), divisions=(20, 20, 20),
        r_max=1.0),
    EXAMPLES / "holmium_cone.sat": dict(
        title="Holmium, low-temperature cone: magnetic peaks on the hcp cell, neutrons 2.41 A",
        tolerance=0.05, n_solutions=8, index_domain=1, cell=(3.578, 3.578, 5.618, 90, 90, 120), wavelength=2.41,
        two_theta=[4.097, 20.593, 28.983, 45.974, 46.311, 50.680, 55.089, 55.385, 67.152,
                   74.597],
        max_multipliers=(2, 2, 8), n_cell_trials=1, crystal_system=6),
    DATA / "report_general_k.sat": dict(
        title="Cubic P: peaks made from k = (0.505, 0, 0); k = (1/2, 0, 0) fits them too",
        tolerance=0.3, n_solutions=5, cell=(5, 5, 5, 90, 90, 90), wavelength=2.41,
        two_theta=[13.981, 31.327, 42.336], lattice='P',
        k_ranges=dict(x=(0.4, 0.6), y=(0, 0), z=(0, 0)), divisions=(40, 1, 1), r_max=5.0),
    DATA / "report_no_cell.sat": dict(
        title='No cell <fits> & "quotes"', tolerance=0.05, n_solutions=5, index_domain=1,
        cell=(5, 5, 5, 90, 90, 90), wavelength=2.41, two_theta=[10.0],
        max_multipliers=(1, 1, 1)),
}
IDS = [path.stem for path in CASES]
BANNER_LINES = 5  # the program's banner, shown before the reading
# The records of each search: a file holds only those of its own, the keywords have defaults.
OTHER_SEARCH_FIELDS = {
    1: ("IaMax", "IbMax", "IcMax", "n_cell_trials", "crystal_system", "cell_min", "cell_max"),
    0: ("lattice", "harmonic_index", "k_axis", "kx_eq_ky", "kz_zero", "ky_eq_kz", "kx_zero",
        "kx_eq_kz", "ky_zero", "k_ranges_given", "Kxmin", "Kxmax", "Kymin", "Kymax", "Kzmin",
        "Kzmax", "ndiv_x", "ndiv_y", "ndiv_z", "r_max"),
}


def search(problem, kvt, **options):
    return (magnolite.k_search if kvt == 1 else magnolite.multicell_search)(problem, **options)


def assert_matches_program(result, run, file_names):
    expected = json.loads(run.file(".json").read_text(encoding="utf-8"))
    if not file_names:
        expected["input_file"] = expected["results_file"] = None
    assert f32(json.loads(result.to_json())) == f32(expected)
    assert result.document == json.loads(result.to_json())
    assert result.results_text.encode() == run.file(".sup").read_bytes()
    shown = run.completed.stdout.decode().splitlines()
    assert result.console == shown[BANNER_LINES:BANNER_LINES + len(result.console)]
    return expected


@pytest.mark.parametrize("sat", CASES, ids=IDS)
def test_file_problem_matches_program(sat, run_program, monkeypatch, tmp_path):
    run = run_program(sat)
    assert run.completed.returncode in (0, 1), run.completed.stderr
    monkeypatch.chdir(run.directory)
    problem = magnolite.read_observations(sat.name)
    assert problem.input_file == sat.name
    result = search(problem, problem.Kvt, threads=2)
    assert_matches_program(result, run, file_names=True)
    result.write_results(tmp_path / "module.sup")
    result.write_report(tmp_path / "module.html")
    result.write_json(tmp_path / "module.json")
    assert (tmp_path / "module.sup").read_bytes() == run.file(".sup").read_bytes()
    assert (tmp_path / "module.html").read_bytes() == run.file(".html").read_bytes()
    assert (tmp_path / "module.json").read_bytes() == run.file(".json").read_bytes()


@pytest.mark.parametrize("sat", CASES, ids=IDS)
def test_keyword_problem_matches_file(sat, run_program):
    from_file = magnolite.read_observations(sat)
    from_keywords = magnolite.Problem(**CASES[sat])
    assert from_keywords.Kvt is None and from_keywords.input_file is None
    # Field by field, derived quantities included; Kvt comes from the search called.
    expected = from_file.fields()
    actual = from_keywords.fields()
    for name in ("Kvt",) + OTHER_SEARCH_FIELDS[from_file.Kvt]:
        del expected[name], actual[name]
    assert actual == expected
    assert len(expected["sobs"]) == expected["NOBS"] > 0

    run = run_program(sat)
    result = search(from_keywords, from_file.Kvt)
    doc = assert_matches_program(result, run, file_names=False)
    assert json.loads(result.to_json())["input_file"] is None
    assert result.problem is from_keywords
    assert doc["problem"]["Kvt"] == from_file.Kvt


def test_keywords_take_numpy_arrays():
    import numpy as np
    given = CASES[EXAMPLES / "cuo_monoclinic.sat"]
    as_arrays = dict(given, two_theta=np.array(given["two_theta"]),
                     cell=np.array([4.6837, 3.4226, 5.1288, 90, 99.54, 90]),
                     divisions=np.array([20, 20, 20]))
    assert magnolite.Problem(**as_arrays).fields() == magnolite.Problem(**given).fields()


def test_k_search_results_are_typed():
    k = magnolite.k_search(magnolite.read_observations(EXAMPLES / "mno_antiferro.sat"))
    doc = k.document["results"]["propagation_vector"]
    assert k.status == "solutions"
    assert len(k.candidates) == len(doc["candidates"]) > 0
    for c, d in zip(k.candidates, doc["candidates"]):
        assert set(d) <= {key for _, key, _ in magnolite.Candidate._keys}, "a key left out"
        assert (c.rank, c.label, c.F, c.kind, c.locus, c.n_poss) == \
            (d["rank"], d["label"], d["F"], d["kind"], d["locus"], d["N_poss"])
        assert isinstance(c.k, np.ndarray) and c.k.dtype == np.float64 and c.k.tolist() == d["k"]
        assert c.k_primitive.tolist() == d["k_primitive"]
        assert c.r_factor == d["R_factor"] / 100  # the document's percent, as a fraction
    assert k.best is k.candidates[0] and k.best.label == "L"

    best = k.best_by_r
    assert set(doc["best"]) <= {key for _, key, _ in magnolite.Solution._keys}
    assert best.k.tolist() == doc["best"]["k"] == [0.5, 0.5, 0.5]
    assert k.r_factor == best.r_factor == doc["best"]["R_factor"] / 100 < 1e-4
    assert [(s.hkl, s.order, s.s_obs, s.s_cal, s.two_theta_diff) for s in best.satellites] == \
        [(tuple(d["hkl"]), d["order"], d["S_obs"], d["S_cal"], d["two_theta_diff"])
         for d in doc["best"]["satellites"]]
    assert [(s.rank, s.k.tolist(), s.r_factor) for s in k.solutions] == \
        [(1, [0.5, 0.5, 0.5], doc["solutions"][0]["R_factor"] / 100)]
    assert k.grid["n_points"] == 21 ** 3 and k.commensurate[0]["label"] == "(1/2, 1/2, 1/2)"
    assert repr(k.best).startswith("<magnolite.Candidate rank=1 label='L' k=(0.5, 0.5, 0.5)")

    with pytest.raises(AttributeError):
        k.best.rank = 2
    with pytest.raises(ValueError):
        k.best.k[0] = 0.25
    table = k._repr_html_()
    assert table.count("<tr>") == len(k.candidates) + 1 and "<td>L</td>" in table
    with pytest.raises(AttributeError):
        k.by_fom


def test_multicell_results_are_typed():
    cells = magnolite.multicell_search(magnolite.Problem(**CASES[EXAMPLES / "holmium_cone.sat"]))
    doc = cells.document["results"]["multiple_cell"]
    best = cells.best
    assert best.multipliers == (1, 1, 6) and best.fom == doc["best_FOM"]["FOM"]
    assert best.basic_cell == (3.578, 3.578, 5.618, 90.0, 90.0, 120.0)
    assert [(m.hkl, m.s_obs, m.s_diff) for m in best.matches] == \
        [(tuple(d["hkl"]), d["S_obs"], d["S_diff"]) for d in doc["best_FOM"]["matches"]]
    assert cells.r_factor == cells.best_by_r.r_factor == doc["best_R_factor"]["R_factor"] < 1e-3
    for typed, key in ((cells.by_fom, "by_FOM"), (cells.by_r_factor, "by_R_factor")):
        assert [(c.rank, c.multipliers, c.r_factor, c.n_ref, c.fom) for c in typed] == \
            [(d["rank"], tuple(d["multipliers"]), d["R_factor"], d["NRef"], d["FOM"])
             for d in doc[key]]
        for d in doc[key]:
            assert set(d) <= {key for _, key, _ in magnolite.CellSolution._keys}
    assert cells.solutions == cells.by_r_factor and len(cells.solutions) == cells.n_listed
    assert cells._repr_html_().count("<td>1 × 1 × 6</td>") == 1
    for name in ("best_k", "candidates", "grid"):
        with pytest.raises(AttributeError):
            getattr(cells, name)


def record_state(value):
    """A record's attributes, its records' in turn, in a form that compares."""
    if isinstance(value, tuple):
        return tuple(record_state(v) for v in value)
    if isinstance(value, np.ndarray):
        return ("array", value.tolist(), value.flags.writeable)
    if isinstance(value, magnolite._Record):
        return (type(value), {name: record_state(getattr(value, name)) for name, _, _ in
                              value._keys})
    return value


@pytest.mark.parametrize("sat", [EXAMPLES / "mno_antiferro.sat", EXAMPLES / "holmium_cone.sat"],
                         ids=["k", "cells"])
def test_records_pickle(sat):
    problem = magnolite.read_observations(sat)
    result = search(problem, problem.Kvt)
    records = (result.best, result.best_by_r, result.solutions)
    if problem.Kvt == 1:
        records += (result.candidates,)
    copies = pickle.loads(pickle.dumps(records))
    assert record_state(copies) == record_state(records)
    assert [repr(c) for c in copies[:2]] == [repr(r) for r in records[:2]]
    satellites_or_matches = copies[1].satellites if problem.Kvt == 1 else copies[1].matches
    assert len(satellites_or_matches) == problem.fields()["NOBS"]


def test_best_k_is_deprecated():
    k = magnolite.k_search(magnolite.read_observations(EXAMPLES / "mno_antiferro.sat"))
    with pytest.warns(DeprecationWarning, match="best_k"):
        assert k.best_k == (0.5, 0.5, 0.5)


def test_no_cell_is_a_result_not_an_error():
    problem = magnolite.Problem(**CASES[DATA / "report_no_cell.sat"])
    result = magnolite.multicell_search(problem)
    assert result.status == "no_solution"
    assert result.solutions == () and result.best is None and result.best_by_r is None
    assert result.r_factor is None
    assert result.console[-1] == " => No solution ... press <enter> to close"


AUTOMATIC_GRID = """MnO, the grid left to the program
     6     {tolerance}      5     1     1    1
  4.445  4.445  4.445  90     90    90     2.41
  27.156
  53.430
  72.432
  89.549
 106.624
 125.454
  3 0
  0 0 0 0 0 0 0 0
  1.0
"""


@pytest.mark.parametrize("tolerance, typed, new_tolerance", [
    (0.5, "", None),             # answered no: the grid of the tolerance given
    (0.05, "y\n0.004\n", 0.004),  # answered once with a new tolerance, then no
])
def test_tolerance_question(tolerance, typed, new_tolerance, run_program, tmp_path, monkeypatch):
    sat = tmp_path / "given" / "auto_grid.sat"
    sat.parent.mkdir()
    sat.write_text(AUTOMATIC_GRID.format(tolerance=tolerance))
    problem = magnolite.read_observations(sat)
    assert problem.k_ranges_given == 0 and problem.tolerance == pytest.approx(tolerance)
    run = run_program(sat, stdin=typed)
    assert run.completed.returncode == 0, run.completed.stderr
    monkeypatch.chdir(run.directory)
    result = magnolite.k_search(magnolite.read_observations(sat.name),
                                new_tolerance=new_tolerance)
    assert_matches_program(result, run, file_names=True)
    assert (result.new_tolerance is None) == (new_tolerance is None)
    asked = [line for line in result.console if "Do you want to chage the tolerance" in line]
    assert len(asked) == (1 if new_tolerance is None else 2)
