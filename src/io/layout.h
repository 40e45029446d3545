// Fixed-width output lines built from a layout such as "(/,A,I8,A)" or "3(5X,A,F6.4),/".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace magnolite {

// One value handed to a data item of a layout: a text (A), an integer (Iw) or a 32-bit real (Fw.d).
struct LayoutValue {
  enum class Kind : std::uint8_t { text, integer, real };
  Kind kind;
  std::string_view text;
  std::int64_t integer = 0;
  float real = 0.0f;

  LayoutValue(std::string_view t)
      : kind(Kind::text), text(t) {}                         // NOLINT(google-explicit-constructor)
  LayoutValue(const char* t) : kind(Kind::text), text(t) {}  // NOLINT(google-explicit-constructor)
  LayoutValue(const std::string& t)
      : kind(Kind::text), text(t) {}                        // NOLINT(google-explicit-constructor)
  LayoutValue(int i) : kind(Kind::integer), integer(i) {}   // NOLINT(google-explicit-constructor)
  LayoutValue(long i) : kind(Kind::integer), integer(i) {}  // NOLINT(google-explicit-constructor)
  LayoutValue(long long i)
      : kind(Kind::integer), integer(i) {}             // NOLINT(google-explicit-constructor)
  LayoutValue(float r) : kind(Kind::real), real(r) {}  // NOLINT(google-explicit-constructor)
  LayoutValue(double) = delete;                        // reals are 32-bit: convert explicitly
};

// A parsed layout. Parse once (for instance into a function-level static) and reuse.
class Layout {
 public:
  // Parses the notation; the outer parentheses are optional. Throws std::invalid_argument on
  // notation it cannot read.
  explicit Layout(std::string_view notation);
  ~Layout();
  Layout(Layout&&) noexcept;
  Layout& operator=(Layout&&) noexcept;

  // Appends every line the layout makes from `values` to `out`, each ended by '\n'.
  void append(std::string& out, std::span<const LayoutValue> values) const;
  void append(std::string& out, std::initializer_list<LayoutValue> values) const {
    append(out, std::span<const LayoutValue>(values.begin(), values.size()));
  }

  // The one line the layout makes (for message_line): the text of the first line, without '\n'.
  // Lines after the first, if the layout makes any, are dropped.
  std::string line(std::span<const LayoutValue> values) const;
  std::string line(std::initializer_list<LayoutValue> values) const {
    return line(std::span<const LayoutValue>(values.begin(), values.size()));
  }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Field rules, usable alone. Each returns exactly `width` characters.
std::string field_i(std::int64_t value, int width);
std::string field_f(float value, int width, int decimals);

// Appends the field to `out` without building a temporary string (hot paths).
void append_field_i(std::string& out, std::int64_t value, int width);
void append_field_f(std::string& out, float value, int width, int decimals);

}  // namespace magnolite
