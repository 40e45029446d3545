"""From a measured pattern to the problem: read_pattern, find_peaks and Problem.from_peaks give
what magnolite-peaks reads, finds and writes for the bundled measured examples."""

import json
import os
import pickle
import shutil
import subprocess
import xml.etree.ElementTree as ET

import numpy as np
import pytest

import magnolite
from conftest import EXE, ROOT

MEASURED = ROOT / "examples" / "measured"
PEAKS_EXE = EXE.parent / "magnolite-peaks"

# The two examples as the README runs them: the options of magnolite-peaks and the same as
# keywords, the pattern read first with its instrument.
EXAMPLES = {
    "ba6co6clo15_d1b": dict(
        pattern="Ba6Co6.xye", instrument="D1B.PRM",
        options=["--structure", "Ba6Co6.cif"],
        keywords=dict(structure="Ba6Co6.cif")),
    "er2ge2o7_hb2a": dict(
        pattern="Er2Ge2O7_op2112_Ge113_0p5K.gss", instrument="HB2A_ge113_op2112_Si_cycle866.instprm",
        options=["--reference", "Er2Ge2O7_op2112_Ge113_2K.gss", "--structure", "ErGeO_distbase.cif",
                 "--exclude", "60.8:62.35,72:74,113:117"],
        keywords=dict(reference="Er2Ge2O7_op2112_Ge113_2K.gss", structure="ErGeO_distbase.cif",
                      exclude=[(60.8, 62.35), (72, 74), (113, 117)])),
}


def program_peaks(directory, example):
    """Runs magnolite-peaks in `directory` (a copy of the example) and returns its files."""
    e = EXAMPLES[example]
    completed = subprocess.run(
        [str(PEAKS_EXE), *e["options"], "--instrument", e["instrument"], e["pattern"]],
        cwd=directory, capture_output=True, timeout=120)
    assert completed.returncode == 0, completed.stderr
    stem = os.path.splitext(e["pattern"])[0]
    return {ext: (directory / (stem + ext)).read_bytes()
            for ext in (".sat", ".peaks.csv", ".peaks.json", ".peaks.html")}


@pytest.fixture
def example(tmp_path, monkeypatch):
    """A copy of a measured example as the current directory, the program's files beside it."""
    def make(name):
        shutil.copytree(MEASURED / name, tmp_path / name)
        monkeypatch.chdir(tmp_path / name)
        written = program_peaks(tmp_path / name, name)
        e = EXAMPLES[name]
        pattern = magnolite.read_pattern(e["pattern"], instrument=e["instrument"])
        return pattern, magnolite.find_peaks(pattern, **e["keywords"]), written
    return make


@pytest.mark.parametrize("name", sorted(EXAMPLES))
def test_peaks_are_those_of_the_program(example, name, tmp_path):
    pattern, peaks, written = example(name)
    program = json.loads(written[".peaks.json"])
    ours = json.loads(peaks.to_json())
    # The command lines differ (Python passes the pattern's bank): everything else is the same.
    program["inputs"].pop("arguments")
    ours["inputs"].pop("arguments")
    assert ours == program
    assert peaks.to_csv().encode() == written[".peaks.csv"]
    peaks.write_observations(tmp_path / "ours.sat")
    assert (tmp_path / "ours.sat").read_bytes() == written[".sat"]
    peaks.write_report(tmp_path / "ours.html")
    assert (tmp_path / "ours.html").read_bytes() == written[".peaks.html"]

    # The pattern given by its file name is read as the Pattern was.
    e = EXAMPLES[name]
    assert magnolite.find_peaks(e["pattern"], instrument=e["instrument"],
                                **e["keywords"]).to_csv() == peaks.to_csv()

    # Each Peak and each column of the table hold the numbers of the document.
    assert len(peaks) == len(program["peaks"]) > 0
    table = peaks.table()
    for i, (peak, expected) in enumerate(zip(peaks.peaks, program["peaks"])):
        assert peak.number == i + 1
        for key in ("x", "x_su", "x_corrected", "d", "fwhm", "height", "area", "area_su",
                    "significance", "forced", "in_sat", "window"):
            assert getattr(peak, key) == expected[key] == table[key][i], key
        assert peak.peak_class == expected["class"] == table["peak_class"][i]
        hkl = None if expected["hkl"] is None else tuple(expected["hkl"])
        assert peak.hkl == hkl
        assert table["has_hkl"][i] == (hkl is not None)
        if hkl is None:
            assert peak.nearest_x is None and np.isnan(table["nearest_x"][i])
        else:
            assert tuple(table["hkl"][i]) == hkl
            assert peak.difference == expected["difference"] == table["difference"][i]
    calibration = program["calibration"]
    for key in ("zero", "zero_su", "displacement", "cell_scale", "matched", "rms"):
        assert getattr(peaks.calibration, key) == calibration[key], key
    assert peaks.tolerance == program["options"]["tolerance_x"]
    assert pattern.wavelength == calibration["wavelength"]


def test_pattern_is_the_file(example):
    pattern, peaks, _ = example("ba6co6clo15_d1b")
    # The column text read on its own: 2theta and counts, whose su is their counting error.
    columns = np.loadtxt("Ba6Co6.xye", ndmin=2)
    assert len(pattern) == len(columns)
    assert np.array_equal(pattern.x, columns[:, 0])
    assert np.array_equal(pattern.y, columns[:, 1])
    assert np.array_equal(pattern.su, np.sqrt(np.maximum(columns[:, 1], 1)))
    assert pattern.unit == "two_theta" and pattern.x_title == "2theta (deg)"
    assert pattern.instrument.file == "D1B.PRM" and pattern.instrument.radiation == "neutron"
    assert not pattern.x.flags.writeable
    assert repr(pattern) == ("<magnolite.Pattern 'Ba6Co6.xye' bank 1: 3120 points, 2theta (deg) "
                             "4 to 159.95, wavelength 2.394>")
    assert peaks.pattern == pattern


def test_time_of_flight_follows_the_instrument(tmp_path):
    (tmp_path / "tof.instprm").write_text("Type:PNT\ndifC:10000\ndifA:0\ndifB:0\nZero:2\n")
    (tmp_path / "tof.xy").write_text("".join(f"{5000 + 10 * i} {100 + i % 7}\n" for i in range(50)))
    pattern = magnolite.read_pattern(tmp_path / "tof.xy", instrument=tmp_path / "tof.instprm")
    assert pattern.unit == "tof" and pattern.wavelength is None
    assert pattern.instrument.time_of_flight and pattern.instrument.difC == 10000
    assert pattern.x[0] == 5000 and len(pattern) == 50


@pytest.mark.parametrize("content, message", [
    ("4.0 10 1\n4.1 abc 1\n", r"bad\.xy, line 2"),
    ("", r"bad\.xy"),
], ids=["bad_value", "empty"])
def test_bad_pattern_names_file_and_line(tmp_path, monkeypatch, content, message):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "bad.xy").write_text(content)
    with pytest.raises(magnolite.InputError, match=message) as raised:
        magnolite.read_pattern("bad.xy")
    assert isinstance(raised.value, magnolite.MagnoliteError)
    assert raised.value.file == "bad.xy"
    with pytest.raises(magnolite.InputError, match="missing.xy"):
        magnolite.read_pattern("missing.xy")


@pytest.mark.parametrize("keywords, message", [
    (dict(min_significance=-1), 'min_significance= takes a positive number, got "-1"'),
    (dict(cell=(5, 5)), "cell= takes six values"),
    (dict(exclude=[(40, 30)]), 'exclude= takes LO:HI.* with LO < HI, got "40:30"'),
    (dict(kind="supercell"), 'kind= takes k or cell, got "supercell"'),
    (dict(cell=(5, 5, 5, 90, 90, 90)), "structure= gives the cell and space group; leave out "
     "cell=, centring= and space_group="),
    (dict(overrides={99: "extra"}), "overrides: there is no peak 99, 39 peaks were found"),
    (dict(overrides={1: "magnetic"}), "overrides takes {peak number: 'extra', 'basic' or "
     "'excluded'}"),
    (dict(overrides={10**30: "extra"}), "overrides takes"),
    (dict(structure="missing.cif"), "missing.cif"),
], ids=["significance", "cell", "exclude", "kind", "both_phases", "override_number",
        "override_class", "override_huge", "missing_cif"])
def test_keywords_are_checked_as_the_options(example, keywords, message):
    pattern, _, _ = example("ba6co6clo15_d1b")
    given = dict(structure="Ba6Co6.cif", **keywords) if "structure" not in keywords else keywords
    with pytest.raises(magnolite.InputError, match=message):
        magnolite.find_peaks(pattern, **given)


def test_overrides_class_the_peaks_by_hand(example):
    pattern, peaks, _ = example("ba6co6clo15_d1b")
    extra = [p.number for p in peaks if p.peak_class == "extra"]
    basic = next(p.number for p in peaks if p.peak_class == "basic")
    changed = magnolite.find_peaks(pattern, structure="Ba6Co6.cif",
                                   overrides={extra[0]: "basic", basic: "extra",
                                              extra[1]: "excluded"})
    by_number = {p.number: p for p in changed}
    assert by_number[extra[0]].peak_class == "basic" and by_number[extra[0]].forced
    assert by_number[basic].peak_class == "extra" and by_number[basic].forced
    assert by_number[extra[1]].peak_class == "excluded"
    # The observation file holds the extra peaks as the overrides left them.
    problem = magnolite.Problem.from_peaks(changed)
    assert problem.NOBS == 1
    assert problem.two_theta[0] == pytest.approx(by_number[basic].x_corrected, abs=1e-4)


def test_problem_from_peaks_is_the_file_written(example, tmp_path):
    _, peaks, written = example("er2ge2o7_hb2a")
    problem = magnolite.Problem.from_peaks(peaks)
    (tmp_path / "program.sat").write_bytes(written[".sat"])
    from_file = magnolite.read_observations(tmp_path / "program.sat")
    assert problem.fields() == from_file.fields()
    assert problem.input_file == "Er2Ge2O7_op2112_Ge113_0p5K.sat" and problem.peaks == peaks
    assert peaks.reference is not None and peaks.reference_scale > 0
    assert len(peaks.difference) == len(peaks.pattern)
    # The reference read in Python, with the pattern's own instrument, is the one named.
    reference = magnolite.read_pattern("Er2Ge2O7_op2112_Ge113_2K.gss",
                                       instrument=peaks.pattern.instrument)
    assert reference == peaks.reference
    again = magnolite.find_peaks(peaks.pattern, reference, structure="ErGeO_distbase.cif",
                                 exclude="60.8:62.35,72:74,113:117")
    assert again.to_csv() == peaks.to_csv() and again.observations_text == peaks.observations_text
    # The searches agree on the two problems.
    assert (magnolite.k_search(problem, threads=2).results_text ==
            magnolite.k_search(from_file, threads=2).results_text.replace(
                str(tmp_path / "program.sat"), "Er2Ge2O7_op2112_Ge113_0p5K.sat"))


def test_no_extra_peak_no_problem(example):
    pattern, peaks, _ = example("ba6co6clo15_d1b")
    extra = {p.number: "basic" for p in peaks if p.peak_class == "extra"}
    none = magnolite.find_peaks(pattern, structure="Ba6Co6.cif", overrides=extra)
    assert none.observations_text is None and none.tolerance is None
    with pytest.raises(magnolite.InputError, match="no extra peak among the 39 peaks"):
        magnolite.Problem.from_peaks(none)


def test_every_pattern_object_pickles(example):
    pattern, peaks, _ = example("er2ge2o7_hb2a")
    problem = magnolite.Problem.from_peaks(peaks)
    for obj in (pattern, pattern.instrument, peaks, peaks[0], peaks.calibration, problem,
                peaks.reference):
        clone = pickle.loads(pickle.dumps(obj))
        assert clone == obj and type(clone) is type(obj)
    clone = pickle.loads(pickle.dumps(peaks))
    assert clone.to_json() == peaks.to_json() and clone.observations_text == peaks.observations_text
    assert np.array_equal(clone.difference, peaks.difference)
    assert pickle.loads(pickle.dumps(problem)).peaks == peaks
    assert peaks[0] != peaks[1]


def test_pattern_shows_itself_as_svg(example):
    pattern, _, _ = example("ba6co6clo15_d1b")
    svg = pattern._repr_svg_()
    root = ET.fromstring(svg)
    assert root.tag.endswith("svg")
    assert "pp-curve" in svg and "<style>" in svg and "2theta (deg)" in svg
    # The observed curve goes through every point.
    (curve,) = [e for e in root.iter() if e.tag.endswith("polyline") and "obs" in e.get("class")]
    assert len(curve.get("points").split()) == len(pattern)
