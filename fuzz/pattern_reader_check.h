// What every pattern and instrument reader must do with any bytes: return a pattern that keeps
// its promises (points in step, finite, x increasing, su above 0) or throw InputError with a
// located message of printable text; nothing else.
#pragma once

#include <cmath>
#include <exception>
#include <string>
#include <string_view>

#include "io/reader.h"
#include "pattern/pattern.h"

namespace magnolite::fuzz {

inline std::string check_message(const InputError& e) {
  const std::string text = located_message(e.reason);
  if (e.reason.message.empty()) return "an error without a message";
  if (e.reason.line < 0) return "a negative line number: " + text;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      return "a message with a byte outside printable ASCII: " + text;
    }
  }
  return {};
}

inline std::string check_pattern(const Pattern& p) {
  const std::size_t n = p.x.size();
  if (n == 0) return "a pattern without points";
  if (p.y.size() != n || p.su.size() != n) return "x, y and su of different lengths";
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(p.x[i]) || !std::isfinite(p.y[i]) || !std::isfinite(p.su[i])) {
      return "a value not finite at point " + std::to_string(i + 1);
    }
    if (!(p.su[i] > 0)) return "su not above 0 at point " + std::to_string(i + 1);
    if (i > 0 && !(p.x[i] > p.x[i - 1]))
      return "x not increasing at point " + std::to_string(i + 1);
  }
  return {};
}

inline std::string check_instrument(const Instrument& inst) {
  const auto finite = [](const std::optional<double>& v) { return !v || std::isfinite(*v); };
  if (!std::isfinite(inst.zero) || !std::isfinite(inst.difC) || !std::isfinite(inst.difA) ||
      !std::isfinite(inst.difB) || !finite(inst.wavelength) || !finite(inst.wavelength2) ||
      !finite(inst.U) || !finite(inst.V) || !finite(inst.W) || !finite(inst.X) || !finite(inst.Y)) {
    return "an instrument value not finite";
  }
  if (inst.time_of_flight ? !(inst.difC > 0) : !(inst.wavelength && *inst.wavelength > 0)) {
    return "an instrument without its calibration";
  }
  return {};
}

// Runs `read` on nothing but its own bytes and checks what comes back with `check`.
template <typename Read, typename Check>
std::string check_reader(Read read, Check check) {
  try {
    return check(read());
  } catch (const InputError& e) {
    return check_message(e);
  } catch (const std::exception& e) {
    return std::string("an exception other than InputError: ") + e.what();
  }
}

}  // namespace magnolite::fuzz
