// k labels from the tables, matched with the operations and translations of the lattice.
#include "ksearch/candidates/labels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace magnolite {

namespace {

// Allowed translations as cosets modulo a box of translations that are always allowed.
struct Translations {
  Vec3 period;
  std::vector<Vec3> cosets;
};

// The allowed translations of the lattice, as cosets modulo its period.
Translations translations(const Lattice& lattice) {
  Translations t;
  for (int i = 0; i < 3; ++i) t.period[i] = lattice.translation_period()[i];
  for (const auto& c : lattice.translation_cosets()) {
    t.cosets.push_back({double(c[0]), double(c[1]), double(c[2])});
  }
  return t;
}

// The allowed translation of the given coset nearest to `target`, component by component.
Vec3 nearest_translation(const Translations& tr, const Vec3& coset, const Vec3& target) {
  Vec3 g;
  for (int i = 0; i < 3; ++i) {
    g[i] = coset[i] + tr.period[i] * std::round((target[i] - coset[i]) / tr.period[i]);
  }
  return g;
}

Vec3 apply_abs(const IntMatrix3& op, const Vec3& v) {
  const std::array<int, 9>& r = op.m;
  Vec3 o;
  for (int i = 0; i < 3; ++i) {
    o[i] =
        std::abs(r[3 * i]) * v[0] + std::abs(r[3 * i + 1]) * v[1] + std::abs(r[3 * i + 2]) * v[2];
  }
  return o;
}

// Largest |r_i| / tol_i of the residual of d = image - k0 from the entry, its parameters fitted by
// least squares weighted with 1 / tol^2 (a line's u kept within its segment).
double entry_score(const KTableEntry& e, const Vec3& d, const Vec3& tol) {
  Vec3 r = d;
  if (e.dimension == 1) {
    double num = 0, den = 0;
    for (int i = 0; i < 3; ++i) {
      const double w = 1.0 / (tol[i] * tol[i]);
      num += w * d[i] * e.v1[i];
      den += w * e.v1[i] * e.v1[i];
    }
    const double u = std::clamp(num / den, e.u_min, e.u_max);
    for (int i = 0; i < 3; ++i) r[i] = d[i] - u * e.v1[i];
  } else if (e.dimension == 2) {
    double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
    for (int i = 0; i < 3; ++i) {
      const double w = 1.0 / (tol[i] * tol[i]);
      a11 += w * e.v1[i] * e.v1[i];
      a12 += w * e.v1[i] * e.v2[i];
      a22 += w * e.v2[i] * e.v2[i];
      b1 += w * d[i] * e.v1[i];
      b2 += w * d[i] * e.v2[i];
    }
    const double det = a11 * a22 - a12 * a12;
    const double u = (b1 * a22 - b2 * a12) / det;
    const double w = (a11 * b2 - a12 * b1) / det;
    for (int i = 0; i < 3; ++i) r[i] = d[i] - u * e.v1[i] - w * e.v2[i];
  }
  double score = 0;
  for (int i = 0; i < 3; ++i) score = std::max(score, std::abs(r[i]) / tol[i]);
  return score;
}

Vec3 reduce(const Vec3& k, const Translations& tr) {
  Vec3 r;
  for (int i = 0; i < 3; ++i) r[i] = k[i] - tr.period[i] * std::round(k[i] / tr.period[i]);
  return r;
}

// The best entry of one dimension that an image of kk matches, kk and ss in the basis of the
// table, with its score; nullptr when none matches.
struct Match {
  const KTableEntry* entry = nullptr;
  double score = 0;
};

Match best_entry(std::span<const KTableEntry> table, const Lattice& conv, const Translations& tr,
                 const Vec3& kk, const Vec3& ss, double abs_tol, int dim) {
  const Vec3 kr = reduce(kk, tr);
  Match best;
  for (const IntMatrix3& op : conv.operations()) {
    const Vec3 image = op.multiply(kr);
    const Vec3 spread = apply_abs(op, ss);
    Vec3 tol;
    for (int i = 0; i < 3; ++i) tol[i] = std::max(3.0 * spread[i], abs_tol);
    for (const KTableEntry& e : table) {
      if (e.dimension != dim) continue;
      // Translations near the one that brings the image onto the middle of the entry.
      const double mid = e.dimension == 1 ? 0.5 * (e.u_min + e.u_max) : 0.0;
      Vec3 target;
      for (int i = 0; i < 3; ++i) target[i] = e.k0[i] + mid * e.v1[i] - image[i];
      // One period either way along the components the entry spans (a point needs none).
      int span[3];
      for (int i = 0; i < 3; ++i) span[i] = e.v1[i] != 0 || e.v2[i] != 0 ? 1 : 0;
      for (const Vec3& coset : tr.cosets) {
        const Vec3 g0 = nearest_translation(tr, coset, target);
        for (int n = 0; n < 27; ++n) {
          const int step[3] = {n % 3 - 1, (n / 3) % 3 - 1, n / 9 - 1};
          if (std::abs(step[0]) > span[0] || std::abs(step[1]) > span[1] ||
              std::abs(step[2]) > span[2]) {
            continue;
          }
          Vec3 d;
          for (int i = 0; i < 3; ++i) d[i] = image[i] + g0[i] + step[i] * tr.period[i] - e.k0[i];
          const double score = entry_score(e, d, tol);
          if (score <= 1.0 && (best.entry == nullptr || score < best.score)) {
            best.entry = &e;
            best.score = score;
          }
        }
      }
    }
  }
  return best;
}

// k and su in the basis of the tables, and the lattice in that basis.
struct TableFrame {
  Lattice conv;
  Vec3 kk, ss;
};

TableFrame table_frame(const Lattice& lattice, const Vec3& k, const Vec3& su) {
  const IntMatrix3 t = lattice.to_conventional();
  return {lattice.conventional_frame(), t.multiply(k), apply_abs(t, su)};
}

KLabel label_of(const KTableEntry& e) {
  return {e.ascii, e.unicode, e.dimension, e.depends_on_axial_ratios, e.form};
}

}  // namespace

KLabel label_k(const Lattice& lattice, const std::array<double, 3>& k,
               const std::array<double, 3>& su, double abs_tol) {
  if (!lattice.tabulated()) return {"", "", 3, false, ""};
  const TableFrame f = table_frame(lattice, k, su);
  const Translations tr = translations(f.conv);
  const std::span<const KTableEntry> table = k_table(lattice.bravais());
  for (int dim = 0; dim <= 2; ++dim) {
    const Match m = best_entry(table, f.conv, tr, f.kk, f.ss, abs_tol, dim);
    if (m.entry != nullptr) return label_of(*m.entry);
  }
  return {"GP", "GP", 3, false, "(u,v,w)"};
}

std::optional<KLabel> table_label(const Lattice& lattice, const std::array<double, 3>& k,
                                  const std::array<double, 3>& su, double abs_tol, int dimension) {
  if (!lattice.tabulated() || dimension < 0 || dimension > 2) return std::nullopt;
  const TableFrame f = table_frame(lattice, k, su);
  const Match m = best_entry(k_table(lattice.bravais()), f.conv, translations(f.conv), f.kk, f.ss,
                             abs_tol, dimension);
  if (m.entry == nullptr) return std::nullopt;
  return label_of(*m.entry);
}

}  // namespace magnolite
