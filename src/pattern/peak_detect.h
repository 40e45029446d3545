// Candidate peaks: a matched filter of the local width over the net counts.
#pragma once

#include <cstddef>
#include <vector>

#include "pattern/peak_width.h"

namespace magnolite {

// At every used point i, the weighted least-squares amplitude A of a Gaussian of the local FWHM
// centred on x[i], fitted together with a constant to net over [x[i] - h, x[i] + h], h =
// half_width_fwhm FWHM; and A / su(A). The constant makes it blind to a background that is off by
// a level; without it (with_constant false) the amplitude is the Gaussian's alone, for a net curve
// whose background is already zero, which has no side lobes next to a peak. Unused points
// (use[i] == 0) take no part and get zeros.
struct FilterResult {
  std::vector<double> amplitude, significance;
};
FilterResult matched_filter(const std::vector<double>& x, const std::vector<double>& net,
                            const std::vector<double>& su, const std::vector<char>& use,
                            const WidthModel& width, double half_width_fwhm,
                            bool with_constant = true);

// The points whose significance is at least `threshold`, with a positive amplitude, and the
// largest within separation_fwhm FWHM on either side (the first of equals), by x.
std::vector<std::size_t> filter_maxima(const std::vector<double>& x, const FilterResult& filter,
                                       const WidthModel& width, double threshold,
                                       double separation_fwhm);

// The index range [first, last) of x inside [lo, hi]; x increasing.
void index_range(const std::vector<double>& x, double lo, double hi, std::size_t& first,
                 std::size_t& last);

}  // namespace magnolite
