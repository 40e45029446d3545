// The split pseudo-Voigt peak shape.
#include "pattern/peak_profile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace magnolite {

namespace {
// Evaluates a unit-area peak by mixing a Lorentzian and a Gaussian that share one half width,
// picked by the side of the centre x lies on.
const double kLn2 = std::numbers::ln2;
}

double pseudo_voigt_area_per_height(double fwhm, double eta) {
  const double pi = std::numbers::pi;
  return fwhm * (eta * pi / 2 + (1 - eta) * std::sqrt(pi / kLn2) / 2);
}

double pseudo_voigt(const PeakShape& s, double x) {
  const double dx = x - s.x0;
  const double hw = s.fwhm / 2 * (dx < 0 ? 1 + s.asymmetry : 1 - s.asymmetry);
  // The negated test also catches a NaN width, so a degenerate peak contributes 0.
  if (!(hw > 0)) return 0;
  const double u2 = (dx / hw) * (dx / hw);
  const double lorentz = 1 / (1 + u2);
  // At dx = hw, u2 is 1 and both parts equal 1/2, so any eta keeps the half maximum.
  const double gauss = std::exp(-kLn2 * u2);
  const double height = 1 / pseudo_voigt_area_per_height(s.fwhm, s.eta);
  return height * (s.eta * lorentz + (1 - s.eta) * gauss);
}

VoigtWidth voigt_width(double fg, double fl) {
  fg = std::max(fg, 0.0);
  fl = std::max(fl, 0.0);
  const double g2 = fg * fg, g3 = g2 * fg, g4 = g3 * fg, g5 = g4 * fg;
  const double l2 = fl * fl, l3 = l2 * fl, l4 = l3 * fl, l5 = l4 * fl;
  const double f5 =
      g5 + 2.69269 * g4 * fl + 2.42843 * g3 * l2 + 4.47163 * g2 * l3 + 0.07842 * fg * l4 + l5;
  VoigtWidth w;
  w.fwhm = std::pow(f5, 0.2);
  // Two zero widths end here, before q would become 0/0.
  if (!(w.fwhm > 0)) return VoigtWidth{};
  const double q = fl / w.fwhm;
  w.eta = std::clamp(1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q, 0.0, 1.0);
  return w;
}

}  // namespace magnolite
