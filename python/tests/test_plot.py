"""KSearchResult.plot: the ticks drawn (read back from the matplotlib artists) are at the basic
phase's reflections and at the candidate's satellites, placed through the calibration."""

import math
import pathlib
import re
import subprocess
import sys

import matplotlib
import numpy as np
import pytest

matplotlib.use("Agg")
from matplotlib import pyplot  # noqa: E402 (after the backend)

import magnolite  # noqa: E402
from test_patterns import EXAMPLES, PEAKS_EXE, example  # noqa: E402,F401 (the fixture)


@pytest.fixture(autouse=True)
def close_figures():
    yield
    pyplot.close("all")


def drawn(ax, gid):
    lines = [line for line in ax.get_lines() if line.get_gid() == gid]
    assert len(lines) <= 1
    return np.asarray(lines[0].get_xdata(), dtype=float) if lines else None


def measured_x(two_theta, calibration):
    """The calibration written out: 2theta + zero + D sin 2theta (Debye-Scherrer)."""
    assert calibration.geometry == "debye-scherrer"
    return two_theta + calibration.zero + calibration.displacement * math.sin(
        math.radians(two_theta))


@pytest.mark.parametrize("name", sorted(EXAMPLES))
@pytest.mark.parametrize("candidate", [0, 1])
def test_ticks_are_the_candidates_satellites(example, name, candidate):
    pattern, peaks, _ = example(name)
    result = magnolite.k_search(magnolite.Problem.from_peaks(peaks), threads=2)
    ax = result.plot(peaks, candidate=candidate)
    lo, hi = pattern.x[0], pattern.x[-1]
    chosen = result.candidates[candidate]
    sats = chosen.all_satellites.satellites
    # The satellites are listed over the whole pattern, not only up to the observed peaks.
    assert chosen.all_satellites.s_max == pytest.approx(peaks.s_max, rel=1e-6)
    expected = [measured_x(s.two_theta, peaks.calibration) for s in sats
                if not s.harmonic and s.two_theta is not None]
    expected = np.array([x for x in expected if lo <= x <= hi])
    ticks = drawn(ax, "satellites")
    assert len(expected) > 10
    # Each satellite has its tick, and each tick is a satellite's; one tick per position.
    assert np.abs(expected[:, None] - ticks[None, :]).min(axis=1).max() < 2e-4
    assert np.abs(ticks[:, None] - expected[None, :]).min(axis=1).max() < 2e-4
    assert list(ticks) == sorted(set(ticks))
    assert drawn(ax, "harmonics") is None  # the problems ask for order 1 only

    basic = drawn(ax, "basic")
    # Every basic peak's reflection has its tick.
    for p in peaks:
        if p.peak_class == "basic":
            assert np.min(np.abs(basic - p.nearest_x)) < 1e-9
    assert lo <= basic.min() and basic.max() <= hi
    assert drawn(ax, "observed") == pytest.approx(pattern.x)
    assert ax.get_title().startswith(f"Candidate {candidate + 1}: k = (")


def test_first_candidate_explains_the_extra_peaks(example):
    _, peaks, _ = example("ba6co6clo15_d1b")
    result = magnolite.k_search(magnolite.Problem.from_peaks(peaks), threads=2)
    ticks = drawn(result.plot(peaks), "satellites")
    extra = [p for p in peaks if p.in_sat]
    assert len(extra) == result.problem.NOBS
    for p in extra:
        # Within the tolerance of the observation file, in the pattern's x.
        assert np.min(np.abs(ticks - p.x)) <= peaks.tolerance
    assert drawn(result.plot(peaks), "extra") == pytest.approx([p.x for p in peaks
                                                                if p.peak_class == "extra"])


def test_plot_takes_the_pattern_of_its_problem(example):
    pattern, peaks, _ = example("ba6co6clo15_d1b")
    result = magnolite.k_search(magnolite.Problem.from_peaks(peaks), threads=2)
    _, ax = pyplot.subplots()
    assert result.plot(pattern, ax=ax) is ax
    assert drawn(ax, "satellites") == pytest.approx(drawn(result.plot(peaks), "satellites"))


def test_plot_refuses_what_it_cannot_draw(example, monkeypatch):
    pattern, peaks, _ = example("ba6co6clo15_d1b")
    result = magnolite.k_search(magnolite.Problem.from_peaks(peaks), threads=2)
    n = len(result.candidates)
    with pytest.raises(magnolite.InputError, match=f"candidate takes a number from 0 to {n - 1}"):
        result.plot(peaks, candidate=n)
    with pytest.raises(magnolite.InputError, match="candidate takes"):
        result.plot(peaks, candidate="first")
    plain = magnolite.Problem(cell=(5.6487, 5.6487, 14.4658, 90, 90, 120), wavelength=2.394,
                              tolerance=0.07, two_theta=[31.86, 37.38])
    with pytest.raises(magnolite.InputError, match="calibration of the peaks found"):
        magnolite.k_search(plain, threads=2).plot(pattern)
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    monkeypatch.setitem(sys.modules, "matplotlib.pyplot", None)
    with pytest.raises(magnolite.DependencyError, match="needs matplotlib") as raised:
        result.plot(peaks)
    assert isinstance(raised.value, ImportError)
    assert isinstance(raised.value, magnolite.MagnoliteError)


# What magnolite-peaks --search passes to the search beyond the observation file.
SEARCHED_AS = {"ba6co6clo15_d1b": {}, "er2ge2o7_hb2a": dict(max_unexplained=1)}


def page_ticks(page, candidate, row):
    """The x of the ticks of one row in the page's plot of a candidate on the pattern."""
    label = f'aria-label="The pattern with the satellites of candidate {candidate + 1}"'
    svg = page[page.index(label):]
    svg = svg[:svg.index("</svg>")]
    return sorted(float(x) for x in re.findall(
        rf'class="pp-tick {row}" data-x="([^"]+)"', svg))


@pytest.mark.parametrize("name", sorted(EXAMPLES))
def test_ticks_are_those_of_the_programs_page(example, name, tmp_path):
    _, peaks, _ = example(name)
    e = EXAMPLES[name]
    completed = subprocess.run(
        [str(PEAKS_EXE), *e["options"], "--instrument", e["instrument"], "--search", "--force",
         "--threads", "2", e["pattern"]], capture_output=True, timeout=300)
    assert completed.returncode == 0, completed.stderr
    page = (pathlib.Path(peaks.name + ".html")).read_text(encoding="utf-8")
    result = magnolite.k_search(magnolite.Problem.from_peaks(peaks), threads=2,
                                **SEARCHED_AS[name])
    for candidate in (0, 1, 2):
        ax = result.plot(peaks, candidate=candidate)
        assert sorted(drawn(ax, "satellites")) == page_ticks(page, candidate, "satellite")
        assert sorted(drawn(ax, "basic")) == page_ticks(page, candidate, "basic")
