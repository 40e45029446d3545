// The report pages of the bundled examples rendered by a headless browser: no console errors,
// the tables, one SVG per plot and the best solution's label in the rendered document.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/golden.h"

namespace magnolite::testing {
namespace {

namespace fs = std::filesystem;

// Runs the executable on three example inputs, opens each HTML report in Chromium and checks what
// the browser made of it. Each page is loaded twice, first to dump the document and then to take a
// screenshot, and the logs of both loads are searched together. The steps hand over through files
// named relative to the current directory, so their order matters.
bool have_chromium() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

// Headless, offline, in a fresh profile; `what` is --dump-dom or --screenshot=FILE.
int chromium(const std::string& what, const fs::path& page, const fs::path& out,
             const fs::path& log) {
  // Standard output goes to `out` and the browser's log to `log`, so a dumped document is not
  // mixed with messages. A load that runs past 120 seconds makes timeout return a nonzero status,
  // which the caller sees as a failure.
  const std::string cmd =
      "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--hide-scrollbars --user-data-dir=" +
      (fs::current_path() / ("profile" + std::to_string(std::rand()))).string() +
      " --window-size=1200,2400 --enable-logging=stderr --v=0 " + what + " file://" +
      fs::absolute(page).string() + " >" + out.string() + " 2>" + log.string() + " </dev/null";
  return std::system(cmd.c_str());
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
  return n;
}

struct Page {
  const char* name;
  int svgs;
  const char* best_label;
};

TEST(Browser, ExamplePagesRenderWithTheirPlots) {
  if (!have_chromium()) {
    const std::string install = "sh " + source_path("tools/browser_deps.sh").string();
    // Chromium is looked up again after the script succeeds, and the test is skipped rather than
    // failed if it is still not found.
    if (std::system(install.c_str()) != 0 || !have_chromium()) {
      GTEST_SKIP() << "chromium is not installed and could not be installed "
                      "(tools/browser_deps.sh): the report pages were not rendered";
    }
  }
  for (const Page& page : {Page{"mno_antiferro", 3, "k = (0.5000, 0.5000, 0.5000)"},
                           Page{"cuo_monoclinic", 3, "k = (0.5000, 1.0000, 0.5000)"},
                           Page{"holmium_cone", 1, "1a × 1b × 6c"}}) {
    SCOPED_TRACE(page.name);
    ScratchDir dir;
    const std::string name = page.name;
    fs::copy_file(source_path("examples/" + name + ".sat"), name + ".sat");
    const std::string run = std::string(MAGNOLITE_EXE) + " --no-wait --report --json " + name +
                            " </dev/null >run.txt 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << read_file("run.txt");
    ASSERT_TRUE(fs::exists(name + ".html"));

    ASSERT_EQ(chromium("--dump-dom", name + ".html", "dom.html", "dom.log"), 0)
        << read_file("dom.log");
    const std::string dom = read_file("dom.html");
    // The tag is left open so that tables with attributes count as well.
    EXPECT_GE(count(dom, "<table"), 2);
    EXPECT_EQ(count(dom, "<svg"), page.svgs);
    EXPECT_NE(dom.find(page.best_label), std::string::npos) << page.best_label;

    const fs::path png = name + ".png";
    ASSERT_EQ(chromium("--screenshot=" + png.string(), name + ".html", "shot.txt", "shot.log"), 0)
        << read_file("shot.log");
    const std::string log = read_file("shot.log") + read_file("dom.log");
    for (const char* bad : {"CONSOLE", "Uncaught", "net::ERR", "Failed to load"}) {
      EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
    }
    ASSERT_TRUE(fs::exists(png));
    const std::string image = read_file(png);
    // A PNG file starts with one non-text byte, so the letters sit at offsets 1 to 3.
    EXPECT_EQ(image.substr(1, 3), "PNG");
    EXPECT_GT(image.size(), 20000u);  // a page, not a blank canvas
    if (const char* keep = std::getenv("MAGNOLITE_SCREENSHOT_DIR")) {
      fs::copy_file(png, fs::path(keep) / png, fs::copy_options::overwrite_existing);
    }
  }
}

}  // namespace
}  // namespace magnolite::testing
