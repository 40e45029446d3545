// A seeded powder pattern simulator: a basic phase's reflections with its space group's absences,
// satellites at +-k (or, for k = 0, peaks at absent positions), pseudo-Voigt peaks of
// instrument widths, a background, Poisson counts and a zero shift; and a reference pattern of the
// same sample without the extra peaks at a slightly expanded cell. The same seed gives the same
// pattern with every standard library (the draws are made from mt19937's bits here).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pattern/pattern.h"

namespace magnolite::testing {

struct SimOptions {
  std::uint32_t seed = 1;
  // The basic phase: a, b, c (angstrom), alpha, beta, gamma (degrees), and a space-group symbol.
  std::array<double, 6> cell = {5.2, 5.2, 7.1, 90, 90, 90};
  std::string space_group = "P 4/m m m";
  int hkl_max = 12;

  bool time_of_flight = false;
  // Constant wavelength: 2theta from x_min to x_max in degrees, uniform step.
  double wavelength = 1.6;
  // Time of flight: x in microseconds, TOF = zero + difc d + difa d^2; a relative step (x(1+s)).
  double difc = 6000, difa = 0;
  double tof_relative_step = 0.001;
  double x_min = 10, x_max = 130, step = 0.05;
  double zero = 0;  // added to every position (degrees, or microseconds)

  // Widths. Constant wavelength: Caglioti U V W (degrees^2), Lorentzian X Y (degrees).
  double U = 0.02, V = -0.03, W = 0.04, X = 0.0, Y = 0.05;
  // Low-angle asymmetry: a = asymmetry / tan(2theta), cut at 0.5 (the fit's convention: a > 0
  // leans towards low x).
  double asymmetry = 0;
  // Time of flight: FWHM = sqrt(w0^2 + (r TOF)^2) microseconds, eta fixed.
  double tof_w0 = 8, tof_resolution = 0.004, tof_eta = 0.3;

  // Peak heights in counts above the background, drawn log-uniform (areas follow from the widths).
  double basic_height_min = 60, basic_height_max = 1500;
  // Extra peaks: satellites at hkl +- k from every allowed hkl, or, for k = 0, the absent hkl.
  bool extra = true;
  std::array<double, 3> k = {0, 0, 0.5};
  double extra_height_min = 15, extra_height_max = 150;
  int max_extra = 20;  // the ones at the largest d

  double background = 150;         // counts at x_min
  double background_slope = -0.3;  // relative change from x_min to x_max
  double background_hump = 0.4;    // a broad hump (amorphous or sample environment), relative

  // The reference: the cell times (1 + expansion), c further times (1 + c_expansion) (anisotropic
  // expansion, which no stretch of x takes up), areas and background times reference_scale.
  double expansion = 0.0005;
  double c_expansion = 0;
  double reference_scale = 1.4;
};

struct SimPeak {
  double x = 0;  // position of the maximum, zero shift included
  double d = 0;
  double area = 0, fwhm = 0, eta = 0, asymmetry = 0;
  bool extra = false;
  std::array<double, 3> hkl = {0, 0, 0};
  // The net counts within +-1 FWHM over the square root of all counts there: how clearly the
  // noise-free peak stands out (overlap counts as noise).
  double clarity = 0;
};

struct SimResult {
  Pattern pattern, reference;
  std::vector<SimPeak> peaks;            // the pattern's truth, by x
  std::vector<SimPeak> reference_peaks;  // the reference's (basic only), by x
  Instrument instrument;                 // the widths and calibration used
};

SimResult simulate_pattern(const SimOptions& options);

}  // namespace magnolite::testing
