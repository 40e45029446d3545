// Free-format reading of one record, and of standard input, into the field patterns the
// observation reader and the tolerance question use.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/free_format.h"
#include "support/harness/check.h"

namespace magnolite::fuzz {

// Field kinds of the records read: record 2, record 3, an observation; the multiple-cell records
// (multipliers, trials, half-widths); the k-search records (lattice, conditions, ranges, divisions,
// largest R); and the new tolerance. 'I' an integer, 'F' a real.
inline constexpr std::string_view kFreePatterns[] = {"IFIIII", "FFFFFFF", "F",  "III",
                                                     "II",     "FFFFFF",  "II", "IIIIIIII",
                                                     "FFFFFF", "III",     "F",  "IFIF"};

struct FreeFields {
  static constexpr int kIntStart = 12345;
  static constexpr float kRealStart = 0.25f;
  std::vector<int> ints;
  std::vector<float> reals;
  std::vector<FreeField> fields;

  explicit FreeFields(std::string_view pattern)
      : ints(pattern.size(), kIntStart), reals(pattern.size(), kRealStart) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == 'I')
        fields.emplace_back(&ints[i]);
      else
        fields.emplace_back(&reals[i]);
    }
  }
};

// Every real finite; fields past those processed still hold their start values.
inline std::string check_fields(const FreeFields& f, std::string_view pattern, const ReadResult& r,
                                std::string_view what) {
  if (r.fields_done < 0 || r.fields_done > static_cast<int>(pattern.size()))
    return std::string(what) + ": fields_done out of range";
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == 'F' && !std::isfinite(f.reals[i]))
      return std::string(what) + ": a real field became NaN or infinite";
    if (static_cast<int>(i) < r.fields_done) continue;
    if (pattern[i] == 'I' ? f.ints[i] != FreeFields::kIntStart
                          : f.reals[i] != FreeFields::kRealStart)
      return std::string(what) + ": a field past the failure was changed";
  }
  if (r.status == ReadStatus::bad_value && r.token.empty())
    return std::string(what) + ": bad value without the offending token";
  return {};
}

inline bool same_fields(const FreeFields& a, const FreeFields& b) {
  for (std::size_t i = 0; i < a.ints.size(); ++i) {
    if (a.ints[i] != b.ints[i]) return false;
    if (std::bit_cast<std::uint32_t>(a.reals[i]) != std::bit_cast<std::uint32_t>(b.reals[i]))
      return false;
  }
  return true;
}

// First byte: the pattern; the rest: the record (and, split at line ends, standard input).
inline std::string check_free_format(std::string_view data) {
  if (data.empty()) return {};
  const std::string_view pattern =
      kFreePatterns[static_cast<unsigned char>(data[0]) % std::size(kFreePatterns)];
  const std::string_view text = data.substr(1);

  // One record, as the reader passes it: no line end inside.
  const std::string_view record = text.substr(0, text.find('\n'));
  FreeFields one(pattern);
  const ReadResult r1 = read_free(record, one.fields);
  if (std::string e = check_fields(one, pattern, r1, "record"); !e.empty()) return e;
  if (r1.status == ReadStatus::bad_value &&
      (r1.token.data() < record.data() ||
       r1.token.data() + r1.token.size() > record.data() + record.size()))
    return "record: the offending token does not point into the record";

  // The same record as the only line of standard input reads the same (a trailing carriage
  // return aside, which line reading drops).
  if (record.empty() || record.back() != '\r') {
    FreeFields lines_one(pattern);
    bool given = false;
    const ReadResult r2 = read_free_lines(
        [&](std::string& line) {
          if (given) return false;
          given = true;
          line.assign(record);
          return true;
        },
        lines_one.fields);
    if (pattern.empty() ? false : (r2.status != r1.status || r2.fields_done != r1.fields_done))
      return "one line read as standard input gives another status than the record";
    if (!same_fields(one, lines_one))
      return "one line read as standard input gives other values than the record";
  }

  // All lines as standard input: ends, keeps the field rules.
  FreeFields many(pattern);
  std::size_t pos = 0;
  const ReadResult r3 = read_free_lines(
      [&](std::string& line) {
        if (pos > text.size() || (pos == text.size() && !text.empty() && text.back() == '\n'))
          return false;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        line.assign(text.substr(pos, end - pos));
        pos = end + 1;
        return true;
      },
      many.fields);
  return check_fields(many, pattern, r3, "standard input");
}

}  // namespace magnolite::fuzz
