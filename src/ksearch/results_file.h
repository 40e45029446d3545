// The results-file lines of the propagation-vector search, written at the moments the search
// reaches them: the parent limits, the grid, one line per solution, and the list of the best
// vectors with the satellites of the first (the --fom section is candidates_section.h's).
#pragma once

#include <cstdint>

#include "console/console.h"
#include "io/text_out.h"
#include "ksearch/outcome.h"
#include "problem/problem_record.h"

namespace magnolite {

// H,K,L(MAX) of the parents and their number.
void write_limits_and_parents(TextOut& out, std::int64_t h_max, std::int64_t k_max,
                              std::int64_t l_max, int n_parent);

// The console line of the automatic grid: its number of points for the smallest tolerance.
void show_automatic_points(Console& console, std::int64_t n_grid, float tol_min);

// The divisions of the Brillouin zone chosen for the automatic grid.
void write_zone_divisions(TextOut& out, const ProblemRecord& pr);

// The number of grid points (console and file) and the index range of each axis (file).
void write_grid(Console& console, TextOut& out, const ProblemRecord& pr, std::int64_t n_grid,
                std::int64_t nstep_x, std::int64_t nstep_y, std::int64_t nstep_z);

// The line of an accepted vector within the listed R: its number among the accepted ones.
void write_solution_line(TextOut& out, std::int64_t n_accepted, float kx, float ky, float kz,
                         float r);

// No accepted vector within the listed R.
void write_no_solution(Console& console, TextOut& out, float tolerance);

// The list of the best vectors (console and file) and, when the best one was recorded, its
// satellites (k.best_lines), its R-factor and the vector with its harmonic.
void write_best_vectors(Console& console, TextOut& out, const KSearchOutcome& k);

}  // namespace magnolite
