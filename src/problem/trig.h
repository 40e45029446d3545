// Sine, cosine, arcsine and arccosine of a double, correctly rounded in practice and the same bits
// on every machine and C library: the program's own, in place of the C library's, whose last bits
// differ between glibc and the browser build's.
#pragma once

namespace magnolite {

// Radians. NaN for NaN and infinite arguments; every finite argument is reduced exactly, however
// large.
double sin_d(double x);
double cos_d(double x);

// Radians in [-pi/2, pi/2] and [0, pi]. NaN outside [-1, 1] and for NaN.
double asin_d(double x);
double acos_d(double x);

}  // namespace magnolite
