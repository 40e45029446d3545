// The split pseudo-Voigt peak shape, normalised to unit area, and the widths of its parts.
#pragma once

namespace magnolite {

// One peak's shape: centre x0 (the maximum), total FWHM, Lorentzian fraction eta in [0, 1] and
// asymmetry a in (-1, 1): the half width at half maximum is fwhm/2 (1 + a) on the low side and
// fwhm/2 (1 - a) on the high side, so a > 0 leans the peak towards low x (a low-angle tail).
struct PeakShape {
  double x0 = 0, fwhm = 1, eta = 0.5, asymmetry = 0;
};

// The area of a split pseudo-Voigt of height 1: fwhm (eta pi/2 + (1 - eta) sqrt(pi/ln 2)/2).
// Each side contributes half of a symmetric profile of its own half width, and the half widths add
// up to the FWHM whatever the asymmetry.
double pseudo_voigt_area_per_height(double fwhm, double eta);

// The profile's value at x for unit area (its height is 1 / pseudo_voigt_area_per_height).
double pseudo_voigt(const PeakShape& s, double x);

// Total FWHM and eta of the pseudo-Voigt that approximates a Voigt of Gaussian FWHM fg and
// Lorentzian FWHM fl (Thompson, Cox & Hastings, J. Appl. Cryst. 20 (1987) 79).
struct VoigtWidth {
  double fwhm = 0, eta = 0;
};
VoigtWidth voigt_width(double fg, double fl);

}  // namespace magnolite
