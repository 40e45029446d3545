// Fuzz target: the GSAS instrument (INS record) reader, the first bank and bank 2.
#include "fuzz_main.h"
#include "pattern/instrument_file.h"
#include "pattern_reader_check.h"

namespace {

std::string check(std::string_view bytes) {
  using namespace magnolite;
  for (const int bank : {0, 2}) {
    std::string problem = fuzz::check_reader([&] { return read_gsas_prm(bytes, "f.prm", bank); },
                                             fuzz::check_instrument);
    if (!problem.empty()) return problem;
  }
  return {};
}

}  // namespace

MAGNOLITE_FUZZ_TARGET(check)
