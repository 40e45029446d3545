"""The page from a measured pattern: the bundled measured examples from their files to the
satellites of a candidate drawn on the pattern, held against magnolite-peaks of the build tree;
peaks moved and ranges excluded by hand; zoom and pan; a bad file of each format."""

import json
import math
import os
import subprocess

import pytest

from conftest import EXE, ROOT

PEAKS_EXE = EXE.with_name("magnolite-peaks")
MEASURED = json.loads((ROOT / "web" / "page" / "measured.json").read_text())
FLAGS = {"reference": "--reference", "structure": "--structure", "instrument": "--instrument"}


def native_peaks(tmp_path, folder):
    """magnolite-peaks --search on a measured example as the README runs it: the texts written."""
    entry = MEASURED[folder]
    args = [str(PEAKS_EXE)]
    for role, flag in FLAGS.items():
        if role in entry["files"]:
            args += [flag, entry["files"][role]]
    for key, value in entry["options"].items():
        args.append(f"--{key.replace('_', '-')}={value}")
    name = os.path.splitext(entry["files"]["pattern"])[0]
    out = tmp_path / name
    args += ["--search", "-o", str(out), entry["files"]["pattern"]]
    done = subprocess.run(args, cwd=ROOT / "examples" / "measured" / folder, capture_output=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr.decode()
    return {ext: (tmp_path / f"{name}.{ext}").read_bytes() for ext in ("sat", "sup", "json")}


def choose_measured(page, folder):
    from selenium.webdriver.support.ui import Select

    before = page.js("return magnoliteTest.pattern.extractions")
    Select(page.el("measured")).select_by_value("")  # the same example again is a change too
    Select(page.el("measured")).select_by_value(folder)
    page.wait(lambda: page.js("return magnoliteTest.pattern.extractions") > before, timeout=120,
              what=f"the peaks of {folder}")
    return page.js("return magnoliteTest.pattern.last")


def extract_again(page, act):
    """Does `act` (a click, a drag) and waits for the extraction it starts."""
    before = page.js("return magnoliteTest.pattern.extractions")
    act()
    page.wait(lambda: page.js("return magnoliteTest.pattern.extractions") > before, timeout=120,
              what="the peaks again")
    page.wait(lambda: not page.js("return magnoliteTest.busy"), what="the form")
    return page.js("return magnoliteTest.pattern.last")


def drawn_ticks(page, css_class):
    return page.js("return [...document.querySelectorAll('#plot svg > g line.pp-tick." + css_class +
                   "')].map((l) => Number(l.getAttribute('x1')))")


def satellite_pixels(candidate, calibration, frame, harmonic):
    """Where the candidate's satellites of the JSON document belong on the plot: S to 2theta by
    Bragg's law with the wavelength, the zero and the displacement of the calibration (the
    observation file holds 2theta less those two), then 2theta to the plot's pixels."""
    assert not calibration["time_of_flight"]
    lam, zero, disp = calibration["wavelength"], calibration["zero"], calibration["displacement"]
    bragg_brentano = calibration["geometry"] == "bragg-brentano"
    pixels = set()
    for s in candidate["all_satellites"]["satellites"]:
        if s["harmonic"] != harmonic or not 0 < lam * s["S"] / 2 < 1:
            continue
        theta = math.asin(lam * s["S"] / 2)
        g = math.cos(theta) if bragg_brentano else math.sin(2 * theta)
        x = 2 * math.degrees(theta) + zero + disp * g
        if frame["x_lo"] <= x <= frame["x_hi"]:
            pixels.add(frame["px_left"] + (x - frame["x_lo"]) / (frame["x_hi"] - frame["x_lo"]) *
                       (frame["px_right"] - frame["px_left"]))
    return sorted(pixels)


def assert_ticks_of(page, candidate, calibration):
    frame = page.js("return magnoliteTest.pattern.frame")
    for harmonic, css in ((False, "satellite"), (True, "harmonic")):
        want = satellite_pixels(candidate, calibration, frame, harmonic)
        got = sorted(drawn_ticks(page, css))
        assert len(got) == len(want), (css, len(got), len(want))
        # the SVG writes pixels with one decimal
        worst = max((abs(a - b) for a, b in zip(got, want)), default=0)
        assert worst <= 0.051, (css, worst)


def network_requests(driver):
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return [u for u in urls if not u.startswith(("file:", "blob:", "data:", "about:"))]


@pytest.mark.parametrize("folder", sorted(MEASURED))
def test_measured_example_from_its_files_to_the_satellites_on_the_pattern(page, tmp_path, folder):
    """The whole path: the example's files, the peaks (the observation file byte for byte that of
    magnolite-peaks), the search (the results file byte for byte that of magnolite-peaks
    --search), the first candidate's satellites drawn where its JSON list puts them, and another
    candidate's after a click on its row; nothing fetched on the way."""
    page.driver.get_log("performance")
    native = native_peaks(tmp_path, folder)
    last = choose_measured(page, folder)
    assert last["status"] == 0, last["message"]
    assert last["sat"].encode("latin-1") == native["sat"]
    calibration = json.loads(last["peaksJson"])["calibration"]
    # The form holds the extra peaks: the observation file as loaded.
    page.wait(lambda: page.el("source-name").text.startswith("From ") and
              page.el("f-peaks").get_attribute("value") != "", what="the form")
    run = page.search()
    assert run["status"] == 0, run["errors"]
    assert run["sup"].encode("latin-1") == native["sup"]
    doc = json.loads(run["json"])
    candidates = doc["results"]["propagation_vector"]["candidates"]
    native_first = json.loads(native["json"])["results"]["propagation_vector"]["candidates"][0]
    assert candidates[0]["k"] == native_first["k"]
    # The satellites reach the pattern's top, not only the last peak.
    s_max = page.js("return magnoliteTest.pattern.sMax")
    assert candidates[0]["all_satellites"]["S_max"] == pytest.approx(s_max, rel=1e-6)

    page.wait(lambda: page.js("return magnoliteTest.pattern.candidate") == 0 and
              len(drawn_ticks(page, "satellite")) > 0, what="the first candidate's ticks")
    assert_ticks_of(page, candidates[0], calibration)
    first = drawn_ticks(page, "satellite")

    rows = page.driver.find_elements("css selector", "#candidates tbody tr")
    assert len(rows) == len(candidates) and rows[0].get_attribute("aria-selected") == "true"
    plots = page.js("return magnoliteTest.pattern.plots")
    rows[1].click()
    page.wait(lambda: page.js("return magnoliteTest.pattern.plots") > plots and
              page.js("return magnoliteTest.pattern.candidate") == 1, what="the second candidate")
    assert_ticks_of(page, candidates[1], calibration)
    assert drawn_ticks(page, "satellite") != first
    assert rows[1].get_attribute("aria-selected") == "true"

    if folder == "er2ge2o7_hb2a":
        shot = os.environ.get("MAGNOLITE_PATTERN_SCREENSHOT")
        if shot:
            rows[0].click()
            page.wait(lambda: page.js("return magnoliteTest.pattern.candidate") == 0,
                      what="the first candidate again")
            page.driver.set_window_size(1100, 1060)
            try:
                page.js("document.getElementById('plot-box').scrollIntoView({block: 'start'})")
                page.driver.save_screenshot(shot)
            finally:
                page.driver.set_window_size(1000, 900)
    assert network_requests(page.driver) == []


def pixel_of(page, x):
    """The offset from the plot's centre, in CSS pixels, of pattern x, the plot scrolled into the
    window whole (the pointer's offsets are from the centre of the part in view)."""
    return page.js("""
        document.getElementById('plot').scrollIntoView({block: 'center'});
        const f = magnoliteTest.pattern.frame, x = arguments[0];
        const box = document.querySelector('#plot svg').getBoundingClientRect();
        const px = f.px_left + (x - f.x_lo) / (f.x_hi - f.x_lo) * (f.px_right - f.px_left);
        return [Math.round(px * box.width / f.width - box.width / 2),
                Math.round(60 - box.height / 2)];""", x)


def test_a_click_moves_a_peak_and_a_drag_excludes_a_range(page):
    """Ba6Co6: a click on an extra peak makes it basic (one peak less in the observation form), a
    second click makes it extra again; a drag across two peaks excludes their range."""
    from selenium.webdriver.common.action_chains import ActionChains

    choose_measured(page, "ba6co6clo15_d1b")
    page.wait(lambda: page.el("source-name").text.startswith("From "), what="the form")
    extra = [float(v) for v in page.el("f-peaks").get_attribute("value").split()]
    assert len(extra) == 2
    # the observation file holds 2theta less the zero: the peak itself is in the page's list
    peaks = page.js("return magnoliteTest.pattern.peaks")
    target = min((p for p in peaks if p["cls"] == "extra"), key=lambda p: p["x"])
    plot = page.el("plot")

    def click_at(x):
        dx, dy = pixel_of(page, x)
        ActionChains(page.driver).move_to_element_with_offset(plot, dx, dy).click().perform()

    last = extract_again(page, lambda: click_at(target["x"]))
    assert last["status"] == 0
    moved = next(p for p in page.js("return magnoliteTest.pattern.peaks") if p["x"] == target["x"])
    assert moved["cls"] == "basic"
    page.wait(lambda: len(page.el("f-peaks").get_attribute("value").split()) == 1,
              what="one peak in the form")
    extract_again(page, lambda: click_at(target["x"]))
    page.wait(lambda: len(page.el("f-peaks").get_attribute("value").split()) == 2,
              what="two peaks in the form")

    # A drag over 40-50 degrees: the range is excluded and its peaks are gone.
    inside = [p for p in page.js("return magnoliteTest.pattern.peaks") if 40.5 < p["x"] < 49.5]
    assert inside
    (x0, dy), (x1, _) = pixel_of(page, 40.0), pixel_of(page, 50.0)
    half = (x1 - x0) // 2
    extract_again(page, lambda: ActionChains(page.driver).move_to_element_with_offset(plot, x0, dy)
                  .click_and_hold().move_by_offset(half, 0)
                  .move_by_offset(x1 - x0 - half, 0).release().perform())
    lo, hi = (float(v) for v in page.el("po-exclude").get_attribute("value").split(":"))
    assert lo == pytest.approx(40.0, abs=0.3) and hi == pytest.approx(50.0, abs=0.3)
    after = page.js("return magnoliteTest.pattern.peaks")
    assert not [p for p in after if lo < p["x"] < hi]
    assert page.js("return document.querySelectorAll('#plot rect.pp-excluded').length") == 1


def test_zoom_and_pan_by_keys_and_wheel(page):
    from selenium.webdriver.common.keys import Keys

    choose_measured(page, "ba6co6clo15_d1b")
    full = page.js("return magnoliteTest.pattern.frame")
    span = full["x_hi"] - full["x_lo"]

    def frame_after(act):
        plots = page.js("return magnoliteTest.pattern.plots")
        act()
        page.wait(lambda: page.js("return magnoliteTest.pattern.plots") > plots, what="the plot")
        return page.js("return magnoliteTest.pattern.frame")

    plot = page.el("plot")
    zoomed = frame_after(lambda: plot.send_keys("+"))
    assert zoomed["x_hi"] - zoomed["x_lo"] == pytest.approx(0.8 * span)
    assert (zoomed["x_lo"] + zoomed["x_hi"]) / 2 == pytest.approx((full["x_lo"] + full["x_hi"]) / 2)
    panned = frame_after(lambda: plot.send_keys(Keys.ARROW_RIGHT))
    assert panned["x_lo"] == pytest.approx(zoomed["x_lo"] + 0.08 * span)
    # The wheel zooms in about the pointer: the x under it stays put.
    wheeled = frame_after(lambda: page.js("""
        const svg = document.querySelector('#plot svg'), box = svg.getBoundingClientRect();
        svg.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, clientX: box.left + box.width / 2,
            clientY: box.top + 40, bubbles: true, cancelable: true}));"""))
    assert wheeled["x_hi"] - wheeled["x_lo"] == pytest.approx(0.64 * span)
    # Shift with the wheel pans.
    shifted = frame_after(lambda: page.js("""
        document.querySelector('#plot svg').dispatchEvent(new WheelEvent('wheel', {deltaY: 100,
            shiftKey: true, bubbles: true, cancelable: true}));"""))
    assert shifted["x_lo"] == pytest.approx(wheeled["x_lo"] + 0.064 * span)
    # The ticks follow: a basic tick sits where the frame puts its reflection.
    ticks = drawn_ticks(page, "basic")
    assert ticks and all(shifted["px_left"] <= t <= shifted["px_right"] for t in ticks)
    back = frame_after(lambda: plot.send_keys("0"))
    assert (back["x_lo"], back["x_hi"]) == (full["x_lo"], full["x_hi"])


BAD_FILES = [
    # role, file name, contents, words of the message
    ("pattern", "bad.xye", "# 2theta counts\n10.0 5\n10.05 6\n10.1 x7\n10.15 8\n",
     ["bad.xye, line 4", '"x7" is not a number']),
    ("pattern", "bad.gss", "title\nBANK 1 4 1 CONST 1000 5 0 0 ESD\n   12.0   3.0   abc   2.0\n",
     ["bad.gss, line 3", "is not a number"]),
    ("pattern", "bad_pd.cif", "data_p\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n"
     "10.0 5\n10.05 zz\n10.1 7\n", ["bad_pd.cif, line", '"zz" is not a number']),
    ("instrument", "bad.instprm", "#GSAS-II instrument parameter file\nType:PNC\nLam:abc\n"
     "Zero:0\nU:1\nV:-1\nW:1\nX:0\nY:0\n", ["bad.instprm, line 3", 'Lam "abc" is not a number']),
    ("instrument", "bad.prm", None, ["bad.prm, line 5", '"2.39x" is not a number']),
    ("structure", "bad_structure.cif", "data_x\n_cell_length_a 5.6\n_cell_length_b\n",
     ["bad_structure.cif", "not a readable CIF"]),
]


@pytest.mark.parametrize("role, name, contents, words", BAD_FILES,
                         ids=[b[1] for b in BAD_FILES])
def test_a_bad_file_of_each_format_names_the_file_and_line(page, tmp_path, role, name, contents,
                                                           words):
    """The Ba6Co6 example with one of its files replaced by a bad one: the message names the
    file and the line, no plot is shown, and the example loads again afterwards."""
    choose_measured(page, "ba6co6clo15_d1b")
    path = tmp_path / name
    if contents is None:  # the example's own instrument file with a wavelength that is not one
        prm = (ROOT / "examples/measured/ba6co6clo15_d1b/D1B.PRM").read_text()
        lines = prm.splitlines(keepends=True)
        assert lines[4].startswith("INS  1 ICONS")
        lines[4] = "INS  1 ICONS  2.39x 0.0 0.0\n"
        contents = "".join(lines)
    path.write_text(contents)
    before = page.js("return magnoliteTest.pattern.extractions")
    page.el("pf-" + role).send_keys(str(path))
    page.wait(lambda: page.js("return magnoliteTest.pattern.extractions") > before, timeout=60,
              what="the extraction")
    last = page.js("return magnoliteTest.pattern.last")
    assert last["status"] in (1, 2)
    message = page.el("pattern-msg").text
    for w in words:
        assert w in message, message
    assert not page.el("plot-box").is_displayed()
    again = choose_measured(page, "ba6co6clo15_d1b")
    assert again["status"] == 0 and page.el("plot-box").is_displayed()


def test_dropped_files_find_their_parts(page):
    """The four files of Er2Ge2O7 and a stray one dropped at once on the section: the colder
    pattern first by name is the pattern, the other the reference, the CIF the basic phase, the
    .instprm the instrument; the stray file is named as not taken."""
    folder = ROOT / "examples" / "measured" / "er2ge2o7_hb2a"
    files = [[p.name, p.read_bytes().decode("latin-1")] for p in sorted(folder.iterdir())]
    files.append(["notes.doc", "not a pattern"])
    before = page.js("return magnoliteTest.pattern.extractions")
    page.js("""
        const dt = new DataTransfer();
        for (const [name, latin] of arguments[0]) {
          const bytes = Uint8Array.from(latin, (c) => c.charCodeAt(0));
          dt.items.add(new File([bytes], name));
        }
        document.getElementById('pattern').dispatchEvent(new DragEvent('drop',
            {dataTransfer: dt, bubbles: true, cancelable: true}));""", files)
    page.wait(lambda: page.js("return magnoliteTest.pattern.extractions") > before, timeout=120,
              what="the extraction of the dropped files")
    last = page.js("return magnoliteTest.pattern.last")
    assert last["status"] == 0, last["message"]
    inputs = json.loads(last["peaksJson"])["inputs"]
    assert inputs["pattern"] == "Er2Ge2O7_op2112_Ge113_0p5K.gss"
    assert inputs["reference"] == "Er2Ge2O7_op2112_Ge113_2K.gss"
    assert inputs["structure"] == "ErGeO_distbase.cif"
    assert inputs["instrument"] == "HB2A_ge113_op2112_Si_cycle866.instprm"
    assert "notes.doc" in page.el("pattern-msg").text
    # The extra peaks are in the form, named after the pattern.
    page.wait(lambda: "Er2Ge2O7_op2112_Ge113_0p5K.sat" in page.el("source-name").text,
              what="the form")


def test_no_extra_peak_says_so_and_a_search_then_draws_nothing_on_the_pattern(page):
    """Ba6Co6 with its two extra peaks excluded: the page says there is no extra peak, and the
    problem left in the form is not drawn on the pattern when it is searched."""
    choose_measured(page, "ba6co6clo15_d1b")
    peaks = page.js("return magnoliteTest.pattern.peaks")
    extra = [p["x"] for p in peaks if p["cls"] == "extra"]
    assert len(extra) == 2
    page.set_value("po-exclude", ",".join(f"{x - 0.5:.2f}:{x + 0.5:.2f}" for x in extra))
    last = extract_again(page, lambda: page.el("extract").click())
    assert last["status"] == 0 and last["sat"] == ""
    assert "No extra peak" in page.el("pattern-msg").text
    assert page.el("plot-box").is_displayed()
    run = page.search()
    assert run["status"] == 0
    assert not page.el("candidates").is_displayed()
    assert drawn_ticks(page, "satellite") == []


def test_after_a_cancel_the_fresh_instance_has_the_pattern_again(page):
    """Cancel ends the worker and the program's memory with it: the fresh instance is given the
    pattern's files again, so that the plot zooms and a search draws its candidates."""
    choose_measured(page, "ba6co6clo15_d1b")
    workers = page.js("return magnoliteTest.workers")
    page.el("search").click()
    page.wait(lambda: page.el("question").is_displayed(), what="the tolerance question")
    page.set_value("q-tolerance", "0.00005")  # a grid far too fine to finish
    page.el("q-use").click()
    page.wait(lambda: " grid points" in page.el("progress-text").text, what="the progress")
    page.el("cancel").click()
    page.wait(lambda: page.el("progress-text").text == "Cancelled.", what="the cancel")
    assert page.js("return magnoliteTest.workers") == workers + 1
    page.wait_ready()
    plots = page.js("return magnoliteTest.pattern.plots")
    page.el("plot").send_keys("+")
    page.wait(lambda: page.js("return magnoliteTest.pattern.plots") > plots, what="the plot")
    run = page.search()
    assert run["status"] == 0, run["errors"]
    page.wait(lambda: len(drawn_ticks(page, "satellite")) > 0, what="the first candidate's ticks")
