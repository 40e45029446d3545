// A measured powder pattern, the instrument that measured it, and the peaks found in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace magnolite {

// The unit of a pattern's x: 2theta in degrees (constant wavelength), time of flight in
// microseconds, or d-spacing in angstrom.
enum class XUnit { two_theta, tof, d_spacing };

std::string_view x_unit_name(XUnit unit);  // "2theta (deg)", "TOF (us)", "d (A)"

// Radiation as the instrument file gives it.
enum class Radiation { unknown, xray, neutron };

// What an instrument file says about the measurement. Every angle is in degrees 2theta and every
// time in microseconds, whatever unit the file used (centidegrees are converted on reading).
struct Instrument {
  std::string file;  // where it was read from; empty when given by options
  Radiation radiation = Radiation::unknown;
  bool time_of_flight = false;
  // Constant wavelength
  std::optional<double> wavelength;   // angstrom (lambda 1)
  std::optional<double> wavelength2;  // angstrom (lambda 2 of a doublet), when given
  double zero = 0;                    // degrees 2theta, or microseconds for time of flight
  // Gaussian Caglioti terms: FWHM_G^2 = U tan^2(theta) + V tan(theta) + W, in degrees^2.
  std::optional<double> U, V, W;
  // Lorentzian terms: FWHM_L = X / cos(theta) + Y tan(theta), in degrees.
  std::optional<double> X, Y;
  // Time of flight: TOF = zero + difC d + difA d^2 + difB / d (microseconds, angstrom).
  double difC = 0, difA = 0, difB = 0;
};

// One bank of a measured pattern: x increasing, y and its standard uncertainty su (> 0).
struct Pattern {
  std::string file;   // where it was read from
  std::string title;  // the file's title line, when it has one
  int bank = 1;       // the bank read, for files with several
  XUnit unit = XUnit::two_theta;
  std::vector<double> x, y, su;
};

// One fitted peak, in the unit of its pattern's x.
struct Peak {
  double x = 0, x_su = 0;  // position and its standard uncertainty
  double fwhm = 0;         // full width at half maximum
  double height = 0;       // above the background
  double area = 0, area_su = 0;
  double significance = 0;  // I / sigma(I): area / area_su
};

}  // namespace magnolite
