// The distinct propagation vectors of a search, ranked by figure of merit, refined and named.
#include "ksearch/k_candidates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>

#include "ksearch/k_equivalence.h"
#include "ksearch/k_fom.h"
#include "ksearch/k_labels.h"
#include "ksearch/k_refine.h"
#include "ksearch/k_scan.h"

namespace magnolite {

namespace {

constexpr double kSameK = 1e-4;  // components closer than this are the same vector
constexpr double kHold = 0.02;   // a component this close to 0, 1/2 or 1 may be held there

struct KeptPoint {
  std::int64_t ix, iy, iz, scan_index;
  std::array<double, 3> k;
  KFit fit;
};

// True when a ranks before b: higher F, then fewer positions, then lower R, then earlier.
bool ranks_before(const KFit& a, std::int64_t ia, const KFit& b, std::int64_t ib) {
  if (a.F != b.F) return a.F > b.F;
  if (a.n_poss != b.n_poss) return a.n_poss < b.n_poss;
  if (a.R != b.R) return a.R < b.R;
  return ia < ib;
}

struct WorseFirst {  // the heap keeps the worst kept point on top
  bool operator()(const KeptPoint& a, const KeptPoint& b) const {
    return ranks_before(a.fit, a.scan_index, b.fit, b.scan_index);
  }
};

std::int64_t key_of(std::int64_t ix, std::int64_t iy, std::int64_t iz) {
  return (ix * 1000003 + iy) * 1000033 + iz;
}

// The uncertainties of k carried to its image `image` = fold(s R k): each component's variance is
// the sum of R_ij^2 su_j^2 (correlations left aside). Unchanged when no operation fits.
std::array<double, 3> carried_su(const std::array<double, 3>& k, const std::array<double, 3>& su,
                                 const std::array<double, 3>& image,
                                 const std::vector<IntMatrix3>& ops, int lattice) {
  for (const IntMatrix3& op : ops) {
    for (const double sign : {1.0, -1.0}) {
      std::array<double, 3> rk{};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rk[i] += sign * op.m[3 * i + j] * k[j];
      const std::array<double, 3> folded = fold_k(rk, lattice, 1e-9);
      if (std::fabs(folded[0] - image[0]) > 1e-7 || std::fabs(folded[1] - image[1]) > 1e-7 ||
          std::fabs(folded[2] - image[2]) > 1e-7)
        continue;
      std::array<double, 3> out{};
      for (int i = 0; i < 3; ++i) {
        double var = 0;
        for (int j = 0; j < 3; ++j) {
          const double r = op.m[3 * i + j];
          var += r * r * su[j] * su[j];
        }
        out[i] = std::sqrt(var);
      }
      return out;
    }
  }
  return su;
}

}  // namespace

struct KCandidateCollector::State {
  ProblemRecord pr;
  KMetric metric;
  const ParentTable& parents;
  KGridShape grid;
  mutable SatelliteScan scan;
  float s_top = 0;
  double eps = 0;
  std::vector<double> parent_s;           // |h| of each parent, 1/angstrom
  mutable std::vector<double> positions;  // reused by every fit
  std::int64_t n_accepted = 0;
  std::priority_queue<KeptPoint, std::vector<KeptPoint>, WorseFirst> kept;

  State(const ProblemRecord& p, const KMetric& m, const ParentTable& t, const KGridShape& g)
      : pr(p),
        metric(m),
        parents(t),
        grid(g),
        scan(m, t, p.harmonic_index, p.NOBS, p.sobs, p.sobs_error) {
    double smallest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < p.NOBS; ++i) {
      const float s = p.sobs[i] + p.sobs_error[i];
      if (s > s_top) s_top = s;
      smallest = std::min(smallest, static_cast<double>(p.sobs_error[i]));
    }
    eps = 1e-3 * smallest;
    parent_s.resize(static_cast<std::size_t>(t.n_parent));
    for (int j = 0; j < t.n_parent; ++j) {
      parent_s[static_cast<std::size_t>(j)] =
          std::sqrt(k_q(m, static_cast<double>(t.h[j]), static_cast<double>(t.k[j]),
                        static_cast<double>(t.l[j])));
    }
  }

  double sat_length(int p, int order, const std::array<double, 3>& k) const {
    const double n = order;
    return std::sqrt(k_q(metric, static_cast<double>(parents.h[p]) - n * k[0],
                         static_cast<double>(parents.k[p]) - n * k[1],
                         static_cast<double>(parents.l[p]) - n * k[2]));
  }

  std::optional<KFit> fit(const std::array<double, 3>& k) const {
    const float kx = static_cast<float>(k[0]), ky = static_cast<float>(k[1]),
                kz = static_cast<float>(k[2]);
    if (!scan.evaluate(kx, ky, kz)) return std::nullopt;
    KFit f;
    f.R = scan.r_factor;
    const int n_parent = parents.n_parent;
    double sum_ds = 0, sum_dd = 0;
    for (int i = 0; i < pr.NOBS; ++i) {
      // The satellite the R-factor uses: the first of the closest matches.
      int best = -1;
      float closest = std::numeric_limits<float>::infinity();
      for (int j = 0; j < scan.n_match[i]; ++j) {
        const int s = scan.match_list[i][j];
        const float dev = std::fabs(scan.sat_s()[s] - pr.sobs[i]);
        if (dev < closest) {
          closest = dev;
          best = s;
        }
      }
      const bool harmonic = best >= n_parent;
      const int p = harmonic ? best - n_parent : best;
      const int order = harmonic ? pr.harmonic_index : 1;
      const double s_cal = sat_length(p, order, k);
      const double ds = std::fabs(static_cast<double>(pr.sobs[i]) - s_cal);
      sum_ds += ds;
      f.max_ds = std::max(f.max_ds, ds);
      sum_dd += s_cal > 0 ? ds / s_cal : 0.0;
      f.closest.push_back({static_cast<int>(parents.h[p]), static_cast<int>(parents.k[p]),
                           static_cast<int>(parents.l[p]), order});
    }
    f.mean_ds = sum_ds / pr.NOBS;
    f.mean_dd_over_d = sum_dd / pr.NOBS;
    // |h - n k| >= |h| - |n k|: a parent farther than s_top + |n k| (with a margin for rounding)
    // has no satellite in range.
    positions.clear();
    const double k_len = std::sqrt(std::max(0.0, k_q(metric, k[0], k[1], k[2])));
    const int orders = pr.harmonic_index != 0 ? 2 : 1;
    for (int o = 0; o < orders; ++o) {
      const int order = o == 0 ? 1 : pr.harmonic_index;
      const double reach =
          (static_cast<double>(s_top) + std::fabs(order) * k_len) * (1 + 1e-9) + 1e-12;
      for (int p = 0; p < n_parent; ++p) {
        if (parent_s[static_cast<std::size_t>(p)] > reach) continue;
        const double s = sat_length(p, order, k);
        if (s > 0 && s <= static_cast<double>(s_top)) positions.push_back(s);
      }
    }
    f.n_poss = count_distinct_positions(positions, eps);
    f.F = figure_of_merit(pr.NOBS, f.n_poss, f.mean_ds, eps);
    return f;
  }
};

KCandidateCollector::KCandidateCollector(const ProblemRecord& searched, const KMetric& metric,
                                         const ParentTable& parents, const KGridShape& grid)
    : s_(std::make_unique<State>(searched, metric, parents, grid)) {}

KCandidateCollector::~KCandidateCollector() = default;

std::optional<KFit> KCandidateCollector::fit(const std::array<double, 3>& k) const {
  return s_->fit(k);
}

void KCandidateCollector::add(std::int64_t ix, std::int64_t iy, std::int64_t iz, float kx, float ky,
                              float kz) {
  State& s = *s_;
  const std::int64_t index = s.n_accepted++;
  const std::array<double, 3> k = {kx, ky, kz};
  std::optional<KFit> f = s.fit(k);
  if (!f) return;  // cannot happen for a point the scan accepted
  KeptPoint point{ix, iy, iz, index, k, std::move(*f)};
  if (static_cast<int>(s.kept.size()) < max_fom_points) {
    s.kept.push(std::move(point));
  } else if (ranks_before(point.fit, point.scan_index, s.kept.top().fit, s.kept.top().scan_index)) {
    s.kept.pop();
    s.kept.push(std::move(point));
  }
}

KCandidateList KCandidateCollector::finish() {
  State& s = *s_;
  const ProblemRecord& pr = s.pr;
  KCandidateList list;
  list.computed = true;
  list.n_accepted = s.n_accepted;
  list.truncated = s.n_accepted > max_fom_points;

  // Local maxima of F over the 26 grid neighbours among the kept points (a point not kept ranks
  // below every kept one); on a plateau the first in scan order.
  std::vector<KeptPoint> points;
  points.reserve(s.kept.size());
  while (!s.kept.empty()) {
    points.push_back(s.kept.top());
    s.kept.pop();
  }
  std::unordered_map<std::int64_t, std::size_t> at;
  for (std::size_t j = 0; j < points.size(); ++j)
    at[key_of(points[j].ix, points[j].iy, points[j].iz)] = j;
  std::vector<KCandidate> pool;
  for (const KeptPoint& p : points) {
    bool peak = true;
    for (int dx = -1; dx <= 1 && peak; ++dx)
      for (int dy = -1; dy <= 1 && peak; ++dy)
        for (int dz = -1; dz <= 1 && peak; ++dz) {
          if (dx == 0 && dy == 0 && dz == 0) continue;
          const auto it = at.find(key_of(p.ix + dx, p.iy + dy, p.iz + dz));
          if (it == at.end()) continue;
          const KeptPoint& q = points[it->second];
          if (q.fit.F > p.fit.F || (q.fit.F == p.fit.F && q.scan_index < p.scan_index))
            peak = false;
        }
    if (!peak) continue;
    KCandidate c;
    c.k = p.k;
    c.fit = p.fit;
    c.scan_index = p.scan_index;
    pool.push_back(std::move(c));
  }

  // The special vectors, scored by the same rule; they obey the flags, not the ranges.
  const KConstraints constraints = k_constraints(pr);
  std::int64_t special_index = std::numeric_limits<std::int64_t>::max() / 2;
  for (const auto& k : special_vectors(constraints)) {
    std::optional<KFit> f = s.fit(k);
    if (!f) continue;
    KCandidate c;
    c.k = k;
    c.fit = std::move(*f);
    c.special = true;
    c.scan_index = special_index++;
    pool.push_back(std::move(c));
  }
  auto by_rank = [](const KCandidate& a, const KCandidate& b) {
    return ranks_before(a.fit, a.scan_index, b.fit, b.scan_index);
  };
  std::sort(pool.begin(), pool.end(), by_rank);

  // Equivalent vectors merge into the best one; a special vector takes the place of a grid
  // candidate it is equivalent to, with its exact components.
  const std::vector<IntMatrix3> ops = lattice_point_group(s.metric, pr.lattice);
  std::vector<KCandidate> distinct;
  for (KCandidate& c : pool) {
    bool merged = false;
    for (KCandidate& d : distinct) {
      if (!k_equivalent(c.k, d.k, ops, pr.lattice, kSameK)) continue;
      if (c.special && !d.special) d = c;
      merged = true;
      break;
    }
    if (!merged) distinct.push_back(std::move(c));
  }
  std::sort(distinct.begin(), distinct.end(), by_rank);

  // Least squares on the first ones: the components the grid varied, tied ones as one.
  std::array<bool, 3> varied{};
  for (int i = 0; i < 3; ++i) varied[i] = s.grid.nstep[static_cast<std::size_t>(i)] > 0;
  for (std::size_t j = 0; j < distinct.size() && j < static_cast<std::size_t>(max_refined); ++j) {
    KCandidate& c = distinct[j];
    if (c.special) continue;
    std::vector<KObservation> obs;
    for (int i = 0; i < pr.NOBS; ++i) {
      const auto& m = c.fit.closest[static_cast<std::size_t>(i)];
      obs.push_back({{m[0], m[1], m[2]}, m[3], static_cast<double>(pr.sobs[i])});
    }
    // When the peaks cannot fix every component (all their parents along one axis, say), the
    // normal matrix is singular: then hold the components that lie within kHold of 0, 1/2 or 1
    // at that value and refine the others.
    for (int attempt = 0; attempt < 2 && !c.refined; ++attempt) {
      std::array<double, 3> start = c.k;
      std::array<bool, 3> free = varied;
      if (attempt == 1) {
        bool held = false;
        for (int i = 0; i < 3; ++i) {
          for (const double target : {0.0, 0.5, 1.0}) {
            if (free[i] && std::fabs(start[i] - target) <= kHold) {
              start[i] = target;
              free[i] = false;
              held = true;
            }
          }
        }
        if (!held) break;
      }
      const KRefinement r = refine_k(s.metric, obs, start, free, constraints);
      if (!r.ok) continue;
      std::optional<KFit> f = s.fit(r.k);
      if (!f) continue;  // the refined vector loses a peak: the grid values stay
      c.k_refined = r.k;
      if (r.has_su) c.k_su = r.su;
      c.fit = std::move(*f);
      c.refined = true;
    }
  }
  std::sort(distinct.begin(), distinct.end(), by_rank);
  // Refined vectors can meet: merge them again.
  {
    std::vector<KCandidate> merged;
    for (KCandidate& c : distinct) {
      const std::array<double, 3> kc = c.k_refined ? *c.k_refined : c.k;
      bool same = false;
      for (KCandidate& d : merged) {
        const std::array<double, 3> kd = d.k_refined ? *d.k_refined : d.k;
        if (k_equivalent(kc, kd, ops, pr.lattice, kSameK)) {
          if (c.special && !d.special) d = std::move(c);  // the exact vector takes the place
          same = true;
          break;
        }
      }
      if (!same) merged.push_back(std::move(c));
    }
    distinct = std::move(merged);
    std::sort(distinct.begin(), distinct.end(), by_rank);
  }

  // Names, the canonical image and the primitive setting.
  const LatticeClass lattice = classify_lattice(pr.cell, pr.lattice, 1e-4);
  for (std::size_t j = 0; j < distinct.size(); ++j) {
    KCandidate& c = distinct[j];
    c.rank = static_cast<int>(j) + 1;
    c.k = canonical_k(c.k, ops, pr.lattice, kSameK * 1e-2);
    if (c.k_refined) {
      const std::array<double, 3> canon = canonical_k(*c.k_refined, ops, pr.lattice, 1e-9);
      if (c.k_su) c.k_su = carried_su(*c.k_refined, *c.k_su, canon, ops, pr.lattice);
      c.k_refined = canon;
    }
    const std::array<double, 3> k = c.k_refined ? *c.k_refined : c.k;
    const std::array<double, 3> su = c.k_su ? *c.k_su : std::array<double, 3>{};
    const KLabel label = label_k(lattice, k, su, 1e-4);
    c.label_ascii = label.ascii.empty() ? "GP" : label.ascii;
    c.label_unicode = label.unicode.empty() ? "GP" : label.unicode;
    c.label_depends_on_axial_ratios = label.depends_on_axial_ratios;
    c.k_primitive = k_primitive(pr.lattice, k);
  }
  list.candidates = std::move(distinct);
  return list;
}

}  // namespace magnolite
