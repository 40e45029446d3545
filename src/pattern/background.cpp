// Backgrounds under peaks: SNIP with the log-log-sqrt transform, and a running median.
#include "pattern/background.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace magnolite {

namespace {

// The log-log-sqrt transform flattens Poisson peaks so that clipping treats strong and weak
// alike; it needs y >= 0.
double lls(double y) { return std::log(std::log(std::sqrt(y + 1) + 1) + 1); }
// Undoes lls from the outside in. A v of about 0.5266 gives exp(v) - 1 = log 2, then s = 2 - 1 = 1
// and the result 0, which is the y that lls maps to 0.5266.
double lls_inverse(double v) {
  const double s = std::exp(std::exp(v) - 1) - 1;
  return s * s - 1;
}

// half_window may be shorter than the pattern: a point past its end, or with a negative entry,
// gets 0, so SNIP leaves it unclipped and the median there is the point itself.
int window_at(const std::vector<int>& half_window, std::size_t i) {
  return i < half_window.size() ? std::max(half_window[i], 0) : 0;
}

}  // namespace

std::vector<double> snip_background(const std::vector<double>& y,
                                    const std::vector<int>& half_window) {
  const std::size_t n = y.size();
  if (n == 0) return {};
  // Starting at 0 means only negative data is shifted: a minimum of -5 raises every point by 5, a
  // minimum of 3 changes nothing. As lowest <= 0, the argument of lls below is never negative.
  double lowest = 0;
  for (const double v : y)
    if (std::isfinite(v)) lowest = std::min(lowest, v);
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = lls((std::isfinite(y[i]) ? y[i] : 0) - lowest);
  int widest = 0;
  for (std::size_t i = 0; i < n; ++i) widest = std::max(widest, window_at(half_window, i));
  std::vector<double> next(v);
  // Increasing windows: narrow noise goes first, then the peaks up to each point's own width.
  for (int p = 1; p <= widest; ++p) {
    for (std::size_t i = 0; i < n; ++i) {
      if (p > window_at(half_window, i)) continue;
      const std::size_t up = static_cast<std::size_t>(p);
      // A point nearer than p to either end has no pair of neighbours and keeps its value. The
      // test i < up comes first because the unsigned i - up would wrap.
      if (i < up || i + up >= n) continue;
      // Reads only v and writes only next, so the result does not depend on the order of i. With
      // neighbours at 1 and 3, a value of 5 drops to 2 and one of 1.5 stays.
      next[i] = std::min(v[i], (v[i - up] + v[i + up]) / 2);
    }
    v.swap(next);
    // After the swap next holds the previous pass. Without this copy, points skipped in the next
    // pass would bring back their older values.
    std::copy(v.begin(), v.end(), next.begin());
  }
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = lls_inverse(v[i]) + lowest;
  return out;
}

std::vector<double> running_median(const std::vector<double>& y,
                                   const std::vector<int>& half_window) {
  const std::size_t n = y.size();
  std::vector<double> out(n), window;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t h = static_cast<std::size_t>(window_at(half_window, i));
    const std::size_t lo = i >= h ? i - h : 0, hi = std::min(n - 1, i + h);
    window.assign(y.begin() + static_cast<std::ptrdiff_t>(lo),
                  y.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
    const auto mid = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
    std::nth_element(window.begin(), mid, window.end());
    double m = *mid;
    // A full window has 2h + 1 points, so an even count arises only where an end cuts it.
    // nth_element left the upper middle at mid and nothing larger before it: {1, 4} gives m = 4,
    // then (4 + 1) / 2 = 2.5.
    if (window.size() % 2 == 0) m = (m + *std::max_element(window.begin(), mid)) / 2;
    out[i] = m;
  }
  return out;
}

std::vector<double> moving_average(const std::vector<double>& y, int half_window) {
  const std::size_t n = y.size();
  std::vector<double> out(n);
  if (n == 0) return out;
  std::vector<double> sum(n + 1, 0.0);
  // sum[i] is the total of the first i values, so any window costs one subtraction whatever its
  // width.
  for (std::size_t i = 0; i < n; ++i) sum[i + 1] = sum[i] + y[i];
  const std::size_t h = static_cast<std::size_t>(std::max(half_window, 0));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t lo = i >= h ? i - h : 0, hi = std::min(n - 1, i + h);
    // Divides by the points really in the window: with h = 1 at i = 0 that is (sum[2] - sum[0]) /
    // 2.
    out[i] = (sum[hi + 1] - sum[lo]) / static_cast<double>(hi + 1 - lo);
  }
  return out;
}

}  // namespace magnolite
