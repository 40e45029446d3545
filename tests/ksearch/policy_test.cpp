// What the candidate ranking must get right, one small generated problem per fault the ranking by
// the old figure of merit showed (each row says what that build put first on the same file).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "geometry/lattice.h"
#include "support/k_problem_gen.h"
#include "support/search_run.h"

namespace magnolite {
namespace {

using testing::KProblemDraw;

enum class Policy {
  few_peaks,        // the first candidate is the truth, nothing more
  exact_special,    // the exact special vector first, no near-copy of it among the first 20
  not_general,      // a vector with symmetry is not named GP
  underdetermined,  // N_obs <= p: no F, ranked after every determined candidate
  on_line,          // fitted on the symmetry line it lies on: p = 1, locus a line
  in_searched_set,  // on locus ∩ the searched set, every candidate inside the searched set
  whole_zone,       // no image of the truth within half of each axis: the grid covers the zone
};

struct PolicyCase {
  const char* name;
  std::uint32_t seed;  // tolerance, noise, wavelength
  const char* lattice;
  std::array<float, 6> cell;
  std::array<double, 3> k;
  int n_peaks;
  Policy policy;
  void (*setup)(KProblemDraw&) = nullptr;  // flags, ranges, harmonic
};

KProblemDraw draw_of(const PolicyCase& c) {
  KProblemDraw d = testing::draw_k_problem(c.seed);
  if (c.lattice == nullptr) return d;  // the seed's own draw
  for (std::size_t i = 0; i < testing::k_lattice_kinds.size(); ++i)
    if (std::string(testing::k_lattice_kinds[i].name) == c.lattice)
      d.lattice_kind = static_cast<int>(i);
  d.cell = c.cell;
  d.k = c.k;
  d.kind = testing::truth_kind_of(c.k, c.cell, d.lattice().centring);
  d.n_peaks = c.n_peaks;
  d.two_theta_max = 150;
  if (c.setup != nullptr) c.setup(d);
  return d;
}

// kz held at 0.26 by a range of zero width; kx and ky on a grid of 20.
void hold_kz(KProblemDraw& d) {
  d.ranges_given = true;
  d.ranges = {0, 1, 0, 1, 0.26f, 0.26f};
  d.divisions = {20, 20, 1};
}

void second_harmonic(KProblemDraw& d) { d.harmonic_index = 2; }

// What the build before the loci chain put first on the same files (rank_eval's misses and the
// JSON of that build):
//   special_point_three_peaks  (0.0963, 0.2498, 0.3435) GP, a general vector refined onto the
//                              three peaks, with ten more general vectors of the same F;
//   orthorhombic_special_copy  (1/2, 0, 1/2) first, its refined copy (0.4998, 0.0014, 0.4970)
//                              second;
//   quarter_on_F, third_on_R, half_on_monoclinic_C  the right vector, named GP;
//   three_peaks_general        (0.0746, 0.4147, 0.1924) GP first and the truth second, both with
//                              a finite F (9.7e5) that three peaks cannot give three components;
//   line_off_plane             (0.38571, 0.49825, 0.01321) GP, refined off the line (u, 1/2, 0);
//   kz_held_by_range           (0.49157, 0.49195, 0.26), named V but off the line (1/2, 1/2, w)
//                              whose point at kz = 0.26 is the answer;
//   harmonic_order_two         (0.17206, 0.17787, 0.04966) GP, a general vector refined onto
//                              four peaks;
//   monoclinic_beyond_half_axes, triclinic_beyond_half_axes  no candidate at all: the grid held
//                              half of each axis, where neither k nor any image of it lies.
// clang-format off
const PolicyCase kCases[] = {
    {"special_point_three_peaks", 11, "cP", {5.2f, 5.2f, 5.2f, 90, 90, 90}, {0.5, 0.5, 0}, 3, Policy::few_peaks},
    {"orthorhombic_special_copy", 13, "oP", {5.1f, 6.3f, 7.7f, 90, 90, 90}, {0.5, 0, 0.5}, 10, Policy::exact_special},
    {"quarter_on_F", 14, "oF", {5.3f, 7.9f, 9.6f, 90, 90, 90}, {0.25, 0, 0}, 6, Policy::not_general},
    {"third_on_R", 15, "hR", {5.0f, 5.0f, 13.7f, 90, 90, 120}, {1.0 / 3, 1.0 / 3, 0}, 6, Policy::not_general},
    {"half_on_monoclinic_C", 16, "mC", {6.9f, 4.4f, 5.8f, 90, 104.0f, 90}, {0.5, 0, 0.5}, 6, Policy::not_general},
    {"three_peaks_general", 17, "oP", {5.1f, 6.3f, 7.7f, 90, 90, 90}, {0.13, 0.29, 0.37}, 3, Policy::underdetermined},
    {"line_off_plane", 7096, nullptr, {}, {}, 5, Policy::on_line},
    {"kz_held_by_range", 21, "tP", {5.0f, 5.0f, 8.0f, 90, 90, 90}, {0.5, 0.5, 0.26}, 5, Policy::in_searched_set, hold_kz},
    {"harmonic_order_two", 22, "tP", {4.2f, 4.2f, 6.1f, 90, 90, 90}, {0.25, 0, 0}, 4, Policy::few_peaks, second_harmonic},
    {"monoclinic_beyond_half_axes", 23, "mP", {5.4f, 6.1f, 7.3f, 90, 103.5f, 90}, {0.70, 0.80, 0.21}, 9, Policy::whole_zone},
    {"triclinic_beyond_half_axes", 24, "aP", {4.7f, 8.2f, 6.5f, 96.1f, 93.4f, 104.6f}, {0.97, 0.22, 0.07}, 11, Policy::whole_zone},
};
// clang-format on

class KPolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(KPolicy, FirstCandidateAndItsProperty) {
  const PolicyCase& c = GetParam();
  const testing::KProblem kp = testing::build_k_problem(draw_of(c));
  // The same problem as an observation file, to run any build of the program on it.
  if (const char* dir = std::getenv("MAGNOLITE_POLICY_SAT_DIR"))
    std::ofstream(std::string(dir) + "/" + c.name + ".sat") << kp.sat_text;
  ASSERT_EQ(kp.problem.NOBS, c.n_peaks);

  testing::SearchRun run;  // as --fom runs it
  run.problem = kp.problem;
  run.fom_section = true;
  const KSearchOutcome out = run.k();
  const auto& list = out.candidates.candidates;
  ASSERT_FALSE(list.empty());
  const KCandidate& first = list[0];
  const ProblemRecord& pr = kp.problem;
  const Lattice lattice(pr.cell, pr.lattice);
  auto right = [&](const KCandidate& cand) {
    return lattice.equivalent(cand.shown(), kp.draw.k, 0.01) ||
           testing::same_satellites(pr, cand.shown(), kp.draw.k, 1e-6);
  };
  const std::string shown = ::testing::PrintToString(first.shown()) + " " + first.label_ascii;

  if (c.policy == Policy::underdetermined) {
    // The truth needs all three components: it is listed without F after the determined ones.
    bool seen_underdetermined = false, truth_listed = false;
    for (const KCandidate& cand : list) {
      if (cand.fit.underdetermined) seen_underdetermined = true;
      EXPECT_FALSE(seen_underdetermined && !cand.fit.underdetermined) << cand.rank;
      if (right(cand)) {
        truth_listed = true;
        EXPECT_TRUE(cand.fit.underdetermined);
        EXPECT_EQ(cand.fit.p, 3);
      }
    }
    EXPECT_TRUE(truth_listed);
    return;
  }
  EXPECT_TRUE(right(first)) << shown;
  switch (c.policy) {
    case Policy::exact_special:
      EXPECT_TRUE(first.special()) << shown;
      EXPECT_EQ(first.fit.p, 0);
      for (std::size_t i = 1; i < std::min<std::size_t>(list.size(), 20); ++i)
        EXPECT_FALSE(lattice.equivalent(list[i].shown(), first.shown(), 0.003))
            << "near-copy at " << i + 1 << ": " << ::testing::PrintToString(list[i].shown());
      break;
    case Policy::not_general:
      EXPECT_NE(first.label_ascii, "GP") << shown;
      EXPECT_LT(first.locus_dimension, 3);
      break;
    case Policy::on_line:
      EXPECT_EQ(first.fit.p, 1) << shown;
      EXPECT_EQ(first.locus_dimension, 1) << shown;
      EXPECT_TRUE(first.kind == KCandidateKind::locus) << shown;
      break;
    case Policy::in_searched_set:
      // The line through the truth meets the held plane in one point: projected there exactly,
      // nothing left to fit.
      EXPECT_EQ(first.fit.p, 0) << shown;
      EXPECT_TRUE(lattice.equivalent(first.shown(), kp.draw.k, 1e-6)) << shown;  // a float range
      for (const KCandidate& cand : list) {
        // kz = 0.26 in one image or its negative (the shown image is the canonical one).
        bool inside = false;
        for (const IntMatrix3& r : lattice.operations()) {
          const auto image = apply(r, cand.shown(), 1.0);
          const double z = image[2] - std::floor(image[2]);
          inside = inside || std::fabs(z - 0.26) < 1e-6;
        }
        EXPECT_TRUE(inside) << cand.rank << " " << ::testing::PrintToString(cand.shown());
      }
      break;
    case Policy::whole_zone: {
      EXPECT_TRUE(out.zone_widened);
      // Over half of each axis, as a run without --fom scans, nothing explains every peak.
      testing::SearchRun half;
      half.problem = kp.problem;
      half.candidates = true;
      const KSearchOutcome h = half.k();
      EXPECT_FALSE(h.zone_widened);
      EXPECT_EQ(h.n_found, 0);
      break;
    }
    default:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, KPolicy, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PolicyCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace magnolite
