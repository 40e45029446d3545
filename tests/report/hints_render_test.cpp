// The hints of a search that explained not every peak, on the page and in the JSON document, from
// outcomes made by hand: the k search's as well as the multiple-cell search's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report/report_data.h"
#include "report/report_html.h"
#include "report/report_json.h"

namespace magnolite {
namespace {

using nlohmann::json;

// Three peaks, the second at 2theta 41.23.
ProblemRecord three_peaks(int kvt) {
  ProblemRecord p;
  p.NOBS = 3;
  p.Idat = 1;
  p.Kvt = kvt;
  p.tolerance = 0.05f;
  p.wavelength = 2.41f;
  p.cell = {4, 4, 4, 90, 90, 90};
  p.lattice = 1;
  p.r_max = 5;
  p.IaMax = p.IbMax = p.IcMax = 2;
  const float tth[3] = {20.5f, 41.23f, 55.0f};
  for (int i = 0; i < 3; ++i) p.obs_value[i] = p.tth_obs[i] = tth[i];
  return p;
}

struct Rendered {
  json doc;
  std::string html;
};

Rendered render(const SearchOutcome& outcome, int kvt) {
  ReportData d;
  d.problem = d.final = three_peaks(kvt);
  d.outcome = &outcome;
  return {json::parse(report_json(d)), report_html(d)};
}

KHint k_hint(std::vector<int> left_out, std::array<float, 3> k, double f, bool defined) {
  KHint h;
  h.left_out = std::move(left_out);
  h.k = k;
  h.F = f;
  h.F_defined = defined;
  return h;
}

TEST(HintsRender, KHints) {
  SearchOutcome outcome;
  KSearchOutcome& k = outcome.k;
  k.ran = true;
  k.searched = three_peaks(1);

  // No pass: no key, no section.
  Rendered r = render(outcome, 1);
  EXPECT_FALSE(r.doc["results"]["propagation_vector"].contains("hints"));
  EXPECT_EQ(r.html.find("Peaks that stop every answer"), std::string::npos);

  // A pass that found nothing: an empty list, no section.
  k.hint_pass = true;
  r = render(outcome, 1);
  EXPECT_EQ(r.doc["results"]["propagation_vector"]["hints"], json::array());
  EXPECT_EQ(r.html.find("Peaks that stop every answer"), std::string::npos);

  k.hints = {k_hint({2}, {0.0f, 0.1f, 0.5f}, 2310.4375, true),
             k_hint({1, 3}, {0.25f, 0.0f, 0.0f}, 0, false)};
  r = render(outcome, 1);
  EXPECT_EQ(r.doc["results"]["propagation_vector"]["hints"],
            json::parse(R"([{"left_out": [2], "k": [0, 0.1, 0.5], "F": 2310.4375},
                            {"left_out": [1, 3], "k": [0.25, 0, 0], "F": null}])"));
  const std::size_t section = r.html.find("<h3>Peaks that stop every answer</h3>");
  ASSERT_NE(section, std::string::npos);
  EXPECT_NE(r.html.find("<tr><td>2</td><td>41.230</td><td>(0.0000, 0.1000, 0.5000)</td>"
                        "<td>2310.4</td></tr>",
                        section),
            std::string::npos);
  EXPECT_NE(r.html.find("<tr><td>1, 3</td><td>20.500, 55.000</td><td>(0.2500, 0.0000, "
                        "0.0000)</td><td>—</td></tr>",
                        section),
            std::string::npos);
}

// A cell whose R_factor is 0 has no finite F.O.M.: null in the JSON, said in words on the page.
TEST(HintsRender, CellHints) {
  SearchOutcome outcome;
  CellSearchOutcome& c = outcome.cells;
  c.ran = true;
  c.searched = three_peaks(0);
  c.hint_pass = true;
  CellHint h;
  h.left_out = {3};
  h.multipliers = {2, 1, 1};
  h.basic_cell = {4, 4, 4, 90, 90, 90};
  h.r = 0.25f;
  h.nref = 12;
  h.inv_fom = 0.03f;
  c.hints = {h};
  h.left_out = {1};
  h.r = 0;
  h.inv_fom = 0;
  c.hints.push_back(h);
  const Rendered r = render(outcome, 0);
  const json& hints = r.doc["results"]["multiple_cell"]["hints"];
  ASSERT_EQ(hints.size(), 2u);
  EXPECT_EQ(hints[0]["left_out"], json::array({3}));
  EXPECT_EQ(hints[0]["multipliers"], json::array({2, 1, 1}));
  EXPECT_EQ(hints[0]["FOM"].get<float>(), 1.0f / 0.03f);
  EXPECT_EQ(hints[0]["NRef"], 12);
  EXPECT_EQ(hints[0]["basic_cell"]["gamma"], 90);
  EXPECT_TRUE(hints[1]["FOM"].is_null());
  EXPECT_NE(r.html.find("<tr><td>3</td><td>55.000</td><td>2a × 1b × 1c</td><td>33.333</td>"
                        "<td>0.250000</td><td>12</td>"),
            std::string::npos);
  EXPECT_NE(r.html.find("<tr><td>1</td><td>20.500</td><td>2a × 1b × 1c</td><td>unbounded (R = "
                        "0)</td>"),
            std::string::npos);
}

}  // namespace
}  // namespace magnolite
