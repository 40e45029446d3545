// Bravais lattice of the basic cell, symmetry labels of a propagation vector and its primitive
// form.
#pragma once

#include <array>
#include <span>
#include <string>

namespace magnolite {

// The 14 Bravais lattices (Pearson letters). Monoclinic is tabulated with b unique, hR on hexagonal
// axes (obverse setting).
enum class BravaisLattice { aP, mP, mC, oP, oC, oF, oI, tP, tI, hR, hP, cP, cF, cI };

// Two-letter name, e.g. "cF".
const char* bravais_name(BravaisLattice lattice);

// What the metric of the cell and its centring code (1 P, 2 R on hexagonal axes, 3 F, 4 I, 5 C)
// make of the lattice.
struct LatticeClass {
  BravaisLattice bravais = BravaisLattice::aP;
  // Monoclinic: the unique axis, 0 a, 1 b, 2 c; -1 for the other families. label_k permutes k
  // cyclically so that the unique axis becomes b (a unique: (kz, kx, ky); c unique: (ky, kz, kx)).
  int unique_axis = -1;
  // a = b = c, alpha = beta = gamma != 90 with centring P: hR on rhombohedral axes; label_k turns
  // k into hexagonal axes first (obverse: a_h = a_r - b_r, b_h = b_r - c_r, c_h = a_r + b_r + c_r).
  bool rhombohedral_axes = false;
  // False when the centring does not fit the metric's family in a setting the tables cover
  // (e.g. F on a monoclinic metric, C on a c-unique monoclinic cell): such a k is reported as a
  // general point with an empty label rather than labelled in a basis the tables do not use.
  bool tabulated = true;
};

// Classification by the metric as given (no cell reduction). Lengths agree within the relative
// tolerance tol (1e-4 is the usual), angles within 10 * tol degrees:
// cubic a = b = c, all 90; hexagonal a = b, alpha = beta = 90, gamma = 120; tetragonal a = b, all
// 90; orthorhombic all 90; rhombohedral axes a = b = c, alpha = beta = gamma; monoclinic exactly
// one angle off 90; else triclinic.
LatticeClass classify_lattice(const std::array<float, 6>& cell, int lattice, double tol);
BravaisLattice bravais_lattice(const std::array<float, 6>& cell, int lattice, double tol);

// The label of a propagation vector: Bilbao Crystallographic Server (KVEC) spelling in ASCII
// ("GM", "LD", "DT", "SM", ...) and the Unicode letters of Cracknell, Davies, Miller and Love
// (Γ, Λ, Δ, Σ, ...). ascii is "GP" for a general point; it is empty for a symmetry line or plane
// that the literature leaves unlabelled (or whose label is not tabulated here) and for a lattice
// without a table: `form` then still tells the kind of position.
struct KLabel {
  std::string ascii, unicode;
  int dimension = 3;  // 0 point, 1 line, 2 plane, 3 general
  bool depends_on_axial_ratios = false;
  std::string form;  // the matched entry in conventional coordinates, e.g. "(u,u,0)"
};

// One entry of a table: k = k0 + u v1 + w v2 in the conventional reciprocal basis. A point has no
// free parameter, a line u only (within [u_min, u_max], the segment in the representation domain),
// a plane u and w (unbounded).
struct KTableEntry {
  const char* ascii;
  const char* unicode;
  const char* form;
  int dimension;
  std::array<double, 3> k0, v1, v2;
  double u_min, u_max;
  bool depends_on_axial_ratios;
};

// The table of a Bravais lattice and the axial-ratio regime its labels hold for ("" when none).
std::span<const KTableEntry> k_table(BravaisLattice lattice);
const char* k_table_regime(BravaisLattice lattice);

// The holohedry of the lattice acting on k in conventional reciprocal coordinates, row-major
// integer matrices (k' = R k).
std::span<const std::array<int, 9>> k_operations(BravaisLattice lattice);

// True when the integer vector g is a translation of the reciprocal lattice: it meets the centring
// condition of the conventional cell (F all even or all odd, I h+k+l even, C h+k even, R obverse
// -h+k+l divisible by 3).
bool allowed_translation(BravaisLattice lattice, const std::array<int, 3>& g);

// The label of k with standard uncertainties su (both conventional reciprocal coordinates). k
// matches an entry when an image R k + G (R of the holohedry, G an allowed translation) lies within
// max(3 su, abs_tol) of it in every component (su carried through |R|). Points win over lines,
// lines over planes; among entries of one kind the closest. "GP" when none matches.
KLabel label_k(BravaisLattice lattice, const std::array<double, 3>& k,
               const std::array<double, 3>& su, double abs_tol = 1e-4);
// The same for a classified cell: unique-axis permutation, rhombohedral to hexagonal axes, and an
// empty general label when the lattice is not tabulated.
KLabel label_k(const LatticeClass& lattice, const std::array<double, 3>& k,
               const std::array<double, 3>& su, double abs_tol = 1e-4);

// Dimension of the set of k with the same symmetry (site symmetry of k in reciprocal space): 0 to
// 3, from the operations that fix k modulo allowed translations within abs_tol. Independent of the
// tables.
int k_site_dimension(BravaisLattice lattice, const std::array<double, 3>& k, double abs_tol);

// Conventional to primitive setting. P_ji (row j, column i, stored P[3 * j + i]) is the coefficient
// of the conventional a_j in the primitive a_p,i, divided by `denominator`: a_p,i = sum_j a_j P_ji.
// k components then transform as k_p,i = sum_j P_ji k_j (k . a_p,i).
struct PrimitiveSetting {
  std::array<int, 9> P;
  int denominator;
  char centring;  // 'P', 'F', 'I', 'C', 'R'
};

PrimitiveSetting primitive_setting(BravaisLattice lattice);
// By centring code: 1 P, 2 R (obverse hexagonal), 3 F, 4 I, 5 C; other codes as P.
PrimitiveSetting primitive_setting(int lattice);
std::array<double, 3> k_primitive(BravaisLattice lattice, const std::array<double, 3>& k_conv);
std::array<double, 3> k_primitive(int lattice, const std::array<double, 3>& k_conv);

}  // namespace magnolite
