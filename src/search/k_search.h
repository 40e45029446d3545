// The propagation-vector search: a vector k whose satellites index every peak.
#pragma once

#include "console/console.h"
#include "driver/run.h"

namespace magnolite {

void k_search(Run& run, Console& console);

}  // namespace magnolite
