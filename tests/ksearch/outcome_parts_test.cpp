// The parts of the k outcome that only the page and the JSON document read: computed when asked
// for, absent otherwise, and never changing what the search writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/reader.h"
#include "ksearch/search.h"
#include "support/search_run.h"

namespace magnolite {
namespace {

// MnO, F-centred cubic, on a coarse grid that holds (1/2, 1/2, 1/2) and a few near misses.
void mno_problem(testing::SearchRun& run, bool report_parts) {
  ProblemRecord& pr = run.problem;
  pr.Kvt = 1;
  pr.cell = {4.445f, 4.445f, 4.445f, 90.0f, 90.0f, 90.0f};
  pr.lattice = 3;
  pr.Nsol = 5;
  pr.r_max = 30.0f;
  pr.Idat = 1;  // 2theta, as the reader derives S, its tolerance and smax
  pr.tolerance = 0.2f;
  pr.wavelength = 2.41f;
  for (const float tth : {27.156f, 53.43f, 72.432f, 89.549f, 106.624f, 125.454f}) {
    pr.obs_value[pr.NOBS++] = tth;
  }
  derive_observations(pr, run.console);
  pr.k_ranges_given = 1;
  pr.Kxmin = pr.Kymin = pr.Kzmin = 0.0f;
  pr.Kxmax = pr.Kymax = pr.Kzmax = 1.0f;
  pr.ndiv_x = pr.ndiv_y = pr.ndiv_z = 8;
  run.candidates = true;
  run.threads = 1;
  run.report_parts = report_parts;
}

bool holds(const std::vector<float>& v, float x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

TEST(KOutcomeParts, OnlyWhenAskedAndWithoutChangingTheResults) {
  testing::SearchRun plain;
  mno_problem(plain, false);
  const KSearchOutcome a = plain.k();
  EXPECT_TRUE(a.commensurate.empty());
  EXPECT_FALSE(a.r_map.has_value());
  EXPECT_TRUE(a.best_satellites.empty());
  EXPECT_TRUE(a.candidate_satellites.empty());

  testing::SearchRun asked;
  mno_problem(asked, true);
  const KSearchOutcome b = asked.k();
  EXPECT_EQ(asked.out.contents(), plain.out.contents());
  EXPECT_EQ(asked.kit.transcript(), plain.kit.transcript());
  ASSERT_GT(b.n_accepted, 0);

  // Every accepted point is on the map, and (1/2, 1/2, 1/2), a grid point that explains every
  // peak, leads the commensurate vectors, the accepted ones in ascending R.
  ASSERT_TRUE(b.r_map.has_value());
  EXPECT_EQ(b.r_map->n_added(), b.n_accepted);
  ASSERT_FALSE(b.commensurate.empty());
  EXPECT_EQ(b.commensurate[0].k, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(b.commensurate[0].on_grid);
  EXPECT_EQ(b.commensurate[0].rank(), 1);
  for (std::size_t i = 0; i < b.commensurate.size(); ++i) {
    EXPECT_TRUE(b.commensurate[i].accepted);
    if (i > 0) {
      EXPECT_LE(b.commensurate[i - 1].r_factor, b.commensurate[i].r_factor);
    }
  }

  // The satellite of each peak is one of the best vector's, and one of each candidate's.
  ASSERT_FALSE(b.best_lines.empty());
  for (const float s : b.best_satellites) EXPECT_LE(s, b.searched.smax);
  for (const KSatelliteLine& line : b.best_lines) {
    EXPECT_TRUE(holds(b.best_satellites, line.s_cal)) << line.s_cal;
  }
  const std::size_t n_candidates = std::min<std::size_t>(b.candidates.candidates.size(), 3);
  ASSERT_GT(n_candidates, 0u);
  ASSERT_EQ(b.candidate_satellites.size(), n_candidates);
  for (std::size_t j = 0; j < n_candidates; ++j) {
    const KCandidate& c = b.candidates.candidates[j];
    const KCandidateSatellites& sat = b.candidate_satellites[j];
    ASSERT_EQ(sat.closest_s.size(), c.fit.closest.size());
    for (std::size_t i = 0; i < sat.closest_s.size(); ++i) {
      if (c.fit.closest[i][3] == 0) continue;
      if (sat.closest_s[i] <= b.searched.smax) {
        EXPECT_TRUE(holds(sat.s, sat.closest_s[i])) << sat.closest_s[i];
      }
    }
  }
}

}  // namespace
}  // namespace magnolite
