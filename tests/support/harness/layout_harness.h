// The layout writer on arbitrary values (NaN, infinities, huge and tiny magnitudes, negative zero)
// for every layout the program writes, and the field rules against the C library's formatting.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "io/layout.h"
#include "support/harness/check.h"

namespace magnolite::fuzz {

// Every notation written as `Layout kName("...")` in the program's sources, sorted, unique.
inline std::vector<std::string> collect_layouts(const std::filesystem::path& source_dir) {
  namespace fs = std::filesystem;
  // Matched against a whole file at once, so \s* also lets a declaration run over several lines.
  // The single group is the text between the quotes.
  static const std::regex kDecl(R"re(Layout\s+k\w*\s*\(\s*"([^"]*)"\s*\))re");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(source_dir / "src")) {
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    for (std::sregex_iterator it(text.begin(), text.end(), kDecl), end; it != end; ++it)
      found.push_back((*it)[1].str());
  }
  // unique() drops only neighbouring duplicates, so the sort must come first. It also removes the
  // dependence on the order of the directory walk, which is unspecified.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// A parsed layout with the kinds of the values it takes, in order (found by trying each kind),
// up to kMaxValues values (reversion repeats the last group).
struct ProbedLayout {
  static constexpr std::size_t kMaxValues = 40;
  std::string notation;
  Layout layout;
  std::vector<LayoutValue::Kind> kinds;

  // Builds `kinds` greedily: `values` holds the samples accepted so far plus one candidate, and
  // the first kind that append() takes without a std::logic_error is kept. For a layout of an
  // integer and then a real, text is refused and integer kept, then text and integer are refused
  // and real kept.
  explicit ProbedLayout(const std::string& n) : notation(n), layout(n) {
    std::vector<LayoutValue> values;
    while (kinds.size() < kMaxValues) {
      bool fits = false;
      for (auto kind :
           {LayoutValue::Kind::text, LayoutValue::Kind::integer, LayoutValue::Kind::real}) {
        values.push_back(sample(kind));
        // Fresh for each trial, so whatever a refused append() had already written is discarded.
        std::string out;
        try {
          layout.append(out, values);
          fits = true;
        } catch (const std::logic_error&) {
        }
        // The accepted sample stays in `values`, because the next position can only be probed
        // behind a complete prefix.
        if (fits) {
          kinds.push_back(kind);
          break;
        }
        values.pop_back();
      }
      // No kind fits at this position: the layout takes no more values. `kinds` stays empty if
      // that happens at the first one.
      if (!fits) break;
    }
  }

  static LayoutValue sample(LayoutValue::Kind kind) {
    if (kind == LayoutValue::Kind::text) return LayoutValue("x");
    if (kind == LayoutValue::Kind::integer) return LayoutValue(1);
    return LayoutValue(1.0f);
  }
};

inline float interesting_real(ByteSource& in) {
  static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                                   -std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   0.0f,
                                   -0.0f,
                                   FLT_MAX,
                                   -FLT_MAX,
                                   FLT_MIN,
                                   -FLT_MIN,
                                   std::numeric_limits<float>::denorm_min(),
                                   1e-30f,
                                   -1e-30f,
                                   1e30f,
                                   0.5f,
                                   -0.5f,
                                   0.05f,
                                   0.95f,
                                   9.99995f,
                                   -9.99995f,
                                   99999.995f,
                                   0.00005f,
                                   -0.00005f,
                                   1e7f,
                                   16777217.0f,
                                   2147483648.0f};
  // Half of the byte values pick from the table, the others take the next four bytes as a bit
  // pattern, which can be any float. With 26 entries, byte 30 gives entry 4, 0.0f; an exhausted
  // source gives byte 0 and so the first NaN.
  const unsigned char pick = in.byte();
  if (pick < 128) return kSpecial[pick % std::size(kSpecial)];
  return in.raw<float>();
}

inline std::int64_t interesting_integer(ByteSource& in) {
  static const std::int64_t kSpecial[] = {0,
                                          -1,
                                          1,
                                          9,
                                          10,
                                          99,
                                          100,
                                          -9,
                                          -10,
                                          99999,
                                          -9999,
                                          100000,
                                          2147483647,
                                          -2147483647 - 1,
                                          std::numeric_limits<std::int64_t>::max(),
                                          std::numeric_limits<std::int64_t>::min()};
  const unsigned char pick = in.byte();
  if (pick < 128) return kSpecial[pick % std::size(kSpecial)];
  return in.raw<std::int64_t>();
}

// The field as the C library writes it: the expected text of field_f, asterisks included.
inline std::string printf_field_f(float v, int w, int d) {
  // The point and d decimals need d + 1 columns, so w = 3, d = 3 is all asterisks whatever the
  // value.
  if (!std::isfinite(v) || d + 1 > w) return std::string(static_cast<std::size_t>(w), '*');
  // The largest float has 39 digits before the point; with sign, point and terminator that stays
  // well within the 64 extra bytes.
  std::vector<char> buf(static_cast<std::size_t>(d) + 64);
  std::snprintf(buf.data(), buf.size(), "%.*f", d, static_cast<double>(v));
  std::string s = buf.data();
  bool negative = s[0] == '-';
  if (negative) s.erase(0, 1);
  // A value that rounds to zero loses its sign: -0.00005 with d = 2 becomes "0.00".
  if (negative && s.find_first_not_of("0.") == std::string::npos) negative = false;
  // "%.0f" writes no point but the field has one: 5 becomes "5."
  if (d == 0) s += '.';
  std::size_t len = s.size() + (negative ? 1 : 0);
  // The zero before the point is given up only when the field is too narrow: -0.5 with w = 3, d =
  // 1 becomes "-.5", with w = 4 it stays "-0.5".
  if (len > static_cast<std::size_t>(w) && s[0] == '0') {
    s.erase(0, 1);
    --len;
  }
  if (len > static_cast<std::size_t>(w)) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - len, ' ') + (negative ? "-" : "") + s;
}

// The sign takes a column too: -10 fits w = 3 but gives "**" for w = 2.
inline std::string printf_field_i(std::int64_t v, int w) {
  const std::string s = std::to_string(v);
  if (s.size() > static_cast<std::size_t>(w)) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

inline std::string check_layout(std::string_view data, const std::vector<ProbedLayout>& layouts) {
  if (layouts.empty()) return "no layouts";
  ByteSource in(data);

  // The field rules alone, on one value each.
  const float v = interesting_real(in);
  const int w = 1 + in.byte() % 40;
  // Runs from 0 to w + 1, so that widths too small for the decimals are tried as well: for w = 5,
  // d = 5 and 6 must give asterisks.
  const int d = in.byte() % (w + 2);
  const std::string f = field_f(v, w, d);
  if (f != printf_field_f(v, w, d))
    return "field_f(" + std::to_string(v) + ", " + std::to_string(w) + ", " + std::to_string(d) +
           ") gives \"" + f + "\", expected \"" + printf_field_f(v, w, d) + "\"";
  const std::int64_t iv = interesting_integer(in);
  // Up to 24 columns, while the longest 64-bit integer takes 20: both padding and overflow occur.
  const int iw = 1 + in.byte() % 24;
  if (field_i(iv, iw) != printf_field_i(iv, iw))
    return "field_i(" + std::to_string(iv) + ", " + std::to_string(iw) + ") gives \"" +
           field_i(iv, iw) + "\"";

  // One of the program's layouts, on as many values as the input asks for.
  const ProbedLayout& pl = layouts[(in.byte() * 256u + in.byte()) % layouts.size()];
  // Any count from none to all probed values; each non-empty prefix of `kinds` was accepted by the
  // probe.
  const std::size_t n = in.byte() % (pl.kinds.size() + 1);
  std::vector<std::string> texts;
  // `values` holds views into these strings. Without the reserve, a growing vector would move them
  // and leave the views of short strings dangling.
  texts.reserve(n);
  std::vector<LayoutValue> values;
  for (std::size_t i = 0; i < n; ++i) {
    switch (pl.kinds[i]) {
      case LayoutValue::Kind::text: {
        // Printable characters only, and no 'n', 'i' or 'f': a text can never spell "nan" or "inf"
        // and set off the check on the output below.
        static constexpr std::string_view kChars = " =>*-.:()abcdeXYZ0123456789";
        std::string t(in.byte() % 20, ' ');
        for (char& c : t) c = kChars[in.byte() % kChars.size()];
        texts.push_back(std::move(t));
        values.emplace_back(std::string_view(texts.back()));
        break;
      }
      case LayoutValue::Kind::integer:
        values.emplace_back(static_cast<long long>(interesting_integer(in)));
        break;
      case LayoutValue::Kind::real:
        values.emplace_back(interesting_real(in));
        break;
    }
  }
  std::string out;
  pl.layout.append(out, values);
  if (out.empty() || out.back() != '\n')
    return "layout " + pl.notation + ": output not ended by a line end";
  for (char c : out) {
    // Where char is signed, bytes from 0x80 up are negative and caught by the first comparison;
    // where it is unsigned, by the second.
    if (c != '\n' && (c < 0x20 || c > 0x7e)) return "layout " + pl.notation + ": unprintable byte";
  }
  if (std::string bad = non_finite_line(out); !bad.empty())
    return "layout " + pl.notation + ": \"" + bad + "\"";
  const std::string first = pl.layout.line(values);
  // The check above ensures a line end exists, so find() gives the length of the first line
  // without it.
  if (out.compare(0, out.find('\n'), first) != 0)
    return "layout " + pl.notation + ": line() differs from the first line of append()";
  return {};
}

}  // namespace magnolite::fuzz
