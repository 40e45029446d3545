// The lattice of the basic cell: its centring, its point-group operations acting on k, its Bravais
// class, and the images of a propagation vector under them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/math3.h"

namespace magnolite {

// The 14 Bravais lattices (Pearson letters).
enum class BravaisLattice { aP, mP, mC, oP, oC, oF, oI, tP, tI, hR, hP, cP, cF, cI };

// Two-letter name, e.g. "cF".
const char* bravais_name(BravaisLattice lattice);

// Conventional to primitive setting. P_ji (row j, column i, stored P[3 * j + i]) is the coefficient
// of the conventional a_j in the primitive a_p,i, divided by `denominator`: a_p,i = sum_j a_j P_ji.
// k components then transform as k_p,i = sum_j P_ji k_j (k . a_p,i).
struct PrimitiveSetting {
  std::array<int, 9> P;
  int denominator;
  char centring{};  // the letter of the centring (CentringName::letter)
};

// True when the reciprocal-lattice vector (h, k, l) meets the condition of the centring code:
// 1 P (none), 2 R on hexagonal axes, obverse (-h + k + l divisible by 3), 3 F (h, k, l all even or
// all odd), 4 I (h + k + l even), 5 C (h + k even); other codes as P. The one statement of the
// rule; the parent table calls it in its loop.
bool centring_allows(int code, std::int64_t h, std::int64_t k, std::int64_t l);

// One image of a propagation vector: k = sign R k0 - G, G a reciprocal-lattice vector the centring
// allows (k may differ from that by the tolerance of the search that found it).
struct KImage {
  IntMatrix3 R;
  int sign = 1;
  std::array<int, 3> G{};
  std::array<double, 3> k{};
};

class Lattice {
 public:
  // A cell (angstroms, degrees) and its centring code (see centring_allows).
  Lattice(const std::array<float, 6>& cell, int centring_code);
  // The same from the reciprocal metric of the cell.
  Lattice(const KMetric& metric, int centring_code);

  int centring_code() const { return code_; }
  char centring() const;  // the letter of the centring (CentringName::letter)
  const KMetric& metric() const { return metric_; }

  // Every integer R with R^T G* R = G* (each element within 1e-5 of the largest diagonal element
  // of G*) that maps the allowed reciprocal vectors onto themselves, proper and improper. The
  // identity comes first, the others follow in increasing lexicographic order of their elements.
  // Empty when the metric is not valid. Cells need not be reduced: entries beyond -1..1 are found.
  const std::vector<IntMatrix3>& operations() const { return ops_; }

  // Derived from the operations and the centring. The family follows the rotations present (a
  // 4-fold and a 3-fold axis cubic, a 6-fold hexagonal, a 3-fold trigonal, a 4-fold tetragonal,
  // three 2-folds orthorhombic, one monoclinic); the letter follows the centring.
  BravaisLattice bravais() const { return bravais_; }
  // Monoclinic with the 2-fold axis along a cell axis: that axis, 0 a, 1 b, 2 c; else -1.
  int unique_axis() const { return unique_axis_; }
  // A primitive cell with a 3-fold axis along a + b + c: hR on rhombohedral axes.
  bool rhombohedral_axes() const { return rhombohedral_axes_; }
  // True when the tables of k labels cover this lattice in the basis of conventional_frame():
  // the standard setting of its class (monoclinic P with any unique axis, C with b unique), and
  // false, e.g., for F on a monoclinic metric or a tetragonal axis along a.
  bool tabulated() const { return tabulated_; }

  // The basis of the label tables: k_conv = to_conventional() k. Monoclinic cells are permuted
  // cyclically so that the unique axis becomes b (a unique: (kz, kx, ky); c unique: (ky, kz, kx)),
  // rhombohedral axes turned into obverse hexagonal axes (a_h = a_r - b_r, b_h = b_r - c_r,
  // c_h = a_r + b_r + c_r, so k_h = (k1 - k2, k2 - k3, k1 + k2 + k3)); else the identity.
  IntMatrix3 to_conventional() const;
  // The lattice in that basis (hR on hexagonal axes for rhombohedral axes).
  Lattice conventional_frame() const;

  // All angles 90 degrees (the three axial mirrors are operations), or hexagonal axes with the
  // 6-fold rotation about c: the halved automatic grid then holds an image of every k.
  bool orthogonal_or_hexagonal() const;
  // The R centring on hexagonal axes, or a metric with the 3-fold axis along c of hexagonal axes
  // (a = b, gamma = 120, c normal to both; whatever the centring): k components in thirds are
  // special.
  bool hexagonal() const;

  // Allowed reciprocal vectors modulo `period` (the allowed vectors contain period_i along axis
  // i): G is allowed when G - c is a multiple of the period component by component for one coset
  // c (each in [0, period)).
  const std::array<int, 3>& translation_period() const { return period_; }
  const std::vector<std::array<int, 3>>& translation_cosets() const { return cosets_; }
  bool allows(long long h, long long k, long long l) const;

  PrimitiveSetting primitive_setting() const;
  std::array<double, 3> primitive(const std::array<double, 3>& k_conv) const;

  // Box [0, n1) x [0, n2) x [0, n3) holding exactly one vector of each class k + G: P (1, 1, 1),
  // R (1, 1, 3), F (1, 2, 2), I (1, 1, 2), C (1, 2, 1).
  std::array<int, 3> fold_box() const;
  // The image k - G inside fold_box(), G allowed. Components are folded in the order x, y, z by the
  // lattice vectors (n1, *, *), (0, n2, *), (0, 0, n3); a component within tol below its upper
  // bound folds to 0 (and one in (-tol, 0) becomes 0).
  std::array<double, 3> fold(const std::array<double, 3>& k, double tol) const;
  // The same with the vector G subtracted.
  std::array<double, 3> fold(const std::array<double, 3>& k, double tol,
                             std::array<int, 3>& G) const;

  // Canonical representative of the class of k: among the images fold(s R k), R an operation,
  // s = +1 or -1, the smallest compared in the order x, y, z. Each comparison uses tol: first the
  // images with x within tol of the smallest x are kept, then among them those with y within tol
  // of their smallest y, then the first (operations order, + before -) with z within tol of the
  // smallest z. Every component lies in [0, fold_box()). With no operations, fold(k).
  KImage canonical_k(const std::array<double, 3>& k, double tol) const;

  // The first operation (operations order, + before -) and allowed G with s R k1 - G within tol of
  // k2 on every component; its k is s R k1 - G.
  std::optional<KImage> image_near(const std::array<double, 3>& k1, const std::array<double, 3>& k2,
                                   double tol) const;
  bool equivalent(const std::array<double, 3>& k1, const std::array<double, 3>& k2,
                  double tol) const {
    return image_near(k1, k2, tol).has_value();
  }

 private:
  Lattice() = default;
  void set_centring(int centring_code);
  void classify();

  int code_ = 1;
  KMetric metric_;
  std::vector<IntMatrix3> ops_;
  std::array<int, 3> period_{1, 1, 1};
  std::vector<std::array<int, 3>> cosets_;
  BravaisLattice bravais_ = BravaisLattice::aP;
  int unique_axis_ = -1;
  bool rhombohedral_axes_ = false;
  bool tabulated_ = false;
};

// s R k in double, in the order the search has always formed it.
std::array<double, 3> apply(const IntMatrix3& r, const std::array<double, 3>& k, double sign);

}  // namespace magnolite
