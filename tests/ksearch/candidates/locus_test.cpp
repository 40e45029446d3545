// The affine subspaces of k: the one a set of operations fixes, the nearest point on one, and the
// form the tables print, on cases worked out by hand.
#include "ksearch/candidates/locus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "geometry/k_metric.h"

namespace magnolite {
namespace {

const KSpace kEverywhere{{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

TEST(SpaceForm, LettersForTheFreeComponentsAndFractionsForTheRest) {
  struct Case {
    KSpace space;
    const char* form;
  };
  const Case cases[] = {
      {{{0, 0, 0.5}, {}}, "(0,0,1/2)"},
      {{{1.0 / 3, 2.0 / 3, 0.25}, {}}, "(1/3,2/3,1/4)"},
      {{{0.1234, 0, 1.0 / 12}, {}}, "(0.1234,0,1/12)"},
      {{{0, 0.5, 0}, {{1, 0, 0}}}, "(u,1/2,0)"},
      {{{0, 0.5, 0}, {{-2, 0, 0}}}, "(u,1/2,0)"},  // the basis is normalised
      {{{0.5, 0, 0}, {{0, 1, 1}}}, "(1/2,u,u)"},
      {{{0, 0, 0}, {{1, 2, 0}}}, "(u,2u,0)"},
      {{{0, 1, 0}, {{1, -1, 0}}}, "(u,1-u,0)"},
      {{{0.25, 0, 0}, {{1, 1, 1}}}, "(u,u-1/4,u-1/4)"},
      {{{0.25, 0.25, 0.5}, {{1, 1, 0}}}, "(u,u,1/2)"},  // origin moved to u = 0
      {{{0, 0, 0.5}, {{0, 1, 0}, {1, 0, 0}}}, "(u,v,1/2)"},
      {{{0, 0, 0}, {{1, 1, 0}, {0, 0, 1}}}, "(u,u,v)"},
      {{{0, 0, 0}, {{1, 1, 0}, {1, -1, 0}}}, "(u,v,0)"},
      {kEverywhere, "(u,v,w)"},
  };
  for (const Case& c : cases) EXPECT_EQ(space_form(c.space), c.form) << c.form;
}

IntMatrix3 matrix(std::array<int, 9> m) { return IntMatrix3{m}; }

const IntMatrix3 kIdentity = matrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
const IntMatrix3 kFourZ = matrix({0, -1, 0, 1, 0, 0, 0, 0, 1});    // 4-fold about c
const IntMatrix3 kTwoZ = matrix({-1, 0, 0, 0, -1, 0, 0, 0, 1});    // 2-fold about c
const IntMatrix3 kMirrorZ = matrix({1, 0, 0, 0, 1, 0, 0, 0, -1});  // mirror normal to c
const IntMatrix3 kSwapXY = matrix({0, 1, 0, 1, 0, 0, 0, 0, 1});    // mirror on the diagonal
const IntMatrix3 kInverse = matrix({-1, 0, 0, 0, -1, 0, 0, 0, -1});

// R x - G = x solved by hand for each set of pairs; nullopt where no x of `within` solves it.
TEST(FixedSpace, TheSetEveryPairFixesWithinTheSearchedSet) {
  struct Case {
    const char* what;
    std::vector<KPair> pairs;
    KSpace within;
    std::optional<std::string> form;
  };
  const KSpace line_uu0{{0, 0, 0}, {{1, 1, 0}}};
  const KSpace line_u00{{0, 0, 0}, {{1, 0, 0}}};
  const KSpace point_00h{{0, 0, 0.5}, {}};
  const Case cases[] = {
      {"identity", {{kIdentity, {0, 0, 0}}}, kEverywhere, "(u,v,w)"},
      {"4-fold", {{kFourZ, {0, 0, 0}}}, kEverywhere, "(0,0,u)"},
      // -x - y = -1, x - y = 0
      {"4-fold with G", {{kFourZ, {-1, 0, 0}}}, kEverywhere, "(1/2,1/2,u)"},
      {"mirror with G", {{kMirrorZ, {0, 0, -1}}}, kEverywhere, "(u,v,1/2)"},
      {"inversion", {{kInverse, {0, 0, 0}}}, kEverywhere, "(0,0,0)"},
      {"inversion with G", {{kInverse, {-1, 0, -1}}}, kEverywhere, "(1/2,0,1/2)"},
      {"two pairs", {{kSwapXY, {0, 0, 0}}, {kMirrorZ, {0, 0, -1}}}, kEverywhere, "(u,u,1/2)"},
      {"one R, two G", {{kMirrorZ, {0, 0, 0}}, {kMirrorZ, {0, 0, -1}}}, kEverywhere, std::nullopt},
      {"line kept whole", {{kSwapXY, {0, 0, 0}}}, line_uu0, "(u,u,0)"},
      {"line cut to a point", {{kTwoZ, {-1, 0, 0}}}, line_u00, "(1/2,0,0)"},
      {"line off the mirror", {{kMirrorZ, {0, 0, -1}}}, line_uu0, std::nullopt},
      {"point on the mirror", {{kMirrorZ, {0, 0, -1}}}, point_00h, "(0,0,1/2)"},
      {"point off the mirror", {{kMirrorZ, {0, 0, 0}}}, point_00h, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<KSpace> got = fixed_space(c.pairs, c.within);
    ASSERT_EQ(got.has_value(), c.form.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(space_form(*got), *c.form) << c.what;
    }
  }
}

// The nearest point in the reciprocal metric. On a hexagonal cell a* . b* = a*^2 cos 60, so the
// point of the line (u,0,0) nearest to (0,y,0) is (y/2,0,0). On a monoclinic cell (b unique)
// g13 / g11 = -(a / c) cos beta, and the point of the plane z = 1/2 nearest to (x,y,z) is
// (x + (z - 1/2) g13 / g11, y, 1/2): with a = c and beta = 120, (0.1,0.2,0.3) goes to (0,0.2,1/2).
TEST(Project, NearestPointInTheReciprocalMetric) {
  struct Case {
    const char* what;
    std::array<float, 6> cell;
    KSpace space;
    Vec3 k, nearest;
  };
  const std::array<float, 6> cubic{4, 4, 4, 90, 90, 90}, hexagonal{3.5f, 3.5f, 5.6f, 90, 90, 120},
      monoclinic{5, 6, 5, 90, 120, 90};
  const Case cases[] = {
      {"a point", hexagonal, {{0, 0, 0.5}, {}}, {0.1, 0.2, 0.3}, {0, 0, 0.5}},
      {"axis", cubic, {{0, 0, 0}, {{0, 0, 1}}}, {0.1, 0.2, 0.3}, {0, 0, 0.3}},
      {"diagonal", cubic, {{0, 0, 0}, {{1, 1, 0}}}, {0.3, 0.1, 0.2}, {0.2, 0.2, 0}},
      {"offset line", cubic, {{0.5, 0.5, 0}, {{0, 0, 2}}}, {0.1, 0.2, 0.3}, {0.5, 0.5, 0.3}},
      {"oblique axes", hexagonal, {{0, 0, 0}, {{1, 0, 0}}}, {0, 0.2, 0}, {0.1, 0, 0}},
      {"oblique plane",
       monoclinic,
       {{0, 0, 0.5}, {{1, 0, 0}, {0, 1, 0}}},
       {0.1, 0.2, 0.3},
       {0, 0.2, 0.5}},
      {"everywhere", monoclinic, kEverywhere, {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}},
  };
  for (const Case& c : cases) {
    const Vec3 got = project(c.space, c.k, k_metric(c.cell));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.nearest[i], 1e-6) << c.what << " " << i;
  }
}

}  // namespace
}  // namespace magnolite
