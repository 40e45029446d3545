// Text from the observation file as UTF-8 for the page and the JSON file.
#include "report/utf8_text.h"

#include <array>
#include <cstdint>

namespace magnolite {

namespace {

// The sequence starting at s[i]: its length when it is well-formed, 0 when it is not, and
// -(bytes present) when it is a correct beginning cut short by the end of s.
int sequence_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t j) { return static_cast<unsigned char>(s[j]); };
  const unsigned lead = b(i);
  if (lead < 0x80) return 1;
  int n = 0;
  unsigned lo = 0x80, hi = 0xbf;  // allowed range of the second byte (Unicode table 3-7)
  if (lead >= 0xc2 && lead <= 0xdf) {
    n = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    n = 3;
    if (lead == 0xe0) lo = 0xa0;  // overlong
    if (lead == 0xed) hi = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    n = 4;
    if (lead == 0xf0) lo = 0x90;  // overlong
    if (lead == 0xf4) hi = 0x8f;  // above U+10FFFF
  } else {
    return 0;
  }
  for (int k = 1; k < n; ++k) {
    const std::size_t j = i + static_cast<std::size_t>(k);
    if (j >= s.size()) return -k;
    const unsigned c = b(j);
    if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xbf)) return 0;
  }
  return n;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  }
}

// Windows-1252 0x80..0x9f; the rest of the upper half is Latin-1, the code point of the byte.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20ac, 0xfffd, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xfffd, 0x017d, 0xfffd, 0xfffd, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0xfffd, 0x017e, 0x0178};

std::string from_cp1252(std::string_view s) {
  std::string out;
  out.reserve(2 * s.size());
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    append_utf8(out, u >= 0x80 && u < 0xa0 ? kCp1252High[u - 0x80] : u);
  }
  return out;
}

}  // namespace

std::size_t utf8_valid_prefix(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const int n = sequence_at(s, i);
    if (n <= 0) break;
    i += static_cast<std::size_t>(n);
  }
  return i;
}

std::string to_utf8(std::string_view s) {
  if (utf8_valid_prefix(s) == s.size()) return std::string(s);
  return from_cp1252(s);
}

std::string field_to_utf8(std::string_view padded) {
  const auto last = padded.find_last_not_of(' ');
  const std::string_view text = padded.substr(0, last == std::string_view::npos ? 0 : last + 1);
  const std::size_t valid = utf8_valid_prefix(text);
  if (valid == text.size()) return std::string(text);
  // Cut inside a character: a well-formed beginning runs to the end of the field.
  if (text.size() == padded.size() && sequence_at(text, valid) < 0) {
    const std::string_view kept = text.substr(0, valid);
    return std::string(kept.substr(0, kept.find_last_not_of(' ') + 1));  // npos + 1 == 0
  }
  return from_cp1252(text);
}

}  // namespace magnolite
