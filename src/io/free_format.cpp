// Free-format reading: values separated by blanks, tabs or commas, with null values, r*v repeats
// and a slash that ends the reading.
//
// A value ends at a blank, a tab, a comma, a slash or the end of the record; whatever else it
// holds is part of it, so "0.05abc" or "5-" is a value of the wrong form. A comma at the end of a
// record is only a separator and gives no null value. "r*" followed by a separator gives r null
// values. A null value counts as a processed field.
//
// Over several lines (read_free_lines) the end of a line acts as a blank: a value or a repeat
// never runs on into the next line ("3*" at the end of a line is three null values), a comma at
// the start of the next line after a value is that value's separator (as it would be after a
// blank), and a slash ends the whole reading, not just its line, so later lines stay unread.
#include "io/free_format.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "io/numbers.h"

namespace magnolite {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

// An optional sign and one or more digits, within 32 bits.
bool parse_int(std::string_view t, int& out) {
  std::size_t i = !t.empty() && (t.front() == '+' || t.front() == '-') ? 1 : 0;
  if (i == t.size()) return false;
  for (std::size_t k = i; k < t.size(); ++k) {
    if (!is_digit(t[k])) return false;
  }
  if (t.front() == '+') t.remove_prefix(1);  // from_chars takes no '+'
  int v = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), v);
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  out = v;
  return true;
}

// Checks the form of a real: [sign] (digits [. [digits]] | . digits) [(E|D) [sign] digits], the
// exponent letter in either case. Gives the power of ten of the leading significant digit (only
// meaningful for a value that is not zero), used to tell an overflow from an underflow.
bool real_form(std::string_view t, long& magnitude) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  long int_digits = 0;         // integer digits after leading zeros
  long zeros_after_point = 0;  // zeros after the point before the first significant digit
  bool seen_significant = false;
  std::size_t n_digits = 0;
  for (; i < t.size() && is_digit(t[i]); ++i, ++n_digits) {
    if (t[i] != '0') seen_significant = true;
    if (seen_significant) ++int_digits;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (; i < t.size() && is_digit(t[i]); ++i, ++n_digits) {
      if (t[i] != '0') seen_significant = true;
      if (!seen_significant) ++zeros_after_point;
    }
  }
  if (n_digits == 0) return false;
  long exponent = 0;
  if (i < t.size()) {
    char e = t[i];
    if (e != 'e' && e != 'E' && e != 'd' && e != 'D') return false;
    ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return false;
    for (; i < t.size(); ++i) {
      if (!is_digit(t[i])) return false;
      if (exponent < 1000000) exponent = exponent * 10 + (t[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  magnitude = (int_digits > 0 ? int_digits - 1 : -(zeros_after_point + 1)) + exponent;
  return true;
}

// A real of the form above, converted to the nearest 32-bit float. A value beyond the float range
// is of the wrong form; one too small for it becomes zero.
bool parse_real(std::string_view t, float& out) {
  long magnitude = 0;
  if (!real_form(t, magnitude)) return false;
  // The number reader takes neither a '+' nor a 'D' exponent.
  std::string text(t.front() == '+' ? t.substr(1) : t);
  for (char& c : text) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  float v = 0.0f;
  auto res = numbers::parse(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    if (magnitude >= 0) return false;
    v = text.front() == '-' ? -0.0f : 0.0f;
  } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
    return false;
  }
  out = v;
  return true;
}

bool store(const FreeField& field, std::string_view value) {
  if (const auto* p = std::get_if<int*>(&field)) return parse_int(value, **p);
  return parse_real(value, *std::get<float*>(field));
}

// The reading state, fed one record (or line) at a time.
class FreeReader {
 public:
  enum class Step { more, ok, bad };

  explicit FreeReader(std::span<const FreeField> fields) : fields_(fields) {}

  Step feed(std::string_view record) {
    std::size_t i = 0;
    while (done_ < fields_.size()) {
      while (i < record.size() && is_blank(record[i])) ++i;
      if (i == record.size()) return Step::more;
      char c = record[i];
      if (c == '/') return Step::ok;
      if (c == ',') {
        ++i;
        if (after_value_) {
          after_value_ = false;  // the separator of the value before
        } else {
          ++done_;  // a null value: the field keeps what it held
        }
        continue;
      }
      std::size_t end = i;
      while (end < record.size() && !ends_value(record[end])) ++end;
      if (!take(record.substr(i, end - i))) return Step::bad;
      after_value_ = true;
      i = end;
    }
    return Step::ok;
  }

  ReadResult result(ReadStatus status) const {
    return {status, static_cast<int>(done_), status == ReadStatus::bad_value ? bad_ : ""};
  }

 private:
  // One value: v, r*v or r*.
  bool take(std::string_view token) {
    std::size_t star = token.find('*');
    if (star == std::string_view::npos) {
      if (!store(fields_[done_], token)) return fail(token);
      ++done_;
      return true;
    }
    std::string_view count = token.substr(0, star);
    std::string_view value = token.substr(star + 1);
    if (count.empty() || count.front() == '+' || count.front() == '-') return fail(token);
    int repeat = 0;
    if (!parse_int(count, repeat) || repeat < 1) return fail(token);
    for (int k = 0; k < repeat && done_ < fields_.size(); ++k) {
      if (!value.empty() && !store(fields_[done_], value)) return fail(token);
      ++done_;
    }
    return true;
  }

  bool fail(std::string_view token) {
    bad_ = token;
    return false;
  }

  std::span<const FreeField> fields_;
  std::size_t done_ = 0;
  bool after_value_ = false;  // a value was read and its separating comma not yet seen
  std::string_view bad_;
};

}  // namespace

ReadResult read_free(std::string_view record, std::span<const FreeField> fields) {
  FreeReader reader(fields);
  switch (reader.feed(record)) {
    case FreeReader::Step::ok:
      return reader.result(ReadStatus::ok);
    case FreeReader::Step::bad:
      return reader.result(ReadStatus::bad_value);
    case FreeReader::Step::more:
      break;
  }
  return reader.result(ReadStatus::too_few);
}

ReadResult read_free_lines(const std::function<bool(std::string&)>& next_line,
                           std::span<const FreeField> fields) {
  // Holds the line that a bad_value token points into, until the next call.
  static thread_local std::string line;
  FreeReader reader(fields);
  if (fields.empty()) return reader.result(ReadStatus::ok);
  for (;;) {
    line.clear();
    if (!next_line(line)) return reader.result(ReadStatus::too_few);
    std::string_view text(line);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);  // a line from a CRLF file
    switch (reader.feed(text)) {
      case FreeReader::Step::ok:
        return reader.result(ReadStatus::ok);
      case FreeReader::Step::bad:
        return reader.result(ReadStatus::bad_value);
      case FreeReader::Step::more:
        break;
    }
  }
}

}  // namespace magnolite
