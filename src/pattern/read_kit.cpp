// What the pattern and instrument readers share.
#include "pattern/read_kit.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "io/numbers.h"
#include "io/whole_file.h"

namespace magnolite {

namespace {

// Takes a reader from a path to checked values: the file's bytes are loaded whole, cut into
// numbered lines, narrowed to fields and parsed. Lines and fields are views into the caller's
// bytes, so that buffer must outlive them. The parsers return false and leave their output alone
// on bad text; reading_failed is the way to stop with file, line and value. Case is folded through
// unsigned char, since tolower is undefined for other negative values than EOF.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::vector<TextLine> split_lines(std::string_view bytes) {
  std::vector<TextLine> lines;
  std::size_t start = 0;
  int number = 1;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    lines.push_back({number++, bytes.substr(start, end - start)});
    if (end < bytes.size()) {
      // CRLF is one line end, as LF or a lone CR is.
      end += bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
    }
    start = end;
  }
  return lines;
}

std::string read_pattern_file(const std::string& path) {
  std::string bytes;
  if (!read_whole_file(path, bytes)) reading_failed(path, 0, path + ": cannot be read");
  return bytes;
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> split_fields(std::string_view text, bool commas) {
  std::vector<std::string_view> fields;
  const auto gap = [commas](char c) {
    return c == ' ' || c == '\t' || c == '\r' || (commas && c == ',');
  };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && gap(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !gap(text[i])) ++i;
    // Runs of separators collapse, so with commas "1,,2" gives two fields and an empty column
    // leaves no trace.
    if (i > start) fields.push_back(text.substr(start, i - start));
  }
  return fields;
}

bool parse_real(std::string_view text, double& x) {
  constexpr std::size_t kLongest = 64;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // The length limit is what keeps the copy below inside buf.
  if (text.empty() || text.size() > kLongest) return false;
  // from_chars takes no leading '+' and no Fortran 'd' exponent: a copy is read. Letters other
  // than the exponent's are refused, so that "inf" and "nan" are not numbers.
  char buf[kLongest];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] == 'd' || text[i] == 'D' ? 'e' : text[i];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
          c == 'e' || c == 'E')) {
      return false;
    }
    buf[i] = c;
  }
  double value = 0;
  const char* last = buf + text.size();
  const auto [end, ec] = numbers::parse(buf, last, value);
  // Requiring the parse to reach the end refuses text such as "1-2", whose characters all pass the
  // filter above.
  if (ec != std::errc() || end != last || !std::isfinite(value)) return false;
  x = value;
  return true;
}

bool parse_int(std::string_view text, int& n) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12.0" is refused because parsing stops at the point; a value beyond int's range sets ec.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  n = value;
  return true;
}

std::string shown_value(std::string_view text, std::size_t longest) {
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < longest; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    shown += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  if (text.size() > longest) shown += "...";
  return shown;
}

void reading_failed(const std::string& file, int line, const std::string& message,
                    std::string_view value) {
  throw InputError(
      StopReason{.message = message, .file = file, .line = line, .value = shown_value(value)});
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

bool contains_nocase(std::string_view text, std::string_view word) {
  // Adding to i avoids the unsigned wrap that text.size() - word.size() would give for a longer
  // word. An empty word is found in any text.
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (starts_with_nocase(text.substr(i), word)) return true;
  }
  return false;
}

}  // namespace magnolite
