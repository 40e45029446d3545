// Whole runs with --report and --json: the files, their numbers against the results file, the
// inputs read back, and the cases where the run ends early.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "report/report_run.h"

namespace magnolite::testing {
namespace {

using nlohmann::json;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string f(double x, int width, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, x);
  return buf;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
  return n;
}

// The data records of an observation file (comments skipped, the title first).
std::vector<std::string> records(const std::string& fixture) {
  std::vector<std::string> out;
  for (const auto& line : split_lines(read_file(source_path(fixture)))) {
    const auto first = line.find_first_not_of(' ');
    if (!out.empty() && first != std::string::npos && line[first] == '!') continue;
    out.push_back(line);
  }
  return out;
}

std::vector<float> numbers(const std::string& record) {
  std::istringstream in(record);
  std::vector<float> v;
  for (std::string w; in >> w;) {  // up to the remark at the end of the record, if any
    char* end = nullptr;
    const float x = std::strtof(w.c_str(), &end);
    if (end != w.c_str() + w.size()) break;
    v.push_back(x);
  }
  return v;
}

// The inputs in the JSON file are the values of the observation file.
void expect_inputs_round_trip(const std::string& fixture, const json& problem) {
  const auto rec = records(fixture);
  const auto r2 = numbers(rec[1]);
  EXPECT_EQ(problem["NOBS"].get<int>(), static_cast<int>(r2[0]));
  EXPECT_EQ(problem["tolerance"].get<float>(), r2[1]);
  EXPECT_EQ(problem["Kvt"].get<int>(), static_cast<int>(r2[5]));
  const auto r3 = numbers(rec[2]);
  const char* names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
  for (int j = 0; j < 6; ++j) EXPECT_EQ(problem["cell"][names[j]].get<float>(), r3[j]) << j;
  EXPECT_EQ(problem["wavelength"].get<float>(), r3[6]);
  const auto& obs = problem["observations"];
  ASSERT_EQ(obs.size(), static_cast<std::size_t>(r2[0]));
  for (std::size_t i = 0; i < obs.size(); ++i) {
    EXPECT_EQ(obs[i]["value"].get<float>(), numbers(rec[3 + i])[0]) << i;
    EXPECT_GT(obs[i]["S"].get<float>(), 0.0f);
    EXPECT_GT(obs[i]["S_tolerance"].get<float>(), 0.0f);
  }
}

// Lines of the results file after the first line that starts with `heading`.
std::vector<std::string> after(const std::string& results, const std::string& heading) {
  auto lines = split_lines(results);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(heading, 0) == 0) return {lines.begin() + i + 1, lines.end()};
  }
  ADD_FAILURE() << "no line " << heading;
  return {};
}

// Every satellite of the best vector, ascending S, holds each line of the results file at the
// same S, written as hkl + multiple·k with the first non-zero index of hkl positive; the first
// candidates by F have their own lists, the others none.
void expect_all_satellites_hold_the_matched_ones(const json& k) {
  const json& all = k["best"]["all_satellites"];
  ASSERT_TRUE(all.is_object());
  EXPECT_TRUE(all["complete"].get<bool>());
  const json& sats = all["satellites"];
  ASSERT_FALSE(sats.empty());
  for (std::size_t i = 1; i < sats.size(); ++i) {
    EXPECT_LE(sats[i - 1]["S"].get<float>(), sats[i]["S"].get<float>()) << i;
  }
  EXPECT_LE(sats.back()["S"].get<float>(), all["S_max"].get<float>());
  for (const json& line : k["best"]["satellites"]) {
    if (line["hkl"].is_null()) continue;
    std::array<int, 3> hkl = line["hkl"].get<std::array<int, 3>>();
    const int order = line["order"].get<int>();
    int multiple = -order;
    const auto first = std::find_if(hkl.begin(), hkl.end(), [](int x) { return x != 0; });
    if (first == hkl.end() || *first < 0) {
      for (int& x : hkl) x = -x;
      multiple = order;
    }
    const float s = line["S_cal"].get<float>();
    const bool found = std::any_of(sats.begin(), sats.end(), [&](const json& x) {
      return x["hkl"].get<std::array<int, 3>>() == hkl && x["multiple"].get<int>() == multiple &&
             x["harmonic"].get<bool>() == (order != 1) && x["S"].get<float>() == s;
    });
    EXPECT_TRUE(found) << line.dump();
  }
  const json& candidates = k["candidates"];
  for (std::size_t j = 0; j < candidates.size(); ++j) {
    EXPECT_EQ(candidates[j].contains("all_satellites"), j < 10) << j;
  }
}

void expect_k_numbers_match_results(const std::string& results, const json& k) {
  const auto list = after(results, " => List of the best");
  const auto& sols = k["solutions"];
  ASSERT_FALSE(sols.empty());
  for (std::size_t j = 0; j < sols.size(); ++j) {
    const auto& s = sols[j];
    const std::string row = f(s["k"][0].get<float>(), 10, 4) + f(s["k"][1].get<float>(), 10, 4) +
                            f(s["k"][2].get<float>(), 10, 4) + f(s["R_factor"].get<float>(), 12, 4);
    EXPECT_EQ(list[2 + j], row) << j;  // an empty line and the heading come first
  }
  const auto sat = after(results, "     H  K  L   n");
  const auto& lines = k["best"]["satellites"];
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    const std::string start = "   " + f(l["hkl"][0].get<int>(), 3, 0) +
                              f(l["hkl"][1].get<int>(), 3, 0) + f(l["hkl"][2].get<int>(), 3, 0) +
                              f(l["order"].get<int>(), 4, 0) + "    " +
                              f(l["S_cal"].get<float>(), 8, 4);
    EXPECT_EQ(sat[1 + i].substr(0, start.size()), start) << i;  // after the rule
  }
  expect_all_satellites_hold_the_matched_ones(k);
}

void expect_cell_numbers_match_results(const std::string& results, const json& c) {
  for (const auto& [heading, key] : {std::pair{" => ORDERING by R_factor", "by_R_factor"},
                                     std::pair{" => ORDERING by F.O.M.", "by_FOM"}}) {
    const auto rows = after(results, heading);
    const auto& ranked = c[key];
    ASSERT_EQ(ranked.size(), c["n_listed"].get<std::size_t>());
    for (std::size_t j = 0; j < ranked.size(); ++j) {
      const auto& s = ranked[j];
      const std::string row =
          f(s["rank"].get<int>(), 4, 0) + " (" + f(s["multipliers"][0].get<int>(), 5, 0) +
          f(s["multipliers"][1].get<int>(), 5, 0) + f(s["multipliers"][2].get<int>(), 5, 0) +
          " )    " + f(s["R_factor"].get<float>(), 8, 4) + "     " +
          f(s["NRef"].get<int>(), 10, 0) + f(s["FOM"].get<float>(), 14, 3);
      EXPECT_EQ(rows[4 + j], row) << key << " " << j;  // empty, "best N", empty, columns
    }
  }
}

struct Example {
  const char* path;
  int svgs;  // plots on the page (a k search adds one per candidate by F, up to three)
};

TEST(ReportFiles, ExamplesGivePageAndJsonThatMatchTheResultsFile) {
  for (const Example& ex :
       {Example{"examples/mno_antiferro.sat", 3}, Example{"examples/cuo_monoclinic.sat", 3},
        Example{"examples/holmium_cone.sat", 1}}) {
    SCOPED_TRACE(ex.path);
    const ReportRun plain = run_with_reports(ex.path, {"--no-wait"});
    const ReportRun r = run_with_reports(ex.path, {"--report", "--json", "--no-wait"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_FALSE(plain.html_exists || plain.json_exists);
    EXPECT_EQ(r.results, plain.results);  // the results file does not change
    ASSERT_TRUE(r.html_exists && r.json_exists);
    EXPECT_NE(r.transcript.find(" => Report page written to "), std::string::npos);

    const json j = json::parse(r.json);
    expect_inputs_round_trip(ex.path, j["problem"]);
    if (j["problem"]["Kvt"] == 1) {
      EXPECT_TRUE(j["results"]["multiple_cell"].is_null());
      expect_k_numbers_match_results(r.results, j["results"]["propagation_vector"]);
    } else {
      EXPECT_TRUE(j["results"]["propagation_vector"].is_null());
      expect_cell_numbers_match_results(r.results, j["results"]["multiple_cell"]);
    }

    EXPECT_EQ(count(r.html, "<svg"), ex.svgs);
    EXPECT_GE(count(r.html, "<table"), 2);
    for (const char* bad : {"<script", "nan", "NaN", "inf<", ">inf", "src=", "href="}) {
      EXPECT_EQ(r.html.find(bad), std::string::npos) << bad;
    }
    EXPECT_EQ(count(r.html, "http"), ex.svgs);  // the SVG namespace only: nothing is fetched
  }
}

// The shortest decimal that reads back as x, found by trying each precision in turn.
std::string shortest_float(float x) {
  char buf[32];
  for (int p = 1; p <= 9; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(x));
    if (std::strtof(buf, nullptr) == x) break;
  }
  return buf;
}

// A grid candidate's k is the scan's floats: 0.45f is written 0.45, not 0.44999998807907104.
TEST(ReportFiles, GridCandidateKIsWrittenAsTheScansFloats) {
  const ReportRun r =
      run_with_reports("examples/mno_three_peaks.sat", {"--no-wait", "--json", "--fom"});
  ASSERT_TRUE(r.json_exists) << r.transcript;
  const json doc = json::parse(r.json);
  int grid = 0;
  for (const json& c : doc["results"]["propagation_vector"]["candidates"]) {
    if (c["kind"] != "grid") continue;
    ++grid;
    for (const json& x : c["k"]) {
      const float f = static_cast<float>(x.get<double>());
      EXPECT_EQ(x.get<double>(), std::strtod(shortest_float(f).c_str(), nullptr)) << x;
    }
  }
  EXPECT_GT(grid, 0) << "the example no longer has a grid candidate";
}

TEST(ReportFiles, CommensurateVectorExplainingEveryPeakButNotFirstIsStated) {
  const ReportRun r = run_with_reports("report_general_k.sat", {"--report", "--json", "--no-wait"});
  ASSERT_EQ(r.status, 0) << r.transcript;
  const json k = json::parse(r.json)["results"]["propagation_vector"];
  ASSERT_FALSE(k["solutions"].empty());
  EXPECT_EQ(f(k["solutions"][0]["k"][0].get<float>(), 6, 4), "0.5050");

  const json* half = nullptr;
  for (const auto& c : k["commensurate"]) {
    if (c["label"] == "(1/2, 0, 0)") half = &c;
  }
  ASSERT_NE(half, nullptr) << k["commensurate"].dump();
  EXPECT_TRUE((*half)["on_grid"].get<bool>());
  EXPECT_GT((*half)["rank"].get<int>(), 1);
  // Scored as the grid scores kx = 0.5: the results file lists that very point.
  const std::string at_half =
      "   k =( 0.5000 0.0000 0.0000)    R-Factor: " + f((*half)["R_factor"].get<float>(), 8, 4);
  EXPECT_NE(r.results.find(at_half), std::string::npos) << at_half;
  // Every grid point with a smaller R is written (r_max is 5) and counted.
  int lower = 0;
  for (const auto& line : split_lines(r.results)) {
    const auto at = line.find("R-Factor:");
    if (line.rfind("  Solution:", 0) == 0 &&
        std::stof(line.substr(at + 9)) < (*half)["R_factor"].get<float>() - 0.0001f) {
      ++lower;
    }
  }
  EXPECT_GE((*half)["n_lower"].get<int>(), lower);
  EXPECT_GT(lower, 0);

  EXPECT_NE(r.html.find("k = (1/2, 0, 0) explains every peak"), std::string::npos);
  EXPECT_NE(r.html.find("but is not first"), std::string::npos);
  EXPECT_NE(r.html.find("<path d="), std::string::npos);  // a one-dimensional grid: a curve
  // Map, best vector, and one candidate by F: (0.505, 0, 0) refined on its line lies within
  // 3 su of (1/2, 0, 0), which ranks first, so the list holds them as one answer.
  EXPECT_EQ(count(r.html, "<svg"), 3);
}

TEST(ReportFiles, MultipleCellStopWithoutSolutionStillWritesBoth) {
  const ReportRun r = run_with_reports("report_no_cell.sat", {"--no-wait", "--json", "--report"});
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(r.html_exists && r.json_exists) << r.transcript;
  EXPECT_NE(r.html.find("No solution"), std::string::npos);
  EXPECT_NE(r.html.find("No cell &lt;fits&gt; &amp; &quot;quotes&quot;"), std::string::npos);
  const json j = json::parse(r.json);
  EXPECT_EQ(j["problem"]["title"], "No cell <fits> & \"quotes\"");
  EXPECT_EQ(j["results"]["multiple_cell"]["status"], "no_solution");
  EXPECT_TRUE(j["results"]["multiple_cell"]["best_FOM"].is_null());
  EXPECT_EQ(count(r.html, "<svg"), 0);
}

// A page or JSON file that cannot be written is an error on the console; the run goes on (the
// results file whole, the other file written, the closing line shown) and ends with status 1.
TEST(ReportFiles, FileThatCannotBeWrittenIsAnErrorButTheRunGoesOn) {
  namespace fs = std::filesystem;
  struct Case {
    const char* blocked;  // extension of the file that cannot be written
    const char* other;    // the other one, written as usual
    bool full_disk;       // a link to /dev/full; otherwise a folder of that name
  };
  const std::string plain = run_with_reports("examples/mno_antiferro.sat", {"--no-wait"}).results;
  for (const Case& c : {Case{".html", ".json", false}, Case{".html", ".json", true},
                        Case{".json", ".html", false}, Case{".json", ".html", true}}) {
    SCOPED_TRACE(std::string(c.blocked) + (c.full_disk ? " on a full disk" : " is a folder"));
    const ReportRun r =
        run_with_reports("examples/mno_antiferro.sat", {"--no-wait", "--report", "--json"},
                         [&c](const std::string& stem) {
                           if (c.full_disk) {
                             fs::create_symlink("/dev/full", stem + c.blocked);
                           } else {
                             fs::create_directory(stem + c.blocked);
                           }
                         });
    EXPECT_EQ(r.status, 1);
    const auto shown = split_lines(r.transcript);
    const std::string error =
        std::string(" => Error! ... File: mno_antiferro") + c.blocked + " cannot be written!";
    EXPECT_EQ(count(r.transcript, error + "\n"), 1) << r.transcript;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(),
              " ==> Results stored in the mno_antiferro.sup file ... press <enter> to close");
    EXPECT_EQ(r.results, plain);
    const bool other_written = std::string(c.other) == ".json" ? r.json_exists : r.html_exists;
    EXPECT_TRUE(other_written);
  }
}

TEST(ReportFiles, NothingWrittenWhenTheRunStopsBeforeASearch) {
  const ReportRun r =
      run_with_reports("missing_multiplier_record.sat", {"--no-wait", "--report", "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.html_exists);
  EXPECT_FALSE(r.json_exists);
}

}  // namespace
}  // namespace magnolite::testing
