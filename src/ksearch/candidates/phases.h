// The phases of the candidate stage, each on its own: local maxima of the grid F, the chain of a
// maximum through its symmetry locus, the special vectors, merging and names.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/lattice.h"
#include "ksearch/candidates/collector.h"
#include "ksearch/candidates/locus.h"
#include "ksearch/candidates/score.h"

namespace magnolite {

// What every phase asks: the scorer (problem, metric, parents), the lattice's operations, the
// searched set and the grid.
struct KCandidateSetting {
  KCandidateSetting(const KScorer& scorer, const KGrid& grid);

  const KScorer& scorer;
  Lattice lattice;  // operations, translations, images, labels
  KSpace searched;  // C: what the grid explores
  double step = 0;  // the largest grid step
};

// The points no grid neighbour (26 around) ranks before, best first.
std::vector<KScoredPoint> local_maxima(std::vector<KScoredPoint> points);

// A local maximum carried onto locus ∩ C and refined there (p = its dimension), then from that
// fit, with the reach its su gives, onto a smaller locus while there is one; refined freely within
// C (p = dim C), kept when that ranks before every locus candidate, and carried onto loci from
// there too; the grid point itself (p = dim C) when nothing keeps every peak within its tolerance.
std::vector<KCandidate> locus_candidates(const KCandidateSetting& setting,
                                         const KScoredPoint& maximum, KScorer::Scratch& scratch);

// Vectors with components in {0, 1/4, 1/3, 1/2, 2/3, 3/4, 1} inside C that explain every peak,
// fitted nothing (p = 0).
std::vector<KCandidate> special_candidates(const KCandidateSetting& setting,
                                           KScorer::Scratch& scratch);

void sort_by_rank(std::vector<KCandidate>& candidates);

// In rank order, drops a candidate within max(3 su, 0.002), at most 0.02, of an image (-k, + G,
// R k) of one ranked before it.
std::vector<KCandidate> merge_equivalent(const KCandidateSetting& setting,
                                         std::vector<KCandidate> ranked);

// Ranks, canonical images, standard uncertainties carried with them, loci, labels and the
// primitive setting; the satellites each peak takes, found again on the image shown.
void name_candidates(const KCandidateSetting& setting, std::vector<KCandidate>& ranked,
                     KScorer::Scratch& scratch);

}  // namespace magnolite
