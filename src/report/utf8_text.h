// Text from the observation file as UTF-8 for the page and the JSON file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace magnolite {

// Length of the longest prefix of s that is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF); s.size() when all of it is.
std::size_t utf8_valid_prefix(std::string_view s);

// s as UTF-8: unchanged when it is UTF-8 already, otherwise every byte read as Windows-1252 (the
// code page older editors save Latin-1 text in; its five unassigned bytes become U+FFFD).
std::string to_utf8(std::string_view s);

// A text field cut at a fixed width, blank-padded, as UTF-8 without its trailing blanks. When
// the text fills the field, the cut may have split a character: an incomplete sequence at the
// end is dropped if the rest is UTF-8.
std::string field_to_utf8(std::string_view padded);

}  // namespace magnolite
