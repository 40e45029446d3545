"""Bad values raise ValueError with the program's message; files as the program reads them;
what InputError's fields say at each place a run stops."""

import pickle

import pytest

import magnolite
from conftest import ROOT

DATA = ROOT / "tests" / "data"
GOOD = dict(cell=(4.445, 4.445, 4.445, 90, 90, 90), wavelength=2.41, tolerance=0.05,
            two_theta=[27.156, 53.430], lattice='F', k_ranges=dict(x=(0, 1)),
            divisions=(4, 4, 4), r_max=1.0)

INVALID_OBSERVATION = "Invalid observation No. {}: S must be positive and have an angle"
BAD_CELL = "Invalid basic cell: no valid reciprocal metric"
FLAT_CELL_FILE = "A flat cell\n2 0.05 5 1 1 0\n4 5 6 60 60 120 1.54\n20\n30\n2 2 2\n"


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
    (dict(wavelength="2.41 A"), "wavelength takes a number, got '2.41 A'"),
    (dict(cell=5), "cell takes a sequence of numbers, got 5"),
    (dict(two_theta=[27.156, None]), "two_theta takes a number, got None"),
    (dict(divisions=(4, "x", 4)), "divisions takes a whole number, got 'x'"),
    (dict(k_ranges=dict(x=(0, "b"))), "k_ranges: x takes a number, got 'b'"),
])
def test_bad_problem(changes, message):
    with pytest.raises(magnolite.InputError) as raised:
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
    (dict(new_tolerance="small"), magnolite.InputError,
     "^new_tolerance must be a positive number, got 'small'$"),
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


def read(name):
    return lambda tmp_path: magnolite.read_observations(DATA / name)


def keywords(search=None, **changes):
    def run(tmp_path):
        made = magnolite.Problem(**{**GOOD, **changes})
        return search(made) if search else made
    return run


def flat_cell_file(tmp_path):
    sat = tmp_path / "flat.sat"
    sat.write_text(FLAT_CELL_FILE)
    return magnolite.multicell_search(magnolite.read_observations(sat))


def omit_beyond_the_file(tmp_path):
    return magnolite.multicell_search(magnolite.read_observations(DATA / "impurity_no_cell.sat"),
                                      omit=[12])


def data_file(name):
    return str(DATA / name)


# Where a run stops, and the fields of the InputError raised: None is not known, a callable is
# given the folder of the test. The message is the console's without " => " and "press <enter>".
@pytest.mark.parametrize("run, fields", [
    (read("strict_k2.sat"),
     dict(file=data_file("strict_k2.sat"), line=7, record="K2", value="1 0 x",
          message='expected 8 integers, got "1 0 x" ("x" is not an integer)')),
    (read("empty.sat"),
     dict(file=data_file("empty.sat"), line=None, record="2", value=None,
          message="Error reading NOBS, Nsol, Idat, Ind & Kvt")),
    (read("missing_observation.sat"),
     dict(file=data_file("missing_observation.sat"), line=None, record="6", value=None,
          message="Error reading list of input data (2theta/ d*)")),
    (read("missing_multiplier_record.sat"),
     dict(file=data_file("missing_multiplier_record.sat"), record="M1", value=None,
          message="IaMax, IbMax & IcMax")),
    (read("missing_lattice_record.sat"),
     dict(file=data_file("missing_lattice_record.sat"), line=None, record="K1", value=None,
          message="Error reading lattice and harmonic index")),
    (read("missing_r_max_record.sat"),
     dict(record="K5", message="Error reading R-max to output solutions")),
    (read("too_many_observations.sat"),
     dict(file=data_file("too_many_observations.sat"), line=None, record=None, value="41",
          message="Too many lines!, the maximum is: 40")),
    (read("bad_obs.sat"),
     dict(file=data_file("bad_obs.sat"), record=None, value="0",
          message=INVALID_OBSERVATION.format(2))),
    (keywords(None, two_theta=[]),
     dict(file=None, line=None, record=None, value="0", message="No observations to index")),
    (keywords(None, two_theta=[20.0] * 50),
     dict(file=None, value="50", message="Too many lines!, the maximum is: 40")),
    (keywords(None, two_theta=[27.156, -1e-3]),
     dict(file=None, value="-0.001", message=INVALID_OBSERVATION.format(2))),
    (keywords(magnolite.k_search, cell=(0, 1, 1, 90, 90, 90)),
     dict(file=None, line=None, record=None, value="0 1 1 90 90 90", message=BAD_CELL)),
    (keywords(magnolite.multicell_search, cell=(4, 5, 6, 60, 60, 120.5)),
     dict(file=None, value="4 5 6 60 60 120.5", message=BAD_CELL)),
    (keywords(magnolite.k_search, tolerance=0, k_ranges_given=0),
     dict(file=None, value="0", message="The tolerance must be positive for the automatic grid")),
    (flat_cell_file,
     dict(file=lambda tmp_path: str(tmp_path / "flat.sat"), line=None, record=None,
          value="4 5 6 60 60 120", message=BAD_CELL)),
    (omit_beyond_the_file,
     dict(file=data_file("impurity_no_cell.sat"), line=None, record=None, value="12",
          message=f"omit=[12]: observation 12 is not in {data_file('impurity_no_cell.sat')}, "
                  "which has NOBS = 11")),
], ids=["strict_record", "record_2", "observation_record", "M1", "K1", "K5", "too_many",
        "bad_observation", "no_peaks", "keyword_peaks", "keyword_peak", "k_cell", "cell", "automatic_grid",
        "file_at_search", "omit"])
def test_input_error_fields(run, fields, tmp_path):
    with pytest.raises(magnolite.InputError) as raised:
        run(tmp_path)
    error = raised.value
    assert isinstance(error, ValueError)
    expected = {name: value(tmp_path) if callable(value) else value
                for name, value in fields.items()}
    assert {name: getattr(error, name) for name in expected} == expected
    place = f"{error.file}, line {error.line} (record {error.record}): " if error.line else ""
    assert str(error) == place + error.message
    copy = pickle.loads(pickle.dumps(error))
    assert (str(copy), copy.file, copy.line, copy.record, copy.value, copy.message) == \
        (str(error), error.file, error.line, error.record, error.value, error.message)
