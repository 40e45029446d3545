// The collector of accepted grid points and the candidate list it builds: the same list on any
// number of threads, and a stop asked for before it starts.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/parent_table.h"
#include "ksearch/candidates/collector.h"
#include "parallel/stop_token.h"
#include "problem/units.h"

namespace magnolite {
namespace {

// Seven satellites of a triclinic cell at a very wide tolerance: most grid points pass, with
// dozens of local maxima of F among them.
struct Collected {
  static constexpr int n = 40;  // grid steps an axis
  ProblemRecord pr;
  KMetric metric;
  ParentTable parents;

  Collected() {
    pr.Kvt = 1;
    pr.cell = {5.1f, 6.3f, 7.2f, 81, 97, 103};
    pr.lattice = 1;
    pr.wavelength = 2.41f;
    pr.Idat = 1;
    pr.tolerance = 3.0f;
    pr.Nsol = 5;
    pr.r_max = 20;
    pr.ndiv_x = pr.ndiv_y = pr.ndiv_z = n;
    metric = k_metric(pr.cell);
    const std::array<double, 3> truth{0.23, 0.41, 0.17};
    const std::array<int, 3> from[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                       {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    for (const std::array<int, 3>& h : from) {
      const int i = pr.NOBS++;
      const float tth = two_theta_of_s(
          pr.wavelength, k_length(metric, h[0] - truth[0], h[1] - truth[1], h[2] - truth[2]));
      pr.obs_value[i] = pr.tth_obs[i] = tth;
      pr.sobs[i] = s_of_two_theta(pr.wavelength, tth);
      pr.sobs_error[i] = s_tolerance_of_two_theta(pr.wavelength, tth, pr.tolerance);
    }
    parents = build_parent_table(pr.lattice, k_parent_limits(pr));
  }

  // Every grid point over [0, 1/2] offered to a new collector, which keeps those that pass.
  std::unique_ptr<KCandidateCollector> collector() const {
    auto c =
        std::make_unique<KCandidateCollector>(pr, metric, parents, automatic_k_grid(pr, false));
    for (int ix = 0; ix <= n / 2; ++ix)
      for (int iy = 0; iy <= n / 2; ++iy)
        for (int iz = 0; iz <= n / 2; ++iz)
          c->add(ix, iy, iz, static_cast<float>(ix) / n, static_cast<float>(iy) / n,
                 static_cast<float>(iz) / n);
    return c;
  }
};

std::string hex(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%a", x);
  return buf;
}

// Everything a candidate shows, to the last bit.
std::string describe(const KCandidate& c) {
  std::ostringstream s;
  s << c.rank << ' ' << kind_name(c.kind) << ' ' << c.locus << ' ' << c.label_ascii << " F "
    << hex(c.fit.F) << " R " << hex(c.fit.R) << " p " << c.fit.p << " n_poss " << c.fit.n_poss
    << " k";
  for (const double x : c.shown()) s << ' ' << hex(x);
  if (c.k_su)
    for (const double x : *c.k_su) s << " su " << hex(x);
  for (const auto& m : c.fit.closest) s << " (" << m[0] << m[1] << m[2] << '/' << m[3] << ')';
  return s.str();
}

std::vector<std::string> described(const KCandidateList& list) {
  std::vector<std::string> out;
  for (const KCandidate& c : list.candidates) out.push_back(describe(c));
  return out;
}

TEST(KCandidateCollector, SameListOnAnyNumberOfThreads) {
  const Collected problem;
  const KCandidateList one = problem.collector()->finish(1);
  // Enough maxima that the locus chain is shared among threads.
  ASSERT_GE(one.n_chained, 48);
  ASSERT_FALSE(one.candidates.empty());
  for (const int threads : {2, 3, 8}) {
    const KCandidateList many = problem.collector()->finish(threads);
    EXPECT_EQ(many.n_local_maxima, one.n_local_maxima) << threads;
    EXPECT_EQ(described(many), described(one)) << threads;
  }
}

// A stop asked for before the list is built: finish says so at once, on one thread or several,
// and leaves the points it was given, so that a later finish builds the whole list.
TEST(KCandidateCollector, StopAskedBeforeFinishEndsIt) {
  const Collected problem;
  const std::vector<std::string> whole = described(problem.collector()->finish(1));
  for (const int threads : {1, 4}) {
    const auto collector = problem.collector();
    StopToken token;
    token.request(2);
    try {
      collector->finish(threads, &token);
      ADD_FAILURE() << "finished on " << threads << " threads";
    } catch (const Interrupted& e) {
      EXPECT_EQ(e.signal, 2);
    }
    token.reset();
    EXPECT_EQ(described(collector->finish(threads, &token)), whole) << threads;
  }
}

}  // namespace
}  // namespace magnolite
