// Random trial cells for the multiple-cell search.
#include "geometry/trial_cells.h"

#include "problem/record_fields.h"

namespace magnolite {

namespace {

// One parameter drawn from its range: min + (max - min) r.
float draw(const TrialCellRanges& p, int i, TrialRng& rng) {
  // With limits 4 and 10, a random number of 0.25 gives 4 + 6 * 0.25 = 5.5. Equal limits return
  // the minimum itself, yet the generator still advances by one step.
  return p.cell_min[i] + (p.cell_max[i] - p.cell_min[i]) * rng.next();
}

}  // namespace

void cell_setup(const TrialCellRanges& problem, std::array<float, 6>& cell, TrialRng& rng) {
  if (problem.n_cell_trials <= 1) return;
  switch (crystal_system_of(problem.crystal_system)) {
    case CrystalSystem::monoclinic: {  // unique axis b
      // The draws share one generator state, so their order decides which random number each
      // parameter gets; reordering them would change this cell for the same start.
      const float a = draw(problem, 0, rng);
      const float b = draw(problem, 1, rng);
      const float c = draw(problem, 2, rng);
      const float beta = draw(problem, 4, rng);
      cell = {a, b, c, 90.0f, beta, 90.0f};
      break;
    }
    case CrystalSystem::orthorhombic: {
      const float a = draw(problem, 0, rng);
      const float b = draw(problem, 1, rng);
      const float c = draw(problem, 2, rng);
      cell = {a, b, c, 90.0f, 90.0f, 90.0f};
      break;
    }
    case CrystalSystem::tetragonal: {
      // One draw serves both a and b, which keeps them exactly equal; the limits at index 1 are
      // not consulted.
      const float a = draw(problem, 0, rng);
      const float c = draw(problem, 2, rng);
      cell = {a, a, c, 90.0f, 90.0f, 90.0f};
      break;
    }
    case CrystalSystem::rhombohedral: {  // rhombohedral axes
      // The angle range is read at index 3 alone, and its single draw fills all three angles.
      const float x = draw(problem, 0, rng);
      const float y = draw(problem, 3, rng);
      cell = {x, x, x, y, y, y};
      break;
    }
    case CrystalSystem::hexagonal: {
      const float x = draw(problem, 0, rng);
      const float c = draw(problem, 2, rng);
      cell = {x, x, c, 90.0f, 90.0f, 120.0f};
      break;
    }
    case CrystalSystem::cubic: {
      const float x = draw(problem, 0, rng);
      cell = {x, x, x, 90.0f, 90.0f, 90.0f};
      break;
    }
    case CrystalSystem::triclinic:
      // Six steps of the generator per cell, against one for cubic, so the sequences of different
      // systems diverge after the first draw.
      for (int i = 0; i < 6; ++i) cell[i] = draw(problem, i, rng);
      break;
  }
}

}  // namespace magnolite
