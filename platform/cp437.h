// The PC character set (code page 437) and its Unicode equivalents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

/// The Unicode code point of a PC character-set byte (graphic forms for 1..31 and 127, so that
/// byte 26 is the right arrow and 254 the small square).
char32_t Cp437ToUnicode(std::uint8_t byte);

/// The PC byte for a code point, or '?' where the set has none.
std::uint8_t UnicodeToCp437(char32_t code_point);

/// A PC string as UTF-8.
std::string Cp437ToUtf8(std::string_view pc_text);

/// One code point as UTF-8.
std::string CodePointToUtf8(char32_t code_point);

/// A UTF-8 string as PC bytes (used by key scripts and tests to write box lines readably).
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace tv
