// The bits of a value as another type of the same size. std::bit_cast where the standard library
// has it; a memcpy elsewhere (older libraries, as the browser build's, or a build configured
// with MAGNOLITE_PORTABLE_NUMBERS=ON). Header-only, in the lowest layer that the searches and the
// geometry all link.
#pragma once

#include <cstring>
#include <type_traits>
#include <version>

#if defined(__cpp_lib_bit_cast) && !defined(MAGNOLITE_PORTABLE_NUMBERS)
#include <bit>
#endif

namespace magnolite {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) To bit_cast(const From& from)
noexcept {
#if defined(__cpp_lib_bit_cast) && !defined(MAGNOLITE_PORTABLE_NUMBERS)
  return std::bit_cast<To>(from);
#else
  static_assert(std::is_trivially_default_constructible_v<To>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
#endif
}

}  // namespace magnolite
