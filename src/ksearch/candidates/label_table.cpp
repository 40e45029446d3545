// Special points, lines and planes of the representation domains, per Bravais lattice, as data.
//
// Coordinates are in the conventional reciprocal basis (hR: hexagonal axes, obverse; monoclinic: b
// unique). Labels follow Cracknell, Davies, Miller and Love (Kronecker Product Tables, vol. 1,
// 1979) as written by the Bilbao Crystallographic Server (KVEC). Each k-vector type is given once
// (one representative segment of a line); label_k brings k onto it with the holohedry and the
// reciprocal-lattice translations. The literature gives no label to symmetry planes: they are
// tabulated with an empty label, and so are the lines of the centred lattices whose domain changes
// with the axial ratios, whose labels are not reproduced here.
#include "ksearch/candidates/labels.h"

namespace magnolite {

// The tables' one-letter shorthands in a scope of their own, out of sight of the sources compiled
// with this one in a unity build.
namespace {
namespace tables {

constexpr double h = 0.5, q = 0.25, t = 1.0 / 3.0;
constexpr std::array<double, 3> o{0, 0, 0};

constexpr KTableEntry point(const char* ascii, const char* unicode, const char* form,
                            std::array<double, 3> k0, bool ratio = false) {
  return {ascii, unicode, form, 0, k0, o, o, 0, 0, ratio};
}
constexpr KTableEntry line(const char* ascii, const char* unicode, const char* form,
                           std::array<double, 3> k0, std::array<double, 3> v1, double u_min,
                           double u_max, bool ratio = false) {
  return {ascii, unicode, form, 1, k0, v1, o, u_min, u_max, ratio};
}
constexpr KTableEntry plane(const char* form, std::array<double, 3> k0, std::array<double, 3> v1,
                            std::array<double, 3> v2, bool ratio = false) {
  return {"", "", form, 2, k0, v1, v2, 0, 0, ratio};
}

constexpr std::array<double, 3> ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};

// Triclinic P-1: the eight points of inversion symmetry.
constexpr KTableEntry aP[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}),    point("X", "X", "(1/2,0,0)", {h, 0, 0}),
    point("Y", "Y", "(0,1/2,0)", {0, h, 0}),   point("Z", "Z", "(0,0,1/2)", {0, 0, h}),
    point("V", "V", "(1/2,1/2,0)", {h, h, 0}), point("U", "U", "(1/2,0,1/2)", {h, 0, h}),
    point("T", "T", "(0,1/2,1/2)", {0, h, h}), point("R", "R", "(1/2,1/2,1/2)", {h, h, h}),
};

// Monoclinic P2/m, b unique: lines along the 2-fold axis b, planes normal to it.
constexpr KTableEntry mP[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}),
    point("Y", "Y", "(1/2,0,0)", {h, 0, 0}),
    point("Z", "Z", "(0,1/2,0)", {0, h, 0}),
    point("B", "B", "(0,0,1/2)", {0, 0, h}),
    point("C", "C", "(1/2,1/2,0)", {h, h, 0}),
    point("D", "D", "(0,1/2,1/2)", {0, h, h}),
    point("A", "A", "(1/2,0,1/2)", {h, 0, h}),
    point("E", "E", "(1/2,1/2,1/2)", {h, h, h}),
    line("LD", "Λ", "(0,u,0)", {0, 0, 0}, ey, 0, h),
    line("V", "V", "(1/2,u,0)", {h, 0, 0}, ey, 0, h),
    line("W", "W", "(0,u,1/2)", {0, 0, h}, ey, 0, h),
    line("U", "U", "(1/2,u,1/2)", {h, 0, h}, ey, 0, h),
    plane("(u,0,v)", {0, 0, 0}, ex, ez),
    plane("(u,1/2,v)", {0, h, 0}, ex, ez),
};

// Monoclinic C2/m, b unique (C: h+k even). Unlabelled lines: see the file header.
constexpr KTableEntry mC[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}, true),
    point("", "", "(0,1,0)", {0, 1, 0}, true),
    point("", "", "(0,0,1/2)", {0, 0, h}, true),
    point("", "", "(0,1,1/2)", {0, 1, h}, true),
    point("", "", "(1/2,1/2,0)", {h, h, 0}, true),
    point("", "", "(1/2,1/2,1/2)", {h, h, h}, true),
    line("", "", "(0,u,0)", {0, 0, 0}, ey, 0, 1, true),
    line("", "", "(0,u,1/2)", {0, 0, h}, ey, 0, 1, true),
    plane("(u,0,v)", {0, 0, 0}, ex, ez, true),
};

// Orthorhombic Pmmm.
constexpr KTableEntry oP[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}),
    point("X", "X", "(1/2,0,0)", {h, 0, 0}),
    point("Y", "Y", "(0,1/2,0)", {0, h, 0}),
    point("Z", "Z", "(0,0,1/2)", {0, 0, h}),
    point("S", "S", "(1/2,1/2,0)", {h, h, 0}),
    point("U", "U", "(1/2,0,1/2)", {h, 0, h}),
    point("T", "T", "(0,1/2,1/2)", {0, h, h}),
    point("R", "R", "(1/2,1/2,1/2)", {h, h, h}),
    line("SM", "Σ", "(u,0,0)", {0, 0, 0}, ex, 0, h),
    line("DT", "Δ", "(0,u,0)", {0, 0, 0}, ey, 0, h),
    line("LD", "Λ", "(0,0,u)", {0, 0, 0}, ez, 0, h),
    line("D", "D", "(1/2,u,0)", {h, 0, 0}, ey, 0, h),
    line("C", "C", "(u,1/2,0)", {0, h, 0}, ex, 0, h),
    line("A", "A", "(u,0,1/2)", {0, 0, h}, ex, 0, h),
    line("B", "B", "(0,u,1/2)", {0, 0, h}, ey, 0, h),
    line("G", "G", "(1/2,0,u)", {h, 0, 0}, ez, 0, h),
    line("H", "H", "(0,1/2,u)", {0, h, 0}, ez, 0, h),
    line("E", "E", "(1/2,1/2,u)", {h, h, 0}, ez, 0, h),
    line("P", "P", "(1/2,u,1/2)", {h, 0, h}, ey, 0, h),
    line("Q", "Q", "(u,1/2,1/2)", {0, h, h}, ex, 0, h),
    plane("(u,v,0)", {0, 0, 0}, ex, ey),
    plane("(u,v,1/2)", {0, 0, h}, ex, ey),
    plane("(u,0,v)", {0, 0, 0}, ex, ez),
    plane("(u,1/2,v)", {0, h, 0}, ex, ez),
    plane("(0,u,v)", {0, 0, 0}, ey, ez),
    plane("(1/2,u,v)", {h, 0, 0}, ey, ez),
};

// Orthorhombic Cmmm (C: h+k even). Points as in the literature for C-centred orthorhombic; lines
// unlabelled.
constexpr KTableEntry oC[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}, true),
    point("Y", "Y", "(0,1,0)", {0, 1, 0}, true),
    point("Z", "Z", "(0,0,1/2)", {0, 0, h}, true),
    point("T", "T", "(0,1,1/2)", {0, 1, h}, true),
    point("S", "S", "(1/2,1/2,0)", {h, h, 0}, true),
    point("R", "R", "(1/2,1/2,1/2)", {h, h, h}, true),
    line("", "", "(u,0,0)", {0, 0, 0}, ex, 0, 1, true),
    line("", "", "(0,u,0)", {0, 0, 0}, ey, 0, 1, true),
    line("", "", "(u,0,1/2)", {0, 0, h}, ex, 0, 1, true),
    line("", "", "(0,u,1/2)", {0, 0, h}, ey, 0, 1, true),
    line("", "", "(0,0,u)", {0, 0, 0}, ez, 0, h, true),
    line("", "", "(0,1,u)", {0, 1, 0}, ez, 0, h, true),
    line("", "", "(1/2,1/2,u)", {h, h, 0}, ez, 0, h, true),
    plane("(u,v,0)", {0, 0, 0}, ex, ey, true),
    plane("(u,v,1/2)", {0, 0, h}, ex, ey, true),
    plane("(u,0,v)", {0, 0, 0}, ex, ez, true),
    plane("(0,u,v)", {0, 0, 0}, ey, ez, true),
};

// Orthorhombic Fmmm (h, k, l all even or all odd).
constexpr KTableEntry oF[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}, true),
    point("T", "T", "(1,0,0)", {1, 0, 0}, true),
    point("Y", "Y", "(0,1,0)", {0, 1, 0}, true),
    point("Z", "Z", "(0,0,1)", {0, 0, 1}, true),
    point("L", "L", "(1/2,1/2,1/2)", {h, h, h}, true),
    line("", "", "(u,0,0)", {0, 0, 0}, ex, 0, 1, true),
    line("", "", "(0,u,0)", {0, 0, 0}, ey, 0, 1, true),
    line("", "", "(0,0,u)", {0, 0, 0}, ez, 0, 1, true),
    line("", "", "(u,0,1)", {0, 0, 1}, ex, 0, 1, true),
    line("", "", "(0,u,1)", {0, 0, 1}, ey, 0, 1, true),
    line("", "", "(1,0,u)", {1, 0, 0}, ez, 0, 1, true),
    plane("(u,v,0)", {0, 0, 0}, ex, ey, true),
    plane("(u,0,v)", {0, 0, 0}, ex, ez, true),
    plane("(0,u,v)", {0, 0, 0}, ey, ez, true),
};

// Orthorhombic Immm (h+k+l even).
constexpr KTableEntry oI[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}, true),
    point("", "", "(0,0,1)", {0, 0, 1}, true),
    point("T", "T", "(1/2,1/2,0)", {h, h, 0}, true),
    point("S", "S", "(0,1/2,1/2)", {0, h, h}, true),
    point("R", "R", "(1/2,0,1/2)", {h, 0, h}, true),
    point("W", "W", "(1/2,1/2,1/2)", {h, h, h}, true),
    line("", "", "(u,0,0)", {0, 0, 0}, ex, 0, 1, true),
    line("", "", "(0,u,0)", {0, 0, 0}, ey, 0, 1, true),
    line("", "", "(0,0,u)", {0, 0, 0}, ez, 0, 1, true),
    line("", "", "(1/2,1/2,u)", {h, h, 0}, ez, 0, h, true),
    line("", "", "(1/2,u,1/2)", {h, 0, h}, ey, 0, h, true),
    line("", "", "(u,1/2,1/2)", {0, h, h}, ex, 0, h, true),
    plane("(u,v,0)", {0, 0, 0}, ex, ey, true),
    plane("(u,0,v)", {0, 0, 0}, ex, ez, true),
    plane("(0,u,v)", {0, 0, 0}, ey, ez, true),
};

// Tetragonal P4/mmm.
constexpr KTableEntry tP[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}),
    point("X", "X", "(0,1/2,0)", {0, h, 0}),
    point("M", "M", "(1/2,1/2,0)", {h, h, 0}),
    point("Z", "Z", "(0,0,1/2)", {0, 0, h}),
    point("R", "R", "(0,1/2,1/2)", {0, h, h}),
    point("A", "A", "(1/2,1/2,1/2)", {h, h, h}),
    line("DT", "Δ", "(0,u,0)", {0, 0, 0}, ey, 0, h),
    line("SM", "Σ", "(u,u,0)", {0, 0, 0}, {1, 1, 0}, 0, h),
    line("Y", "Y", "(u,1/2,0)", {0, h, 0}, ex, 0, h),
    line("LD", "Λ", "(0,0,u)", {0, 0, 0}, ez, 0, h),
    line("V", "V", "(1/2,1/2,u)", {h, h, 0}, ez, 0, h),
    line("W", "W", "(0,1/2,u)", {0, h, 0}, ez, 0, h),
    line("U", "U", "(0,u,1/2)", {0, 0, h}, ey, 0, h),
    line("S", "S", "(u,u,1/2)", {0, 0, h}, {1, 1, 0}, 0, h),
    line("T", "T", "(u,1/2,1/2)", {0, h, h}, ex, 0, h),
    plane("(u,v,0)", {0, 0, 0}, ex, ey),
    plane("(u,v,1/2)", {0, 0, h}, ex, ey),
    plane("(u,u,v)", {0, 0, 0}, {1, 1, 0}, ez),
    plane("(0,u,v)", {0, 0, 0}, ey, ez),
    plane("(1/2,u,v)", {h, 0, 0}, ey, ez),
};

// Tetragonal I4/mmm (h+k+l even), regime c > a: (0,0,1) is Z (M when c < a).
constexpr KTableEntry tI[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}, true),
    point("Z", "Z", "(0,0,1)", {0, 0, 1}, true),
    point("X", "X", "(1/2,1/2,0)", {h, h, 0}, true),
    point("N", "N", "(1/2,0,1/2)", {h, 0, h}, true),
    point("P", "P", "(1/2,1/2,1/2)", {h, h, h}, true),
    line("", "", "(0,0,u)", {0, 0, 0}, ez, 0, 1, true),
    line("", "", "(u,u,0)", {0, 0, 0}, {1, 1, 0}, 0, h, true),
    line("", "", "(0,u,0)", {0, 0, 0}, ey, 0, 1, true),
    line("", "", "(1/2,1/2,u)", {h, h, 0}, ez, 0, h, true),
    line("", "", "(-1/2+u,1/2+u,0)", {-h, h, 0}, {1, 1, 0}, 0, h, true),
    line("", "", "(1/2,u,1/2)", {h, 0, h}, ey, 0, h, true),
    plane("(u,v,0)", {0, 0, 0}, ex, ey, true),
    plane("(0,u,v)", {0, 0, 0}, ey, ez, true),
    plane("(u,u,v)", {0, 0, 0}, {1, 1, 0}, ez, true),
};

// Rhombohedral R-3m on hexagonal axes (obverse, -h+k+l = 3n), regime c > sqrt(3/2) a (rhombohedral
// angle below 90 degrees).
constexpr KTableEntry hR[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}, true),
    point("T", "T", "(0,0,3/2)", {0, 0, 1.5}, true),
    point("L", "L", "(1/2,0,1/2)", {h, 0, h}, true),
    point("F", "F", "(1/2,1/2,0)", {h, h, 0}, true),
    line("LD", "Λ", "(0,0,u)", {0, 0, 0}, ez, 0, 1.5, true),
    line("", "", "(u,u,0)", {0, 0, 0}, {1, 1, 0}, 0, h, true),
    line("", "", "(2u,-u,3/2)", {0, 0, 1.5}, {2, -1, 0}, 0, h, true),
    plane("(0,u,v)", {0, 0, 0}, ey, ez, true),
};

// Hexagonal P6/mmm. Lines T and S continue LD and Q beyond K and H (equivalent to M-K and L-H).
constexpr KTableEntry hP[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}),
    point("A", "A", "(0,0,1/2)", {0, 0, h}),
    point("K", "K", "(1/3,1/3,0)", {t, t, 0}),
    point("H", "H", "(1/3,1/3,1/2)", {t, t, h}),
    point("M", "M", "(1/2,0,0)", {h, 0, 0}),
    point("L", "L", "(1/2,0,1/2)", {h, 0, h}),
    line("DT", "Δ", "(0,0,u)", {0, 0, 0}, ez, 0, h),
    line("P", "P", "(1/3,1/3,u)", {t, t, 0}, ez, 0, h),
    line("U", "U", "(1/2,0,u)", {h, 0, 0}, ez, 0, h),
    line("SM", "Σ", "(u,0,0)", {0, 0, 0}, ex, 0, h),
    line("R", "R", "(u,0,1/2)", {0, 0, h}, ex, 0, h),
    line("LD", "Λ", "(u,u,0)", {0, 0, 0}, {1, 1, 0}, 0, t),
    line("T", "T", "(u,u,0)", {0, 0, 0}, {1, 1, 0}, t, h),
    line("Q", "Q", "(u,u,1/2)", {0, 0, h}, {1, 1, 0}, 0, t),
    line("S", "S", "(u,u,1/2)", {0, 0, h}, {1, 1, 0}, t, h),
    plane("(u,v,0)", {0, 0, 0}, ex, ey),
    plane("(u,v,1/2)", {0, 0, h}, ex, ey),
    plane("(u,0,v)", {0, 0, 0}, ex, ez),
    plane("(u,u,v)", {0, 0, 0}, {1, 1, 0}, ez),
};

// Cubic Pm-3m.
constexpr KTableEntry cP[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}),
    point("X", "X", "(0,1/2,0)", {0, h, 0}),
    point("M", "M", "(1/2,1/2,0)", {h, h, 0}),
    point("R", "R", "(1/2,1/2,1/2)", {h, h, h}),
    line("DT", "Δ", "(0,u,0)", {0, 0, 0}, ey, 0, h),
    line("SM", "Σ", "(u,u,0)", {0, 0, 0}, {1, 1, 0}, 0, h),
    line("LD", "Λ", "(u,u,u)", {0, 0, 0}, {1, 1, 1}, 0, h),
    line("Z", "Z", "(u,1/2,0)", {0, h, 0}, ex, 0, h),
    line("T", "T", "(1/2,1/2,u)", {h, h, 0}, ez, 0, h),
    line("S", "S", "(u,1/2,u)", {0, h, 0}, {1, 0, 1}, 0, h),
    plane("(u,v,0)", {0, 0, 0}, ex, ey),
    plane("(u,1/2,v)", {0, h, 0}, ex, ez),
    plane("(u,u,v)", {0, 0, 0}, {1, 1, 0}, ez),
};

// Cubic Fm-3m (h, k, l all even or all odd). K lies on the Sigma line and U (1,1/4,1/4), its
// equivalent, on S; beyond K the line (u,u,0) is equivalent to S.
constexpr KTableEntry cF[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}),
    point("X", "X", "(0,1,0)", {0, 1, 0}),
    point("L", "L", "(1/2,1/2,1/2)", {h, h, h}),
    point("W", "W", "(1/2,1,0)", {h, 1, 0}),
    point("K", "K", "(3/4,3/4,0)", {0.75, 0.75, 0}),
    line("DT", "Δ", "(0,u,0)", {0, 0, 0}, ey, 0, 1),
    line("LD", "Λ", "(u,u,u)", {0, 0, 0}, {1, 1, 1}, 0, h),
    line("SM", "Σ", "(u,u,0)", {0, 0, 0}, {1, 1, 0}, 0, 0.75),
    line("S", "S", "(u,1,u)", {0, 1, 0}, {1, 0, 1}, 0, q),
    line("Z", "Z", "(u,1,0)", {0, 1, 0}, ex, 0, h),
    line("Q", "Q", "(1/2,1/2+u,1/2-u)", {h, h, h}, {0, 1, -1}, 0, h),
    plane("(0,u,v)", {0, 0, 0}, ey, ez),
    plane("(u,u,v)", {0, 0, 0}, {1, 1, 0}, ez),
};

// Cubic Im-3m (h+k+l even). The body diagonal is LD from GM to P and F from P to H.
constexpr KTableEntry cI[] = {
    point("GM", "Γ", "(0,0,0)", {0, 0, 0}),
    point("H", "H", "(1,0,0)", {1, 0, 0}),
    point("N", "N", "(1/2,1/2,0)", {h, h, 0}),
    point("P", "P", "(1/2,1/2,1/2)", {h, h, h}),
    line("DT", "Δ", "(u,0,0)", {0, 0, 0}, ex, 0, 1),
    line("LD", "Λ", "(u,u,u)", {0, 0, 0}, {1, 1, 1}, 0, h),
    line("F", "F", "(u,u,u)", {0, 0, 0}, {1, 1, 1}, h, 1),
    line("SM", "Σ", "(u,u,0)", {0, 0, 0}, {1, 1, 0}, 0, h),
    line("D", "D", "(1/2,1/2,u)", {h, h, 0}, ez, 0, h),
    line("G", "G", "(1,u,u)", {1, 0, 0}, {0, 1, 1}, 0, h),
    plane("(0,u,v)", {0, 0, 0}, ey, ez),
    plane("(u,u,v)", {0, 0, 0}, {1, 1, 0}, ez),
};

}  // namespace tables
}  // namespace

std::span<const KTableEntry> k_table(BravaisLattice lattice) {
  using namespace tables;
  switch (lattice) {
    case BravaisLattice::aP:
      return aP;
    case BravaisLattice::mP:
      return mP;
    case BravaisLattice::mC:
      return mC;
    case BravaisLattice::oP:
      return oP;
    case BravaisLattice::oC:
      return oC;
    case BravaisLattice::oF:
      return oF;
    case BravaisLattice::oI:
      return oI;
    case BravaisLattice::tP:
      return tP;
    case BravaisLattice::tI:
      return tI;
    case BravaisLattice::hR:
      return hR;
    case BravaisLattice::hP:
      return hP;
    case BravaisLattice::cP:
      return cP;
    case BravaisLattice::cF:
      return cF;
    case BravaisLattice::cI:
      return cI;
  }
  return {};
}

const char* k_table_regime(BravaisLattice lattice) {
  switch (lattice) {
    case BravaisLattice::tI:
      return "c > a";
    case BravaisLattice::hR:
      return "c > sqrt(3/2) a on hexagonal axes (rhombohedral angle < 90)";
    case BravaisLattice::mC:
    case BravaisLattice::oC:
    case BravaisLattice::oF:
    case BravaisLattice::oI:
      return "labels of the fixed points only (not checked in every ratio regime); lines "
             "unlabelled";
    default:
      return "";
  }
}

}  // namespace magnolite
