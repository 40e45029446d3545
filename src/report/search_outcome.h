// What the searches of one run found, as the HTML and JSON reports read it.
#pragma once

#include "ksearch/outcome.h"
#include "multicell/cell_outcome.h"

namespace magnolite {

struct SearchOutcome {
  KSearchOutcome k;
  CellSearchOutcome cells;
};

}  // namespace magnolite
