// Symmetry loci of propagation vectors: the operations that (nearly) fix a vector, the affine
// subspace they fix within the searched set, the projection onto it and its printed form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/lattice.h"
#include "geometry/math3.h"
#include "ksearch/grid/constraints.h"
#include "ksearch/grid/grid.h"
#include "problem/problem_record.h"

namespace magnolite {

// An affine subspace of k: origin + sum_j t_j basis[j], in reciprocal-lattice units.
struct KSpace {
  Vec3 origin{};
  std::vector<Vec3> basis;  // linearly independent columns; empty for a point
  int dimension() const { return static_cast<int>(basis.size()); }
};

// The set the search explores: the grid's constraints. In the automatic grid the direction and
// zero flags hold components at 0; in both modes the equality flags tie components; an axis the
// grid does not step (a zero-width range, or an axis held by the flags) stays at its one value.
KSpace searched_space(const KGrid& grid);

// The components of a tie group with a held member stay at their values; every other tie group
// is one free direction (its members equal).
KSpace tied_space(const std::array<bool, 3>& held, const Vec3& value, const KConstraints& ties);

// True when k lies in s within tol (largest component of the residual of the least-squares fit).
bool space_contains(const KSpace& s, const Vec3& k, double tol);

// The farthest a vector is ever taken to lie on a symmetry element from.
constexpr double max_locus_reach = 0.1;

// How far a vector may be from a symmetry element and still be taken to lie on it:
// min(max_locus_reach, max(3 su_max, step, 0.002)).
double locus_reach(double su_max, double step);

// An operation of the lattice with a reciprocal-lattice translation: k -> R k - G.
struct KPair {
  IntMatrix3 R;
  std::array<int, 3> G{};
  bool operator==(const KPair&) const = default;
};

// A group of pairs that nearly fix k: every pair with |R k - k - G| <= reach (G one the centring
// allows) is offered, nearest first, and kept when the group it generates with those already
// kept moves k by at most 2 reach and gives no R two translations. The identity comes first.
std::vector<KPair> near_stabilizer(const Lattice& lattice, const Vec3& k, double reach);

// The pairs of near_stabilizer found once for a vector, for groups at several reaches.
class NearPairs {
 public:
  NearPairs(const Lattice& lattice, const Vec3& k);
  std::vector<KPair> stabilizer(double reach) const;  // near_stabilizer(lattice, k, reach)

 private:
  Vec3 k_;
  // Every operation but the identity with its nearest translation, by displacement (stably).
  std::vector<std::pair<double, KPair>> offered_;
};

// The subspace of `within` fixed by every pair (R x - G = x); nullopt when they fix none of it.
std::optional<KSpace> fixed_space(const std::vector<KPair>& pairs, const KSpace& within);

// The set with the symmetry of k (every pair that fixes it within reach), and its dimension: 0
// a point, 1 a line, 2 a plane, 3 the general position.
KSpace symmetry_locus(const Lattice& lattice, const Vec3& k, double reach);
int locus_dimension(const Lattice& lattice, const Vec3& k, double reach);

// The point of s nearest to k in the reciprocal metric (least squares).
Vec3 project(const KSpace& s, const Vec3& k, const KMetric& metric);

// The image of s under k -> sign R k - G.
KSpace transform_space(const KSpace& s, const IntMatrix3& R, int sign, const std::array<int, 3>& G);

// The form of s in the letters of the tables: the free components u, v, w in the reduced
// echelon form of the basis, the others as combinations of them plus fractions, e.g. "(0,0,u)",
// "(u,1/2,v)", "(u,u,0)", "(u,v,w)".
std::string space_form(const KSpace& s);

}  // namespace magnolite
