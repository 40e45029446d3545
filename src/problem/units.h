// Angle units and the one conversion between 2theta and S = 2 sin(theta) / lambda = 1/d.
#pragma once

#include <cmath>
#include <limits>

#include "problem/trig.h"

namespace magnolite {

constexpr float deg_to_rad = 0.017453292f;  // pi/180 in single precision (bits 3C8EFA35)
constexpr float rad_to_deg = 57.29578f;     // 180/pi in single precision

// 2theta in degrees of the length S (1/angstrom) at the wavelength (angstrom): the arcsine of the
// float lambda S / 2 in double, rounded to float. NaN when lambda S / 2 lies outside [-1, 1],
// where there is no angle.
inline float two_theta_of_s(float wavelength, float s) {
  const float x = wavelength * 0.5f * s;
  if (!(x >= -1.0f && x <= 1.0f)) return std::numeric_limits<float>::quiet_NaN();
  return 2.0f * static_cast<float>(asin_d(static_cast<double>(x))) * rad_to_deg;
}

// S (1/angstrom) of an angle 2theta in degrees: sine in double, rounded to float.
inline float s_of_two_theta(float wavelength, float two_theta) {
  const float theta = (0.5f * two_theta) * deg_to_rad;
  return (2.0f * static_cast<float>(sin_d(double{theta}))) / wavelength;
}

// The tolerance on the S scale of a tolerance in degrees 2theta at the angle 2theta.
inline float s_tolerance_of_two_theta(float wavelength, float two_theta, float tolerance_deg) {
  const float theta = (0.5f * two_theta) * deg_to_rad;
  return ((deg_to_rad * tolerance_deg) * static_cast<float>(cos_d(double{theta}))) / wavelength;
}

}  // namespace magnolite
