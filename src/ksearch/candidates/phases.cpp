// The phases of the candidate stage.
#include "ksearch/candidates/phases.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "geometry/rounding.h"
#include "ksearch/candidates/labels.h"
#include "ksearch/candidates/refinement.h"

namespace magnolite {

namespace {

constexpr double kCanonicalTol = 1e-6;  // components this close are one in the canonical image
constexpr int kReassignments = 3;       // refinements with the closest satellites found anew
constexpr double kMergeFloor = 0.002, kMergeCeiling = 0.02;
constexpr double kNameReach = 1e-6;  // a vector fitted on its locus lies on it to rounding
constexpr double kLabelTol = 1e-4;   // a table entry matches within max(3 su, this)
constexpr double kSpecialValues[7] = {0.0, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 1.0};

struct TripleHash {
  std::size_t operator()(const std::array<std::int64_t, 3>& t) const {
    std::size_t h = std::hash<std::int64_t>()(t[0]);
    h = h * 1000003u ^ std::hash<std::int64_t>()(t[1]);
    return h * 1000033u ^ std::hash<std::int64_t>()(t[2]);
  }
};

double su_max(const KCandidate& c) {
  if (!c.k_su) return 0;
  return std::max({(*c.k_su)[0], (*c.k_su)[1], (*c.k_su)[2]});
}

bool candidate_before(const KCandidate& a, const KCandidate& b) {
  return ranks_before(a.fit, a.index, b.fit, b.index);
}

std::vector<KObservation> observations(const ProblemRecord& pr,
                                       const std::vector<std::array<int, 4>>& closest) {
  std::vector<KObservation> obs;
  for (int i = 0; i < pr.NOBS; ++i) {
    const auto& m = closest[static_cast<std::size_t>(i)];
    if (m[3] == 0) continue;  // left unexplained: not fitted
    obs.push_back({{m[0], m[1], m[2]}, m[3], static_cast<double>(pr.sobs[i])});
  }
  return obs;
}

struct Fitted {
  Vec3 k{};
  std::optional<Vec3> su;
  KFit fit;
  bool refined = false;
};

// Least squares within `space` from k_start, the satellites assigned anew after each refinement
// until they no longer change. The starting point itself when the refinement cannot be made;
// nullopt when no vector tried keeps every peak within its tolerance.
std::optional<Fitted> fit_within(const KScorer& scorer, const KSpace& space, const Vec3& k_start,
                                 std::vector<std::array<int, 4>> closest,
                                 KScorer::Scratch& scratch) {
  const int p = space.dimension();
  std::optional<Fitted> best;
  Vec3 k = k_start;
  for (int pass = 0; pass < kReassignments; ++pass) {
    const KRefinement r =
        refine_k_in(scorer.metric(), observations(scorer.problem(), closest), space, k);
    if (!r.ok) break;
    // The satellites the peaks take are enough here; the positions are counted once at the end.
    std::optional<KFit> f = scorer.fit(r.k, p, scratch, KScorer::Parts::assignment);
    if (!f) break;
    Fitted now;
    now.k = r.k;
    if (r.has_su) now.su = r.su;
    now.refined = p > 0;
    const bool same = f->closest == closest;
    closest = f->closest;
    now.fit = std::move(*f);
    best = std::move(now);
    if (same) break;
    k = r.k;
  }
  if (best) {
    if (std::optional<KFit> f = scorer.fit(best->k, p, scratch)) {
      best->fit = std::move(*f);
    } else {
      best.reset();  // cannot happen: the same vector was accepted above
    }
  }
  if (!best) {
    if (std::optional<KFit> f = scorer.fit(k_start, p, scratch)) {
      Fitted start;
      start.k = k_start;
      start.fit = std::move(*f);
      best = std::move(start);
    }
  }
  return best;
}

bool special_value(double x) {
  for (const double v : kSpecialValues)
    if (std::fabs(x - v) <= 1e-12) return true;
  return false;
}

KCandidate make_candidate(KCandidateKind kind, const Vec3& k, const KScanOrder& index,
                          Fitted fitted) {
  KCandidate c;
  c.kind = kind;
  c.index = index;
  c.k = k;
  if (kind == KCandidateKind::locus && fitted.fit.p == 0) {
    // A point locus: the exact vector, fitted nothing.
    Vec3 exact = fitted.k;
    bool special = true;
    for (double& x : exact) {
      for (const double v : kSpecialValues)
        if (std::fabs(x - v) <= 1e-9) x = v;
      special = special && special_value(x);
    }
    if (special) {
      c.kind = KCandidateKind::special;
      c.k = exact;
    } else {
      c.k_refined = exact;
    }
  } else if (fitted.refined || kind == KCandidateKind::locus) {
    c.k_refined = fitted.k;  // on a line or plane: refined, or projected where it cannot be
  }
  c.k_su = fitted.su;
  c.fit = std::move(fitted.fit);
  return c;
}

// The uncertainties of k carried to its image sign R k - G: each component's variance is the sum
// of R_ij^2 su_j^2 (correlations left aside).
Vec3 carried_su(const Vec3& su, const IntMatrix3& r) {
  Vec3 out{};
  for (int i = 0; i < 3; ++i) {
    double var = 0;
    for (int j = 0; j < 3; ++j) {
      const double rij = r.m[3 * i + j];
      var += rij * rij * su[j] * su[j];
    }
    out[i] = std::sqrt(var);
  }
  return out;
}

// The reach, then the displacements of the lattice's pairs beyond it up to the largest reach
// (max_locus_reach).
std::vector<double> reaches(const Lattice& lattice, const Vec3& k, double reach) {
  std::vector<double> out{reach};
  for (const IntMatrix3& r : lattice.operations()) {
    const Vec3 rk = r.multiply(k);
    double moved = 0;
    std::array<int, 3> g{};
    for (int i = 0; i < 3; ++i) {
      const double d = rk[i] - k[i];
      g[i] = static_cast<int>(round_half_away(d));
      moved = std::max(moved, std::fabs(d - g[i]));
    }
    if (moved > reach && moved <= max_locus_reach && lattice.allows(g[0], g[1], g[2]))
      out.push_back(moved);
  }
  std::sort(out.begin() + 1, out.end());
  return out;
}

}  // namespace

KCandidateSetting::KCandidateSetting(const KScorer& s, const KGrid& grid)
    : scorer(s),
      lattice(s.metric(), s.problem().lattice),
      searched(searched_space(grid)),
      step(grid.step()) {}

std::vector<KScoredPoint> local_maxima(std::vector<KScoredPoint> points) {
  // Each point by its grid indices: in a dense box over the points where that box is small, in a
  // hash map otherwise (a grid of up to 2^31 steps an axis).
  std::array<std::int64_t, 3> lo{}, hi{};
  for (std::size_t j = 0; j < points.size(); ++j) {
    const std::array<std::int64_t, 3> at{points[j].ix, points[j].iy, points[j].iz};
    for (int a = 0; a < 3; ++a) {
      lo[a] = j == 0 ? at[a] : std::min(lo[a], at[a]);
      hi[a] = j == 0 ? at[a] : std::max(hi[a], at[a]);
    }
  }
  const double box = static_cast<double>(hi[0] - lo[0] + 1) *
                     static_cast<double>(hi[1] - lo[1] + 1) *
                     static_cast<double>(hi[2] - lo[2] + 1);
  const bool dense = !points.empty() && box <= 8.0 * static_cast<double>(points.size()) + 65536.0;
  const std::int64_t ny = hi[1] - lo[1] + 1, nz = hi[2] - lo[2] + 1;
  std::vector<std::int32_t> cell;
  std::unordered_map<std::array<std::int64_t, 3>, std::size_t, TripleHash> at;
  if (dense) {
    cell.assign(static_cast<std::size_t>(box), -1);
    for (std::size_t j = 0; j < points.size(); ++j)
      cell[static_cast<std::size_t>(((points[j].ix - lo[0]) * ny + points[j].iy - lo[1]) * nz +
                                    points[j].iz - lo[2])] = static_cast<std::int32_t>(j);
  } else {
    at.reserve(points.size());
    for (std::size_t j = 0; j < points.size(); ++j)
      at[{points[j].ix, points[j].iy, points[j].iz}] = j;
  }
  const auto find = [&](std::int64_t x, std::int64_t y, std::int64_t z) -> const KScoredPoint* {
    if (dense) {
      if (x < lo[0] || x > hi[0] || y < lo[1] || y > hi[1] || z < lo[2] || z > hi[2])
        return nullptr;
      const std::int32_t j =
          cell[static_cast<std::size_t>(((x - lo[0]) * ny + y - lo[1]) * nz + z - lo[2])];
      return j < 0 ? nullptr : &points[static_cast<std::size_t>(j)];
    }
    const auto it = at.find({x, y, z});
    return it == at.end() ? nullptr : &points[it->second];
  };
  std::vector<KScoredPoint> maxima;
  for (const KScoredPoint& p : points) {
    bool peak = true;
    for (int dx = -1; dx <= 1 && peak; ++dx)
      for (int dy = -1; dy <= 1 && peak; ++dy)
        for (int dz = -1; dz <= 1 && peak; ++dz) {
          if (dx == 0 && dy == 0 && dz == 0) continue;
          const KScoredPoint* q = find(p.ix + dx, p.iy + dy, p.iz + dz);
          if (q != nullptr && ranks_before(q->rank, q->index, p.rank, p.index)) peak = false;
        }
    if (peak) maxima.push_back(p);
  }
  std::sort(maxima.begin(), maxima.end(), [](const KScoredPoint& a, const KScoredPoint& b) {
    return ranks_before(a.rank, a.index, b.rank, b.index);
  });
  return maxima;
}

std::vector<KCandidate> locus_candidates(const KCandidateSetting& setting, const KScoredPoint& m,
                                         KScorer::Scratch& scratch) {
  const KScorer& scorer = setting.scorer;
  std::vector<KCandidate> on_loci;
  // From a vector to the locus it nearly lies on (within the reach its su and the grid allow),
  // fitted there; then from that fit again, while the locus shrinks: a noisy maximum a few steps
  // off a line first finds the plane through both, and its fit on the plane the line.
  const auto descend = [&](Vec3 k, double su, std::vector<std::array<int, 4>> closest) {
    int dimension = setting.searched.dimension();
    for (int level = 0; level < 3; ++level) {
      // The nearest locus within the reach; failing that, with ladder on, each smaller one within
      // the largest reach (the fit decides whether the peaks allow it).
      std::optional<KSpace> locus;
      const NearPairs near(setting.lattice, k);
      double tried = -1;
      for (const double reach : reaches(setting.lattice, k, locus_reach(su, setting.step))) {
        if (reach == tried) continue;  // the same group again
        tried = reach;
        std::optional<KSpace> l = fixed_space(near.stabilizer(reach), setting.searched);
        if (l && l->dimension() < dimension) {
          locus = std::move(l);
          break;
        }
      }
      if (!locus) return;
      const Vec3 start = project(*locus, k, scorer.metric());
      std::optional<Fitted> f = fit_within(scorer, *locus, start, closest, scratch);
      dimension = locus->dimension();
      if (!f) continue;
      k = f->k;
      su = f->su ? std::max({(*f->su)[0], (*f->su)[1], (*f->su)[2]}) : 0.0;
      closest = f->fit.closest;
      on_loci.push_back(make_candidate(KCandidateKind::locus, m.k, m.index, std::move(*f)));
    }
  };
  // The grid points were ranked without the satellites each peak takes: found here.
  const std::optional<KFit> at_maximum = scorer.fit(m.k, 0, scratch, KScorer::Parts::assignment);
  if (!at_maximum) return {};  // cannot happen: the scan accepted it
  descend(m.k, 0.0, at_maximum->closest);
  std::vector<KCandidate> out;
  std::optional<Fitted> free =
      fit_within(scorer, setting.searched, m.k, at_maximum->closest, scratch);
  if (free && free->refined) {
    const double su = free->su ? std::max({(*free->su)[0], (*free->su)[1], (*free->su)[2]}) : 0.0;
    descend(free->k, su, free->fit.closest);
    KCandidate c = make_candidate(KCandidateKind::refined, m.k, m.index, std::move(*free));
    bool before_all = true;
    for (const KCandidate& l : on_loci) before_all = before_all && candidate_before(c, l);
    if (before_all) out.push_back(std::move(c));
  } else if (free && on_loci.empty()) {
    out.push_back(make_candidate(KCandidateKind::grid, m.k, m.index, std::move(*free)));
  }
  for (KCandidate& c : on_loci) out.push_back(std::move(c));
  return out;
}

std::vector<KCandidate> special_candidates(const KCandidateSetting& setting,
                                           KScorer::Scratch& scratch) {
  std::vector<KCandidate> out;
  std::int64_t index = 0;
  for (const double x : kSpecialValues)
    for (const double y : kSpecialValues)
      for (const double z : kSpecialValues) {
        const Vec3 k = {x, y, z};
        if (!space_contains(setting.searched, k, 1e-9)) continue;
        std::optional<KFit> f = setting.scorer.fit(k, 0, scratch);
        const KScanOrder at = KScanOrder::special_vector(index++);
        if (!f) continue;
        KCandidate c;
        c.kind = KCandidateKind::special;
        c.k = k;
        c.index = at;
        c.fit = std::move(*f);
        out.push_back(std::move(c));
      }
  return out;
}

void sort_by_rank(std::vector<KCandidate>& candidates) {
  std::sort(candidates.begin(), candidates.end(), candidate_before);
}

std::vector<KCandidate> merge_equivalent(const KCandidateSetting& setting,
                                         std::vector<KCandidate> ranked) {
  std::vector<KCandidate> kept;
  for (KCandidate& c : ranked) {
    bool same = false;
    for (const KCandidate& d : kept) {
      const double radius =
          std::min(kMergeCeiling, std::max(3 * std::max(su_max(c), su_max(d)), kMergeFloor));
      if (setting.lattice.equivalent(c.shown(), d.shown(), radius)) {
        same = true;
        break;
      }
    }
    if (!same) kept.push_back(std::move(c));
  }
  return kept;
}

void name_candidates(const KCandidateSetting& setting, std::vector<KCandidate>& ranked,
                     KScorer::Scratch& scratch) {
  const Lattice& lattice = setting.lattice;
  for (std::size_t j = 0; j < ranked.size(); ++j) {
    KCandidate& c = ranked[j];
    c.rank = static_cast<int>(j) + 1;
    c.k = lattice.canonical_k(c.k, kCanonicalTol).k;
    if (c.k_refined) {
      const KImage canon = lattice.canonical_k(*c.k_refined, 1e-9);
      if (c.k_su) c.k_su = carried_su(*c.k_su, canon.R);
      c.k_refined = canon.k;
    }
    const Vec3& k = c.shown();
    const Vec3 su = c.k_su ? *c.k_su : Vec3{};
    // The satellites the peaks take, found again on the image shown.
    if (std::optional<KFit> f = setting.scorer.fit(k, c.fit.p, scratch)) {
      c.fit.closest = std::move(f->closest);
      c.fit.s_cal = std::move(f->s_cal);
      c.fit.unexplained = std::move(f->unexplained);
    }
    // The symmetry locus of the shown vector (within 3 su of it for a freely refined one).
    const double reach = c.kind == KCandidateKind::refined
                             ? std::min(max_locus_reach, std::max(3 * su_max(c), kNameReach))
                             : kNameReach;
    const KSpace locus = symmetry_locus(lattice, k, reach);
    c.locus_dimension = locus.dimension();
    c.locus = space_form(locus);
    const std::optional<KLabel> label =
        c.locus_dimension < 3 ? table_label(lattice, k, su, kLabelTol, c.locus_dimension)
                              : std::nullopt;
    if (c.locus_dimension == 3) {
      c.label_ascii = c.label_unicode = "GP";
    } else if (label && !label->ascii.empty()) {
      c.label_ascii = label->ascii;
      c.label_unicode = label->unicode;
      c.label_depends_on_axial_ratios = label->depends_on_axial_ratios;
    } else {
      c.label_ascii = c.label_unicode = c.locus;
    }
    c.k_primitive = lattice.primitive(k);
  }
}

}  // namespace magnolite
