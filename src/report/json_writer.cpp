// A small streaming JSON writer.
#include "report/json_writer.h"

#include <charconv>
#include <cmath>

#include "io/numbers.h"
#include "report/utf8_text.h"

namespace magnolite {

// Returns the text as a quoted JSON string, converting it to UTF-8 first so that the escaping
// below works on the bytes that are written.
std::string json_quote(std::string_view text) {
  static const char* const kHex = "0123456789abcdef";
  const std::string s = to_utf8(text);  // a JSON text is UTF-8
  std::string q;
  q.reserve(s.size() + 2);
  q.push_back('"');
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        q += "\\\"";
        break;
      case '\\':
        q += "\\\\";
        break;
      case '\n':
        q += "\\n";
        break;
      case '\r':
        q += "\\r";
        break;
      case '\t':
        q += "\\t";
        break;
      case '\b':
        q += "\\b";
        break;
      case '\f':
        q += "\\f";
        break;
      default:
        if (u < 0x20 || u == 0x7f) {
          q += "\\u00";
          q.push_back(kHex[u >> 4]);
          q.push_back(kHex[u & 15]);
        } else {
          q.push_back(c);
        }
    }
  }
  q.push_back('"');
  return q;
}

std::string json_number(float x) {
  if (!std::isfinite(x)) return "null";
  if (x == 0.0f && std::signbit(x)) return "-0.0";  // "-0" would read back as the integer 0
  char buf[32];
  const auto [end, ec] = numbers::shortest(buf, buf + sizeof buf, x);
  (void)ec;  // 32 characters hold any float
  return std::string(buf, end);
}

// Indents two spaces per open level, so the caller must push or pop its level first.
void JsonWriter::newline() {
  out_.push_back('\n');
  out_.append(2 * stack_.size(), ' ');
}

// Writes whatever separates a value or key from what precedes it. A value straight after a key
// gets nothing, since key() already placed the separator and the colon; a top-level value gets
// nothing either.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& level = stack_.back();
  if (!level.empty) out_.push_back(',');
  if (level.flat) {
    if (!level.empty) out_.push_back(' ');
  } else {
    newline();
  }
  level.empty = false;
}

void JsonWriter::open(char bracket, bool array, bool one_line) {
  const bool inside_line = !stack_.empty() && stack_.back().one_line;
  // This must precede before_value(), which reads the flag to choose between a space and a new
  // line. In [1, 2, {...}] the numbers share a line, the object starts a new one, and so does
  // everything after it in that array.
  if (!stack_.empty() && !inside_line) stack_.back().flat = false;
  before_value();
  out_.push_back(bracket);
  // Containers nested in a one-line object inherit the setting, so the whole subtree stays on its
  // line.
  one_line = one_line || inside_line;
  // An array stays flat until an object or array is put in it.
  stack_.push_back({array, true, array || one_line, one_line});
}

JsonWriter& JsonWriter::begin_object() {
  open('{', false, false);
  return *this;
}

JsonWriter& JsonWriter::begin_line_object() {
  open('{', false, true);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  // Needs an open level. It is popped before newline() so that the bracket lines up with the
  // parent's indentation; an empty object closes as {}.
  const Level level = stack_.back();
  stack_.pop_back();
  if (!level.empty && !level.flat) newline();
  out_.push_back('}');
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  open('[', true, false);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  const Level level = stack_.back();
  stack_.pop_back();
  if (!level.empty && !level.flat) newline();
  out_.push_back(']');
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
  before_value();
  out_ += json_quote(k);
  out_ += ": ";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
  before_value();
  out_ += json_quote(s);
  return *this;
}

JsonWriter& JsonWriter::value(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::value(std::int64_t i) {
  before_value();
  // The longest 64-bit value, the minimum, takes 20 characters with its sign.
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
  (void)ec;
  out_.append(buf, end);
  return *this;
}

JsonWriter& JsonWriter::value(float x) {
  before_value();
  out_ += json_number(x);
  return *this;
}

JsonWriter& JsonWriter::value(double x) {
  // Runs before the finite test, so that a null also gets its separator and clears the pending
  // key.
  before_value();
  if (!std::isfinite(x)) {
    out_ += "null";
    return *this;
  }
  char buf[32];
  const auto [end, ec] = numbers::shortest(buf, buf + sizeof buf, x);
  (void)ec;  // 32 characters hold any double
  out_.append(buf, end);
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

}  // namespace magnolite
