// The grid of trial propagation vectors.
#include "ksearch/grid/grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "problem/record_fields.h"

namespace magnolite {

namespace {

constexpr float kMinWidth = 1e-6f;  // narrower ranges give the single value kmin

std::int64_t times_saturated(std::int64_t a, std::int64_t b) {
  if (a > 0 && b > std::numeric_limits<std::int64_t>::max() / a) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return a * b;
}

}  // namespace

std::int64_t KGrid::index_of(int a, float k) const {
  const auto j = static_cast<std::size_t>(a);
  if (nstep[j] == 0 || ndiv[j] == 0) return component(a, 0) == k ? 0 : -1;
  const double i =
      std::round(static_cast<double>(k - kmin[j]) * ndiv[j] / static_cast<double>(width[j]));
  if (!(i >= 0 && i <= static_cast<double>(nstep[j]))) return -1;
  const auto n = static_cast<std::int64_t>(i);
  return std::fabs(component(a, n) - k) <= 1e-6f ? n : -1;
}

std::int64_t KGrid::size() const {
  return times_saturated(times_saturated(nstep[0] + 1, nstep[1] + 1), nstep[2] + 1);
}

double KGrid::step() const {
  double s = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (nstep[i] <= 0 || ndiv[i] <= 0) continue;
    s = std::max(s, std::fabs(static_cast<double>(width[i])) / ndiv[i]);
  }
  return s;
}

KGrid given_k_grid(const ProblemRecord& pr) {
  KGrid g;
  g.ranges_given = true;
  g.constraints = k_constraints(pr);
  g.width = {pr.Kxmax - pr.Kxmin, pr.Kymax - pr.Kymin, pr.Kzmax - pr.Kzmin};
  g.ndiv = {pr.ndiv_x, pr.ndiv_y, pr.ndiv_z};
  g.kmin = {pr.Kxmin, pr.Kymin, pr.Kzmin};
  for (std::size_t a = 0; a < 3; ++a) {
    g.nstep[a] = g.width[a] >= kMinWidth ? std::max(g.ndiv[a], 0) : 0;
  }
  return g;
}

KGrid automatic_k_grid(const ProblemRecord& pr, bool full_zone) {
  KGrid g;
  g.constraints = k_constraints(pr);
  g.ndiv = {pr.ndiv_x, pr.ndiv_y, pr.ndiv_z};
  g.kmin = {pr.Kxmin, pr.Kymin, pr.Kzmin};
  const std::array<bool, 3> held = g.constraints.held_zero();
  for (std::size_t a = 0; a < 3; ++a) g.nstep[a] = held[a] ? 0 : g.ndiv[a];
  if (centring_of(pr.lattice) == Centring::P) {
    // With k ~ -k ~ k + G, half of the first free axis and the whole period of the others hold
    // an image of every k; halving every axis relies on the mirrors of an orthogonal or a
    // hexagonal metric.
    bool first = true;
    for (std::int64_t& n : g.nstep) {
      if (n == 0) continue;
      if (!full_zone || first) n = n / 2 + 1;
      first = false;
    }
  }
  return g;
}

int automatic_divisions(float rec_len, float tol_min) {
  const float q = rec_len / tol_min;
  if (!(q < static_cast<float>(kMaxKDivisions))) return kMaxKDivisions + 1;
  return static_cast<int>(std::round(static_cast<double>(q))) + 1;
}

}  // namespace magnolite
