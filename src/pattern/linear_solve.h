// Small dense linear systems of the peak fits (a few tens of unknowns).
#pragma once

#include <cstddef>
#include <vector>

namespace magnolite {

// Solves a x = b for the n x n row-major a by elimination with partial pivoting; b becomes x.
// Returns false (b unspecified) when a is singular or the solution not finite.
bool solve_linear(std::vector<double> a, std::vector<double>& b, std::size_t n);

// The inverse of the symmetric positive definite n x n a (a normal matrix), by Cholesky; false
// when a is not positive definite.
bool invert_normal(const std::vector<double>& a, std::vector<double>& inverse, std::size_t n);

}  // namespace magnolite
