// Square root and trigonometry of a float, evaluated in double and rounded back to float: the one
// rounding every single-precision quantity of the program takes.
#pragma once

#include <cmath>

namespace magnolite {

inline float sqrt_f(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
inline float sin_f(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
inline float cos_f(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }

}  // namespace magnolite
