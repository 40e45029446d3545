// Seeded propagation-vector problems with a known answer: a lattice, a true k, the lowest distinct
// satellite positions as noisy 2theta observations, and the observation file that holds them.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/lattice.h"
#include "geometry/parent_table.h"
#include "problem/problem_record.h"
#include "problem/units.h"
#include "support/gen.h"

namespace magnolite::testing {

// The lattices drawn: Bravais symbol, centring code of the k search and crystal family.
enum class KFamily {
  cubic,
  tetragonal,
  orthorhombic,
  hexagonal,
  rhombohedral,
  monoclinic,
  triclinic
};
struct KLatticeKind {
  const char* name;
  int centring;  // 1 P, 2 R on hexagonal indices, 3 F, 4 I, 5 C
  KFamily family;
};
inline constexpr std::array<KLatticeKind, 14> k_lattice_kinds = {{
    {"cP", 1, KFamily::cubic},
    {"cF", 3, KFamily::cubic},
    {"cI", 4, KFamily::cubic},
    {"tP", 1, KFamily::tetragonal},
    {"tI", 4, KFamily::tetragonal},
    {"oP", 1, KFamily::orthorhombic},
    {"oC", 5, KFamily::orthorhombic},
    {"oF", 3, KFamily::orthorhombic},
    {"oI", 4, KFamily::orthorhombic},
    {"hP", 1, KFamily::hexagonal},
    {"hR", 2, KFamily::rhombohedral},
    {"mP", 1, KFamily::monoclinic},
    {"mC", 5, KFamily::monoclinic},
    {"aP", 1, KFamily::triclinic},
}};

// What kind of vector the truth is, by the dimension of its symmetry locus.
enum class KTruthKind { special, line, plane, general, zero };
inline const char* truth_kind_name(KTruthKind kind) {
  switch (kind) {
    case KTruthKind::special:
      return "special";
    case KTruthKind::line:
      return "line";
    case KTruthKind::plane:
      return "plane";
    case KTruthKind::general:
      return "general";
    case KTruthKind::zero:
      return "zero";
  }
  return "?";
}

// Everything a problem is made of before the observations are computed; draw_k_problem fills it
// from a seed, a caller may then set any field (a hand-set k, parents, flags) and build.
struct KProblemDraw {
  std::uint32_t seed = 0;
  int lattice_kind = 0;  // index into k_lattice_kinds
  std::array<float, 6> cell{};
  std::array<double, 3> k{};
  KTruthKind kind = KTruthKind::general;
  int n_peaks = 3;               // the lowest distinct positions kept
  float tolerance = 0.1f;        // degrees 2theta
  float noise = 0.2f;            // sigma of the 2theta noise as a fraction of the tolerance
  float wavelength = 2.0f;       // angstrom
  float two_theta_max = 120.0f;  // degrees
  int harmonic_index = 0;        // also the satellites h - n k when not 0
  // Parents to observe instead of the lowest positions: each gives the satellite h - k.
  std::vector<std::array<int, 3>> parents;
  // K2 and the grid: flags as in the observation file, ranges only when given.
  int k_axis = 0;
  int kx_eq_ky = 0, kz_zero = 0, ky_eq_kz = 0, kx_zero = 0, kx_eq_kz = 0, ky_zero = 0;
  bool ranges_given = false;
  std::array<float, 6> ranges{0, 1, 0, 1, 0, 1};
  std::array<int, 3> divisions{20, 20, 20};
  float r_max = 10.0f;

  const KLatticeKind& lattice() const {
    return k_lattice_kinds[static_cast<std::size_t>(lattice_kind)];
  }
};

// A built problem: the record as the reader fills it, its observation file, and the truth.
struct KProblem {
  KProblemDraw draw;
  ProblemRecord problem;
  std::string sat_text;
  std::vector<double> s_exact;  // the satellite positions observed, before the noise (1/angstrom)
};

namespace k_gen_detail {

constexpr std::array<double, 7> special_values = {0, 0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 1};

// Gaussian deviate by Box-Muller from Gen's uniform numbers (the library's normal_distribution
// differs between standard libraries).
inline double gaussian(Gen& g) {
  const double u1 = std::max(g.uniform(), 1e-12);
  const double u2 = g.uniform();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

inline double frac(double x) { return x - std::floor(x); }

inline std::array<float, 6> draw_cell(Gen& g, KFamily family) {
  auto len = [&g] { return g.uniform(3.0f, 12.0f); };
  const float a = len();
  switch (family) {
    case KFamily::cubic:
      return {a, a, a, 90, 90, 90};
    case KFamily::tetragonal:
      return {a, a, len(), 90, 90, 90};
    case KFamily::hexagonal:
    case KFamily::rhombohedral:
      return {a, a, len(), 90, 90, 120};
    case KFamily::orthorhombic: {
      // Distinct lengths, so that the metric has no higher symmetry by accident.
      std::array<float, 3> l{a, len(), len()};
      for (int i = 1; i < 3; ++i)
        while (std::fabs(l[i] - l[0]) < 0.3f || (i == 2 && std::fabs(l[2] - l[1]) < 0.3f))
          l[i] = len();
      return {l[0], l[1], l[2], 90, 90, 90};
    }
    case KFamily::monoclinic: {
      const float b = len(), c = len();
      return {a, b, c, 90, g.uniform(95.0f, 120.0f), 90};
    }
    case KFamily::triclinic:
      return {a,
              len(),
              len(),
              g.uniform(75.0f, 105.0f),
              g.uniform(75.0f, 105.0f),
              g.uniform(95.0f, 120.0f)};
  }
  return {a, a, a, 90, 90, 90};
}

// The ops s R (s = +-1) that map k onto itself modulo an allowed G; the dimension of the space
// they all fix is the dimension of the locus of k.
inline int locus_dimension(const std::array<double, 3>& k, const std::vector<IntMatrix3>& ops,
                           int lattice) {
  std::vector<std::array<double, 3>> rows;
  for (const IntMatrix3& r : ops) {
    for (int s : {1, -1}) {
      std::array<double, 3> d{};
      std::array<long, 3> gi{};
      bool integral = true;
      for (int i = 0; i < 3; ++i) {
        double rk = 0;
        for (int j = 0; j < 3; ++j) rk += r.m[static_cast<std::size_t>(3 * i + j)] * k[j];
        d[i] = s * rk - k[i];
        gi[i] = std::lround(d[i]);
        integral = integral && std::fabs(d[i] - static_cast<double>(gi[i])) < 1e-9;
      }
      if (!integral || !centring_allows(lattice, gi[0], gi[1], gi[2])) continue;
      for (int i = 0; i < 3; ++i) {
        std::array<double, 3> row{};
        for (int j = 0; j < 3; ++j)
          row[j] = s * r.m[static_cast<std::size_t>(3 * i + j)] - (i == j ? 1.0 : 0.0);
        rows.push_back(row);
      }
    }
  }
  // Rank by elimination with partial pivoting.
  int rank = 0;
  for (int col = 0; col < 3 && rank < static_cast<int>(rows.size()); ++col) {
    std::size_t best = static_cast<std::size_t>(rank);
    for (std::size_t r = best; r < rows.size(); ++r)
      if (std::fabs(rows[r][col]) > std::fabs(rows[best][col])) best = r;
    if (std::fabs(rows[best][col]) < 1e-9) continue;
    std::swap(rows[best], rows[static_cast<std::size_t>(rank)]);
    const auto& p = rows[static_cast<std::size_t>(rank)];
    for (std::size_t r = static_cast<std::size_t>(rank) + 1; r < rows.size(); ++r) {
      const double f = rows[r][col] / p[col];
      for (int j = 0; j < 3; ++j) rows[r][j] -= f * p[j];
    }
    ++rank;
  }
  return 3 - rank;
}

inline bool is_zero(const std::array<double, 3>& k, const std::vector<IntMatrix3>& ops,
                    int lattice) {
  (void)ops;  // k ~ 0 when k itself is a translation the centring allows
  std::array<long, 3> n{};
  for (int i = 0; i < 3; ++i) {
    n[i] = std::lround(k[i]);
    if (std::fabs(k[i] - static_cast<double>(n[i])) > 1e-9) return false;
  }
  return centring_allows(lattice, n[0], n[1], n[2]);
}

// A component away from the special values, so that a vector on a line is not a point.
inline double draw_free(Gen& g, double lo, double hi) {
  for (;;) {
    const double x = lo + g.uniform() * (hi - lo);
    bool near = false;
    for (double v : special_values) near = near || std::fabs(x - v) < 0.03;
    if (!near) return x;
  }
}

inline std::array<double, 3> draw_special(Gen& g, const std::vector<IntMatrix3>& ops, int lattice) {
  std::array<double, 3> k{0.5, 0.5, 0.5};
  for (int attempt = 0; attempt < 200; ++attempt) {
    for (double& c : k) c = special_values[static_cast<std::size_t>(g.below(7))];
    if (is_zero(k, ops, lattice)) continue;
    // Prefer a symmetry point of the lattice; late attempts take any special vector.
    if (attempt >= 150 || locus_dimension(k, ops, lattice) == 0) return k;
  }
  return k;
}

// A point on a symmetry line: a base of components 0, 1/2 (and 1/3 on hexagonal axes) plus
// g times a direction; kept when the locus of the result is a line.
inline bool draw_line(Gen& g, const std::vector<IntMatrix3>& ops, int lattice, bool hex_axes,
                      std::array<double, 3>& k) {
  static constexpr std::array<std::array<int, 3>, 10> directions = {{{1, 0, 0},
                                                                     {0, 1, 0},
                                                                     {0, 0, 1},
                                                                     {1, 1, 0},
                                                                     {1, 1, 1},
                                                                     {1, -1, 0},
                                                                     {1, 0, 1},
                                                                     {0, 1, 1},
                                                                     {1, 2, 0},
                                                                     {2, 1, 0}}};
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto& d = directions[static_cast<std::size_t>(g.below(10))];
    const double t = draw_free(g, 0.05, 0.45);
    for (int i = 0; i < 3; ++i) {
      const int pick = g.below(hex_axes ? 4 : 3);
      const double base = pick == 0 || pick == 1 ? 0.0 : pick == 2 ? 0.5 : 1.0 / 3;
      k[static_cast<std::size_t>(i)] = frac(base + t * d[static_cast<std::size_t>(i)]);
    }
    if (locus_dimension(k, ops, lattice) == 1) return true;
  }
  return false;
}

}  // namespace k_gen_detail

// The parameters of problem `seed`: lattice, cell, k (45 % special, 30 % on a line, 20 %
// general, 5 % zero; a triclinic line draw becomes general), 3 to 14 peaks, tolerance 0.08 to
// 0.15 degrees, noise 0.1 to 0.4 of the tolerance, wavelength 1.5 to 2.5 angstrom.
inline KProblemDraw draw_k_problem(std::uint32_t seed) {
  using namespace k_gen_detail;
  Gen g(seed);
  KProblemDraw d;
  d.seed = seed;
  d.lattice_kind = g.below(static_cast<int>(k_lattice_kinds.size()));
  const KLatticeKind& lk = d.lattice();
  d.cell = draw_cell(g, lk.family);
  d.n_peaks = 3 + g.below(12);
  d.tolerance = g.uniform(0.08f, 0.15f);
  d.noise = g.uniform(0.1f, 0.4f);
  d.wavelength = g.uniform(1.5f, 2.5f);
  d.two_theta_max = g.uniform(80.0f, 150.0f);
  const auto ops = Lattice(d.cell, lk.centring).operations();
  const double u = g.uniform();
  const bool hex_axes = lk.family == KFamily::hexagonal || lk.family == KFamily::rhombohedral;
  if (u < 0.45) {
    d.kind = KTruthKind::special;
    d.k = draw_special(g, ops, lk.centring);
  } else if (u < 0.75 && draw_line(g, ops, lk.centring, hex_axes, d.k)) {
    d.kind = KTruthKind::line;
  } else if (u < 0.95) {
    d.kind = KTruthKind::general;
    for (double& c : d.k) c = draw_free(g, 0.02, 0.98);
  } else {
    d.kind = KTruthKind::zero;
    d.k = {0, 0, 0};
  }
  return d;
}

// The kind of a hand-set vector, by the dimension of its locus.
inline KTruthKind truth_kind_of(const std::array<double, 3>& k, const std::array<float, 6>& cell,
                                int lattice) {
  const auto ops = Lattice(cell, lattice).operations();
  if (k_gen_detail::is_zero(k, ops, lattice)) return KTruthKind::zero;
  switch (k_gen_detail::locus_dimension(k, ops, lattice)) {
    case 0:
      return KTruthKind::special;
    case 1:
      return KTruthKind::line;
    case 2:
      return KTruthKind::plane;
    default:
      return KTruthKind::general;
  }
}

// The observation file of a problem (2theta data, automatic grid unless ranges are given).
inline std::string k_sat_text(const ProblemRecord& p, const std::string& title) {
  std::string s;
  char buf[160];
  auto line = [&](const char* fmt, auto... v) {
    std::snprintf(buf, sizeof buf, fmt, v...);
    s += buf;
    s += '\n';
  };
  s += title + "\n";
  line("%d %.4f %d 1 1 1", p.NOBS, static_cast<double>(p.tolerance), std::max(p.Nsol, 1));
  line("%.5f %.5f %.5f %.4f %.4f %.4f %.5f", double{p.cell[0]}, double{p.cell[1]},
       double{p.cell[2]}, double{p.cell[3]}, double{p.cell[4]}, double{p.cell[5]},
       double{p.wavelength});
  for (int i = 0; i < p.NOBS; ++i) line("%.4f", double{p.tth_obs[i]});
  line("%d %d", p.lattice, p.harmonic_index);
  line("%d %d %d %d %d %d %d %d", p.k_axis, p.kx_eq_ky, p.kz_zero, p.ky_eq_kz, p.kx_zero,
       p.kx_eq_kz, p.ky_zero, p.k_ranges_given);
  if (p.k_ranges_given != 0) {
    line("%g %g %g %g %g %g", double{p.Kxmin}, double{p.Kxmax}, double{p.Kymin}, double{p.Kymax},
         double{p.Kzmin}, double{p.Kzmax});
    line("%d %d %d", p.ndiv_x, p.ndiv_y, p.ndiv_z);
  }
  line("%.2f", double{p.r_max});
  return s;
}

// The observations of a draw: the lowest distinct satellite positions |h - k| (and |h - n k|
// with a harmonic) over the parents the centring allows, up to two_theta_max, positions closer
// than half the tolerance counted once; or the satellites of the given parents. Each 2theta gets
// Gaussian noise, clipped at 0.9 of the tolerance so that the truth explains every peak, and is
// rounded to the 4 decimals of the file. Fewer than n_peaks when the range holds fewer.
inline KProblem build_k_problem(const KProblemDraw& d) {
  using namespace k_gen_detail;
  KProblem out;
  out.draw = d;
  const KMetric m = k_metric(d.cell);
  const int lattice = d.lattice().centring;
  const double lambda = d.wavelength;
  auto tth_of = [lambda](double s) { return 2.0 * std::asin(lambda * s / 2) * 57.29577951308232; };
  const double s_limit = 2.0 * std::sin(0.5 * d.two_theta_max * 0.017453292519943295) / lambda;

  std::vector<double> positions;
  auto add = [&](double x, double y, double z) {
    const double s = std::sqrt(std::max(0.0, k_q(m, x, y, z)));
    if (s > 1e-6 && s <= s_limit) positions.push_back(s);
  };
  if (!d.parents.empty()) {
    for (const auto& h : d.parents) add(h[0] - d.k[0], h[1] - d.k[1], h[2] - d.k[2]);
  } else {
    const double order = d.harmonic_index;
    const double extent = 1.0 + std::fabs(order);
    std::array<int, 3> hmax{};
    for (int i = 0; i < 3; ++i)
      hmax[static_cast<std::size_t>(i)] =
          static_cast<int>(s_limit * d.cell[static_cast<std::size_t>(i)] + extent);
    for (int h = -hmax[0]; h <= hmax[0]; ++h)
      for (int k = -hmax[1]; k <= hmax[1]; ++k)
        for (int l = -hmax[2]; l <= hmax[2]; ++l) {
          if (!centring_allows(lattice, h, k, l)) continue;
          add(h - d.k[0], k - d.k[1], l - d.k[2]);
          if (d.harmonic_index != 0)
            add(h - order * d.k[0], k - order * d.k[1], l - order * d.k[2]);
        }
  }
  std::sort(positions.begin(), positions.end());
  std::vector<double> kept;
  for (double s : positions) {
    if (static_cast<int>(kept.size()) >= (d.parents.empty() ? d.n_peaks : max_obs)) break;
    const bool merged = !kept.empty() && tth_of(s) - tth_of(kept.back()) < 0.5 * d.tolerance;
    if (merged && d.parents.empty()) continue;
    kept.push_back(s);
  }
  out.s_exact = kept;

  Gen g(d.seed * 2654435761u + 12345u);
  ProblemRecord& p = out.problem;
  p.title = "generated k problem " + std::to_string(d.seed) + " " + d.lattice().name;
  p.NOBS = static_cast<int>(kept.size());
  p.tolerance = d.tolerance;
  p.Nsol = 5;
  p.Idat = 1;
  p.Ind = 1;
  p.Kvt = 1;
  p.cell = d.cell;
  p.wavelength = d.wavelength;
  p.lattice = lattice;
  p.harmonic_index = d.harmonic_index;
  p.k_axis = d.k_axis;
  p.kx_eq_ky = d.kx_eq_ky;
  p.kz_zero = d.kz_zero;
  p.ky_eq_kz = d.ky_eq_kz;
  p.kx_zero = d.kx_zero;
  p.kx_eq_kz = d.kx_eq_kz;
  p.ky_zero = d.ky_zero;
  p.k_ranges_given = d.ranges_given ? 1 : 0;
  if (d.ranges_given) {
    p.Kxmin = d.ranges[0], p.Kxmax = d.ranges[1];
    p.Kymin = d.ranges[2], p.Kymax = d.ranges[3];
    p.Kzmin = d.ranges[4], p.Kzmax = d.ranges[5];
    p.ndiv_x = d.divisions[0], p.ndiv_y = d.divisions[1], p.ndiv_z = d.divisions[2];
  }
  p.r_max = d.r_max;
  std::vector<float> tth;
  const double sigma = d.noise * d.tolerance, clip = 0.9 * d.tolerance;
  for (double s : kept) {
    const double e = std::clamp(sigma * gaussian(g), -clip, clip);
    tth.push_back(static_cast<float>(std::round((tth_of(s) + e) * 1e4) / 1e4));
  }
  std::sort(tth.begin(), tth.end());
  for (int i = 0; i < p.NOBS; ++i) {
    const float t = tth[static_cast<std::size_t>(i)];
    p.obs_value[i] = p.tth_obs[i] = t;
    p.sobs[i] = s_of_two_theta(p.wavelength, t);
    p.sobs_error[i] = s_tolerance_of_two_theta(p.wavelength, t, p.tolerance);
  }
  out.sat_text = k_sat_text(p, p.title);
  return out;
}

inline KProblem generate_k_problem(std::uint32_t seed) {
  return build_k_problem(draw_k_problem(seed));
}

// The truth's satellites and a candidate's coincide: the same sorted positions within tol
// (1/angstrom) up to the largest observed S plus its tolerance.
inline bool same_satellites(const ProblemRecord& p, const std::array<double, 3>& a,
                            const std::array<double, 3>& b, double tol) {
  const KMetric m = k_metric(p.cell);
  double s_top = 0;
  for (int i = 0; i < p.NOBS; ++i)
    s_top = std::max(s_top, double{p.sobs[i]} + double{p.sobs_error[i]});
  auto list = [&](const std::array<double, 3>& k) {
    std::vector<double> out;
    const double order = p.harmonic_index;
    std::array<int, 3> hmax{};
    for (std::size_t i = 0; i < 3; ++i)
      hmax[i] = static_cast<int>(s_top * p.cell[i] + 1.0 + std::fabs(order));
    for (int h = -hmax[0]; h <= hmax[0]; ++h)
      for (int kk = -hmax[1]; kk <= hmax[1]; ++kk)
        for (int l = -hmax[2]; l <= hmax[2]; ++l) {
          if (!centring_allows(p.lattice, h, kk, l)) continue;
          for (double n : {1.0, order}) {
            if (n == 0) continue;
            const double s =
                std::sqrt(std::max(0.0, k_q(m, h - n * k[0], kk - n * k[1], l - n * k[2])));
            if (s <= s_top) out.push_back(s);
          }
        }
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto la = list(a), lb = list(b);
  if (la.size() != lb.size()) return false;
  for (std::size_t i = 0; i < la.size(); ++i)
    if (std::fabs(la[i] - lb[i]) > tol) return false;
  return true;
}

}  // namespace magnolite::testing
