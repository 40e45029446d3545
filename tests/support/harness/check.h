// Shared helpers of the fuzz harnesses: a broken expectation is reported as a text, so that the
// fuzz targets abort on it and the regression tests print it.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace magnolite::fuzz {

// The first "nan" or "inf" (any letter case) in `text`, as the line that holds it, or "".
inline std::string non_finite_line(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    std::string lower(line);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos)
      return std::string(line);
    start = end + 1;
  }
  return {};
}

// Bytes taken in order from the fuzz input; zeros once it is used up.
class ByteSource {
 public:
  explicit ByteSource(std::string_view data) : data_(data) {}
  bool empty() const { return pos_ >= data_.size(); }
  unsigned char byte() {
    return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_++]) : 0;
  }
  // The next sizeof(T) bytes as a T, padded with zeros past the end. Copied in one piece: a loop of
  // byte() calls here trips a false -Wstringop-overflow of GCC 12 at -O3.
  template <typename T>
  T raw() {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char b[sizeof(T)] = {};
    const std::size_t n = pos_ < data_.size() ? std::min(sizeof(T), data_.size() - pos_) : 0;
    if (n > 0) std::memcpy(b, data_.data() + pos_, n);
    pos_ += n;
    T v;
    std::memcpy(&v, b, sizeof(T));
    return v;
  }
  std::string_view rest() {
    std::string_view r = pos_ < data_.size() ? data_.substr(pos_) : std::string_view();
    pos_ = data_.size();
    return r;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

}  // namespace magnolite::fuzz
