// A small streaming JSON writer: escaped strings, floats in their shortest round-trip form, null
// for values that have none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace magnolite {

class JsonWriter {
 public:
  JsonWriter& begin_object();
  // An object written on one line, with whatever it holds: for long lists of small records.
  JsonWriter& begin_line_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view k);  // inside an object, before each value

  JsonWriter& value(std::string_view s);
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& value(bool b);
  JsonWriter& value(int i) { return value(static_cast<std::int64_t>(i)); }
  JsonWriter& value(std::int64_t i);
  // Shortest text that reads back as the same float; NaN and infinities are written as null.
  JsonWriter& value(float x);
  JsonWriter& value(double x);
  JsonWriter& null();

  template <class T>
  JsonWriter& field(std::string_view k, const T& v) {
    key(k);
    return value(v);
  }

  // The document; ends with a newline once every object and array is closed.
  std::string str() const { return out_ + "\n"; }

 private:
  void before_value();
  void newline();

  std::string out_;
  struct Level {
    bool array;
    bool empty = true;
    bool flat = false;      // an array of numbers kept on one line
    bool one_line = false;  // inside begin_line_object: everything stays on its line
  };
  void open(char bracket, bool array, bool one_line);
  std::vector<Level> stack_;
  bool after_key_ = false;
};

// The JSON string literal of s (quotes included): ", \ and control characters escaped, UTF-8 as
// it stands; text that is not UTF-8 is read as Windows-1252 (to_utf8).
std::string json_quote(std::string_view s);

// Shortest round-trip text of a float; "null" when it is not finite.
std::string json_number(float x);

}  // namespace magnolite
