// Number conversions: the standard library's where it has them, and the portable stand-ins
// built on the C library's snprintf and strtof/strtod.
#include "io/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace magnolite::numbers {

namespace portable {

namespace {

template <class T>
struct Real;
template <>
struct Real<float> {
  static constexpr int max_digits = 9;  // enough for any float to read back
  static float read(const char* s) { return std::strtof(s, nullptr); }
};
template <>
struct Real<double> {
  static constexpr int max_digits = 17;
  static double read(const char* s) { return std::strtod(s, nullptr); }
};

std::to_chars_result copy_out(char* first, char* last, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(last - first)) {
    return {last, std::errc::value_too_large};
  }
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc()};
}

// Significant digits (no point, no trailing zeros) and the power of ten of the first one.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// The digits and exponent of snprintf's "d.ddde±XX".
Decimal split_scientific(const char* s) {
  Decimal d;
  const char* p = s;
  for (; *p != 'e'; ++p) {
    if (*p != '.') d.digits.push_back(*p);
  }
  d.exponent = std::atoi(p + 1);
  return d;
}

std::string scientific_text(const Decimal& d) {
  std::string s(1, d.digits[0]);
  if (d.digits.size() > 1) {
    s.push_back('.');
    s.append(d.digits, 1);
  }
  s += 'e';
  s += std::to_string(d.exponent);
  return s;
}

// The next decimal of as many digits upward ("199" -> "200", "999" -> "100" one decade up).
void step_up(Decimal& d) {
  std::size_t i = d.digits.size();
  while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
  if (i == 0) {
    d.digits.insert(d.digits.begin(), '1');
    d.digits.pop_back();
    ++d.exponent;
  } else {
    ++d.digits[i - 1];
  }
}

template <class T>
bool reads_back(const Decimal& d, T x) {
  return Real<T>::read(scientific_text(d).c_str()) == x;
}

// The fewest significant digits that read back to x (finite, positive), and among those the
// decimal closest to x. The correctly rounded decimal of n digits is the closest; it may miss
// where x is a power of two, whose gap to the next float below is half the gap above, while
// the next decimal up still reads back.
template <class T>
Decimal shortest_decimal(T x) {
  char buf[64];
  Decimal d;
  for (int n = 1; n <= Real<T>::max_digits; ++n) {
    std::snprintf(buf, sizeof buf, "%.*e", n - 1, static_cast<double>(x));
    d = split_scientific(buf);
    const T back = Real<T>::read(buf);
    if (back == x) break;
    if (back < x) {
      Decimal up = d;
      step_up(up);
      if (reads_back(up, x)) {
        d = up;
        break;
      }
    }
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

int decimal_width(int v) {
  int n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

template <class T>
std::to_chars_result shortest_impl(char* first, char* last, T x) {
  const bool negative = std::signbit(x);
  std::string s = negative ? "-" : "";
  if (std::isnan(x)) return copy_out(first, last, s + "nan");
  if (std::isinf(x)) return copy_out(first, last, s + "inf");
  if (x == 0) return copy_out(first, last, s + "0");
  const Decimal d = shortest_decimal(std::fabs(x));
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  // Lengths without the sign: "d.ddde+XX" (at least two exponent digits) against the fixed form.
  const int scientific_len = n + (n > 1 ? 1 : 0) + 2 + std::max(2, decimal_width(e < 0 ? -e : e));
  const int fixed_len = e >= 0 ? (n <= e + 1 ? e + 1 : n + 1) : n + 1 - e;
  if (fixed_len <= scientific_len) {
    if (e < 0) {
      s += "0.";
      s.append(static_cast<std::size_t>(-e - 1), '0');
      s += d.digits;
    } else if (n <= e + 1) {
      // A whole number: its own digits are as short as the significant ones padded with zeros,
      // and closer (exact), so they are the ones written ("50331648", not "50331650").
      char digits[400];
      std::snprintf(digits, sizeof digits, "%.0f", static_cast<double>(std::fabs(x)));
      s += digits;
    } else {
      s.append(d.digits, 0, static_cast<std::size_t>(e + 1));
      s += '.';
      s.append(d.digits, static_cast<std::size_t>(e + 1));
    }
  } else {
    s += d.digits[0];
    if (n > 1) {
      s += '.';
      s.append(d.digits, 1);
    }
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    s += exp;
  }
  return copy_out(first, last, s);
}

std::to_chars_result fixed_impl(char* first, char* last, double x, int decimals) {
  const int len = std::snprintf(nullptr, 0, "%.*f", decimals, x);
  if (len < 0 || len > last - first) return {last, std::errc::value_too_large};
  std::string s(static_cast<std::size_t>(len) + 1, '\0');
  std::snprintf(s.data(), s.size(), "%.*f", decimals, x);
  s.pop_back();
  return copy_out(first, last, s);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether [p, last) starts with `word` (lower case), letters in either case.
bool starts_with_word(const char* p, const char* last, std::string_view word) {
  if (static_cast<std::size_t>(last - p) < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = p[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

template <class T>
std::from_chars_result parse_impl(const char* first, const char* last, T& x) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  const char* end = p;
  bool special = false;        // inf or nan
  bool nonzero_digit = false;  // a digit other than 0 in the significand
  if (starts_with_word(p, last, "inf")) {
    special = true;
    end = p + (starts_with_word(p, last, "infinity") ? 8 : 3);
  } else if (starts_with_word(p, last, "nan")) {
    special = true;
    end = p + 3;
    const char* q = end;
    if (q != last && *q == '(') {
      ++q;
      while (q != last &&
             (is_digit(*q) || (*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || *q == '_')) {
        ++q;
      }
      if (q != last && *q == ')') end = q + 1;
    }
  } else {
    bool any_digit = false;
    for (; end != last && is_digit(*end); ++end) {
      any_digit = true;
      nonzero_digit = nonzero_digit || *end != '0';
    }
    if (end != last && *end == '.') {
      const char* q = end + 1;
      for (; q != last && is_digit(*q); ++q) {
        any_digit = true;
        nonzero_digit = nonzero_digit || *q != '0';
      }
      if (any_digit) end = q;
    }
    if (!any_digit) return {first, std::errc::invalid_argument};
    if (end != last && (*end == 'e' || *end == 'E')) {
      const char* q = end + 1;
      if (q != last && (*q == '+' || *q == '-')) ++q;
      if (q != last && is_digit(*q)) {
        while (q != last && is_digit(*q)) ++q;
        end = q;  // an exponent without digits is not part of the number
      }
    }
  }
  // strtof/strtod on a terminated copy of exactly the text matched.
  const std::string text(first, end);
  const T v = std::is_same_v<T, float> ? static_cast<T>(std::strtof(text.c_str(), nullptr))
                                       : static_cast<T>(std::strtod(text.c_str(), nullptr));
  if ((!special && std::isinf(v)) || (nonzero_digit && v == 0)) {
    return {end, std::errc::result_out_of_range};
  }
  x = v;
  return {end, std::errc()};
}

}  // namespace

std::to_chars_result shortest(char* first, char* last, float x) {
  return shortest_impl(first, last, x);
}
std::to_chars_result shortest(char* first, char* last, double x) {
  return shortest_impl(first, last, x);
}
std::to_chars_result fixed(char* first, char* last, float x, int decimals) {
  return fixed_impl(first, last, static_cast<double>(x), decimals);
}
std::to_chars_result fixed(char* first, char* last, double x, int decimals) {
  return fixed_impl(first, last, x, decimals);
}
std::from_chars_result parse(const char* first, const char* last, float& x) {
  return parse_impl(first, last, x);
}
std::from_chars_result parse(const char* first, const char* last, double& x) {
  return parse_impl(first, last, x);
}

}  // namespace portable

#if defined(__cpp_lib_to_chars) && !defined(MAGNOLITE_PORTABLE_NUMBERS)

std::to_chars_result shortest(char* first, char* last, float x) {
  return std::to_chars(first, last, x);
}
std::to_chars_result shortest(char* first, char* last, double x) {
  return std::to_chars(first, last, x);
}
std::to_chars_result fixed(char* first, char* last, float x, int decimals) {
  return std::to_chars(first, last, x, std::chars_format::fixed, decimals);
}
std::to_chars_result fixed(char* first, char* last, double x, int decimals) {
  return std::to_chars(first, last, x, std::chars_format::fixed, decimals);
}
std::from_chars_result parse(const char* first, const char* last, float& x) {
  return std::from_chars(first, last, x);
}
std::from_chars_result parse(const char* first, const char* last, double& x) {
  return std::from_chars(first, last, x);
}

#else

std::to_chars_result shortest(char* first, char* last, float x) {
  return portable::shortest(first, last, x);
}
std::to_chars_result shortest(char* first, char* last, double x) {
  return portable::shortest(first, last, x);
}
std::to_chars_result fixed(char* first, char* last, float x, int decimals) {
  return portable::fixed(first, last, x, decimals);
}
std::to_chars_result fixed(char* first, char* last, double x, int decimals) {
  return portable::fixed(first, last, x, decimals);
}
std::from_chars_result parse(const char* first, const char* last, float& x) {
  return portable::parse(first, last, x);
}
std::from_chars_result parse(const char* first, const char* last, double& x) {
  return portable::parse(first, last, x);
}

#endif

std::string shortest_text(std::span<const float> xs) {
  std::string text;
  for (const float x : xs) {
    char buf[32];
    const auto [end, ec] = shortest(buf, buf + sizeof buf, x);
    (void)ec;  // 32 characters hold any float
    if (!text.empty()) text += ' ';
    text.append(buf, end);
  }
  return text;
}

}  // namespace magnolite::numbers
