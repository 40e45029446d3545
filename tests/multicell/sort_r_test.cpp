// Index sort: worked examples, the order among equal keys, and a permutation property test.
#include "multicell/sort_r.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace magnolite {
namespace {

std::vector<int> sorted_indices(const std::vector<float>& arr) {
  std::vector<int> indx(arr.size(), -1);
  const SortStatus st = sort_r(arr, indx);
  EXPECT_FALSE(st.math_error);
  EXPECT_EQ(st.math_error_message, std::string(150, ' '));
  return indx;
}

TEST(SortR, WorkedExamples) {
  struct Case {
    std::vector<float> arr;
    std::vector<int> indx;  // 0-based
  };
  const Case cases[] = {
      {{}, {}},
      {{7.5f}, {0}},
      {{0.3f, 0.1f, 0.2f}, {1, 2, 0}},
      {{5, 4, 3, 2, 1, 0, -1, -2}, {7, 6, 5, 4, 3, 2, 1, 0}},  // one partition step
      // Equal keys come out in the order the partition leaves them (traced by hand).
      {{1, 0, 1, 0, 1, 0, 1, 0}, {5, 3, 7, 1, 4, 2, 6, 0}},
      // Insertion alone never moves an entry past an equal key.
      {{2, 1, 2, 1, 0, 2}, {4, 1, 3, 0, 2, 5}},
  };
  for (const auto& tc : cases) EXPECT_EQ(sorted_indices(tc.arr), tc.indx);
}

TEST(SortR, EntriesBeyondTheArrayAreUntouched) {
  const std::vector<float> arr{3, 1, 2};
  std::vector<int> indx(6, -9);
  sort_r(arr, indx);
  EXPECT_EQ(indx, (std::vector<int>{1, 2, 0, -9, -9, -9}));
  std::vector<int> none(2, -9);
  sort_r(std::span<const float>(), none);
  EXPECT_EQ(none, (std::vector<int>{-9, -9}));
}

TEST(SortR, ManyEqualKeysGiveAPermutation) {
  const std::vector<float> arr(6000, 0.25f);
  std::vector<int> indx = sorted_indices(arr);
  std::sort(indx.begin(), indx.end());
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(indx[i], i);
}

TEST(SortR, RandomArraysAreOrderedPermutations) {
  std::mt19937 gen(7);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = std::uniform_int_distribution<int>(0, trial < 100 ? 40 : 7000)(gen);
    const int distinct = std::uniform_int_distribution<int>(1, 50)(gen);  // many ties
    std::vector<float> arr(n);
    for (auto& v : arr) {
      v = static_cast<float>(std::uniform_int_distribution<int>(0, distinct)(gen)) * 0.125f;
    }
    if (trial % 4 == 0) std::sort(arr.begin(), arr.end());  // presorted input
    if (trial % 4 == 1) std::sort(arr.rbegin(), arr.rend());
    const std::vector<float> before = arr;
    const std::vector<int> indx = sorted_indices(arr);
    ASSERT_EQ(arr, before);
    std::vector<int> seen(n, 0);
    for (int i = 0; i < n; ++i) {
      ASSERT_GE(indx[i], 0);
      ASSERT_LT(indx[i], n);
      ++seen[indx[i]];
      if (i > 0) {
        ASSERT_LE(arr[indx[i - 1]], arr[indx[i]]) << trial << " " << i;
      }
    }
    for (int c : seen) ASSERT_EQ(c, 1);
  }
}

TEST(SortR, KeysThatCompareWithNothingStayInBounds) {
  // Not produced by the search; the sort must still end with a permutation.
  std::vector<float> arr(100, 1.0f);
  for (int i = 0; i < 100; i += 3) arr[i] = std::numeric_limits<float>::quiet_NaN();
  std::vector<int> indx(100);
  sort_r(arr, indx);
  std::sort(indx.begin(), indx.end());
  for (int i = 0; i < 100; ++i) ASSERT_EQ(indx[i], i);
}

}  // namespace
}  // namespace magnolite
