"""The page in the browser: the same answers as the native program, the form, the tolerance
question, cancel, bad input, and no network request."""

import json
import os
import pathlib
import re

import pytest

from conftest import EXE, ROOT, run_native

EXAMPLES = sorted((ROOT / "examples").glob("*.sat"))
FILE_NAMES = re.compile(r'^  "(input_file|results_file)": .*$', re.M)


def json_differences(page_json, native_json):
    """The first line where the page's JSON document differs from the native program's, byte for
    byte but for the two file names (the page names its files itself); None when they agree."""
    a = FILE_NAMES.sub(r'  "\1": -', page_json).split("\n")
    b = FILE_NAMES.sub(r'  "\1": -', native_json.decode("utf-8")).split("\n")
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"line {i + 1}: {x!r} against {y!r}"
    return None if len(a) == len(b) else f"{len(a)} lines against {len(b)}"


def test_every_example_gives_the_native_results(page, tmp_path):
    """Each bundled example, run as the page offers it, against the program with the same options;
    the time of the MnO k search beside the native program's."""
    assert len(EXAMPLES) >= 5
    for sat in EXAMPLES:
        name = sat.stem
        page.choose_example(sat.name)
        last = page.search()
        done, native, native_ms = run_native(tmp_path, sat.read_bytes(), name, ["--fom"])
        assert last["status"] == done.returncode, (name, last["errors"])
        assert last["sup"].encode("latin-1") == native["sup"], name
        differences = json_differences(last["json"], native["json"])
        assert differences is None, (name, differences)
        # The report page is shown, and the files are offered under the file's name.
        page.driver.switch_to.frame(page.el("report"))
        try:
            assert "Magnolite" in page.driver.find_element("css selector", "header").text
        finally:
            page.driver.switch_to.default_content()
        for ext in ("sup", "json", "html", "sat"):
            link = page.el("dl-" + ext)
            assert link.get_attribute("download") == f"{name}.{ext}"
            assert link.get_attribute("href").startswith("blob:")
        if name == "mno_antiferro":
            print(f"\nMnO k search: page {last['ms']:.0f} ms in headless Chromium (instance start "
                  f"{page.js('return magnoliteTest.startMs'):.0f} ms apart), native program "
                  f"{native_ms:.0f} ms (process start included)")
            assert last["ms"] < 1000
            shot = os.environ.get("MAGNOLITE_SCREENSHOT")
            if shot:
                page.el("results").location_once_scrolled_into_view
                page.driver.save_screenshot(shot)


def fill(page, values):
    from selenium.webdriver.support.ui import Select

    for key, value in values.items():
        e = page.el("f-" + key)
        if e.tag_name == "select":
            Select(e).select_by_value(value)
        elif e.get_attribute("type") == "checkbox":
            if e.is_selected() != value:
                e.click()
        else:
            page.set_value("f-" + key, value)


# MnO as typed into the form: a k search on a given grid, peaks with commas and blanks.
MNO_FORM = {
    "Kvt": "1", "title": "MnO typed in", "Idat": "1", "tolerance": "0.05", "Nsol": "5", "Ind": "1",
    "a": "4.445", "b": "4.445", "c": "4.445", "alpha": "90", "beta": "90", "gamma": "90",
    "wavelength": "2.41", "peaks": "27.156, 53.430 72.432\n89.549,106.624\n125.454",
    "lattice": "3", "harmonic_index": "0", "k_axis": "0", "k_ranges_given": True,
    "Kxmin": "0", "Kxmax": "1", "Kymin": "0", "Kymax": "1", "Kzmin": "0", "Kzmax": "1",
    "ndiv_x": "20", "ndiv_y": "20", "ndiv_z": "20", "r_max": "1.0",
}


def test_form_k_problem_finds_the_vector_and_writes_its_file(page, tmp_path):
    page.choose_example("cuo_monoclinic.sat")  # another problem first: every field is typed over
    fill(page, MNO_FORM)
    last = page.search()
    assert last["status"] == 0, last["errors"]
    result = json.loads(last["json"])["results"]["propagation_vector"]
    first = result["candidates"][0]
    assert first["k"] == [0.5, 0.5, 0.5] and first["rank"] == 1
    assert result["solutions"][0]["R_factor"] < 0.01
    # The file the page offers as NAME.sat gives the same results file under the program.
    sat = page.js("return magnoliteTest.last.sat").encode("latin-1")
    assert b"MnO typed in" in sat
    done, native, _ = run_native(tmp_path, sat, last["name"], ["--fom"])
    assert done.returncode == 0 and native["sup"] == last["sup"].encode("latin-1")


def test_two_tolerances_before_the_search(page, tmp_path):
    """The automatic grid's question: the points for two tolerances, then the search with the
    second one, as the program answers "y" and that value."""
    page.choose_example("mno_antiferro.sat")
    fill(page, {"k_ranges_given": False})
    page.el("search").click()
    page.wait(lambda: page.el("question").is_displayed(), what="the tolerance question")
    asked = page.el("q-text").text
    assert "points for the tolerance" in asked

    def points_for(tolerance):
        page.set_value("q-tolerance", tolerance)
        page.js("document.getElementById('q-msg').textContent = ''")
        page.el("q-try").click()
        page.wait(lambda: "With it:" in page.el("q-msg").text, what="the grid for " + tolerance)
        text = page.el("q-msg").text
        return int(text.split("With it: ")[1].split(" points")[0].replace(",", ""))

    fine, coarse = points_for("0.01"), points_for("0.02")
    assert fine > coarse > 0
    last = page.search(answer_question="0.02")
    assert last["status"] == 0, last["errors"]
    sat = page.js("return magnoliteTest.last.sat").encode("latin-1")
    done, native, _ = run_native(tmp_path, sat, last["name"], ["--fom"], stdin=b"y\n0.02\n")
    assert native["sup"] == last["sup"].encode("latin-1")
    assert json.loads(last["json"])["results"]["propagation_vector"]["new_tolerance"] == 0.02


@pytest.mark.parametrize("example, values, progress", [
    # a primitive lattice on a grid of 10^9 points
    ("mno_antiferro.sat", {"lattice": "1", "ndiv_x": "1000", "ndiv_y": "1000", "ndiv_z": "1000"},
     " of 1,003,003,001 grid points"),
    # 3 million trial cells of 2 x 2 x 8 multiples
    ("holmium_cone.sat", {"n_cell_trials": "3000000", "crystal_system": "6", "da": "0.05",
                          "db": "0.05", "dc": "0.05", "dalpha": "0", "dbeta": "0", "dgamma": "0"},
     " of 96,000,000 candidate cells"),
])
def test_cancel_a_long_search_then_search_again(page, example, values, progress):
    """Searches long by construction: the progress counts, Cancel ends the worker, and a fresh
    one searches again."""
    page.choose_example(example)
    fill(page, values)
    workers = page.js("return magnoliteTest.workers")
    page.el("search").click()
    page.wait(lambda: progress in page.el("progress-text").text, what="the progress")
    page.el("cancel").click()
    page.wait(lambda: page.el("progress-text").text == "Cancelled.", what="the cancel")
    assert page.js("return magnoliteTest.workers") == workers + 1  # a fresh instance
    assert page.runs() == 0
    page.choose_example("mno_antiferro.sat")
    last = page.search()
    assert last["status"] == 0 and "0.5000" in last["sup"]


@pytest.mark.parametrize("source, where, words", [
    # files: the program's message beside the file input
    ("tests/data/strict_k2.sat", "file-msg", ["strict_k2.sat, line", "record K2", '"x"']),
    ("tests/data/missing_observation.sat", "file-msg", ["missing_observation.sat", "2theta/ d*"]),
    ("tests/data/too_many_observations.sat", "file-msg", ["too_many_observations.sat"]),
])
def test_a_bad_file_shows_the_program_message(page, source, where, words):
    page.el("file").send_keys(str(ROOT / source))
    page.wait(lambda: page.el(where).text != "", what="the message")
    message = page.el(where).text
    for w in words:
        assert w in message, message


@pytest.mark.parametrize("field, value, words", [
    ("f-a", "4.4a", ['Cell a: "4.4a" is not a number']),
    ("f-peaks", "27.1 x3", ['Peak 2: "x3" is not a number']),
    ("o-zero", "abc", ['--zero takes an offset in degrees 2theta, got "abc"']),
    ("o-omit", "9", ["--omit", "observation 9"]),
])
def test_a_bad_value_shows_the_message_beside_its_field(page, field, value, words):
    page.choose_example("mno_antiferro.sat")
    page.set_value(field, value)
    page.el("search").click()
    box = f"document.getElementById('{field}').closest('.field').querySelector('.msg')"
    page.wait(lambda: page.js(f"return {box}.textContent") != "", what="the message", timeout=30)
    message = page.js(f"return {box}.textContent")
    for w in words:
        assert w in message, message
    assert "invalid" in page.el(field).get_attribute("class")
    assert page.js("return magnoliteTest.last === null || magnoliteTest.last.status !== 0")


@pytest.mark.parametrize("width", [1000, 400])
def test_layout_holds_and_fits_the_window(page, width):
    """Results arrive without moving or resizing the results area, and nothing is wider than the
    window."""
    page.driver.set_window_size(width, 900)
    try:
        page.choose_example("mno_antiferro.sat")
        rect = ("const r = document.querySelector('.views').getBoundingClientRect();"
                "return [r.left + scrollX, r.top + scrollY, r.width, r.height]")
        before = page.js(rect)
        page.search()
        assert page.js(rect) == before
        client = page.js("return document.documentElement.clientWidth")
        assert page.js("return document.documentElement.scrollWidth") <= client
    finally:
        page.driver.set_window_size(1000, 900)


def test_remembers_the_last_problem(page):
    page.choose_example("cuo_monoclinic.sat")
    page.set_value("f-title", "changed title")
    page.driver.refresh()
    page.wait_ready()
    assert page.el("f-title").get_attribute("value") == "changed title"
    assert page.el("f-b").get_attribute("value") == "3.4226"


def test_no_network_request(page):
    page.driver.get_log("performance")  # what came before
    page.choose_example("holmium_cone.sat")
    page.search()
    page.el("tab-sup").click()
    page.el("tab-report").click()
    urls = []
    for entry in page.driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    outside = [u for u in urls if not u.startswith(("file:", "blob:", "data:", "about:"))]
    assert outside == []
