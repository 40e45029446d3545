// Symmetry labels of a propagation vector from the tables of each Bravais lattice.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "geometry/lattice.h"

namespace magnolite {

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

// The label of k with standard uncertainties su (both in the reciprocal basis of the cell). k is
// taken into the basis of the tables (Lattice::to_conventional: unique axis b, rhombohedral axes
// to hexagonal ones; su carried through the absolute values of that matrix). k matches an entry
// when an image R k + G (R an operation of the lattice in that basis, G an allowed translation)
// lies within max(3 su, abs_tol) of it in every component (su carried through |R|). Points win
// over lines, lines over planes; among entries of one kind the closest. "GP" when none matches;
// an empty general label when the lattice is not tabulated.
KLabel label_k(const Lattice& lattice, const std::array<double, 3>& k,
               const std::array<double, 3>& su, double abs_tol = 1e-4);

// The closest table entry of exactly `dimension` (0 point, 1 line, 2 plane) that k matches, by
// the rule of label_k; nullopt when none does, for another dimension, or when the lattice is not
// tabulated.
std::optional<KLabel> table_label(const Lattice& lattice, const std::array<double, 3>& k,
                                  const std::array<double, 3>& su, double abs_tol, int dimension);

}  // namespace magnolite
