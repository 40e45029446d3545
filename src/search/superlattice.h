// The multiple-cell search: multiples a*ia, b*ib, c*ic of the basic cell that index every peak.
#pragma once

#include "console/console.h"
#include "driver/run.h"

namespace magnolite {

void superlattice(Run& run, Console& console);

}  // namespace magnolite
