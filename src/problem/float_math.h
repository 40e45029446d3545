// Square root and trigonometry of a float, evaluated in double and rounded back to float: the one
// rounding every single-precision quantity of the program takes. The trigonometry is the
// program's own (problem/trig.h), the same bits on every machine.
#pragma once

#include <cmath>

namespace magnolite {

inline float sqrt_f(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

// static_cast<float>(sin_d(x)) and static_cast<float>(cos_d(x)), bit for bit, in a fraction of
// their time (float_math.cpp): the cell metric takes them for every trial cell.
float sin_f(float x);
float cos_f(float x);

}  // namespace magnolite
