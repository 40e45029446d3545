// Index sort: worked examples, the order among equal keys, a permutation property test, and a
// stack that runs out.
#include "multicell/sort_r.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "console/console.h"
#include "multicell/multicell_report.h"
#include "support/memory_kit.h"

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
  EXPECT_FALSE(sort_r(arr, indx).math_error);
  EXPECT_EQ(indx, (std::vector<int>{1, 2, 0, -9, -9, -9}));
  std::vector<int> none(2, -9);
  EXPECT_FALSE(sort_r(std::span<const float>(), none).math_error);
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
  EXPECT_FALSE(sort_r(arr, indx).math_error);
  std::sort(indx.begin(), indx.end());
  for (int i = 0; i < 100; ++i) ASSERT_EQ(indx[i], i);
}

// Descending keys 0 .. n-1 reversed, sorted with a stack of `stack_size` entries.
SortStatus sort_descending(int n, int stack_size) {
  std::vector<float> arr(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) arr[static_cast<std::size_t>(i)] = static_cast<float>(n - i);
  std::vector<int> indx(arr.size());
  return sort_r(arr, indx, stack_size);
}

TEST(SortR, StackThatRunsOutIsReported) {
  struct Case {
    int n, stack_size;
    bool overflow;
  };
  const Case cases[] = {
      {6, 0, false},                  // insertion alone needs no stack
      {100, 2, true},                 // one pending range fits, a nested partition does not
      {100, sort_stack_size, false},  // the real stack
      {6000, sort_stack_size, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " keys, stack " + std::to_string(c.stack_size));
    const SortStatus st = sort_descending(c.n, c.stack_size);
    EXPECT_EQ(st.math_error, c.overflow);
    std::string expected = c.overflow ? " NSTACK too small in SORT" : "";
    expected.resize(150, ' ');
    EXPECT_EQ(st.math_error_message, expected);
  }
}

// A ranking whose sort fails ends the run with a message instead of a wrong order.
TEST(SortR, RankingOrderStopsTheRunWhenTheSortFails) {
  std::vector<float> keys(100);
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<float>(keys.size() - i);
  testing::MemoryKit kit;
  Console console(kit, true);
  EXPECT_THROW(ranking_order(keys, console, 2), FatalStop);
  ASSERT_EQ(kit.shown.size(), 1u);
  EXPECT_EQ(kit.shown[0],
            " => Error! ... The solutions cannot be ranked: NSTACK too small in SORT ... press "
            "<enter> to close");

  testing::MemoryKit quiet;
  Console fine(quiet, true);
  const std::vector<int> order = ranking_order(keys, fine);
  EXPECT_TRUE(quiet.shown.empty());
  ASSERT_EQ(order.size(), keys.size());
  EXPECT_EQ(order.front(), 99);
  EXPECT_EQ(order.back(), 0);
}

}  // namespace
}  // namespace magnolite
