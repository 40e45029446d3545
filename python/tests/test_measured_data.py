"""Measured data: the keywords max_unexplained, omit and zero as the program's options, the peaks
left unexplained, and the hints of a search that no solution explains entirely."""

import json
import pickle

import numpy as np
import pytest

import magnolite
from conftest import ROOT, f32
from test_against_program import assert_matches_program

DATA = ROOT / "tests" / "data"
EXAMPLES = ROOT / "examples"

# zero_offset_cell.sat as keywords: holmium's cone peaks read 0.040 degrees high.
ZERO_OFFSET = dict(
    title="Holmium cone read with a zero offset of +0.040 degrees 2theta",
    tolerance=0.02, n_solutions=8, index_domain=1, cell=(3.578, 3.578, 5.618, 90, 90, 120), wavelength=2.41,
    two_theta=[4.137, 20.633, 29.023, 46.014, 46.351, 50.720, 55.129, 55.425, 67.192, 74.637],
    max_multipliers=(2, 2, 8), n_cell_trials=1, crystal_system=6)


def after_echo(results):
    mark = " => Writing partial results ...\n\n"
    return results[results.index(mark) + len(mark):]


@pytest.mark.parametrize("sat, options, keywords", [
    (DATA / "impurity_no_cell.sat", [], {}),
    (DATA / "impurity_no_cell.sat", ["--max-unexplained", "1"], dict(max_unexplained=1)),
    (DATA / "impurity_no_cell.sat", ["--omit", "3,11"], dict(omit=[3, 11])),
    (DATA / "impurity_no_cell.sat", ["--omit", "3"], dict(omit=3)),
    (DATA / "zero_offset_cell.sat", ["--zero", "0.04"], dict(zero=0.04)),
    (EXAMPLES / "mno_antiferro.sat", ["--omit", "2"], dict(omit=[2])),
], ids=["no_cell", "max_unexplained", "omit", "omit_one", "zero", "k_omit"])
def test_keywords_match_the_options(sat, options, keywords, run_program, monkeypatch):
    run = run_program(sat, options=options)
    assert run.completed.returncode in (0, 1), run.completed.stderr
    monkeypatch.chdir(run.directory)
    problem = magnolite.read_observations(sat.name)
    search = magnolite.k_search if problem.Kvt == 1 else magnolite.multicell_search
    assert_matches_program(search(problem, threads=2, **keywords), run, file_names=True)


def test_hints_name_the_impurity_line(run_program):
    run = run_program(DATA / "impurity_no_cell.sat")
    assert run.completed.returncode == 1
    stderr = run.completed.stderr.decode()
    assert "Without peak 11 (2θ 37.000°) the cell 1 x 1 x 6 explains the other 10" in stderr

    result = magnolite.multicell_search(magnolite.read_observations(DATA / "impurity_no_cell.sat"))
    assert result.status == "no_solution"
    (hint,) = result.hints
    assert isinstance(hint, magnolite.CellHint) and hint.left_out == (11,)
    assert repr(hint).startswith("<magnolite.CellHint left_out=(11,) multipliers=(1, 1, 6) fom=")
    accepted = magnolite.multicell_search(
        magnolite.read_observations(DATA / "impurity_no_cell.sat"), max_unexplained=1)
    assert accepted.hints == ()
    best = accepted.best
    assert best.unexplained == (11,)
    for name in ("multipliers", "fom", "r_factor", "n_ref", "basic_cell"):
        assert getattr(hint, name) == getattr(best, name), name
    with pytest.raises(AttributeError):
        hint.fom = 1.0


def test_k_hints_are_typed():
    result = magnolite.k_search(magnolite.read_observations(EXAMPLES / "impurity_line.sat"),
                                threads=2)
    raw = json.loads(result.to_json())["results"]["propagation_vector"]["hints"]
    assert result.status == "no_solution" and len(result.hints) == len(raw) > 0
    for hint, d in zip(result.hints, raw):
        assert isinstance(hint, magnolite.Hint)
        assert (hint.left_out, hint.k.tolist(), hint.F) == (tuple(d["left_out"]), d["k"], d["F"])
        assert hint.k.dtype == np.float64
    first = result.hints[0]
    assert repr(first) == f"<magnolite.Hint left_out=(3,) k=(0.5, 0, 0.5) F={first.F:.6g}>"
    with pytest.raises(ValueError):
        first.k[0] = 0.25
    copies = pickle.loads(pickle.dumps(result.hints))
    assert [(c.left_out, c.k.tolist(), c.F, repr(c)) for c in copies] == \
        [(h.left_out, h.k.tolist(), h.F, repr(h)) for h in result.hints]
    assert not copies[0].k.flags.writeable
    solved = magnolite.k_search(magnolite.read_observations(EXAMPLES / "impurity_line.sat"),
                                threads=2, omit=[3])
    assert solved.status == "solutions" and solved.hints == ()


@pytest.mark.parametrize("options", [
    {}, dict(zero=0.04), dict(zero=0.04, omit=[3, 7]), dict(zero=0.04, max_unexplained=2)])
def test_keyword_problem_matches_file_with_options(options):
    from_file = magnolite.multicell_search(
        magnolite.read_observations(DATA / "zero_offset_cell.sat"), **options)
    from_keywords = magnolite.multicell_search(magnolite.Problem(**ZERO_OFFSET), **options)
    keywords_doc, file_doc = (json.loads(r.to_json()) for r in (from_keywords, from_file))
    assert f32(keywords_doc["results"]) == f32(file_doc["results"])
    assert keywords_doc["problem"]["observations"] == file_doc["problem"]["observations"]
    assert after_echo(from_keywords.results_text) == after_echo(from_file.results_text)
    assert from_file.status == ("solutions" if "zero" in options else "no_solution")
    omitted = from_keywords.results_text.count("  omitted\n")
    assert omitted == from_file.results_text.count("  omitted\n") == len(options.get("omit", []))


def test_unexplained_per_solution():
    problem = magnolite.read_observations(DATA / "impurity_cell.sat")
    plain = magnolite.multicell_search(problem)
    assert plain.unexplained == [[]] * len(plain.solutions) and plain.hints == ()
    result = magnolite.multicell_search(problem, max_unexplained=1)
    listed = json.loads(result.to_json())["results"]["multiple_cell"]["by_R_factor"]
    assert result.unexplained == [s["unexplained"] for s in listed]
    assert [11] in result.unexplained and [] in result.unexplained
    for s, left_out in zip(listed, result.unexplained):
        assert left_out == ([11] if s["multipliers"] == [1, 1, 6] else [])


@pytest.mark.parametrize("options, message", [
    (dict(max_unexplained=-1), r"^max_unexplained takes a whole number from 0 to 40, got -1$"),
    (dict(max_unexplained=1.0), r"^max_unexplained takes a whole number from 0 to 40, got 1\.0$"),
    (dict(max_unexplained=True), r"^max_unexplained takes a whole number"),
    (dict(max_unexplained=6), r"^max_unexplained=6 needs more than 2\*N = 12 observations, and "
                              r".*impurity_no_cell\.sat gives NOBS = 11$"),
    (dict(max_unexplained=5, omit=[1]), r"^max_unexplained=5 needs more than 2\*N = 10 "
                                        r"observations, and .* gives NOBS = 10 after omit$"),
    (dict(omit=[2, 12]), r"^omit=\[2, 12\]: observation 12 is not in .*impurity_no_cell\.sat, "
                         r"which has NOBS = 11$"),
    (dict(omit=[0]), r"^omit=\[0\]: observation 0 is not in"),
    (dict(omit=[2 ** 40]), r"^omit takes observation numbers from 1"),
    (dict(omit="2,3"), r"^omit takes observation numbers from 1 \(as \[2, 5\]\), got '2,3'$"),
    (dict(omit=[1.5]), r"^omit takes observation numbers from 1"),
    (dict(omit=range(1, 12)), r"^omit=\[1, 2, .*, 11\] leaves no observation of .* to index$"),
    (dict(zero=float("nan")), r"^zero takes an offset in degrees 2theta, got nan$"),
    (dict(zero="0.04"), r"^zero takes an offset in degrees 2theta, got '0\.04'$"),
])
def test_bad_measured_data_options(options, message):
    problem = magnolite.read_observations(DATA / "impurity_no_cell.sat")
    with pytest.raises(ValueError, match=message):
        magnolite.multicell_search(problem, **options)


def test_zero_needs_two_theta():
    problem = magnolite.Problem(cell=(5, 5, 5, 90, 90, 90), wavelength=2.41, tolerance=0.001,
                                d_star=[0.1, 0.2, 0.3])
    with pytest.raises(ValueError, match=r"^zero applies to 2theta data only, and the problem "
                                         r"gives d\* \(Idat = 2\)$"):
        magnolite.multicell_search(problem, zero=0.01)
    with pytest.raises(ValueError, match=r"^omit=\[4\]: observation 4 is not in the problem, "
                                         r"which has NOBS = 3$"):
        magnolite.k_search(problem, omit=[4])

