// Blocks produced on worker threads and consumed on the calling thread in block order, with the
// ring of results bounding how far the workers run ahead, and errors and interrupts delivered at
// the block where they happen.
#include "parallel/ordered_blocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "parallel/stop_token.h"

namespace magnolite {
namespace {

struct Result {
  std::int64_t block = -1;
  std::int64_t value = 0;
};

// Some work that differs from block to block, so that the workers finish out of order.
std::int64_t work(std::int64_t b) {
  std::int64_t v = b * b + 1;
  volatile std::int64_t spin = 0;
  for (int i = 0; i < static_cast<int>((b * 7919) % 13) * 2000; ++i) spin = spin + i;
  return v;
}

TEST(OrderedBlocks, EveryBlockOnceInOrderWithinTheRing) {
  struct Case {
    int threads, slots_per_thread;
    std::int64_t n_blocks;
  };
  const Case cases[] = {{1, 3, 0},   {1, 3, 5}, {2, 1, 1},   {2, 3, 50},
                        {4, 1, 200}, {4, 3, 3}, {8, 2, 300}, {0, 3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.slots_per_thread) +
                 " slots each, " + std::to_string(c.n_blocks) + " blocks");
    const std::int64_t ring = c.threads <= 1 ? 1 : c.threads * c.slots_per_thread;
    std::vector<std::atomic<int>> produced(static_cast<std::size_t>(c.n_blocks) + 1);
    std::atomic<std::int64_t> n_produced{0}, out_of_range{0};
    std::vector<std::int64_t> consumed, claimed;
    std::int64_t most_ahead = 0;
    OrderedBlocks<Result> blocks(c.threads, c.slots_per_thread);
    blocks.run(
        c.n_blocks,
        [&](std::int64_t b, Result& r) {
          if (b < 0 || b >= c.n_blocks) {
            ++out_of_range;
            return;
          }
          ++produced[static_cast<std::size_t>(b)];
          r.block = b;
          r.value = work(b);
          ++n_produced;
        },
        [&](std::int64_t b, Result& r) {
          EXPECT_EQ(r.block, b);
          EXPECT_EQ(r.value, b * b + 1);
          consumed.push_back(b);
          // Results produced and not yet taken all sit in the ring.
          most_ahead = std::max(most_ahead,
                                n_produced.load() - static_cast<std::int64_t>(consumed.size() - 1));
        },
        nullptr, [&](std::int64_t b, Result&) { claimed.push_back(b); });
    std::vector<std::int64_t> all;
    for (std::int64_t b = 0; b < c.n_blocks; ++b) all.push_back(b);
    EXPECT_EQ(consumed, all);
    EXPECT_EQ(claimed, all);
    EXPECT_EQ(out_of_range.load(), 0);
    for (std::int64_t b = 0; b < c.n_blocks; ++b)
      EXPECT_EQ(produced[static_cast<std::size_t>(b)].load(), 1) << b;
    EXPECT_LE(most_ahead, ring);
  }
}

// A worker's exception reaches the caller when its block is due: the blocks before it are
// consumed, none after. An interrupt thrown by idle() ends the run the same way.
TEST(OrderedBlocks, ErrorsAndInterruptsArriveAtTheirBlock) {
  for (const int threads : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    {
      std::vector<std::int64_t> consumed;
      OrderedBlocks<Result> blocks(threads);
      try {
        blocks.run(
            40,
            [](std::int64_t b, Result& r) {
              if (b == 17) throw std::runtime_error("block 17 failed");
              r.value = work(b);
            },
            [&](std::int64_t b, Result&) { consumed.push_back(b); }, nullptr);
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "block 17 failed");
      }
      ASSERT_EQ(consumed.size(), 17u);
      EXPECT_EQ(consumed.back(), 16);
    }
    {
      StopToken token;
      std::vector<std::int64_t> consumed;
      OrderedBlocks<Result> blocks(threads);
      EXPECT_THROW(blocks.run(
                       40, [](std::int64_t b, Result& r) { r.value = work(b); },
                       [&](std::int64_t b, Result&) {
                         consumed.push_back(b);
                         if (b == 5) token.request(2);
                       },
                       [&] { token.check(); }),
                   Interrupted);
      EXPECT_EQ(consumed.size(), 6u);
    }
  }
}

}  // namespace
}  // namespace magnolite
