// Backgrounds under peaks: SNIP for a measured pattern, a running median for a difference.
#pragma once

#include <vector>

namespace magnolite {

// The SNIP background (statistics-sensitive non-linear iterative peak clipping; Ryan et al.,
// Nucl. Instr. Meth. B34 (1988) 396, with the log-log-sqrt transform of Morhac et al., Nucl.
// Instr. Meth. A401 (1997) 113). half_window[i] is the largest clipping half width at point i, in
// points: a peak narrower than it is clipped away. y may hold negative values (they are shifted
// before the transform). Returns one value per point; empty for empty y.
std::vector<double> snip_background(const std::vector<double>& y,
                                    const std::vector<int>& half_window);

// The running median of y over [i - half_window[i], i + half_window[i]] (cut at the ends). A
// difference of two patterns goes negative where the reference is over-subtracted, which SNIP's
// transform cannot take and its clipping would follow down.
std::vector<double> running_median(const std::vector<double>& y,
                                   const std::vector<int>& half_window);

// A moving average over [i - half_window, i + half_window], cut at the ends.
std::vector<double> moving_average(const std::vector<double>& y, int half_window);

}  // namespace magnolite
