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


# The document's keys that the typed results name otherwise.
TYPED_NAMES = {"R_factor": "r_factor", "N_poss": "n_poss", "mean_dS": "mean_ds",
               "max_dS": "max_ds", "S_cal": "s_cal", "S_obs": "s_obs", "S_diff": "s_diff",
               "NRef": "n_ref", "FOM": "fom", "best_R_factor": "best_r_factor",
               "best_FOM": "best_fom", "by_R_factor": "by_r_factor", "by_FOM": "by_fom",
               "best": "best_by_r", "S": "s", "S_max": "s_max"}


def assert_typed_as_document(typed, doc, percent, where="result"):
    """Every key of the document's object is an attribute of the typed one, with the same value
    (the k search's R-factors, in percent in the document, as fractions)."""
    if isinstance(doc, dict) and isinstance(typed, tuple) and len(typed) == 6:
        doc = [doc[key] for key in ("a", "b", "c", "alpha", "beta", "gamma")]  # a cell
    if isinstance(doc, dict):
        assert typed is not None, where
        for key, value in doc.items():
            name = TYPED_NAMES.get(key, key)
            assert hasattr(typed, name), f"{where}.{name}: a key of the document left out"
            if key == "R_factor" and percent:
                value = value / 100
            assert_typed_as_document(getattr(typed, name), value, percent, f"{where}.{name}")
    elif isinstance(doc, list):
        if isinstance(typed, np.ndarray):
            assert not typed.flags.writeable and typed.dtype == np.float64, where
            typed = typed.tolist()
        assert len(typed) == len(doc), where
        for i, (t, d) in enumerate(zip(typed, doc)):
            assert_typed_as_document(t, d, percent, f"{where}[{i}]")
    else:
        # A whole float is written without its decimals ("1"): a float may meet an int.
        same_type = type(typed) is type(doc) or (type(typed), type(doc)) == (float, int)
        assert typed == doc and same_type, (where, typed, doc)


def assert_matches_program(result, run, file_names):
    expected = json.loads(run.file(".json").read_text(encoding="utf-8"))
    if not file_names:
        expected["input_file"] = expected["results_file"] = None
    assert f32(json.loads(result.to_json())) == f32(expected)
    kind = result.kind
    assert_typed_as_document(result, expected["results"][kind], kind == "propagation_vector")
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
    assert isinstance(k, magnolite.KSearchResult) and isinstance(k, magnolite.Result)
    assert k.status == "solutions" and len(k.candidates) > 0
    assert k.best is k.candidates[0] and k.best.label == "L"
    assert k.best_by_r.k.tolist() == [0.5, 0.5, 0.5] and k.best_by_r.rank is None
    assert k.r_factor == k.best_by_r.r_factor < 1e-4
    assert [s.observation for s in k.best_by_r.satellites] == [1, 2, 3, 4, 5, 6]
    assert k.grid.n_points == 21 ** 3 and k.commensurate[0].label == "(1/2, 1/2, 1/2)"
    assert repr(k.best).startswith("<magnolite.Candidate rank=1 label='L' k=(0.5, 0.5, 0.5)")
    assert repr(k).startswith("<magnolite.KSearchResult solutions, best <magnolite.Candidate")

    with pytest.raises(AttributeError):
        k.best.rank = 2
    with pytest.raises(AttributeError):
        k.best.note = "new attributes are refused too"
    with pytest.raises(ValueError):
        k.best.k[0] = 0.25
    table = k._repr_html_()
    assert table.count("<tr>") == len(k.candidates) + 1 and "<td>L</td>" in table
    for name in ("by_fom", "best_k", "document"):
        with pytest.raises(AttributeError):
            getattr(k, name)


def test_multicell_results_are_typed():
    cells = magnolite.multicell_search(magnolite.Problem(**CASES[EXAMPLES / "holmium_cone.sat"]))
    assert isinstance(cells, magnolite.MulticellResult) and isinstance(cells, magnolite.Result)
    best = cells.best
    assert best is cells.best_fom and cells.best_by_r is cells.best_r_factor
    assert best.multipliers == (1, 1, 6) and best.rank is None
    assert best.basic_cell == (3.578, 3.578, 5.618, 90.0, 90.0, 120.0)
    assert cells.r_factor == cells.best_by_r.r_factor < 1e-3
    assert cells.solutions == cells.by_r_factor and len(cells.solutions) == cells.n_listed
    assert [c.rank for c in cells.by_fom] == list(range(1, cells.n_listed + 1))
    assert cells._repr_html_().count("<td>1 × 1 × 6</td>") == 1
    for name in ("best_k", "candidates", "grid", "document"):
        with pytest.raises(AttributeError):
            getattr(cells, name)


@pytest.mark.parametrize("sat", [EXAMPLES / "mno_antiferro.sat", EXAMPLES / "holmium_cone.sat"],
                         ids=["k", "cells"])
def test_records_pickle(sat):
    problem = magnolite.read_observations(sat)
    result = search(problem, problem.Kvt)
    records = (result.best, result.best_by_r, result.solutions, result.hints)
    if problem.Kvt == 1:
        records += (result.candidates, result.commensurate, result.grid,
                    result.best_by_r.satellites)
    else:
        records += (result.by_fom, result.best.matches)
    copies = pickle.loads(pickle.dumps(records))
    assert copies == records
    assert [repr(c) for c in copies[:2]] == [repr(r) for r in records[:2]]
    satellites_or_matches = copies[1].satellites if problem.Kvt == 1 else copies[1].matches
    assert len(satellites_or_matches) == problem.NOBS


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
