// Powder patterns in CIF (pdCIF), read through gemmi's CIF parser.
#include "pattern/pdcif.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <gemmi/cif.hpp>
#include <optional>
#include <vector>

#include "pattern/read_kit.h"

namespace magnolite {

namespace {

namespace cif = gemmi::cif;

// The column of `tag` ("_pd_meas_counts_total"), or of its older spelling with a dot after the
// category ("_pd_meas.counts_total").
cif::Column find_column(cif::Block& block, const std::string& tag) {
  cif::Column column = block.find_values(tag);
  if (column) return column;
  constexpr std::size_t kCategory = 8;  // "_pd_meas", "_pd_proc"
  std::string dotted = tag;
  // Replaces the underscore after the category, so a tag must start with a category of exactly
  // eight characters.
  dotted[kCategory] = '.';
  return block.find_values(dotted);
}

// Gives 0 when the column has no item, the same number the reader passes for a failure without a
// line.
int line_of(const cif::Column& column) {
  return column.item() ? std::max(column.item()->line_number, 0) : 0;
}

// A CIF number with its optional su in parentheses: "12.34(5)" is 12.34 and 0.05.
struct Measured {
  double value = 0;
  std::optional<double> su;
};

// On false m may be half filled, so it must not be used.
bool read_measured(std::string_view text, Measured& m) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) {
    m.su.reset();
    return parse_real(text, m.value);
  }
  // Nothing may follow the closing parenthesis: "12.3(4)5" is refused. The text holds at least the
  // '(' here, so back() is valid.
  if (text.back() != ')') return false;
  const std::string_view number = text.substr(0, open);
  const std::string_view su_digits = text.substr(open + 1, text.size() - open - 2);
  // The su must be one to nine plain digits, so "12.3(0.4)" is refused.
  if (!parse_real(number, m.value) || su_digits.empty() || su_digits.size() > 9 ||
      !std::all_of(su_digits.begin(), su_digits.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // The su counts in the last digit written: 10^(exponent - decimals).
  const std::size_t e = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e);
  const std::size_t point = mantissa.find('.');
  // Two decimals in "12.34(5)" give scale -2 and su 0.05; "1234(35)" has no point, so scale 0 and
  // su 35.
  int scale = point == std::string_view::npos ? 0 : -static_cast<int>(mantissa.size() - point - 1);
  if (e != std::string_view::npos) {
    int exponent = 0;
    if (!parse_int(number.substr(e + 1), exponent) || std::abs(exponent) > 300) return false;
    // For "1.25e3(4)" the scale is -2 + 3 = 1, so the su is 40.
    scale += exponent;
  }
  double su = 0;
  if (!parse_real(su_digits, su)) return false;
  su *= std::pow(10.0, scale);
  // The limit on the exponent alone does not rule out overflow: 999999999 times 10^300 is already
  // infinite.
  if (!std::isfinite(su)) return false;
  m.su = su;
  return true;
}

class BlockReader {
 public:
  BlockReader(const std::string& file) : file_(file) {}

  // Reads the i-th value, counted from 0, while the message counts points from 1. The line
  // reported is the column's, not the value's own.
  Measured value(const cif::Column& column, int i) const {
    const std::string& text = column.at(i);
    Measured m;
    if (!read_measured(text, m)) {
      reading_failed(file_, line_of(column),
                     "point " + std::to_string(i + 1) + " of " + *column.get_tag() + ": \"" +
                         shown_value(text) + "\" is not a number",
                     text);
    }
    return m;
  }

  // Reads a tag that must hold exactly one value, and drops its su. It is called only after every
  // x column has been looked for, which is why its message lists all the ways to give x.
  double pair(cif::Block& block, const std::string& tag) const {
    cif::Column column = find_column(block, tag);
    if (!column || column.length() != 1) {
      reading_failed(file_, 0,
                     file_ + ": data block " + block.name + " has no x: none of " +
                         "_pd_meas_2theta_scan, _pd_proc_2theta_corrected, " +
                         "_pd_meas_time_of_flight, _pd_proc_d_spacing, " +
                         "_pd_meas_2theta_range_min/max/inc");
    }
    return value(column, 0).value;
  }

 private:
  // A reference, so the reader must not outlive the string it was built with.
  const std::string& file_;
};

// In order of preference: the first tag present in a block supplies y.
const char* const kYTags[] = {"_pd_meas_counts_total", "_pd_meas_intensity_total",
                              "_pd_proc_intensity_total"};

struct XTag {
  const char* tag;
  XUnit unit;
};
// Also in order of preference. The first tag present decides both the x values and the pattern's
// unit, even if the block holds others.
const XTag kXTags[] = {{"_pd_meas_2theta_scan", XUnit::two_theta},
                       {"_pd_proc_2theta_corrected", XUnit::two_theta},
                       {"_pd_meas_time_of_flight", XUnit::tof},
                       {"_pd_proc_d_spacing", XUnit::d_spacing}};

cif::Column find_y(cif::Block& block) {
  for (const char* tag : kYTags) {
    if (cif::Column c = find_column(block, tag)) return c;
  }
  return cif::Column(nullptr, 0);  // gemmi's default Column leaves its index unset
}

// Turns round a pattern whose x falls from the first point to the second; then x must increase.
void order_x(Pattern& p, int line) {
  // The first two points alone decide the direction, and y and su turn with x to keep each point
  // together. With x = 3, 2, 5 the order becomes 5, 2, 3 and the check below refuses it.
  if (p.x.size() > 1 && p.x[1] < p.x[0]) {
    std::reverse(p.x.begin(), p.x.end());
    std::reverse(p.y.begin(), p.y.end());
    std::reverse(p.su.begin(), p.su.end());
  }
  for (std::size_t j = 1; j < p.x.size(); ++j) {
    // Equal neighbours are refused too, and the negated test also catches NaN. Later searches by
    // bisection rely on this order.
    if (!(p.x[j] > p.x[j - 1])) {
      reading_failed(p.file, line,
                     "x does not increase or fall throughout (points " + std::to_string(j) +
                         " and " + std::to_string(j + 1) + " of the pattern as ordered)");
    }
  }
}

}  // namespace

Pattern read_pdcif(std::string_view bytes, const std::string& file, int bank) {
  cif::Document doc;
  try {
    doc = cif::read_memory(bytes.data(), bytes.size(), file.c_str());
  } catch (const std::exception& e) {
    // gemmi's messages start "FILE:LINE:" (a syntax error) or "FILE:LINE " (a duplicated tag).
    std::string_view what = e.what();
    int line = 0;
    if (what.substr(0, file.size()) == file && what.size() > file.size() &&
        what[file.size()] == ':') {
      what.remove_prefix(file.size() + 1);
      std::size_t digits = 0;
      while (digits < what.size() && what[digits] >= '0' && what[digits] <= '9') ++digits;
      if (digits > 0 && parse_int(what.substr(0, digits), line)) {
        what.remove_prefix(digits);
        // A syntax error's column follows its line: "12:5: message".
        std::size_t column = what.empty() || what.front() != ':' ? 0 : 1;
        while (column < what.size() && what[column] >= '0' && what[column] <= '9') ++column;
        // Digits are dropped as a column only when a colon follows them, so a message that itself
        // begins with a number keeps it.
        if (column > 1 && column < what.size() && what[column] == ':') what.remove_prefix(column);
        while (!what.empty() && (what.front() == ':' || what.front() == ' ')) what.remove_prefix(1);
      }
    }
    constexpr std::size_t kLongest = 200;
    const std::string message = "not a CIF: " + shown_value(what, kLongest);
    reading_failed(file, line, line > 0 ? message : file + ": " + message);
  }
  const BlockReader reader(file);
  int index = 0;
  for (cif::Block& block : doc.blocks) {
    cif::Column y = find_y(block);
    if (!y) continue;
    // Counts only the blocks that have a y column, so bank 2 is the second pattern, not
    // necessarily the second data block. Bank 0 stops at the first.
    ++index;
    if (bank != 0 && index != bank) continue;
    Pattern p;
    p.file = file;
    p.title = block.name;
    p.bank = index;
    const int n = y.length();
    cif::Column x;
    for (const XTag& t : kXTags) {
      x = find_column(block, t.tag);
      if (x) {
        p.unit = t.unit;
        break;
      }
    }
    // x and y are paired by index below, so their lengths must agree.
    if (x && x.length() != n) {
      reading_failed(file, line_of(x),
                     *x.get_tag() + " has " + std::to_string(x.length()) + " values and " +
                         *y.get_tag() + " " + std::to_string(n));
    }
    double start = 0, step = 0;
    if (!x) {
      start = reader.pair(block, "_pd_meas_2theta_range_min");
      const double last = reader.pair(block, "_pd_meas_2theta_range_max");
      step = reader.pair(block, "_pd_meas_2theta_range_inc");
      // From 10 to 20 in steps of 0.1 there are 100 steps, which need 101 points, give or take 0.1
      // of a step. A step that is not positive gives -1, which no column with points can match.
      const double steps = step > 0 ? (last - start) / step : -1;
      if (!(std::abs(steps - (n - 1)) < 1e-3 * std::max(1.0, steps))) {
        reading_failed(file, line_of(y),
                       "_pd_meas_2theta_range_min, _max and _inc do not give the " +
                           std::to_string(n) + " points of " + *y.get_tag());
      }
    }
    for (int i = 0; i < n; ++i) {
      const Measured m = reader.value(y, i);
      if (m.su && *m.su < 0) reading_failed(file, line_of(y), "negative su", y[i]);
      // Each x is computed from the start rather than by repeated addition, so rounding does not
      // build up along the pattern. Any su given with x is ignored.
      p.x.push_back(x ? reader.value(x, i).value : start + i * step);
      p.y.push_back(m.value);
      // A su of zero, as in "1234(0)", counts as none given. The floor of 1 keeps su above zero,
      // as weights of 1/su^2 need: a y of 1234 gets about 35.1, and a y of 0 gets 1.
      p.su.push_back(m.su && *m.su > 0 ? *m.su : std::sqrt(std::max(m.value, 1.0)));
    }
    if (p.x.empty()) reading_failed(file, line_of(y), "no points in " + *y.get_tag());
    order_x(p, line_of(x ? x : y));
    return p;
  }
  // Reached only when no block was returned: either none holds a pattern, or the bank asked for is
  // not among those counted.
  if (index == 0) {
    reading_failed(file, 0,
                   file +
                       ": no data block with a pattern (_pd_meas_counts_total, "
                       "_pd_meas_intensity_total or _pd_proc_intensity_total)");
  }
  reading_failed(file, 0,
                 file + ": no pattern " + std::to_string(bank) + " (the file has " +
                     std::to_string(index) + ")");
}

}  // namespace magnolite
