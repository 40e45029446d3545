// Random trial cells within the given ranges, keeping the constraints of a crystal system.
#pragma once

#include <array>
#include <cstdint>

namespace magnolite {

// xorshift32 (shifts 13, 17, 5) from a fixed start, so that every run, platform and build draws
// the same trial cells.
struct TrialRng {
  std::uint32_t x = 0x92D68CA2u;

  // Uniform in [0, 1): the top 24 bits of the state times 2^-24, never 1.0.
  float next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<float>(x >> 8) * 0x1p-24f;
  }
};

// The ranges of the trial cells: lengths in angstroms, angles in degrees.
struct TrialCellRanges {
  int n_cell_trials = 0;
  int crystal_system = 0;  // the M2 code: crystal_system_of() names it
  std::array<float, 6> cell_min{};
  std::array<float, 6> cell_max{};
};

// When n_cell_trials > 1, replaces `cell` by a random cell between cell_min and cell_max:
// monoclinic (2) draws a, b, c, beta; orthorhombic (3) a, b, c; tetragonal (4) a, c;
// rhombohedral (5) one length and one angle; hexagonal (6) a, c; cubic (7) a; any other code
// (triclinic) all six, in that order. Otherwise nothing changes and nothing is drawn.
void cell_setup(const TrialCellRanges& ranges, std::array<float, 6>& cell, TrialRng& rng);

}  // namespace magnolite
