// What the reader tests share: the located message of a reading that fails, and the points of a
// pattern as one line of text.
#pragma once

#include <functional>
#include <sstream>
#include <string>

#include "io/reader.h"
#include "pattern/pattern.h"

namespace magnolite::testing {

// "FILE, line N: MESSAGE" of the InputError `read` throws, "read" when it throws none, and the
// type of any other exception.
inline std::string error_of(const std::function<void()>& read) {
  try {
    read();
  } catch (const InputError& e) {
    return located_message(e.reason);
  } catch (const std::exception& e) {
    return std::string("other exception: ") + e.what();
  }
  return "read";
}

// "x,y,su x,y,su ..." in the shortest forms, with the unit's name first.
inline std::string points_of(const Pattern& p) {
  std::ostringstream s;
  s.precision(10);
  s << x_unit_name(p.unit) << ':';
  for (std::size_t i = 0; i < p.x.size(); ++i)
    s << ' ' << p.x[i] << ',' << p.y[i] << ',' << p.su[i];
  return s.str();
}

}  // namespace magnolite::testing
