// Fuzz target: the column text pattern reader, for 2theta and for time of flight.
#include "fuzz_main.h"
#include "pattern/column_text.h"
#include "pattern_reader_check.h"

namespace {

std::string check(std::string_view bytes) {
  using namespace magnolite;
  for (const XUnit unit : {XUnit::two_theta, XUnit::tof}) {
    std::string problem = fuzz::check_reader([&] { return read_column_text(bytes, "f.xye", unit); },
                                             fuzz::check_pattern);
    if (!problem.empty()) return problem;
  }
  return {};
}

}  // namespace

MAGNOLITE_FUZZ_TARGET(check)
