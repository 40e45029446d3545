// Screening multiple-cell candidates: the q windows against the float test they stand for, and
// the screen's verdicts against the table and its matching.
#include "multicell/multicell_screen.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "multicell/multicell_match.h"

namespace magnolite {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The test of the table and of the matching, for one float sum q.
bool passes(float q, float sobs, float err, float smax) {
  const float s = static_cast<float>(std::sqrt(static_cast<double>(q)));
  return s <= smax && std::fabs(s - sobs) <= err;
}

float step(float x, int n) {  // n float steps up (down when negative), for x >= 0
  return std::bit_cast<float>(
      static_cast<std::uint32_t>(static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(x)) + n));
}

TEST(SqWindow, EdgeCases) {
  struct Case {
    const char* name;
    float sobs, err, smax;
    bool empty;
  };
  const Case cases[] = {
      {"tolerance 0 on a representable S", 0.5f, 0.0f, 1.0f, false},
      {"tolerance 0 on another S", 0.30000001f, 0.0f, 1.0f, false},
      {"negative tolerance", 0.5f, -1e-3f, 1.0f, true},
      {"NaN tolerance", 0.5f, kNaN, 1.0f, true},
      {"window beyond smax", 0.5f, 1e-3f, 0.4f, true},
      {"smax cuts the window", 0.5f, 1e-2f, 0.505f, false},
      {"smax NaN", 0.5f, 1e-3f, kNaN, true},
      {"everything passes", 0.5f, kInf, kInf, false},
      {"window down to q = 0", 1e-3f, 0.5f, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    const SqWindow w = s_sq_window(c.sobs, c.err, c.smax, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(w.empty(), c.empty);
    if (!w.empty()) {
      EXPECT_TRUE(passes(w.lo, c.sobs, c.err, c.smax));
      EXPECT_TRUE(passes(w.hi, c.sobs, c.err, c.smax));
    }
  }
  bool ok = true;
  s_sq_window(kInf, 1e-3f, 1.0f, ok);
  EXPECT_FALSE(ok);  // no window for an infinite S: the screen is then not used

  const SqWindow all = s_sq_window(0.5f, kInf, kInf, ok);
  EXPECT_EQ(all.lo, 0.0f);
  EXPECT_EQ(all.hi, kInf);
  const SqWindow low = s_sq_window(1e-3f, 0.5f, 1.0f, ok);
  EXPECT_EQ(low.lo, 0.0f);
  EXPECT_TRUE(low.contains(-0.0f));  // S = -0 passes as S = 0 does
  EXPECT_FALSE(low.contains(-1e-30f));
  EXPECT_FALSE(low.contains(kNaN));
}

// Random observations, tolerances from 0 to loose, smax around them: every q near either end,
// near sobs^2 and at random passes exactly when it lies in the window.
TEST(SqWindow, AgreesWithTheFloatTest) {
  std::mt19937 gen(20260616u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int nonempty = 0, checked = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const float sobs = 0.001f + 2.0f * unit(gen);
    const float kind = unit(gen);
    const float err = kind < 0.1f   ? 0.0f
                      : kind < 0.2f ? std::ldexp(unit(gen), -30)
                      : kind < 0.9f ? sobs * 0.01f * unit(gen)
                                    : 2.0f * sobs * unit(gen);
    const float smax = unit(gen) < 0.7f ? sobs + err * (2.0f * unit(gen) - 0.5f) : 3.0f;
    bool ok = false;
    const SqWindow w = s_sq_window(sobs, err, smax, ok);
    ASSERT_TRUE(ok) << sobs << " " << err << " " << smax;
    std::vector<float> qs;
    const float centre = sobs * sobs;
    for (int n = -40; n <= 40; ++n) qs.push_back(step(centre, n));
    if (!w.empty()) {
      ++nonempty;
      for (int n = -3; n <= 3; ++n) {
        if (w.lo > 0.0f || n >= 0) qs.push_back(step(w.lo, n));
        if (w.hi < kInf || n <= 0) qs.push_back(step(w.hi, n));
      }
    }
    for (int n = 0; n < 20; ++n) qs.push_back(9.0f * unit(gen) * unit(gen));
    for (const float q : qs) {
      ASSERT_EQ(w.contains(q), passes(q, sobs, err, smax))
          << "sobs " << sobs << " err " << err << " smax " << smax << " q " << q;
      ++checked;
    }
  }
  EXPECT_GT(nonempty, 2000);
  EXPECT_GT(checked, 300000);
}

// The plain table path: the full table, and more observations without a match than allowed.
bool accepted_by_table(const CellMetrics& m, float smax, int ind, const std::vector<float>& sobs,
                       const std::vector<float>& err, ReflectionTable& t, int max_unexplained = 0) {
  genh_literal(m, smax, ind, t);
  MatchTable match;
  return match_literal(t, sobs, err, match, max_unexplained);
}

std::int64_t box_size(const CellMetrics& m, float smax, int ind) {
  const IndexRanges r = index_ranges(index_limits(m, smax), ind);
  return static_cast<std::int64_t>(r.h_max - r.h_min + 1) * (r.k_max - r.k_min + 1) *
         (r.l_max - r.l_min + 1);
}

// Random cells (oblique ones included), every index domain, observations on reflections (with
// tolerance 0, or with the reflection exactly at the edge of the window) and off them: the screen
// rejects exactly the candidates the table rejects when the box is within the table's capacity,
// unless it ran out of work, which must stay rare on such problems. With N observations allowed to
// meet nothing, the screen rejects only when more than N do.
struct ScreenCounts {
  int rejected = 0, accepted = 0, compared = 0, given_up = 0;
  int at_limit = 0;  // accepted with exactly N observations that meet nothing
};

ScreenCounts screen_against_table(int max_unexplained, int trials) {
  std::mt19937 gen(777u + static_cast<unsigned>(max_unexplained));
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  ReflectionTable t;
  ScreenCounts n;
  for (int trial = 0; trial < trials; ++trial) {
    const bool oblique = trial % 4 == 0;
    const float lo_angle = oblique ? 40.0f : 75.0f, span = oblique ? 100.0f : 35.0f;
    const std::array<float, 6> cell{2.0f + 14.0f * unit(gen),    2.0f + 14.0f * unit(gen),
                                    2.0f + 14.0f * unit(gen),    lo_angle + span * unit(gen),
                                    lo_angle + span * unit(gen), lo_angle + span * unit(gen)};
    const CellMetrics m = recip(cell);
    if (!valid_metric(cell, m)) continue;
    const float smax = 0.15f + 0.5f * unit(gen);
    const int ind = static_cast<int>(5 * unit(gen));
    genh_literal(m, smax, ind, t);
    if (t.NRef == 0) continue;

    std::vector<float> sobs, err;
    const int nobs = 1 + static_cast<int>(6 * unit(gen));
    for (int i = 0; i < nobs; ++i) {
      const float s = t.ref_s[static_cast<int>(static_cast<float>(t.NRef) * unit(gen))];
      const float kind = unit(gen);
      if (kind < 0.25f) {  // on a reflection, tolerance 0
        sobs.push_back(s);
        err.push_back(0.0f);
      } else if (kind < 0.5f) {  // the reflection exactly at one edge of the window
        const float o = unit(gen) < 0.5f ? s * (1.0f + 1e-3f * unit(gen)) : s * 0.999f;
        sobs.push_back(o);
        err.push_back(std::fabs(s - o));
      } else if (kind < 0.75f) {  // the same window one float step too narrow
        const float o = s * (1.0f + 1e-3f * unit(gen));
        sobs.push_back(o);
        err.push_back(std::nextafter(std::fabs(s - o), 0.0f));
      } else {  // anywhere below smax
        sobs.push_back(0.05f + smax * unit(gen));
        err.push_back(sobs.back() * 2e-3f * unit(gen));
      }
    }
    const CandidateScreen screen(sobs, err, smax, max_unexplained);
    ScreenOrder order = screen.start_order();
    const bool table_accepts = accepted_by_table(m, smax, ind, sobs, err, t, max_unexplained);
    const bool screen_rejects = screen.rejects(m, ind, order);
    EXPECT_FALSE(screen_rejects && table_accepts) << "trial " << trial;
    if (order.given_up != 0) {
      ++n.given_up;
    } else if (box_size(m, smax, ind) <= max_ref) {
      EXPECT_EQ(screen_rejects, !table_accepts) << "trial " << trial;
      ++n.compared;
    }
    (table_accepts ? n.accepted : n.rejected) += 1;
    if (table_accepts && max_unexplained > 0 &&
        !accepted_by_table(m, smax, ind, sobs, err, t, max_unexplained - 1))
      ++n.at_limit;
  }
  return n;
}

TEST(CandidateScreen, RejectsExactlyWhatTheTableRejects) {
  const ScreenCounts n = screen_against_table(0, 5000);
  EXPECT_LE(n.given_up, n.compared / 100);
  EXPECT_GT(n.compared, 4000);
  EXPECT_GT(n.rejected, 2500);
  EXPECT_GT(n.accepted, 600);
}

TEST(CandidateScreen, RejectsOnlyWhenMoreThanNObservationsMeetNothing) {
  for (const int max_unexplained : {1, 2}) {
    SCOPED_TRACE("max_unexplained " + std::to_string(max_unexplained));
    const ScreenCounts n = screen_against_table(max_unexplained, 1500);
    EXPECT_LE(n.given_up, n.compared / 100);
    EXPECT_GT(n.compared, 1200);
    EXPECT_GT(n.rejected, 200);
    EXPECT_GT(n.at_limit, 200);
  }
}

// A box beyond the table's capacity: the table holds only the first max_ref kept triples, so an
// observation matched only by a later triple leaves the candidate rejected; the screen, which
// sees the whole box, leaves the decision to the table, and still rejects what no triple matches.
TEST(CandidateScreen, BoxBeyondTheTableCapacity) {
  const CellMetrics m = recip({40.0f, 37.1f, 38.3f, 90, 90, 90});
  const float smax = 0.8f;
  ASSERT_GT(box_size(m, smax, 1), max_ref);
  ReflectionTable t;
  genh_literal(m, smax, 1, t);
  ASSERT_EQ(t.NRef, max_ref);
  const float late = qval(m, 23, 0, 0);  // h = 23 lies beyond the first max_ref entries
  bool in_table = false;
  for (int j = 0; j < t.NRef; ++j) in_table = in_table || t.ref_s[j] == late;
  ASSERT_FALSE(in_table);

  const std::vector<float> sobs{late}, none{0.0f};
  const CandidateScreen screen(sobs, none, smax);
  ScreenOrder order = screen.start_order();
  EXPECT_FALSE(accepted_by_table(m, smax, 1, sobs, none, t));
  EXPECT_FALSE(screen.rejects(m, 1, order));  // the triple exists: only the table can tell

  const std::vector<float> between{0.5f * (qval(m, 1, 0, 0) + qval(m, 1, 1, 0))};
  const CandidateScreen empty_shell(between, none, smax);
  order = empty_shell.start_order();
  EXPECT_FALSE(accepted_by_table(m, smax, 1, between, none, t));
  EXPECT_TRUE(empty_shell.rejects(m, 1, order));
}

// A 5 A cell at a wavelength of 1e-6 A: S reaches 5e5, so the index box is capped at 2^20 a side
// (about 2^62 triples) while the table takes its first max_ref. The screen answers at once: a
// window beyond every triple of the box rejects; one reached only near the box's far corners leaves
// the candidate to the table after a walk of a bounded number of rows; observations on the
// table's own entries are never rejected.
TEST(CandidateScreen, IndexBoxesFarBeyondTheTableCapacity) {
  const float wavelength = 1e-6f;
  const auto s_of = [&](float two_theta) {
    return 2.0f * std::sin(0.5f * two_theta * 0.017453292f) / wavelength;
  };
  const CellMetrics m = recip({5, 5, 5, 90, 80, 90});
  const float smax = s_of(31.0f);
  ReflectionTable t;
  struct Case {
    const char* name;
    int ind;
    float s;
    bool rejects;
    int given_up;  // -1: either
  };
  const Case cases[] = {
      {"beyond the box", 1, s_of(30.0f), true, 0},
      {"beyond the box, k and l >= 0", 3, s_of(30.0f), true, 0},
      {"only near the far corners", 1, s_of(19.3f), false, 1},
      {"only near the far corners, k and l >= 0", 3, s_of(19.3f), false, 1},
      {"inside, reached at once", 3, s_of(2.0f), false, 0},
      {"inside", 1, s_of(2.0f), false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(box_size(m, smax, c.ind), std::int64_t{1} << 60);
    const std::vector<float> sobs{c.s}, err{0.02f * c.s};
    const CandidateScreen screen(sobs, err, smax);
    ScreenOrder order = screen.start_order();
    EXPECT_EQ(screen.rejects(m, c.ind, order), c.rejects);
    if (c.given_up >= 0) {
      EXPECT_EQ(order.given_up, c.given_up);
    }
    // Never a rejection the table would not make.
    if (c.rejects) {
      EXPECT_FALSE(accepted_by_table(m, smax, c.ind, sobs, err, t));
    }
  }

  // Observations on the table's own entries (the first rows of the box): accepted by both.
  genh_literal(m, smax, 3, t);
  ASSERT_EQ(t.NRef, max_ref);
  const std::vector<float> sobs{t.ref_s[17], t.ref_s[max_ref - 1]}, err{0.0f, 0.0f};
  const CandidateScreen screen(sobs, err, smax);
  ScreenOrder order = screen.start_order();
  EXPECT_FALSE(screen.rejects(m, 3, order));
  EXPECT_TRUE(accepted_by_table(m, smax, 3, sobs, err, t));
}

// The observation that rejected a candidate is tried first for the next one; an observation that
// can match nothing rejects every candidate.
TEST(CandidateScreen, OrderAndObservationsThatNeverMatch) {
  const CellMetrics m = recip({5, 5, 5, 90, 90, 90});
  // S(1,0,0) = 0.2 and S(1,1,0) = 0.2 sqrt(2) exist; nothing lies at 0.25.
  const std::vector<float> sobs{qval(m, 1, 1, 0), 0.25f, qval(m, 1, 0, 0)};
  const std::vector<float> err{0.0f, 1e-4f, 0.0f};
  const CandidateScreen screen(sobs, err, 1.0f);
  ScreenOrder order = screen.start_order();
  ASSERT_EQ(order.n, 3);
  EXPECT_EQ(order.obs[0], 2);  // the narrowest window (smallest q) first
  EXPECT_TRUE(screen.rejects(m, 1, order));
  EXPECT_EQ(order.obs[0], 1);

  const std::vector<float> bad_err{1e-3f, -1e-3f};
  const CandidateScreen never(std::vector<float>{0.2f, 0.2f}, bad_err, 1.0f);
  order = never.start_order();
  EXPECT_TRUE(never.rejects(m, 1, order));

  // One observation may meet nothing: 0.25 alone no longer rejects, nor does the window that can
  // match nothing; with 0.99 (between S^2 = 24 and 25 times 0.04) as well, two fail: rejected
  // unless two may.
  const CandidateScreen one_allowed(sobs, err, 1.0f, 1);
  order = one_allowed.start_order();
  EXPECT_FALSE(one_allowed.rejects(m, 1, order));
  const CandidateScreen one_never(std::vector<float>{0.2f, 0.2f}, bad_err, 1.0f, 1);
  order = one_never.start_order();
  EXPECT_FALSE(one_never.rejects(m, 1, order));
  const std::vector<float> far{qval(m, 1, 1, 0), 0.25f, 0.99f}, far_err{0.0f, 1e-4f, 1e-4f};
  const CandidateScreen two_fail(far, far_err, 1.0f, 1);
  order = two_fail.start_order();
  EXPECT_TRUE(two_fail.rejects(m, 1, order));
  const CandidateScreen two_allowed(far, far_err, 1.0f, 2);
  order = two_allowed.start_order();
  EXPECT_FALSE(two_allowed.rejects(m, 1, order));
}

}  // namespace
}  // namespace magnolite
