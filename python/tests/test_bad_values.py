"""Bad values raise ValueError with the program's message; files as the program reads them."""

import pytest

import magnolite
from conftest import ROOT

DATA = ROOT / "tests" / "data"
GOOD = dict(cell=(4.445, 4.445, 4.445, 90, 90, 90), wavelength=2.41, tolerance=0.05,
            two_theta=[27.156, 53.430], lattice='F', k_ranges=dict(x=(0, 1)),
            divisions=(4, 4, 4), r_max=1.0)

INVALID_OBSERVATION = "Invalid observation No. {}: S must be positive and have an angle"


@pytest.mark.parametrize("changes, message", [
    (dict(two_theta=[]), "No observations to index"),
    (dict(two_theta=[20.0] * 41), "Too many lines!, the maximum is: 40"),
    (dict(two_theta=[27.156, 0.0]), INVALID_OBSERVATION.format(2)),
    (dict(two_theta=None, d_star=[0.3, 0.9]), INVALID_OBSERVATION.format(2)),  # λd*/2 > 1
    (dict(two_theta=None, d_star=[-0.3]), INVALID_OBSERVATION.format(1)),
    (dict(wavelength=0), INVALID_OBSERVATION.format(1)),
    (dict(two_theta=None), "give the peaks as two_theta"),
    (dict(d_star=[0.2]), "give the peaks as two_theta"),
    (dict(cell=(1, 2, 3)), "cell takes 6 values"),
    (dict(cell=dict(a=1, b=1, c=1)), "cell lacks alpha, beta, gamma"),
    (dict(n_cell_trials=5), "n_cell_trials above 1 needs cell_min and cell_max"),
    (dict(cell_min=(1,) * 6), "give both cell_min and cell_max"),
    (dict(divisions=(4, 4)), "divisions takes 3 numbers"),
    (dict(k_ranges=dict(w=(0, 1))), "k_ranges: axes are x, y, z"),
])
def test_bad_problem(changes, message):
    with pytest.raises(ValueError) as raised:
        magnolite.Problem(**{**GOOD, **changes})
    assert str(raised.value).startswith(message)


@pytest.mark.parametrize("search", [magnolite.k_search, magnolite.multicell_search])
@pytest.mark.parametrize("changes, message", [
    (dict(cell=(1, 1, 1, 60, 60, 120)), "Invalid basic cell: no valid reciprocal metric"),
    (dict(cell=(0, 1, 1, 90, 90, 90)), "Invalid basic cell: no valid reciprocal metric"),
])
def test_bad_cell_at_the_search(search, changes, message):
    problem = magnolite.Problem(**{**GOOD, **changes})
    with pytest.raises(ValueError, match=f"^{message}$"):
        search(problem)


@pytest.mark.parametrize("options, error, message", [
    (dict(threads=0), ValueError, "threads takes a whole number"),
    (dict(threads=2.0), ValueError, "threads takes a whole number"),
    (dict(new_tolerance=-1), ValueError, "new_tolerance must be a positive number"),
])
def test_bad_search_options(options, error, message):
    with pytest.raises(error, match=message):
        magnolite.k_search(magnolite.Problem(**GOOD), **options)


def test_automatic_grid_needs_a_positive_tolerance():
    problem = magnolite.Problem(**{**GOOD, "tolerance": 0, "k_ranges_given": 0})
    with pytest.raises(ValueError,
                       match="^The tolerance must be positive for the automatic grid$"):
        magnolite.k_search(problem)


@pytest.mark.parametrize("name, error, message", [
    ("missing.sat", FileNotFoundError, "missing.sat"),
    ("strict_k2.sat", ValueError,
     r'^.*strict_k2\.sat, line 7 \(record K2\): expected 8 integers, got "1 0 x" '
     r'\("x" is not an integer\)$'),
    ("missing_lattice_record.sat", ValueError, "^Error reading lattice and harmonic index$"),
    ("missing_cell_record.sat", ValueError, "^Error reading cell parameters & Wavelength$"),
    ("bad_obs.sat", ValueError, f"^{INVALID_OBSERVATION.format(2)}$"),
])
def test_bad_file(name, error, message):
    with pytest.raises(error, match=message):
        magnolite.read_observations(DATA / name)


def test_search_of_the_other_kind():
    problem = magnolite.read_observations(ROOT / "examples" / "mno_antiferro.sat")
    with pytest.raises(ValueError, match=r"\(Kvt = 1\): call k_search"):
        magnolite.multicell_search(problem)
