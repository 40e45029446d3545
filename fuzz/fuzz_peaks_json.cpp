// Fuzz target: NAME.peaks.json as magnolite --pattern reads it back, with the files of the two
// measured examples beside it so that the patterns it names can be found.
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "driver/measured_pattern.h"
#include "fuzz_main.h"
#include "pattern/basic_phase.h"
#include "pattern_reader_check.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder holding the examples' patterns, instrument files and structures, made once.
const fs::path& folder() {
  static const fs::path dir = [] {
    char name[] = "/tmp/magnolite_fuzz_peaks_json_XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    for (const char* example :
         {"examples/measured/ba6co6clo15_d1b", "examples/measured/er2ge2o7_hb2a"}) {
      for (const auto& e : fs::directory_iterator(fs::path(MAGNOLITE_SOURCE_DIR) / example)) {
        if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(name) / e.path().filename());
      }
    }
    return fs::path(name);
  }();
  return dir;
}

std::string check(std::string_view bytes) {
  using namespace magnolite;
  const fs::path file = folder() / "f.peaks.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  try {
    const MeasuredPattern m = read_measured_pattern(file.string());
    if (std::string p = fuzz::check_pattern(m.pattern); !p.empty()) return "the pattern: " + p;
    if (m.reference) {
      if (std::string p = fuzz::check_pattern(*m.reference); !p.empty())
        return "the reference: " + p;
    }
    if (!m.difference.empty() && m.difference.size() != m.pattern.x.size())
      return "a difference of another length than the pattern";
    for (const double v : m.difference) {
      if (!std::isfinite(v)) return "a difference not finite";
    }
    if (!std::isfinite(pattern_top_s(m))) return "the pattern's top S not finite";
  } catch (const InputError& e) {
    return fuzz::check_message(e);
  } catch (const PhaseError& e) {
    if (std::string(e.what()).empty()) return "a phase error without a message";
  } catch (const std::exception& e) {
    return std::string("an exception other than InputError or PhaseError: ") + e.what();
  }
  return {};
}

}  // namespace

MAGNOLITE_FUZZ_TARGET(check)
