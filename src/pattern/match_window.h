// How far from a basic reflection a peak may lie and still be that reflection.
#pragma once

#include "pattern/pattern.h"

namespace magnolite {

// The window of a peak, in the unit of its x: fwhm_fraction x FWHM + su_multiple x the position
// su. A basic reflection inside it explains the peak; a peak with none inside it is extra.
struct MatchWindow {
  double fwhm_fraction = 0.6;
  double su_multiple = 3;

  double of(const Peak& p) const { return fwhm_fraction * p.fwhm + su_multiple * p.x_su; }
};

}  // namespace magnolite
