// Worker threads for the block-parallel searches.
#include "parallel/ordered_blocks.h"

namespace magnolite {

int worker_count(int requested) {
  if (requested > 0) return requested;
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace magnolite
