// Fuzz target: the pdCIF pattern reader (gemmi's CIF parser underneath), the first pattern and
// the second.
#include "fuzz_main.h"
#include "pattern/pdcif.h"
#include "pattern_reader_check.h"

namespace {

std::string check(std::string_view bytes) {
  using namespace magnolite;
  for (const int bank : {0, 2}) {
    std::string problem =
        fuzz::check_reader([&] { return read_pdcif(bytes, "f.cif", bank); }, fuzz::check_pattern);
    if (!problem.empty()) return problem;
  }
  return {};
}

}  // namespace

MAGNOLITE_FUZZ_TARGET(check)
