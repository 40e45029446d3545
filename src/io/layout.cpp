// Field layouts: parsing the notation once and writing lines of fixed-width fields from it.
#include "io/layout.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <system_error>

#include "io/numbers.h"

namespace magnolite {

namespace {

constexpr int kMaxDepth = 16;                 // nesting of k(...) groups
constexpr int kMaxOps = 4096;                 // items after kIw / kFw.d are spelled out
constexpr int kMaxWidth = 1000;               // w of Iw and Fw.d, n of nX, k of a repeat
constexpr int kMaxDecimals = 100;             // d of Fw.d
constexpr int kFloatBuf = 48 + kMaxDecimals;  // sign, 39 integer digits, point, decimals

enum class OpKind : std::uint8_t { text, integer, real, skip, slash, group_begin, group_end };

struct Op {
  OpKind kind;
  int a = 0;  // width, skip count or repeat count (group_begin), begin index (group_end)
  int b = 0;  // decimals (real), end index (group_begin)
};

[[noreturn]] void bad_notation(std::string_view notation, std::size_t pos, const char* what) {
  throw std::invalid_argument("layout \"" + std::string(notation) + "\": " + what + " at column " +
                              std::to_string(pos + 1));
}

// Recursive-descent reader of the notation.
class Parser {
 public:
  explicit Parser(std::string_view notation) : s_(notation) {}

  std::vector<Op> parse() {
    skip_blanks();
    // Outer parentheses are optional: "(A,I5)" and "A,I5" are the same layout. "(A),I5" is not
    // wrapped as a whole, so the first group counts as an item when its ')' is not the last
    // character.
    if (pos_ < s_.size() && s_[pos_] == '(' && wraps_whole()) {
      ++pos_;
      list(1);
      expect(')');
    } else {
      list(0);
    }
    skip_blanks();
    if (pos_ != s_.size()) fail("unexpected character");
    return std::move(ops_);
  }

 private:
  // True when the '(' at pos_ is closed by the last non-blank character of the notation.
  bool wraps_whole() const {
    int depth = 0;
    std::size_t last = s_.find_last_not_of(" \t");
    for (std::size_t i = pos_; i < s_.size(); ++i) {
      if (s_[i] == '(') ++depth;
      if (s_[i] == ')' && --depth == 0) return i == last;
    }
    return false;
  }

  void list(int depth) {
    if (depth > kMaxDepth) fail("groups nested too deeply");
    item(depth);
    skip_blanks();
    while (pos_ < s_.size() && s_[pos_] == ',') {
      ++pos_;
      item(depth);
      skip_blanks();
    }
  }

  void item(int depth) {
    skip_blanks();
    if (pos_ >= s_.size()) fail("missing item");
    if (s_[pos_] == '/') {
      ++pos_;
      push({OpKind::slash});
      return;
    }
    int count = 1;
    bool has_count = false;
    if (is_digit(peek())) {
      count = number();
      has_count = true;
      if (count < 1) fail("repeat count must be positive");
    }
    char c = upper(peek());
    if (c == '(') {
      ++pos_;
      std::size_t begin = ops_.size();
      push({OpKind::group_begin, count});
      list(depth + 1);
      expect(')');
      push({OpKind::group_end, static_cast<int>(begin)});
      ops_[begin].b = static_cast<int>(ops_.size() - 1);
      return;
    }
    if (c == 'X') {
      if (!has_count) fail("nX needs its count n");
      ++pos_;
      push({OpKind::skip, count});
      return;
    }
    Op op{OpKind::text};
    ++pos_;
    if (c == 'I' || c == 'F') {
      op.kind = c == 'I' ? OpKind::integer : OpKind::real;
      if (!is_digit(peek())) fail("missing field width");
      op.a = number();
      if (op.a < 1) fail("field width must be positive");
      if (c == 'F') {
        if (peek() != '.') fail("Fw.d needs its decimals d");
        ++pos_;
        if (!is_digit(peek())) fail("Fw.d needs its decimals d");
        op.b = number();
        if (op.b > kMaxDecimals) fail("too many decimals");
      }
    } else if (c != 'A') {
      --pos_;
      fail("unknown item");
    }
    for (int i = 0; i < count; ++i) push(op);
  }

  int number() {
    int v = 0;
    while (is_digit(peek())) {
      v = v * 10 + (s_[pos_++] - '0');
      if (v > kMaxWidth) fail("number too large");
    }
    return v;
  }

  void push(Op op) {
    if (ops_.size() >= static_cast<std::size_t>(kMaxOps)) fail("layout too long");
    ops_.push_back(op);
  }
  void expect(char c) {
    skip_blanks();
    if (peek() != c) fail(c == ')' ? "missing ')'" : "unexpected character");
    ++pos_;
  }
  void skip_blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
  [[noreturn]] void fail(const char* what) const { bad_notation(s_, pos_, what); }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::vector<Op> ops_;
};

[[noreturn]] void wrong_value(const char* item) {
  throw std::logic_error(std::string("layout: the value given to an ") + item +
                         " item is of another type");
}

}  // namespace

struct Layout::Impl {
  std::vector<Op> ops;
  int reversion = 0;  // where the walk restarts when values remain at the end
  bool reversion_has_data = false;

  // Walks the layout over `values`. A line's text goes to `out`; `end_line()` is called at the
  // end of every line and returns false to stop the walk there.
  template <typename EndLine>
  void walk(std::string& out, std::span<const LayoutValue> values, EndLine end_line) const;
};

template <typename EndLine>
void Layout::Impl::walk(std::string& out, std::span<const LayoutValue> values,
                        EndLine end_line) const {
  std::array<int, kMaxDepth + 1> left{};  // passes still to make of each open group
  int depth = 0;
  int pending = 0;  // blanks of nX not yet written: they appear only before a later field
  std::size_t next = 0;
  const int n_ops = static_cast<int>(ops.size());
  int pc = 0;
  for (;;) {
    if (pc == n_ops) {
      if (next == values.size()) {
        end_line();
        return;
      }
      if (!reversion_has_data) {
        throw std::logic_error("layout: values remain but no data item is left to take them");
      }
      if (!end_line()) return;
      pending = 0;
      pc = reversion;
      continue;
    }
    const Op& op = ops[static_cast<std::size_t>(pc)];
    switch (op.kind) {
      case OpKind::text:
      case OpKind::integer:
      case OpKind::real: {
        if (next == values.size()) {
          end_line();
          return;
        }
        const LayoutValue& v = values[next++];
        if (op.kind == OpKind::text) {
          if (v.kind != LayoutValue::Kind::text) wrong_value("A");
          if (v.text.empty()) break;
          out.append(static_cast<std::size_t>(pending), ' ');
          out.append(v.text);
        } else if (op.kind == OpKind::integer) {
          if (v.kind != LayoutValue::Kind::integer) wrong_value("I");
          out.append(static_cast<std::size_t>(pending), ' ');
          append_field_i(out, v.integer, op.a);
        } else {
          if (v.kind != LayoutValue::Kind::real) wrong_value("F");
          out.append(static_cast<std::size_t>(pending), ' ');
          append_field_f(out, v.real, op.a, op.b);
        }
        pending = 0;
        break;
      }
      case OpKind::skip:
        pending += op.a;
        break;
      case OpKind::slash:
        pending = 0;
        if (!end_line()) return;
        break;
      case OpKind::group_begin:
        left[static_cast<std::size_t>(++depth)] = op.a;
        break;
      case OpKind::group_end:
        if (--left[static_cast<std::size_t>(depth)] > 0) {
          pc = op.a + 1;
          continue;
        }
        --depth;
        break;
    }
    ++pc;
  }
}

Layout::Layout(std::string_view notation) : impl_(std::make_unique<Impl>()) {
  impl_->ops = Parser(notation).parse();
  // The reversion point is the last group at the outer level, or the start.
  const auto& ops = impl_->ops;
  int depth = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].kind == OpKind::group_begin && depth++ == 0) impl_->reversion = static_cast<int>(i);
    if (ops[i].kind == OpKind::group_end) --depth;
  }
  for (std::size_t i = static_cast<std::size_t>(impl_->reversion); i < ops.size(); ++i) {
    OpKind k = ops[i].kind;
    if (k == OpKind::text || k == OpKind::integer || k == OpKind::real) {
      impl_->reversion_has_data = true;
    }
  }
}

Layout::~Layout() = default;
Layout::Layout(Layout&&) noexcept = default;
Layout& Layout::operator=(Layout&&) noexcept = default;

void Layout::append(std::string& out, std::span<const LayoutValue> values) const {
  const std::size_t start = out.size();
  try {
    impl_->walk(out, values, [&out] {
      out.push_back('\n');
      return true;
    });
  } catch (...) {
    out.resize(start);  // nothing of a failed write stays
    throw;
  }
}

std::string Layout::line(std::span<const LayoutValue> values) const {
  std::string out;
  impl_->walk(out, values, [] { return false; });
  return out;
}

void append_field_i(std::string& out, std::int64_t value, int width) {
  if (width < 1) throw std::invalid_argument("field width must be positive");
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  const auto len = static_cast<std::size_t>(res.ptr - buf);
  const auto w = static_cast<std::size_t>(width);
  if (len > w) {
    out.append(w, '*');
    return;
  }
  out.append(w - len, ' ');
  out.append(buf, len);
}

void append_field_f(std::string& out, float value, int width, int decimals) {
  if (width < 1) throw std::invalid_argument("field width must be positive");
  if (decimals < 0 || decimals > kMaxDecimals) throw std::invalid_argument("bad decimals");
  const auto w = static_cast<std::size_t>(width);
  // The shortest form, ".ddd", already needs d + 1 columns.
  if (!std::isfinite(value) || decimals + 1 > width) {
    out.append(w, '*');
    return;
  }
  // Digits of the exact binary value rounded to `decimals`; an exact halfway case goes to even.
  char buf[kFloatBuf];
  auto res = numbers::fixed(buf, buf + sizeof buf, value, decimals);
  if (res.ec != std::errc()) {
    out.append(w, '*');
    return;
  }
  std::string_view digits(buf, static_cast<std::size_t>(res.ptr - buf));
  bool negative = digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  // A value that rounds to zero is written without its sign (-0.04 at one decimal is 0.0).
  if (negative && digits.find_first_not_of("0.") == std::string_view::npos) negative = false;
  const bool point_written = decimals > 0;  // "12" for 12 at no decimals
  const bool leading_zero = digits.front() == '0';
  std::size_t len = (negative ? 1 : 0) + digits.size() + (point_written ? 0 : 1);
  if (len > w && leading_zero) {
    digits.remove_prefix(1);  // the optional 0 before the point goes first
    --len;
  }
  if (len > w) {
    out.append(w, '*');
    return;
  }
  out.append(w - len, ' ');
  if (negative) out.push_back('-');
  out.append(digits);
  if (!point_written) out.push_back('.');
}

std::string field_i(std::int64_t value, int width) {
  std::string s;
  append_field_i(s, value, width);
  return s;
}

std::string field_f(float value, int width, int decimals) {
  std::string s;
  append_field_f(s, value, width, decimals);
  return s;
}

}  // namespace magnolite
