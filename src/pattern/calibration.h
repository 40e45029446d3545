// The zero offset (and, for constant wavelength, the sample displacement) refined from the
// peaks that basic reflections explain, with the basic cell restrained to the given one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pattern/basic_reflections.h"
#include "pattern/match_window.h"
#include "pattern/pattern.h"

namespace magnolite {

// Where the sample's displacement from the diffractometer axis moves a peak, at angle 2theta
// (first order in displacement / radius R):
// - Debye-Scherrer (a cylinder on the axis of a detector circle): a shift dx along the beam
//   moves 2theta by -(dx / R) sin 2theta; the term is D sin 2theta. (A shift perpendicular to
//   the beam gives a cos 2theta term, which at low angles is the zero itself: not fitted.)
// - Bragg-Brentano (a flat plate on the focusing circle): a height error s moves 2theta by
//   -2 (s / R) cos theta; the term is D cos theta.
enum class Geometry { debye_scherrer, bragg_brentano };

const char* geometry_name(Geometry g);  // "debye-scherrer", "bragg-brentano"

struct CalibrationOptions {
  std::optional<double> zero;  // given: degrees 2theta, or microseconds; not refined
  Geometry geometry = Geometry::debye_scherrer;
  MatchWindow window;
};

// Constant wavelength: 2theta_obs = 2theta(d * cell_scale) + zero + displacement * g(theta).
// Time of flight: TOF_obs = TOF(d * cell_scale) with the instrument's difC, difA, difB and this
// zero in place of the instrument's.
struct Calibration {
  XUnit unit = XUnit::two_theta;
  Geometry geometry = Geometry::debye_scherrer;
  double zero = 0, zero_su = 0;  // degrees 2theta or microseconds
  bool zero_refined = false;
  double displacement = 0, displacement_su = 0;  // degrees 2theta (amplitude D of g)
  bool displacement_refined = false;
  double cell_scale = 1, cell_scale_su = 0;  // lengths of the basic cell, times
  bool cell_scale_refined = false;
  // Of the zero and the displacement in the fit that refined both (0 when it did not); above
  // max_zero_displacement_correlation in size the displacement is fixed at 0 and a note says so.
  double zero_displacement_correlation = 0;
  int matched = 0;  // peaks within the window of a basic reflection at the end
  double rms = 0;   // of their differences, in x units
  std::vector<std::string> notes;
};

// Constants of the refinement.
constexpr double grid_cell_scale_range = 0.01;  // the coarse grid: cell scale 1 +- 1 %
constexpr double grid_cell_scale_step = 0.00025;
constexpr double grid_zero_range_deg = 0.3;  // zero +- 0.3 degrees around the instrument's
constexpr double grid_zero_step_deg = 0.01;
constexpr double grid_zero_range_us = 20;  // time of flight: +- 20 microseconds
constexpr double grid_zero_step_us = 0.5;
constexpr double cell_scale_restraint_su = 0.005;  // the cell held to the given one within 0.5 %
constexpr int min_matched_for_displacement = 8;
constexpr double max_zero_displacement_correlation = 0.95;
constexpr int min_matched_for_cell_scale = 4;

// The position (x unit) of a reflection of spacing d (angstrom, the given cell's), or NaN when
// it has none (beyond 180 degrees, or no real time of flight).
double calibrated_x(const Calibration& c, const Instrument& inst, double d);

// The measured position x of a peak with the zero and displacement taken off: 2theta in degrees
// as the given wavelength would put it, or the time of flight less the zero.
double corrected_x(const Calibration& c, const Instrument& inst, double x);

// The spacing d (angstrom) of a corrected position: Bragg's law, or the instrument's time of
// flight relation solved for d. NaN when there is none.
double d_of_corrected_x(XUnit unit, const Instrument& inst, double x_corrected);

// Refines the calibration from `peaks` against `reflections` (of the given cell). Throws
// PhaseError when the instrument lacks what the unit needs (a wavelength, difC).
Calibration calibrate(const std::vector<Peak>& peaks, XUnit unit, const Instrument& inst,
                      const std::vector<BasicReflection>& reflections,
                      const CalibrationOptions& options);

}  // namespace magnolite
