// Index sort: the permutation that lists a real array in ascending order.
#pragma once

#include <span>
#include <string>

namespace magnolite {

constexpr int sort_stack_size = 50;  // pending (left, right) pairs, 25 ranges

// Error state of one sort: set only when the stack of pending ranges overflowed.
struct SortStatus {
  bool math_error = false;
  std::string math_error_message;  // 150 characters, blank-padded; blank when there is no error
};

// Fills indx[0 .. arr.size()-1] with a permutation of 0 .. arr.size()-1 such that
// arr[indx[0]] <= arr[indx[1]] <= ...; arr is not moved and entries of indx beyond arr.size() are
// not touched. indx must hold at least arr.size() entries. Quicksort on the indices with the
// median of three, an explicit 50-entry stack and straight insertion below 7 entries; not stable.
// On a stack overflow indx is left partly sorted: a caller must check the status. `stack_size`
// (at most sort_stack_size) is smaller only to reach that case in tests.
[[nodiscard]] SortStatus sort_r(std::span<const float> arr, std::span<int> indx,
                                int stack_size = sort_stack_size);

}  // namespace magnolite
