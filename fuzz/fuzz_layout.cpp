// Fuzz target: the layout writer on arbitrary values, for every layout of the program.
#include "fuzz_main.h"
#include "support/harness/layout_harness.h"

namespace {
std::string check(std::string_view data) {
  static const std::vector<magnolite::fuzz::ProbedLayout> layouts = [] {
    std::vector<magnolite::fuzz::ProbedLayout> all;
    for (const auto& n : magnolite::fuzz::collect_layouts(MAGNOLITE_SOURCE_DIR))
      all.emplace_back(n);
    return all;
  }();
  return magnolite::fuzz::check_layout(data, layouts);
}
}  // namespace

MAGNOLITE_FUZZ_TARGET(check)
