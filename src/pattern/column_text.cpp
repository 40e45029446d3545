// Column text patterns: x, y and optionally su on each line.
#include "pattern/column_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "io/numbers.h"
#include "pattern/read_kit.h"

namespace magnolite {

namespace {

bool is_comment(std::string_view text) {
  // Called on trimmed text, so an indented mark also starts a comment.
  return !text.empty() && (text[0] == '#' || text[0] == '!' || text[0] == '\'');
}

// The numbers of a line, or false when one field is not a number.
bool read_numbers(const std::vector<std::string_view>& fields, std::vector<double>& values) {
  // Cleared first because the caller reuses one vector for all lines. After a false return it
  // holds just the fields before the bad one.
  values.clear();
  for (const std::string_view field : fields) {
    double v = 0;
    if (!parse_real(field, v)) return false;
    values.push_back(v);
  }
  return true;
}

std::string number_text(double x) {
  char buf[32];
  const auto r = numbers::shortest(buf, buf + sizeof buf, x);
  // The end of the text comes from r.ptr; the length does not depend on a terminating null.
  return std::string(buf, r.ptr);
}

}  // namespace

Pattern read_column_text(std::string_view bytes, const std::string& file, XUnit unit) {
  Pattern pattern;
  pattern.file = file;
  std::size_t columns = 0;  // of the first data line; 0 before it
  std::vector<double> values;
  for (const TextLine& line : split_lines(bytes)) {
    const std::string_view text = trim(line.text);
    if (text.empty()) continue;
    if (is_comment(text)) {
      // Only an apostrophe comment can switch the unit. It may stand anywhere, even after data,
      // because the unit is stored once all lines are read.
      if (text[0] == '\'' &&
          (contains_nocase(text, "time-of-flight") || contains_nocase(text, "time of flight"))) {
        unit = XUnit::tof;
      }
      continue;
    }
    const std::vector<std::string_view> fields = split_fields(text, true);
    const bool numeric = read_numbers(fields, values);
    // columns doubles as the state: while it is 0, text and lines of one number or of four and
    // more are passed over as header. Once it is set, the same lines are errors.
    if (columns == 0) {
      // Header text until the first line of 2 or 3 numbers.
      if (!numeric || values.size() < 2 || values.size() > 3) continue;
      columns = values.size();
    } else if (!numeric) {
      // read_numbers only says that some field failed, so the fields are parsed again to quote the
      // first bad one.
      std::string_view bad;
      for (const std::string_view field : fields) {
        double v = 0;
        if (!parse_real(field, v)) {
          bad = field;
          break;
        }
      }
      reading_failed(file, line.number, "\"" + shown_value(bad) + "\" is not a number", bad);
    } else if (values.size() != columns) {
      reading_failed(file, line.number,
                     std::to_string(values.size()) + " numbers where the first data line has " +
                         std::to_string(columns) + " (x, y" + (columns == 3 ? ", su)" : ")"),
                     text);
    }
    const double x = values[0], y = values[1];
    // Negated so that a NaN x would be refused too; equal x values also fail.
    if (!pattern.x.empty() && !(x > pattern.x.back())) {
      reading_failed(file, line.number,
                     "x " + number_text(x) + " does not increase (the line before has " +
                         number_text(pattern.x.back()) + ")",
                     fields[0]);
    }
    double su = columns == 3 ? values[2] : 0;
    if (su < 0) {
      reading_failed(file, line.number, "negative su " + number_text(su), fields[2]);
    }
    // Gives 20 for y = 400. The floor of 1 covers zero and negative y, so no su is 0 and weights
    // of 1 / su^2 stay finite.
    if (su == 0) su = std::sqrt(std::max(y, 1.0));
    pattern.x.push_back(x);
    pattern.y.push_back(y);
    pattern.su.push_back(su);
  }
  if (pattern.x.empty()) {
    // Line number 0, as no single line is at fault.
    reading_failed(file, 0, file + ": no data line (2 or 3 numbers: x, y, su)");
  }
  pattern.unit = unit;
  return pattern;
}

}  // namespace magnolite
