// The shared helpers of the suite for numbers and texts: output templates, the number style,
// comma-separated reading, lenient number reading, conversion of reals to integers (halves to
// even) and the two rounding primitives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tv {

/// One value for a template field: a number or a text.
using TemplateValue = std::variant<double, std::string>;

/// Formats values through an output template. "#" digit positions (right-aligned; a minus sign
/// takes one), "." the decimal point (rounded to as many decimals as there are "#" after it),
/// "\  \" a text field as wide as the backslashes and what stands between them, "&" a whole text,
/// "!" the first character of a text, "_" makes the next character literal; every other character
/// is written unchanged. A number that does not fit its positions is written in full preceded by
/// "%". The template is reused from its start when more values than fields are given; text after
/// the last field is written once the values run out.
std::string FormatUsing(std::string_view pattern, const std::vector<TemplateValue>& values);

/// The number style of printed numbers: sign position (blank or "-"), at most 7 significant
/// digits, no trailing zeros, no decimal point for whole values, no zero before the point (".25"),
/// exponent form where the plain form would need more digits (5E-10, 1.5E+07), one trailing blank.
std::string NumberStyle(double value);
/// The same converted to text (STR$): the sign position but no trailing blank.
std::string NumberText(double value);
/// NumberStyle of a single-precision value (7 significant digits of the single).
std::string NumberStyle(float value);
std::string NumberText(float value);

/// Lenient number reading (VAL): leading blanks skipped, conversion stops at the first character
/// that cannot continue a decimal number, text without a number gives 0.
double ReadNumber(std::string_view text);

/// Splits a text by the comma rule: items end at a comma or a line end; leading and trailing
/// blanks dropped; an item in double quotes is taken without them and may hold commas and blanks.
std::vector<std::string> SplitItems(std::string_view text);

/// Conversion of a real to a 16-bit integer with halves to even (CINT). NaN or a value outside
/// -32768..32767 raises SystemError(err::kOverflow).
std::int16_t ToInt16(double value);
/// The same for 32 bits (CLNG).
std::int32_t ToInt32(double value);

/// Rounds to d decimal places with halves away from zero: value x 10^d plus 0.5 with the value's
/// sign, cut toward zero, divided by 10^d.
double RoundHalfAwayFromZero(double value, int decimals);
/// Rounds to d decimal places with halves to even through a 32-bit integer: value x 10^d is formed
/// in double from the operands, converted with ToInt32 (overflow raises err::kOverflow), divided by
/// 10^d.
double RoundHalfEvenInt32(double value, int decimals);

/// Pads or cuts a text to a width (text fields of records and templates).
std::string PadRight(std::string_view text, std::size_t width, char fill = ' ');
/// Upper-cases ASCII letters.
std::string ToUpper(std::string_view text);
/// Drops leading and trailing blanks.
std::string Trim(std::string_view text);

}  // namespace tv
