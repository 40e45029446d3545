// Index sort: quicksort on an index array, median of three, explicit stack, insertion sort for
// short ranges. Positions below are 1-based (p(i) is indx[i-1]) so that the midpoint, the
// partition bounds and the stack hold the same numbers as the classic formulation.
#include "multicell/sort_r.h"

#include <algorithm>
#include <array>
#include <utility>

namespace magnolite {

namespace {
constexpr int kInsertionBelow = 7;  // ranges with right - left < 7 are sorted by insertion
constexpr int kMessageLength = 150;
}  // namespace

SortStatus sort_r(std::span<const float> arr, std::span<int> indx, int stack_size) {
  SortStatus status;
  status.math_error_message.assign(kMessageLength, ' ');
  const int n = static_cast<int>(arr.size());
  if (n == 0) return status;

  auto p = [&](int i) -> int& { return indx[static_cast<std::size_t>(i - 1)]; };
  auto key = [&](int i) { return arr[static_cast<std::size_t>(p(i))]; };
  for (int j = 1; j <= n; ++j) p(j) = j - 1;

  std::array<int, sort_stack_size + 1> stack{};  // stack[1 .. 50]
  const int stack_limit = std::clamp(stack_size, 0, sort_stack_size);
  int sp = 0;
  int l = 1, r = n;
  for (;;) {
    if (r - l < kInsertionBelow) {
      for (int j = l + 1; j <= r; ++j) {
        const int t = p(j);
        const float v = arr[static_cast<std::size_t>(t)];
        int i = j - 1;
        for (; i >= 1; --i) {
          if (key(i) <= v) break;
          p(i + 1) = p(i);
        }
        p(i + 1) = t;  // position 1 when the walk ran out
      }
      if (sp == 0) return status;
      r = stack[sp];
      l = stack[sp - 1];
      sp -= 2;
      continue;
    }

    const int k = (l + r) / 2;
    std::swap(p(k), p(l + 1));
    if (key(l + 1) > key(r)) std::swap(p(l + 1), p(r));
    if (key(l) > key(r)) std::swap(p(l), p(r));
    if (key(l + 1) > key(l)) std::swap(p(l + 1), p(l));
    // key(l+1) <= key(l) <= key(r): the pivot is at l, the other two bound the scans.
    const int t = p(l);
    const float a = arr[static_cast<std::size_t>(t)];
    int i = l + 1;
    int j = r;
    for (;;) {
      // The bounds only matter for keys that compare with nothing (NaN); otherwise the values at
      // r and l stop the scans first.
      do ++i;
      while (i < r && key(i) < a);
      do --j;
      while (j > l && key(j) > a);
      if (j < i) break;
      std::swap(p(i), p(j));
    }
    p(l) = p(j);
    p(j) = t;

    sp += 2;
    if (sp > stack_limit) {
      status.math_error = true;
      status.math_error_message = " NSTACK too small in SORT";
      status.math_error_message.resize(kMessageLength, ' ');
      return status;
    }
    if (r - i + 1 >= j - l) {
      stack[sp] = r;
      stack[sp - 1] = i;
      r = j - 1;
    } else {
      stack[sp] = j - 1;
      stack[sp - 1] = l;
      l = i;
    }
  }
}

}  // namespace magnolite
