// Measured data whole runs: an impurity line left unexplained, observations left out, a zero
// offset, and the option errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "driver/driver.h"
#include "problem/units.h"
#include "support/golden.h"
#include "support/memory_kit.h"

namespace magnolite::testing {
namespace {

namespace fs = std::filesystem;

// The results file from the line after the echo on.
std::string after_echo(const std::string& results) {
  const std::string mark = " => Writing partial results ...\n\n";
  const std::size_t at = results.find(mark);
  return at == std::string::npos ? std::string() : results.substr(at + mark.size());
}

// Runs the program on a fixture in a scratch folder with --json; the document written.
nlohmann::json run_for_json(std::string fixture, std::vector<std::string> args, int status = 0) {
  ScratchDir dir;
  // A bare name is a test fixture; a path is relative to the repository (examples/...).
  if (fixture.find('/') != std::string::npos) {
    const fs::path from(fixture);
    fs::copy_file(source_path(fixture), dir.path() / from.filename());
    fixture = from.stem().string();
  } else {
    fs::copy_file(source_path("tests/data/" + fixture + ".sat"), dir.path() / (fixture + ".sat"));
  }
  MemoryKit kit;
  FixedClock clock;
  Environment env{[](const std::string&) { return std::string(); }, [](const std::string&) {}};
  args.insert(args.end(), {"--no-wait", "--json", fixture});
  EXPECT_EQ(run_program(args, kit, clock, env), status);
  return nlohmann::json::parse(read_file(dir.path() / (fixture + ".json")));
}

// Holmium's cone peaks and an impurity line at 37 degrees (peak 11): only cells doubled along a or
// b reach it (0 1 7 at 36.95), so the best by F.O.M. is 1a x 2b x 6c. Allowing one unexplained
// peak puts 1a x 1b x 6c first, peak 11 shown as unexplained and counted at its tolerance.
TEST(MeasuredData, ImpurityLineLeftUnexplained) {
  const RunOutcome plain = run_case({"impurity_cell.sat", {}, {}, {}});
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.results.find(" => The best cell is: 1a x 2b x 6c  (R_factor ="),
            std::string::npos);
  EXPECT_EQ(plain.results.find("unexplained"), std::string::npos);

  const RunOutcome out =
      run_case({"impurity_cell.sat", {"--max-unexplained=1", "impurity_cell"}, {}, {}});
  EXPECT_EQ(out.status, 0);
  EXPECT_NE(after_echo(out.results)
                .find(" => Peaks that may stay unexplained "
                      "(--max-unexplained):  1\n => SOLUTION No:    1 (  1  1 "
                      " 6 )"),
            std::string::npos);
  EXPECT_NE(out.results.find("\n obs. No. 11     37.0000 unexplained     0.26332 unexplained\n"),
            std::string::npos);
  EXPECT_NE(out.results.find(" => The best cell is: 1a x 1b x 6c  (R_factor ="), std::string::npos);
  expect_golden("measured/impurity_cell_unexplained.sup", out.results);
  expect_golden("measured/impurity_cell_unexplained.console", out.transcript);

  const nlohmann::json doc = run_for_json("impurity_cell", {"--max-unexplained", "1"});
  const nlohmann::json& best = doc["results"]["multiple_cell"]["best_FOM"];
  EXPECT_EQ(best["multipliers"], nlohmann::json::array({1, 1, 6}));
  EXPECT_EQ(best["unexplained"], nlohmann::json::array({11}));
  const nlohmann::json& last = best["matches"][10];
  EXPECT_EQ(last["observation"], 11);
  EXPECT_EQ(last["unexplained"], true);
  EXPECT_TRUE(last["hkl"].is_null() && last["S_cal"].is_null() && last["two_theta_cal"].is_null());
  EXPECT_EQ(best["matches"][0]["unexplained"], false);
  // The eleventh term of R: the peak at the edge of its tolerance.
  const nlohmann::json& obs = doc["problem"]["observations"][10];
  double r10 = 0;
  for (int i = 0; i < 10; ++i) {
    const nlohmann::json& m = best["matches"][i];
    r10 +=
        std::fabs(m["S_obs"].get<double>() - m["S_cal"].get<double>()) / m["S_obs"].get<double>();
  }
  const double edge = obs["S_tolerance"].get<double>() / obs["S"].get<double>();
  EXPECT_NEAR(best["R_factor"].get<double>(), r10 + edge, 1e-6);
  EXPECT_GT(edge, 10 * r10);
  // The doubled cells explain every peak.
  for (const nlohmann::json& s : doc["results"]["multiple_cell"]["by_R_factor"]) {
    const bool single = s["multipliers"] == nlohmann::json::array({1, 1, 6});
    EXPECT_EQ(s["unexplained"], single ? nlohmann::json::array({11}) : nlohmann::json::array());
  }
}

// Peak 11 left out: the search is the one of the file without it, byte for byte after the echo;
// the echo shows it as read and marked.
TEST(MeasuredData, OmittedObservationIsLeftOutOfTheSearch) {
  const RunOutcome clean = run_case({"examples/holmium_cone.sat", {}, {}, {}});
  const RunOutcome out = run_case({"impurity_cell.sat", {"--omit=11", "impurity_cell"}, {}, {}});
  EXPECT_EQ(out.status, 0);
  EXPECT_NE(out.results.find("\n      37.00     0.2633     0.0003   11  omitted\n"),
            std::string::npos);
  const std::string omit_line = " => Observations left out of the search (--omit): 11\n";
  const std::string rest = after_echo(out.results);
  ASSERT_EQ(rest.rfind(omit_line, 0), 0u) << rest.substr(0, 200);
  EXPECT_EQ(rest.substr(omit_line.size()), after_echo(clean.results));

  const nlohmann::json doc = run_for_json("impurity_cell", {"--omit=3,11"});
  EXPECT_EQ(doc["problem"]["NOBS"], 11);
  EXPECT_EQ(doc["problem"]["observations"][2]["omitted"], true);
  EXPECT_EQ(doc["problem"]["observations"][3]["omitted"], false);
  const nlohmann::json& matches = doc["results"]["multiple_cell"]["best_FOM"]["matches"];
  ASSERT_EQ(matches.size(), 9u);
  EXPECT_EQ(matches[1]["observation"], 2);
  EXPECT_EQ(matches[2]["observation"], 4);
}

// Holmium's peaks read 0.040 degrees high with a tolerance of 0.02: no cell without the offset,
// 1a x 1b x 6c with it. The echo keeps the values as read; the match lists show the corrected
// angles, whose S the search used.
TEST(MeasuredData, ZeroOffsetCorrectsTwoThetaBeforeS) {
  const RunOutcome plain = run_case({"zero_offset_cell.sat", {}, {}, {}});
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.results.find(" => There is no SOLUTION!"), std::string::npos);

  const RunOutcome out =
      run_case({"zero_offset_cell.sat", {"--zero=0.04", "zero_offset_cell"}, {}, {}});
  EXPECT_EQ(out.status, 0);
  EXPECT_NE(out.results.find("\n       4.14     0.0297     0.0001    1\n"), std::string::npos);
  EXPECT_EQ(after_echo(out.results)
                .rfind(" => Zero offset taken off every 2theta (--zero, degrees):  0.0400\n", 0),
            0u);
  EXPECT_NE(out.results.find("\n   0   0   1      4.0970      4.0973 "), std::string::npos);
  expect_golden("measured/zero_offset_cell.sup", out.results);
  expect_golden("measured/zero_offset_cell.console", out.transcript);

  const nlohmann::json doc = run_for_json("zero_offset_cell", {"--zero", "0.04"});
  const nlohmann::json& p = doc["problem"];
  EXPECT_EQ(p["zero_offset"].get<float>(), 0.04f);
  const nlohmann::json& first = p["observations"][0];
  EXPECT_EQ(first["two_theta"].get<float>(), 4.137f);
  EXPECT_EQ(first["two_theta_corrected"].get<float>(), 4.137f - 0.04f);
  EXPECT_EQ(first["S"].get<float>(), s_of_two_theta(2.41f, 4.137f - 0.04f));
  EXPECT_EQ(doc["results"]["multiple_cell"]["best_FOM"]["matches"][0]["two_theta_obs"].get<float>(),
            4.137f - 0.04f);
}

// CuO's magnetic peaks and an impurity line at 31.87 degrees (peak 3). No vector explains all
// eleven; allowing one unexplained peak finds k = (1/2, 1, 1/2), peak 3 shown as unexplained in
// both lists of satellites and counted at its tolerance, and --omit 3 finds the same vector.
TEST(MeasuredData, KSearchLeavesTheImpurityUnexplained) {
  const RunOutcome plain = run_case({"examples/impurity_line.sat", {}, {}, {}});
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.results.find(" => No solution found within the given tolerance"),
            std::string::npos);
  EXPECT_EQ(plain.results.find("unexplained"), std::string::npos);
  // The hint names the impurity on standard error and in the JSON.
  EXPECT_NE(plain.transcript.find("[stderr]  => No vector explains all 11 peaks. Without peak 3 "
                                  "(2θ 31.870°) k = (0.5000, "),
            std::string::npos)
      << plain.transcript;
  EXPECT_NE(plain.transcript.find("Run with --max-unexplained 1, or --omit 3."), std::string::npos);
  const nlohmann::json hinted = run_for_json("examples/impurity_line.sat", {});
  const nlohmann::json& hints = hinted["results"]["propagation_vector"]["hints"];
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints[0]["left_out"], nlohmann::json::array({3}));
  EXPECT_NEAR(hints[0]["k"][0].get<double>(), 0.5, 1e-6);
  EXPECT_NEAR(hints[0]["k"][2].get<double>(), 0.5, 1e-6);

  const RunOutcome out = run_case(
      {"examples/impurity_line.sat", {"--max-unexplained=1", "--fom", "impurity_line"}, {}, {}});
  EXPECT_EQ(out.status, 0);
  const std::string left_out =
      "\n    obs. No.   3 unexplained      0.2278 unexplained     31.8700\n";
  const std::size_t first = out.results.find(left_out);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.results.find(left_out, first + 1), std::string::npos);  // the --fom list too
  EXPECT_NE(out.results.find("k  = (  0.5000  1.0000  0.5000)"), std::string::npos);
  EXPECT_NE(out.results.find(" => Peaks left unexplained (numbers in the observation file):\n"
                             "    Rank    1: 3\n"),
            std::string::npos);
  expect_golden("measured/impurity_line_unexplained.sup", out.results);
  expect_golden("measured/impurity_line_unexplained.console", out.transcript);

  const RunOutcome omitted =
      run_case({"examples/impurity_line.sat", {"--omit=3", "impurity_line"}, {}, {}});
  EXPECT_NE(omitted.results.find("k  = (  0.5000  1.0000  0.5000)"), std::string::npos);
  EXPECT_EQ(omitted.results.find("unexplained"), std::string::npos);

  const nlohmann::json doc =
      run_for_json("examples/impurity_line.sat", {"--max-unexplained", "1", "--fom"});
  const nlohmann::json& k = doc["results"]["propagation_vector"];
  const nlohmann::json& best = k["best"];
  EXPECT_EQ(best["unexplained"], nlohmann::json::array({3}));
  EXPECT_EQ(k["solutions"][0]["unexplained"], nlohmann::json::array({3}));
  EXPECT_EQ(k["candidates"][0]["unexplained"], nlohmann::json::array({3}));
  const nlohmann::json& third = best["satellites"][2];
  EXPECT_EQ(third["observation"], 3);
  EXPECT_EQ(third["unexplained"], true);
  EXPECT_TRUE(third["hkl"].is_null() && third["S_cal"].is_null() &&
              third["two_theta_cal"].is_null());
  // R (percent): that of the ten other peaks (the run without peak 3) and the third at the edge
  // of its tolerance.
  const nlohmann::json without =
      run_for_json("examples/impurity_line.sat", {"--omit", "3"})["results"]["propagation_vector"];
  const nlohmann::json& obs = doc["problem"]["observations"][2];
  const double edge = 100 * obs["S_tolerance"].get<double>() / obs["S"].get<double>();
  EXPECT_NEAR(best["R_factor"].get<double>(), without["best"]["R_factor"].get<double>() + edge,
              1e-5);
}

// The transcript without the lines of standard error: the console as the user sees it.
std::string console_only(const std::string& transcript) {
  std::string kept;
  std::size_t at = 0;
  while (at < transcript.size()) {
    const std::size_t end = transcript.find('\n', at);
    const std::size_t next = end == std::string::npos ? transcript.size() : end + 1;
    if (transcript.compare(at, 9, "[stderr] ") != 0) kept.append(transcript, at, next - at);
    at = next;
  }
  return kept;
}

// The lines of standard error in a transcript.
std::vector<std::string> stderr_lines(const std::string& transcript) {
  std::vector<std::string> lines;
  const std::string mark = "[stderr] ";
  for (std::size_t at = transcript.find(mark); at != std::string::npos;
       at = transcript.find(mark, at + 1)) {
    const std::size_t end = transcript.find('\n', at);
    lines.push_back(transcript.substr(at + mark.size(), end - at - mark.size()));
  }
  return lines;
}

// Peak 11 is an impurity line that no cell with a and b single reaches: the run ends with no
// solution, its results file and console as they always were. Standard error names peak 11 and
// the cell that explains the others: the best by F.O.M. of the run with --max-unexplained 1, on
// the same trial cell. With --omit 3 the peak keeps its number in the file.
TEST(MeasuredData, NoCellForEveryPeakNamesThePeakThatStopsThem) {
  const RunOutcome out = run_case({"impurity_no_cell.sat", {}, {}, {}});
  EXPECT_EQ(out.status, 1);
  expect_golden("measured/impurity_no_cell.sup", out.results);
  expect_golden("measured/impurity_no_cell.console", console_only(out.transcript));
  EXPECT_EQ(stderr_lines(out.transcript),
            std::vector<std::string>{
                " => No cell explains all 11 peaks. Without peak 11 (2θ 37.000°) the cell 1 x 1 "
                "x 6 explains the other 10 (F.O.M. 555.5). Run with --max-unexplained 1, or "
                "--omit 11."});

  const nlohmann::json doc = run_for_json("impurity_no_cell", {}, 1);
  const nlohmann::json& hints = doc["results"]["multiple_cell"]["hints"];
  ASSERT_EQ(hints.size(), 1u) << hints;
  const nlohmann::json& hint = hints[0];
  EXPECT_EQ(hint["left_out"], nlohmann::json::array({11}));
  const nlohmann::json accepted = run_for_json("impurity_no_cell", {"--max-unexplained=1"});
  const nlohmann::json& best = accepted["results"]["multiple_cell"]["best_FOM"];
  EXPECT_EQ(best["unexplained"], nlohmann::json::array({11}));
  for (const char* key : {"multipliers", "FOM", "R_factor", "NRef", "basic_cell"}) {
    EXPECT_EQ(hint[key], best[key]) << key;
  }
  EXPECT_FALSE(accepted["results"]["multiple_cell"].contains("hints"));
  // The numbers of the searched peaks are those of the file.
  const RunOutcome omitted =
      run_case({"impurity_no_cell.sat", {"--omit=3", "impurity_no_cell"}, {}, {}});
  EXPECT_EQ(omitted.status, 1);
  const std::vector<std::string> lines = stderr_lines(omitted.transcript);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(
      lines[0].starts_with(" => No cell explains all 10 peaks kept. Without peak 11 (2θ "
                           "37.000°) the cell 1 x 1 x 6 explains the other 9 (F.O.M. "))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with("). Run with --max-unexplained 1, or --omit 3,11.")) << lines[0];
}

// The JSON has hints only where the pass ran: an empty list when it found nothing either, no key
// when a cell explained every peak.
TEST(MeasuredData, HintsOnlyAfterNoSolution) {
  const nlohmann::json none = run_for_json("zero_offset_cell", {}, 1);
  EXPECT_EQ(none["results"]["multiple_cell"]["hints"], nlohmann::json::array());
  const RunOutcome out = run_case({"zero_offset_cell.sat", {}, {}, {}});
  EXPECT_EQ(out.transcript.find("[stderr]"), std::string::npos);
  const nlohmann::json found = run_for_json("impurity_cell", {});
  EXPECT_FALSE(found["results"]["multiple_cell"].contains("hints"));
}

// Options that do not fit the file stop the run after the echo (status 2, the echo kept); options
// that cannot be read stop it before anything is written.
TEST(MeasuredData, OptionErrors) {
  struct Case {
    const char* fixture;
    std::vector<std::string> args;
    const char* message;
    bool echo;  // the results file holds the echo
  };
  const Case cases[] = {
      {"impurity_cell.sat",
       {"--max-unexplained=6", "impurity_cell"},
       "magnolite: --max-unexplained 6 needs more than 2*N = 12 observations, and "
       "impurity_cell.sat gives NOBS = 11",
       true},
      {"impurity_cell.sat",
       {"--max-unexplained=5", "--omit=1", "impurity_cell"},
       "magnolite: --max-unexplained 5 needs more than 2*N = 10 observations, and "
       "impurity_cell.sat gives NOBS = 10 after --omit",
       true},
      {"impurity_cell.sat",
       {"--omit=2,12", "impurity_cell"},
       "magnolite: --omit 2,12: observation 12 is not in impurity_cell.sat, which has NOBS = 11",
       true},
      {"impurity_cell.sat",
       {"--omit=0", "impurity_cell"},
       "magnolite: --omit 0: observation 0 is not in impurity_cell.sat, which has NOBS = 11",
       true},
      {"echo_2theta.sat",
       {"--omit=1,2,3", "echo_2theta"},
       "magnolite: --omit 1,2,3 leaves no observation of echo_2theta.sat to index",
       true},
      {"echo_dstar.sat",
       {"--zero=0.01", "echo_dstar"},
       "magnolite: --zero applies to 2theta data only, and echo_dstar.sat gives d* (Idat = 2)",
       true},
      {"impurity_cell.sat",
       {"--omit=2,,3", "impurity_cell"},
       "magnolite: --omit takes observation numbers separated by commas (as 2,5), got \"2,,3\"",
       false},
      {"impurity_cell.sat",
       {"--omit", "impurity_cell"},
       "magnolite: --omit takes observation numbers separated by commas (as 2,5), got "
       "\"impurity_cell\"",
       false},
      {"impurity_cell.sat",
       {"--max-unexplained=-1", "impurity_cell"},
       "magnolite: --max-unexplained takes a whole number from 0 to 40, got \"-1\"",
       false},
      {"impurity_cell.sat",
       {"--max-unexplained=one", "impurity_cell"},
       "magnolite: --max-unexplained takes a whole number from 0 to 40, got \"one\"",
       false},
      {"zero_offset_cell.sat",
       {"--zero=0.04deg", "zero_offset_cell"},
       "magnolite: --zero takes an offset in degrees 2theta, got \"0.04deg\"",
       false},
      {"zero_offset_cell.sat",
       {"--zero=inf", "zero_offset_cell"},
       "magnolite: --zero takes an offset in degrees 2theta, got \"inf\"",
       false},
      {"zero_offset_cell.sat",
       {"--pattern=", "zero_offset_cell"},
       "magnolite: --pattern takes the file NAME.peaks.json of magnolite-peaks, got \"\"",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunOutcome out = run_case({c.fixture, c.args, {}, {}});
    EXPECT_EQ(out.status, 2);
    const std::string tail = std::string("[stderr] ") + c.message + "\n[exit 2]\n";
    ASSERT_GE(out.transcript.size(), tail.size());
    EXPECT_EQ(out.transcript.substr(out.transcript.size() - tail.size()), tail);
    EXPECT_EQ(out.results_exist, c.echo);
    if (c.echo) {
      EXPECT_TRUE(out.results.ends_with(" => Writing partial results ...\n\n")) << out.results;
    }
  }
}

// The page lists the peak that stops every cell.
TEST(MeasuredData, PageListsTheHints) {
  ScratchDir dir;
  fs::copy_file(source_path("tests/data/impurity_no_cell.sat"),
                dir.path() / "impurity_no_cell.sat");
  MemoryKit kit;
  FixedClock clock;
  Environment env{[](const std::string&) { return std::string(); }, [](const std::string&) {}};
  ASSERT_EQ(run_program({"--no-wait", "--report", "impurity_no_cell"}, kit, clock, env), 1);
  const std::string html = read_file(dir.path() / "impurity_no_cell.html");
  const std::size_t section = html.find("<h3>Peaks that stop every answer</h3>");
  ASSERT_NE(section, std::string::npos);
  EXPECT_NE(
      html.find("<tr><td>11</td><td>37.000</td><td>1a × 1b × 6c</td><td>555.491</td>", section),
      std::string::npos);
}

// The page shows the peak left out as unexplained, with no reflection beside it.
TEST(MeasuredData, PageMarksThePeakLeftOut) {
  ScratchDir dir;
  fs::copy_file(source_path("tests/data/impurity_cell.sat"), dir.path() / "impurity_cell.sat");
  MemoryKit kit;
  FixedClock clock;
  Environment env{[](const std::string&) { return std::string(); }, [](const std::string&) {}};
  ASSERT_EQ(run_program({"--max-unexplained", "1", "--no-wait", "--report", "impurity_cell"}, kit,
                        clock, env),
            0);
  const std::string html = read_file(dir.path() / "impurity_cell.html");
  EXPECT_NE(html.find("<tr><td class=\"l\">unexplained</td><td>37.0000</td><td>—</td>"),
            std::string::npos);

  // The k search: the best vector's row of peak 3, and the candidates' column of peaks left out.
  fs::copy_file(source_path("examples/impurity_line.sat"), dir.path() / "impurity_line.sat");
  ASSERT_EQ(run_program({"--max-unexplained", "1", "--no-wait", "--report", "impurity_line"}, kit,
                        clock, env),
            0);
  const std::string k_html = read_file(dir.path() / "impurity_line.html");
  EXPECT_NE(k_html.find("<td class=\"l\">peak 3 unexplained</td>"), std::string::npos);
  EXPECT_NE(k_html.find("<th class=\"l\">peaks unexplained</th>"), std::string::npos);
  EXPECT_NE(k_html.find("<td>special</td><td class=\"l\">3</td></tr>"), std::string::npos);
  // Without the option the page has no such column.
  ASSERT_EQ(run_program({"--no-wait", "--report", "impurity_cell"}, kit, clock, env), 0);
  EXPECT_EQ(read_file(dir.path() / "impurity_cell.html").find("peaks unexplained"),
            std::string::npos);
}

}  // namespace
}  // namespace magnolite::testing
