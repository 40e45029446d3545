// The grid of the propagation-vector search: automatic sizes, constraints, the tolerance question
// and the runs that end before the scan.
#include "ksearch/grid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ksearch/search.h"
#include "support/search_run.h"

namespace magnolite {
namespace {

using testing::MemoryKit;

// One observation on a cubic P cell, a = 5 (a* = 0.2), as d* (Idat = 2): with a tolerance of
// 0.02 the automatic grid has nearest(0.2/0.02) + 1 = 11 divisions per axis.
struct KRun : testing::SearchRun {
  // A reference to the base's own record, so what a test sets through pr is set in problem.
  ProblemRecord& pr = problem;
  explicit KRun(float dstar = 0.1234f, float tol = 0.02f) {
    pr.Kvt = 1;
    pr.cell = {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
    pr.lattice = 1;
    pr.Nsol = 1;
    pr.r_max = -1.0f;  // nothing is written as a solution
    pr.Idat = 2;
    pr.tolerance = tol;
    pr.wavelength = 1.54f;
    pr.NOBS = 1;
    // For d* input the observed value and its S value are the same number, so both are filled from
    // dstar.
    pr.obs_value[0] = pr.sobs[0] = dstar;
    pr.sobs_error[0] = tol;
    // Inverts S = 2 sin(theta) / lambda and converts 2 theta to degrees, which keeps the angle
    // consistent with S. For 0.1234 the sine is 1.54 * 0.5 * 0.1234 = 0.0950 and 2 theta is about
    // 10.90 degrees. The 1.54 here must match the wavelength set above.
    pr.tth_obs[0] =
        2.0f * static_cast<float>(std::asin(static_cast<double>(1.54f * 0.5f * dstar))) * 57.29578f;
  }
  KSearchOutcome result;
  void search() { result = k(); }
  bool results_have(const std::string& text) const {
    return out.contents().find(text) != std::string::npos;
  }
  // Progress lines are told apart by the text "%  S:" alone; the other lines keep their order, so
  // tests can compare the whole dialogue.
  std::vector<std::string> shown_without_progress() const {
    std::vector<std::string> v;
    for (const auto& l : kit.shown) {
      if (l.find("%  S:") == std::string::npos) v.push_back(l);
    }
    return v;
  }
  std::vector<std::string> progress() const {
    std::vector<std::string> v;
    for (const auto& l : kit.shown) {
      if (l.find("%  S:") != std::string::npos) v.push_back(l);
    }
    return v;
  }
  // Skips the four characters of "k =(" and takes 21, which is three components of seven columns
  // each, such as " 0.5000 0.2500 0.0000". The leading blank belongs to the field, so expected
  // strings must carry it.
  std::vector<std::string> progress_k() const {
    std::vector<std::string> ks;
    for (const auto& l : progress()) ks.push_back(l.substr(l.find("k =(") + 4, 21));
    return ks;
  }
};

struct GridCase {
  const char* name;
  int lattice, k_axis, kx_zero, ky_zero, kz_zero;
  // Compared as text, so the leading blanks that fill the ten columns count.
  const char* points;  // the I10 field of the question's line
  int nx, ny, nz;      // last grid index along each axis
};

TEST(KGrid, AutomaticGridSizeFollowsCentringDirectionAndZeroFlags) {
  const GridCase cases[] = {
      {"P halves every axis", 1, 0, 0, 0, 0, "       343", 6, 6, 6},
      {"F keeps every axis", 3, 0, 0, 0, 0, "      1728", 11, 11, 11},
      {"P along a*", 1, 1, 0, 0, 0, "         7", 6, 0, 0},
      {"P along b*", 1, 2, 0, 0, 0, "         7", 0, 6, 0},
      {"P along c*", 1, 3, 0, 0, 0, "         7", 0, 0, 6},
      {"P kx zero", 1, 0, 1, 0, 0, "        49", 0, 6, 6},
      {"P ky zero", 1, 0, 0, 1, 0, "        49", 6, 0, 6},
      {"P kz zero", 1, 0, 0, 0, 1, "        49", 6, 6, 0},
      {"I kz zero", 4, 0, 0, 0, 1, "       144", 11, 11, 0},
      {"flag 2 is not set", 4, 2, 2, 0, 0, "        12", 0, 11, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No answers are supplied, so the tolerance question meets the end of input and the search
    // goes on with the grid as sized.
    KRun r;
    r.pr.lattice = c.lattice;
    r.pr.k_axis = c.k_axis;
    r.pr.kx_zero = c.kx_zero;
    r.pr.ky_zero = c.ky_zero;
    r.pr.kz_zero = c.kz_zero;
    r.search();
    // Guards the access to shown[0], which is the line before the tolerance question.
    ASSERT_GE(r.kit.shown.size(), 1u);
    EXPECT_EQ(r.kit.shown[0],
              std::string(" => The number of points is ") + c.points + " for tolerance 0.0200");
    // Divisions are reported before halving and flags.
    EXPECT_TRUE(
        r.results_have("\n => Brillouin Zone divided in       11 steps along a*\n"
                       " => Brillouin Zone divided in       11 steps along b*\n"
                       " => Brillouin Zone divided in       11 steps along c*\n\n"));
    // Right-aligns the index in five columns. The index may have at most five digits, because 5 -
    // digits.size() is unsigned and would wrap round.
    auto axis = [](const char* name, int n) {
      std::string digits = std::to_string(n);
      return std::string("     ") + name + " from    0 to" + std::string(5 - digits.size(), ' ') +
             digits + "  for (";
    };
    // The printed limits stay 0 and 1 on each axis: halving and the zero flags show in the last
    // index, not in the range.
    EXPECT_TRUE(r.results_have(axis("I", c.nx) + "Kxmin, Kxmax) = (  0.0000  1.0000)\n"));
    EXPECT_TRUE(r.results_have(axis("J", c.ny) + "Kymin, Kymax) = (  0.0000  1.0000)\n"));
    EXPECT_TRUE(r.results_have(axis("K", c.nz) + "Kzmin, Kzmax) = (  0.0000  1.0000)\n\n"));
  }
}

// Every point matches (tolerance 10): the progress lines list the points the constraints let
// through. Grid indices are compared, so with 2 and 4 divisions the components differ.
TEST(KGrid, EqualityFlagsCompareGridIndices) {
  struct Case {
    int xy, yz, xz;
    std::vector<std::string> ks;
    // How far the scan had come at the last accepted point, counted over the points before the
    // equality flags are applied.
    const char* last_percent;
  };
  // With 2, 4 and 2 divisions the grid has 3 * 5 * 3 = 45 points. Under kx = ky, index 1 pairs kx
  // 0.5 with ky 0.25, and ky stops at index 2, which is 0.5, because kx has no further index. The
  // last accepted point is then (2, 2, 2), number 2 * 15 + 2 * 3 + 3 = 39, and 39 / 45 is 86.67%.
  // Under kx = kz, ky is free and the last point of the grid is reached, hence 100%.
  const Case cases[] = {
      {1,
       0,
       0,
       {" 0.0000 0.0000 0.0000", " 0.0000 0.0000 0.5000", " 0.0000 0.0000 1.0000",
        " 0.5000 0.2500 0.0000", " 0.5000 0.2500 0.5000", " 0.5000 0.2500 1.0000",
        " 1.0000 0.5000 0.0000", " 1.0000 0.5000 0.5000", " 1.0000 0.5000 1.0000"},
       "  86.67%"},
      {0,
       1,
       0,
       {" 0.0000 0.0000 0.0000", " 0.0000 0.2500 0.5000", " 0.0000 0.5000 1.0000",
        " 0.5000 0.0000 0.0000", " 0.5000 0.2500 0.5000", " 0.5000 0.5000 1.0000",
        " 1.0000 0.0000 0.0000", " 1.0000 0.2500 0.5000", " 1.0000 0.5000 1.0000"},
       "  86.67%"},
      {0,
       0,
       1,
       {" 0.0000 0.0000 0.0000", " 0.0000 0.2500 0.0000", " 0.0000 0.5000 0.0000",
        " 0.0000 0.7500 0.0000", " 0.0000 1.0000 0.0000", " 0.5000 0.0000 0.5000",
        " 0.5000 0.2500 0.5000", " 0.5000 0.5000 0.5000", " 0.5000 0.7500 0.5000",
        " 0.5000 1.0000 0.5000", " 1.0000 0.0000 1.0000", " 1.0000 0.2500 1.0000",
        " 1.0000 0.5000 1.0000", " 1.0000 0.7500 1.0000", " 1.0000 1.0000 1.0000"},
       " 100.00%"},
      {1,
       1,
       0,
       {" 0.0000 0.0000 0.0000", " 0.5000 0.2500 0.5000", " 1.0000 0.5000 1.0000"},
       "  86.67%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.xy << c.yz << c.xz);
    KRun r(0.3f, 10.0f);
    r.pr.k_ranges_given = 1;
    r.pr.ndiv_x = 2;
    r.pr.ndiv_y = 4;
    r.pr.ndiv_z = 2;
    r.pr.kx_eq_ky = c.xy;
    r.pr.ky_eq_kz = c.yz;
    r.pr.kx_eq_kz = c.xz;
    r.search();
    // The order is checked too: kx is the outermost loop and kz the innermost.
    EXPECT_EQ(r.progress_k(), c.ks);
    // Calling back() on an empty list would be undefined, so the case stops here if nothing was
    // accepted.
    ASSERT_FALSE(r.progress().empty());
    EXPECT_EQ(r.progress().back().substr(0, 8), c.last_percent);
    // The total is the full product of the axes; the equality flags do not reduce it.
    EXPECT_EQ(r.kit.shown[0], " =>  Total number of points in the grid :      45");
  }
}

TEST(KGrid, GivenRangesIgnoreDirectionZeroFlagsAndHalving) {
  KRun r(0.3f, 10.0f);
  r.pr.k_ranges_given = 1;
  r.pr.Kxmin = 0.1f;
  r.pr.Kxmax = 0.3f;
  // Two divisions from 0.1 to 0.3 give three points: 0.1, 0.2 and 0.3.
  r.pr.ndiv_x = 2;
  r.pr.Kymin = r.pr.Kymax = 0.25f;  // zero width: Kymin only, whatever the divisions
  r.pr.ndiv_y = 7;
  r.pr.Kzmin = 0.5f;  // no divisions: Kzmin only
  r.pr.ndiv_z = 0;
  // On an automatic grid these two settings would hold kx at 0. Here the three kx values remain,
  // and so does ky = 0.25.
  r.pr.k_axis = 3;
  r.pr.kx_zero = 1;
  r.search();
  EXPECT_EQ(r.progress_k(),
            (std::vector<std::string>{" 0.1000 0.2500 0.5000", " 0.2000 0.2500 0.5000",
                                      " 0.3000 0.2500 0.5000"}));
  EXPECT_TRUE(
      r.results_have("     I from    0 to    2  for (Kxmin, Kxmax) = (  0.1000  0.3000)\n"
                     "     J from    0 to    0  for (Kymin, Kymax) = (  0.2500  0.2500)\n"
                     "     K from    0 to    0  for (Kzmin, Kzmax) = (  0.5000  1.0000)\n\n"));
  // Given ranges bring no tolerance question, so the total is the first line shown.
  EXPECT_EQ(r.kit.shown[0], " =>  Total number of points in the grid :       3");
  EXPECT_EQ(r.result.searched.ndiv_y, 7);  // the given divisions stay as read

  // A negative number of divisions counts as none.
  KRun n(0.3f, 10.0f);
  n.pr.k_ranges_given = 1;
  n.pr.ndiv_x = -3;
  // Zero width leaves one point on ky and kz, so the total of 1 depends on how the negative kx
  // divisions are taken.
  n.pr.Kymax = n.pr.Kzmax = 0;
  n.search();
  EXPECT_EQ(n.kit.shown[0], " =>  Total number of points in the grid :       1");
  EXPECT_EQ(n.progress_k(), std::vector<std::string>{" 0.0000 0.0000 0.0000"});
}

// Holds only for the default KRun: 7 * 7 * 7 points at a tolerance of 0.02.
const char* const kPoints343 = " => The number of points is        343 for tolerance 0.0200";
const char* const kQuestion = " => Do you want to chage the tolerance? (y/n):";
const char* const kNewTol = " => New tolerance in (1/Angstroms):";

TEST(KGrid, ToleranceQuestion) {
  struct Case {
    const char* name;
    std::vector<std::string> stdin_lines;
    std::vector<std::string> shown;  // without the progress lines
    int divisions;
    float tolerance;  // afterwards, also every sobs_error
    // The number of progress lines, one for each accepted point. These runs still end with "No
    // solution", since r_max is negative.
    std::size_t accepted;
  };
  const std::vector<std::string> kept_tail = {
      " =>  Total number of points in the grid :     343",
      " => No solution found within the given tolerance: Error < 0.02000"};
  // The lines of a run that keeps its first tolerance. The flag says whether the run got as far as
  // asking for a value; a refused value adds the prompt and nothing else.
  auto kept = [&](bool asked_value) {
    std::vector<std::string> v = {kPoints343, kQuestion};
    if (asked_value) v.push_back(kNewTol);
    v.insert(v.end(), kept_tail.begin(), kept_tail.end());
    return v;
  };
  // Only a y or Y in the first column means yes, so " y" and an empty line both count as no. An
  // empty line before the value, by contrast, is skipped. An accepted value sizes the grid again
  // and repeats the question: 0.04 gives 0.2 / 0.04 + 1 = 6 divisions, a last index of 6 / 2 + 1 =
  // 4 and 5 * 5 * 5 = 125 points. A value that is unreadable, missing, zero or negative keeps 0.02
  // and ends the dialogue, so the "0.04" after "abc" is not used.
  const Case cases[] = {
      {"no", {"n"}, kept(false), 11, 0.02f, 256},
      {"end of input", {}, kept(false), 11, 0.02f, 256},
      {"empty line", {""}, kept(false), 11, 0.02f, 256},
      {"blank first", {" y", "0.04"}, kept(false), 11, 0.02f, 256},
      {"yes then a value, then no",
       {"yes", "0.04", "N"},
       {kPoints343, kQuestion, kNewTol,
        " => The number of points is        125 for tolerance 0.0400", kQuestion,
        " =>  Total number of points in the grid :     125",
        " => No solution found within the given tolerance: Error < 0.04000"},
       6,
       0.04f,
       116},
      {"capital Y, value after an empty line, then end of input",
       {"Y", "", "0.05"},
       {kPoints343, kQuestion, kNewTol,
        " => The number of points is         64 for tolerance 0.0500", kQuestion,
        " =>  Total number of points in the grid :      64",
        " => No solution found within the given tolerance: Error < 0.05000"},
       5,
       0.05f,
       63},
      {"yes then a word", {"y", "abc", "0.04"}, kept(true), 11, 0.02f, 256},
      {"yes then end of input", {"y"}, kept(true), 11, 0.02f, 256},
      {"yes then a slash", {"y", "/"}, kept(true), 11, 0.02f, 256},
      {"yes then a null value", {"y", ",0.04"}, kept(true), 11, 0.02f, 256},
      {"yes then a negative value", {"y", "-1"}, kept(true), 11, 0.02f, 256},
      {"yes then zero", {"y", "0"}, kept(true), 11, 0.02f, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KRun r;
    r.kit.stdin_lines.assign(c.stdin_lines.begin(), c.stdin_lines.end());
    r.search();
    // The full sequence is compared, so a missing, extra or reordered prompt fails the case.
    EXPECT_EQ(r.shown_without_progress(), c.shown);
    EXPECT_EQ(r.progress().size(), c.accepted);
    const std::string n = std::to_string(c.divisions);
    // The count is right-aligned in eight columns. It is the number of divisions before halving,
    // so 11 and not the last index 6.
    EXPECT_TRUE(r.results_have(" => Brillouin Zone divided in " + std::string(8 - n.size(), ' ') +
                               n + " steps along c*\n"));
    // The search works on a copy: the problem given stays as it was.
    EXPECT_EQ(r.result.searched.ndiv_x, c.divisions);
    // Exact comparison of floats: the answer's text must convert to the same float as the literal
    // in the table.
    EXPECT_EQ(r.result.searched.tolerance, c.tolerance);
    EXPECT_EQ(r.result.searched.sobs_error[0], c.tolerance);
    EXPECT_EQ(r.pr.ndiv_x, 0);
    EXPECT_EQ(r.pr.tolerance, 0.02f);
  }
}

// The tolerance answered is the outcome's new tolerance, also when it equals the one read (on a
// d* problem the read tolerance is already on the S scale); unanswered, there is none.
TEST(KGrid, AnsweredToleranceIsTheNewTolerance) {
  struct Case {
    const char* name;
    std::vector<std::string> stdin_lines;
    std::optional<float> new_tolerance;
  };
  // A refused value such as 0 leaves the result empty, just as answering no does. With two
  // accepted values the later one, 0.05, replaces 0.04.
  const Case cases[] = {
      {"no", {"n"}, std::nullopt},
      {"yes then zero", {"y", "0"}, std::nullopt},
      {"a new value", {"y", "0.04", "n"}, 0.04f},
      {"the value read", {"y", "0.02", "n"}, 0.02f},
      {"two values, the last in force", {"y", "0.04", "y", "0.05", "n"}, 0.05f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KRun r;
    r.kit.stdin_lines.assign(c.stdin_lines.begin(), c.stdin_lines.end());
    r.search();
    EXPECT_EQ(r.result.new_tolerance, c.new_tolerance);
  }
  KRun given;  // given ranges: no question
  given.pr.k_ranges_given = 1;
  // These answers would set 0.04 if the question were asked, so an empty result shows that it was
  // not.
  given.kit.stdin_lines = {"y", "0.04"};
  given.search();
  EXPECT_EQ(given.result.new_tolerance, std::nullopt);
}

TEST(KGrid, RunsThatEndBeforeTheScan) {
  const char* const no_obs = " => No observations to index ... press <enter> to close";
  const char* const bad_cell =
      " => Invalid basic cell: no valid reciprocal metric ... press <enter> to close";
  const char* const bad_tol =
      " => The tolerance must be positive for the automatic grid ... press <enter> to close";
  const char* const bad_obs =
      " => Invalid observation: S=2sin(theta)/Lambda must be positive ... press <enter> to close";
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*setup)(ProblemRecord&);
    const char* message;
    bool writes_limits;  // the parent lines come before the grid
  };
  // Each row spoils one part of an otherwise valid problem, except the row that shows precedence.
  // The flat cell has valid lengths and angles, but 60 + 60 = 120 puts its three axes in one
  // plane, so its volume is zero. The NaN row matters because NaN makes every ordered comparison
  // false, so a test for length <= 0 alone would let it through.
  const Case cases[] = {
      {"no observations", [](ProblemRecord& p) { p.NOBS = 0; }, no_obs, false},
      {"no observations and no cell",
       [](ProblemRecord& p) {
         // The count and the cell are both invalid here, and the message must be the one about the
         // observations: that check comes first.
         p.NOBS = -1;
         p.cell = {};
       },
       no_obs, false},
      {"too many observations", [](ProblemRecord& p) { p.NOBS = 41; },
       " => Too many lines!, the maximum is: 40   ... press <enter> to close", false},
      {"zero length", [](ProblemRecord& p) { p.cell[1] = 0; }, bad_cell, false},
      {"negative length", [](ProblemRecord& p) { p.cell[2] = -5; }, bad_cell, false},
      {"flat cell", [](ProblemRecord& p) { p.cell = {5, 5, 5, 60, 60, 120}; }, bad_cell, false},
      {"zero angle", [](ProblemRecord& p) { p.cell[3] = 0; }, bad_cell, false},
      {"not a number", [](ProblemRecord& p) { p.cell[0] = std::nanf(""); }, bad_cell, false},
      {"zero S", [](ProblemRecord& p) { p.sobs[0] = 0; }, bad_obs, false},
      {"zero tolerance", [](ProblemRecord& p) { p.sobs_error[0] = 0; }, bad_tol, true},
      {"negative tolerance", [](ProblemRecord& p) { p.sobs_error[0] = -0.01f; }, bad_tol, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KRun r;
    c.setup(r.pr);
    // The stop is an exception, so the text shown and the output written before it can still be
    // examined.
    EXPECT_THROW(r.search(), FatalStop);
    // The message is followed by one empty line, and the run waits exactly once for the user
    // before it stops.
    EXPECT_EQ(r.kit.shown, (std::vector<std::string>{c.message, ""}));
    EXPECT_EQ(r.kit.waits, 1);
    // The tolerance is needed only to size the automatic grid, after the parent reflections are
    // generated, so those lines are already written. With limits of 1 each index runs over -1, 0
    // and 1, which gives 3 * 3 * 3 = 27. The other checks come earlier and leave the output empty.
    if (c.writes_limits) {
      EXPECT_EQ(r.out.contents(),
                "\n => Calculated H,K,L(MAX) =  1  1  1\n"
                " => Total number of generated parent reflections:    27\n");
    } else {
      EXPECT_EQ(r.out.contents(), "");
    }
  }
}

// A zero tolerance is fine on a given grid: only exact matches count.
TEST(KGrid, GivenGridAcceptsZeroTolerance) {
  KRun r(0.1f, 0.0f);
  r.pr.k_ranges_given = 1;
  r.pr.Kxmax = 0.5f;
  // One division from 0 to 0.5 gives two points, kx = 0 and kx = 0.5. At 0.5 the satellite of the
  // origin lies at 0.5 * 0.2 = 0.1, the observed d*.
  r.pr.ndiv_x = 1;
  r.pr.Kymax = r.pr.Kzmax = 0;
  r.search();
  // Reaching this closing line shows that the run did not stop with the tolerance message of the
  // automatic grid.
  EXPECT_EQ(r.shown_without_progress().back(),
            " => No solution found within the given tolerance: Error < 0.00000");
}

// The warning of a half zone that may miss vectors: only when it is scanned and has a free axis.
TEST(KGrid, HalfZoneWarning) {
  struct Case {
    bool half_zone_missed, full_zone;
    std::array<std::int64_t, 3> nstep;
    bool warns;
  };
  // One stepped axis is enough for the warning, whichever it is. With no stepped axis the grid is
  // a single vector, so there is no half zone to miss, and scanning the full zone also silences
  // it.
  const Case cases[] = {
      {true, false, {0, 0, 4}, true},   {true, false, {3, 0, 0}, true},
      {true, false, {0, 0, 0}, false},  {true, true, {3, 3, 3}, false},
      {false, false, {3, 3, 3}, false},
  };
  for (const Case& c : cases) {
    // Only nstep is filled in; the warning is tested on the grid alone, without a problem record
    // or a search.
    KGrid grid;
    grid.nstep = c.nstep;
    const std::vector<std::string> w =
        zone_warnings({.half_zone_missed = c.half_zone_missed, .full_zone = c.full_zone}, grid);
    EXPECT_EQ(w.size(), c.warns ? 1u : 0u)
        << c.half_zone_missed << c.full_zone << " " << c.nstep[0] << c.nstep[1] << c.nstep[2];
    // The emptiness test guards w[0], because the size check above does not stop the case when it
    // fails.
    if (c.warns && !w.empty()) {
      // Only the name of the option is required, so the rest of the sentence can be reworded
      // without breaking the test.
      EXPECT_NE(w[0].find("--full-zone"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace magnolite
