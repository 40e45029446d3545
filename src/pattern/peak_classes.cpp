// The classes of the peaks and the extra peaks chosen for the observation file.
#include "pattern/peak_classes.h"

#include <algorithm>
#include <cmath>

#include "problem/problem_record.h"

namespace magnolite {

namespace {

// Sorts its own copy, so the caller's order is kept. An even count gives the mean of the middle
// two, and an empty list gives 0.
double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace

const char* peak_class_name(PeakClass c) {
  switch (c) {
    case PeakClass::extra:
      return "extra";
    case PeakClass::basic:
      return "basic";
    case PeakClass::excluded:
      return "excluded";
    case PeakClass::residue:
      return "residue";
  }
  return "?";
}

// Compares in the measured x: the reflections are moved to where the calibration puts them, and
// the peaks stay as fitted. The corrected position serves only for d. The result keeps the order
// of the peaks, so indices agree between the two lists.
std::vector<ClassifiedPeak> classify_peaks(const std::vector<Peak>& peaks, const Instrument& inst,
                                           const std::vector<BasicReflection>& reflections,
                                           const Calibration& calibration,
                                           const MatchWindow& window,
                                           const std::vector<PeakOverride>& overrides) {
  std::vector<double> xs(reflections.size());
  for (std::size_t j = 0; j < reflections.size(); ++j)
    xs[j] = calibrated_x(calibration, inst, reflections[j].d);
  std::vector<ClassifiedPeak> out;
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    ClassifiedPeak c;
    c.peak = peaks[i];
    c.x_corrected = corrected_x(calibration, inst, peaks[i].x);
    c.d = d_of_corrected_x(calibration.unit, inst, c.x_corrected);
    c.window = window.of(peaks[i]);
    int best = -1;
    for (std::size_t j = 0; j < xs.size(); ++j) {
      // A reflection without a finite calibrated position cannot be nearest; its slot stays so
      // that j still indexes reflections.
      if (!std::isfinite(xs[j])) continue;
      if (best < 0 || std::abs(peaks[i].x - xs[j]) < std::abs(peaks[i].x - xs[best]))
        best = static_cast<int>(j);
    }
    if (best >= 0) {
      c.hkl = reflections[best].hkl;
      c.nearest_x = xs[best];
      c.difference = peaks[i].x - xs[best];
    }
    // The limit itself counts as basic. With FWHM 0.40, su 0.01 and the default window, 0.6 x 0.40
    // + 3 x 0.01 = 0.27: a peak 0.25 away is basic, one 0.30 away extra. Without a reflection the
    // difference stays 0, hence the test of best.
    c.cls = best >= 0 && std::abs(c.difference) <= c.window ? PeakClass::basic : PeakClass::extra;
    const PeakOverride o = i < overrides.size() ? overrides[i] : PeakOverride::none;
    // A residue changes the class without counting as forced. The nearest reflection and the
    // difference are kept whatever the override.
    c.forced = o != PeakOverride::none && o != PeakOverride::residue;
    if (o == PeakOverride::force_extra) c.cls = PeakClass::extra;
    if (o == PeakOverride::force_basic) c.cls = PeakClass::basic;
    if (o == PeakOverride::exclude) c.cls = PeakClass::excluded;
    if (o == PeakOverride::residue) c.cls = PeakClass::residue;
    out.push_back(c);
  }
  return out;
}

// Clears every in_sat mark before choosing, so it can be called again after classes change. The
// extra count equals without_d + below_d_min + dropped + the number chosen.
ExtraSelection select_extra_peaks(std::vector<ClassifiedPeak>& peaks, std::optional<double> d_min) {
  ExtraSelection s;
  std::vector<int> candidates;
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    peaks[i].in_sat = false;
    if (peaks[i].cls != PeakClass::extra) continue;
    ++s.extra;
    // Must come before the d_min test: a NaN d compares false there and would slip through as a
    // candidate.
    if (!(std::isfinite(peaks[i].d) && peaks[i].d > 0)) {
      ++s.without_d;
      continue;
    }
    if (d_min && peaks[i].d < *d_min) {
      ++s.below_d_min;
      continue;
    }
    candidates.push_back(static_cast<int>(i));
  }
  std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) {
    const Peak& pa = peaks[a].peak;
    const Peak& pb = peaks[b].peak;
    return pa.significance > pb.significance || (pa.significance == pb.significance && pa.x < pb.x);
  });
  if (candidates.size() > static_cast<std::size_t>(max_obs)) {
    s.dropped = static_cast<int>(candidates.size()) - max_obs;
    candidates.resize(max_obs);
  }
  // The order by significance was needed only for the cut; the survivors now go back to order of
  // position.
  std::sort(candidates.begin(), candidates.end(),
            [&](int a, int b) { return peaks[a].x_corrected < peaks[b].x_corrected; });
  for (const int i : candidates) peaks[i].in_sat = true;
  s.chosen = candidates;
  return s;
}

// The indices in chosen must refer to this same list. FWHMs of 0.3, 0.4 and 0.5 with su 0.01 give
// max(0.1, 0.03) = 0.1; nothing chosen gives 0.
double tolerance_from_peaks(const std::vector<ClassifiedPeak>& peaks,
                            const std::vector<int>& chosen) {
  std::vector<double> fwhm, su;
  for (const int i : chosen) {
    fwhm.push_back(peaks[i].peak.fwhm);
    su.push_back(peaks[i].peak.x_su);
  }
  return std::max(tolerance_fwhm_fraction * median_of(fwhm), tolerance_su_multiple * median_of(su));
}

}  // namespace magnolite
