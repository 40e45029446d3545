// Fuzz target: the GSAS raw pattern reader, the first bank and bank 2, for 2theta and time of
// flight.
#include "fuzz_main.h"
#include "pattern/gsas_raw.h"
#include "pattern_reader_check.h"

namespace {

std::string check(std::string_view bytes) {
  using namespace magnolite;
  for (const int bank : {0, 2}) {
    for (const XUnit unit : {XUnit::two_theta, XUnit::tof}) {
      std::string problem = fuzz::check_reader(
          [&] { return read_gsas_raw(bytes, "f.gss", bank, unit); }, fuzz::check_pattern);
      if (!problem.empty()) return problem;
    }
  }
  return {};
}

}  // namespace

MAGNOLITE_FUZZ_TARGET(check)
