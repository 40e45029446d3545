// Worker threads for the block-parallel searches.
#include "parallel/ordered_blocks.h"

namespace magnolite {

int worker_count(int requested) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  // Built without threads (the browser build), where starting one throws: everything runs on the
  // calling thread, which gives the same output as any number of workers.
  (void)requested;
  return 1;
#else
  if (requested > 0) return requested;
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
#endif
}

}  // namespace magnolite
