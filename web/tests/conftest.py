"""The page of build-web/site in headless Chromium (Debian's chromium and chromium-driver, driven
through python3-selenium), opened from file://, and the native program of the build tree to
hold its answers against."""

import os
import pathlib
import shutil
import subprocess
import time

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXE = pathlib.Path(os.environ.get("MAGNOLITE_EXE", ROOT / "build" / "magnolite")).resolve()
SITE = pathlib.Path(os.environ.get("MAGNOLITE_SITE", ROOT / "build-web" / "site" / "index.html"))
REQUIRED = os.environ.get("MAGNOLITE_REQUIRE_WEB", "") in ("1", "ON", "on", "yes")


def missing_part():
    """What the test cannot run without, or None."""
    if not SITE.is_file():
        return f"no page at {SITE} (make web builds it; it needs emscripten)"
    for program in ("chromium", "chromedriver"):
        if shutil.which(program) is None:
            return f"no {program} (tools/browser_deps.sh installs it)"
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "no python3-selenium (tools/browser_deps.sh installs it)"
    return None


class Page:
    """The page and the few things the tests do on it."""

    def __init__(self, driver):
        self.driver = driver

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def el(self, element_id):
        from selenium.webdriver.common.by import By

        return self.driver.find_element(By.ID, element_id)

    def wait(self, condition, timeout=60, what="a condition"):
        from selenium.webdriver.support.ui import WebDriverWait

        return WebDriverWait(self.driver, timeout, poll_frequency=0.02).until(
            lambda d: condition(), message=f"timed out waiting for {what}")

    def wait_ready(self):
        self.wait(lambda: self.js("return !!(window.magnoliteTest && magnoliteTest.ready "
                                  "&& !magnoliteTest.busy)"), what="the program to start")

    def runs(self):
        return self.js("return magnoliteTest.runs")

    def choose_example(self, name):
        from selenium.webdriver.support.ui import Select

        self.wait_ready()
        Select(self.el("example")).select_by_value(name)
        self.wait(lambda: name in self.el("source-name").text, what=f"{name} to load")

    def search(self, answer_question=None):
        """Clicks Search and waits for the run's results (the hook's last run). With a question
        of the automatic grid, keeps the grid unless `answer_question` is given."""
        before = self.runs()
        self.el("search").click()
        self.wait(lambda: self.runs() > before or self.el("question").is_displayed(),
                  what="the search or its question")
        if self.runs() == before:
            if answer_question is None:
                self.el("q-keep").click()
            else:
                self.set_value("q-tolerance", answer_question)
                self.el("q-use").click()
            self.wait(lambda: self.runs() > before, what="the search")
        return self.js("return magnoliteTest.last")

    def set_value(self, element_id, value):
        e = self.el(element_id)
        e.clear()
        e.send_keys(value)


@pytest.fixture(scope="session")
def browser():
    why = missing_part()
    if why:
        if REQUIRED:
            pytest.fail("the page's test is required (MAGNOLITE_REQUIRE_WEB): " + why)
        pytest.skip(why)
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=1000,900", "--disable-background-networking",
                "--disable-component-update", "--no-first-run"):
        options.add_argument(arg)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.set_script_timeout(60)
    yield driver
    driver.quit()


@pytest.fixture
def page(browser):
    """The page freshly opened from file://, its remembered problem forgotten."""
    browser.get(SITE.resolve().as_uri())
    browser.execute_script("localStorage.clear()")
    browser.get(SITE.resolve().as_uri())
    p = Page(browser)
    p.wait_ready()
    return p


def run_native(tmp_path, sat_bytes, name, options=(), stdin=b""):
    """The program of the build tree on NAME.sat (as the page runs it: --no-wait --json --report
    and the options); the files it wrote and its wall time in milliseconds."""
    d = tmp_path / ("native-" + name)
    d.mkdir(exist_ok=True)
    (d / (name + ".sat")).write_bytes(sat_bytes)
    t0 = time.perf_counter()
    done = subprocess.run([str(EXE), "--no-wait", "--json", "--report", *options, name],
                          cwd=d, input=stdin, capture_output=True, timeout=120,
                          env=dict(os.environ, VERIDANE=str(d)))
    ms = (time.perf_counter() - t0) * 1000
    files = {ext: (d / (name + "." + ext)).read_bytes()
             for ext in ("sup", "json", "html") if (d / (name + "." + ext)).exists()}
    return done, files, ms


# CTest's SKIP_RETURN_CODE for this test (web/CMakeLists.txt): a run in which every case skipped
# is reported as skipped, never as passed.
ALL_SKIPPED = 77


def pytest_sessionfinish(session, exitstatus):
    stats = session.config.pluginmanager.get_plugin("terminalreporter").stats
    ran = sum(len(stats.get(key, [])) for key in ("passed", "failed", "error", "xfailed", "xpassed"))
    if exitstatus == 0 and ran == 0 and stats.get("skipped"):
        session.exitstatus = ALL_SKIPPED
