// What the pattern and instrument readers share: the file as numbered lines, numbers read strictly,
// and the error that names the file, the line and the value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/reader.h"  // InputError: a value that cannot be read ends the run (exit status 2)

namespace magnolite {

// Instrument and raw files write angles in centidegrees: 1 degree = 100 of them.
constexpr double kCentidegreesPerDegree = 100;

// A line of a text file, without its line end (LF, CRLF or a lone CR), numbered from 1.
struct TextLine {
  int number = 0;
  std::string_view text;
};

// The lines of `bytes`. A last line without a line end is a line; an empty file has none.
std::vector<TextLine> split_lines(std::string_view bytes);

// Every byte of the file at `path`. Throws InputError "PATH: cannot be read" when it cannot.
std::string read_pattern_file(const std::string& path);

// `text` without leading and trailing blanks, tabs and CR.
std::string_view trim(std::string_view text);

// The fields of `text` separated by runs of blanks and tabs, or, with `commas`, of commas too.
std::vector<std::string_view> split_fields(std::string_view text, bool commas = false);

// Reads all of `text` as a finite real: an optional sign, digits with an optional point, an
// optional exponent (e/E, or d/D as Fortran writes it). False for anything else, an empty text,
// an infinity, a NaN or a value out of range.
bool parse_real(std::string_view text, double& x);

// Reads all of `text` as an integer (optional sign) within int's range.
bool parse_int(std::string_view text, int& n);

// A value quoted in a message: at most `longest` characters, any byte outside printable ASCII
// shown as '?', so that a message stays one readable line whatever the file holds.
std::string shown_value(std::string_view text, std::size_t longest = 40);

// Throws InputError naming `file` and `line` (from 1; 0 when no line is at fault, and the message
// then starts with the file), with `value` as the reason's value.
[[noreturn]] void reading_failed(const std::string& file, int line, const std::string& message,
                                 std::string_view value = {});

// True when `text` starts with `prefix`, letters compared without case.
bool starts_with_nocase(std::string_view text, std::string_view prefix);
// True when `text` holds `word`, letters compared without case.
bool contains_nocase(std::string_view text, std::string_view word);

}  // namespace magnolite
