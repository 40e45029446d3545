// Free-format reading of numbers from records: blanks, tabs and commas separate values;
// null values, r*v repeats and a closing slash are understood.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace magnolite {

// A field to fill: an integer or a 32-bit real, held by the caller.
using FreeField = std::variant<int*, float*>;

enum class ReadStatus : int {
  ok = 0,         // every field got a value, or a slash ended the reading
  bad_value = 1,  // a value whose form does not suit its field
  too_few = 2,    // the record (or the input) ended before every field had a value
};

struct ReadResult {
  ReadStatus status = ReadStatus::ok;
  int fields_done = 0;     // fields processed (a null value counts as processed)
  std::string_view token;  // the offending value when status is bad_value
  explicit operator bool() const { return status == ReadStatus::ok; }
};

// Reads the fields in order from one record. Fields filled before a failure keep their new
// values; the others keep what they held.
ReadResult read_free(std::string_view record, std::span<const FreeField> fields);

// The same rules over a sequence of lines (standard input): when a line ends before every field
// has a value, reading goes on with the next line. `next_line` returns false at end of input.
// The token view of a bad_value result is only valid until the next call.
ReadResult read_free_lines(const std::function<bool(std::string&)>& next_line,
                           std::span<const FreeField> fields);

}  // namespace magnolite
