// Conversions between reals and decimal text, with the results of std::to_chars and
// std::from_chars: locale-independent, the shortest form that reads back, fixed-point output
// rounded from the exact binary value.
//
// The standard functions are used where the library has them for floating point. Elsewhere (an
// older library, as the browser build's, or a build configured with MAGNOLITE_PORTABLE_NUMBERS=ON)
// the functions of `numbers::portable` stand in for them, built on snprintf and strtof/strtod.
// Those read and write the C locale's decimal point: the program never calls setlocale, so it
// stays '.'. The portable functions are always compiled, so that a test can hold them against the
// standard ones.
#pragma once

#include <charconv>
#include <span>
#include <string>
#include <system_error>
#include <version>

namespace magnolite::numbers {

#if defined(__cpp_lib_to_chars) && !defined(MAGNOLITE_PORTABLE_NUMBERS)
inline constexpr bool standard_library = true;
#else
inline constexpr bool standard_library = false;
#endif

// The shortest text that reads back to x, in fixed or scientific notation ("0.001", "1e-07",
// "-0"), whichever is shorter, fixed on a tie: std::to_chars(first, last, x).
std::to_chars_result shortest(char* first, char* last, float x);
std::to_chars_result shortest(char* first, char* last, double x);

// x with `decimals` digits after the point ("12" for 12 at none), the exact binary value
// rounded, halfway cases to even: std::to_chars(first, last, x, std::chars_format::fixed,
// decimals).
std::to_chars_result fixed(char* first, char* last, float x, int decimals);
std::to_chars_result fixed(char* first, char* last, double x, int decimals);

// Reads a real from the start of [first, last): std::from_chars(first, last, x). An optional
// '-' (no '+', no leading blanks), digits with an optional point, an optional exponent; or inf,
// infinity, nan, nan(chars), in either case. A value beyond the range of the type, or one that
// becomes zero although a digit is not 0, gives result_out_of_range and leaves x as it was.
std::from_chars_result parse(const char* first, const char* last, float& x);
std::from_chars_result parse(const char* first, const char* last, double& x);

// The values as shortest() writes them, separated by one blank ("5 5 0 90 90 90"), for the
// messages that quote a value.
std::string shortest_text(std::span<const float> xs);
inline std::string shortest_text(float x) { return shortest_text(std::span<const float>(&x, 1)); }

namespace portable {

std::to_chars_result shortest(char* first, char* last, float x);
std::to_chars_result shortest(char* first, char* last, double x);
std::to_chars_result fixed(char* first, char* last, float x, int decimals);
std::to_chars_result fixed(char* first, char* last, double x, int decimals);
std::from_chars_result parse(const char* first, const char* last, float& x);
std::from_chars_result parse(const char* first, const char* last, double& x);

}  // namespace portable

}  // namespace magnolite::numbers
