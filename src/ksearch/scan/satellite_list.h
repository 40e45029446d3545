// Every satellite of one propagation vector up to a given S, at the S values the k search itself
// computes: for drawing a candidate on the pattern over its whole range, not just where peaks are.
#pragma once

#include <array>
#include <vector>

#include "problem/problem_record.h"

namespace magnolite {

// One satellite, written as a crystallographer reads it: the reflection hkl + multiple·k. The
// search forms h − n·k over a whole index box (n = 1, or the harmonic order K1); each such
// satellite is given here by itself when h is positive (its first non-zero index above 0) and by
// its Friedel mate −h + n·k otherwise, both of the same S. So (1 0 0) − k and (1 0 0) + k are
// both listed, and the parent 0 gives 0 + n·k.
struct KSatellite {
  std::array<int, 3> hkl{};  // the reflection, first non-zero index positive (or 0 0 0)
  int multiple = 1;          // the satellite is hkl + multiple·k: ±1, or ±n for the harmonic
  bool harmonic = false;     // of the harmonic order n of the problem, not of order 1
  float s = 0;               // S = 1/d (1/angstrom), bit for bit as the search computes it
};

// The satellites of one vector.
struct KSatelliteList {
  std::array<double, 3> k{};  // the vector
  float s_max = 0;            // every satellite with S <= s_max is listed
  // Ascending S; satellites of equal S in the search's own order (order 1 before the harmonic,
  // parents h outermost from −H to H, then k, then l).
  std::vector<KSatellite> satellites;
  // False when the index box for s_max held more parents than the search's table may, so that
  // some satellites below s_max may be missing.
  bool complete = true;
};

// The search's satellite (h − order·k of the parent h) in the form of KSatellite.
KSatellite satellite_of(const std::array<int, 3>& parent, int order, bool harmonic, float s);

// Every satellite of k with S <= s_max, for the problem as the k search ran it (its cell, its
// lattice's centring and its harmonic order). Empty for a cell without a metric or an s_max that
// is not a positive finite number.
KSatelliteList k_satellites(const ProblemRecord& searched, const std::array<double, 3>& k,
                            float s_max);

}  // namespace magnolite
