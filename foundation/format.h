// The shared helpers of the suite for numbers and texts: output templates, the number style,
// comma-separated reading, lenient number reading and conversion of reals to integers.
//
// Where each number rule of the suite is implemented:
//   output templates ("#", ".", "\  \", "&", "!", "_", "%")  FormatUsing, ParsedTemplate (here)
//   the number style, printed and as text                     NumberStyle, NumberText (here)
//   reading comma-separated text                              SplitItems (here)
//   reading numbers leniently (text without a number is 0)    ReadNumber (here)
//   a real to an integer, halves to the even neighbour        ToInt16, ToInt32 (here)
//   d decimals, halves away from zero                         RoundDecimals (spreadstat/rounding.h)
//     the same in LOGGERIN's reading conversion               RoundSingle (loggerin/loggerin.h)
//   d decimals, halves to even through a 32-bit integer       CnvrtFormat (formplot/tv_limt.h),
//                                                             RoundEven (spreadstat/rounding.h)
// The roundings to decimals live with the programs that name them; a template's number field
// rounds on its own (halves away from zero, on the value's shortest decimal form).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tv {

/// One value for a template field: a number or a text. Pass numbers as double (5.0, or
/// static_cast<double>(n)): an int does not convert to the variant implicitly.
using TemplateValue = std::variant<double, std::string>;

/// Formats values through an output template. "#" digit positions (right-aligned; a minus sign
/// takes one), "." the decimal point (rounded to as many decimals as there are "#" after it),
/// "\  \" a text field as wide as the backslashes and what stands between them, "&" a whole text,
/// "!" the first character of a text, "_" makes the next character literal; every other character
/// is written unchanged. A number that does not fit its positions is written in full preceded by
/// "%". The template is reused from its start when more values than fields are given; text after
/// the last field is written once the values run out.
///
/// Details: the rounding of a number field takes halves away from zero on the value's shortest
/// decimal form (a double that is exactly a single-precision value is taken with the single's
/// digits, so a stored 2.675 shows as 2.68 in "#.##"). A "0" stands before the point when a
/// position is free for it (" 0.50" in "##.##", "-.50" in "#.##"). A value that rounds to zero is
/// written without a minus sign. An overflowing number keeps the field's decimals ("%1234.6" in
/// "##.#"). A "." directly after "#" belongs to the field ("###." writes "  5."); a "." followed by
/// "#" starts a field. A "" not followed by blanks and a closing "" is an ordinary character.
/// A number given for a text field is written as NumberText, a text given for a number field is
/// read with ReadNumber; "!" with an empty text writes a blank. A template without fields is
/// written once, whatever the values.
///
/// FormatUsing keeps the last templates it parsed, so that a template written for every sample
/// is not parsed for every sample; a caller that formats with one template in a loop can parse it
/// once itself with ParsedTemplate.
std::string FormatUsing(std::string_view pattern, const std::vector<TemplateValue>& values);

/// One piece of a parsed template: literal text or a field.
struct TemplatePiece {
  enum class Kind { kLiteral, kNumber, kTextField, kWholeText, kFirstChar };
  Kind kind = Kind::kLiteral;
  std::string literal;
  int whole_positions = 0;  // "#" before the point
  int decimals = 0;         // "#" after the point
  bool has_point = false;
  std::size_t width = 0;  // text field width
};

/// A template parsed once and kept for formatting many values, each time exactly as FormatUsing
/// writes them:
///   const ParsedTemplate reading("###.###");
///   for (...) line += reading.Format(value);        // or reading.AppendTo(line, value)
class ParsedTemplate {
 public:
  explicit ParsedTemplate(std::string_view pattern);
  /// FormatUsing(pattern, values).
  std::string Format(const std::vector<TemplateValue>& values) const;
  /// FormatUsing(pattern, {value}), without building a list of values.
  std::string Format(double value) const;
  /// The same appended to a text.
  void AppendTo(std::string& out, const std::vector<TemplateValue>& values) const;
  void AppendTo(std::string& out, double value) const;

 private:
  void Append(std::string& out, const TemplateValue* values, std::size_t count) const;
  std::vector<TemplatePiece> pieces_;
  bool has_field_ = false;
};

/// The number style of printed numbers: sign position (blank or "-"), at most 7 significant
/// digits, no trailing zeros, no decimal point for whole values, no zero before the point (".25"),
/// exponent form where the plain form would need more digits (5E-10, 1.5E+07), one trailing blank.
/// The plain form is used while it needs at most 7 digit places: a whole part of at most 7 digits
/// (1234567; 12345678 is 1.234568E+07), or below 1 the zeros after the point plus the significant
/// digits (.0000001 plain, .00000015 is 1.5E-07, 1/300 is 3.333333E-03). The digits are the
/// shortest text that reads back as the value (a single's own) when it has at most 7 digits;
/// otherwise the exact binary value is rounded once to 7 digits, halves away from zero (the
/// single 4719.3335 is exactly 4719.33349609375 and writes 4719.333; 10000005 writes 1.000001E+07).
/// Exponents have a sign and at least two digits. NaN and infinities are written " NaN", " Inf",
/// "-Inf" (with the trailing blank).
std::string NumberStyle(double value);
/// The same converted to text (STR$): the sign position but no trailing blank.
std::string NumberText(double value);
/// NumberStyle of a single-precision value (7 significant digits of the single).
std::string NumberStyle(float value);
std::string NumberText(float value);
/// NumberStyle and NumberText appended to a text (no string of their own: the chart run and the
/// exports write hundreds of thousands of numbers).
void AppendNumberStyle(std::string& out, double value);
void AppendNumberText(std::string& out, double value);
/// NumberText of a single read from a decimal text, appended: `value` must be the single nearest
/// ReadNumber(text). A text of at most 6 significant digits and 8 decimals (blanks around it
/// allowed, nothing else) holds the single's shortest digits, and they are written from the text
/// without finding them again; any other text gives AppendNumberText(out, value).
void AppendSingleNumberText(std::string& out, float value, std::string_view text);

/// Lenient number reading (VAL): leading blanks skipped, conversion stops at the first character
/// that cannot continue a decimal number, text without a number gives 0. The exponent letter is
/// E or D in either case ("1D2" is 100); an exponent without digits is not taken ("5E" is 5).
/// A value too small for a double gives 0; one too large raises SystemError(err::kOverflow).
double ReadNumber(std::string_view text);
/// ReadNumber for a caller that decides itself what a number beyond a double means: empty where
/// ReadNumber raises overflow, ReadNumber's value otherwise (text without a number still gives 0).
std::optional<double> TryReadNumber(std::string_view text);

/// Splits a text by the comma rule: items end at a comma or a line end; leading and trailing
/// blanks dropped; an item in double quotes is taken without them and may hold commas and blanks.
/// Line ends are CR LF, LF or CR; a line end at the very end of the text starts no further item,
/// a comma there does ("A," gives "A" and ""). Characters after a closing quote up to the next
/// delimiter are dropped; a quote not closed on its line ends at the line end. Empty text gives
/// no items.
std::vector<std::string> SplitItems(std::string_view text);

/// Conversion of a real to a 16-bit integer with halves to even (CINT). NaN or a value outside
/// -32768..32767 raises SystemError(err::kOverflow).
std::int16_t ToInt16(double value);
/// The same for 32 bits (CLNG).
std::int32_t ToInt32(double value);

/// Pads or cuts a text to a width (text fields of records and templates).
std::string PadRight(std::string_view text, std::size_t width, char fill = ' ');
/// Upper-cases ASCII letters.
std::string ToUpper(std::string_view text);
/// Drops leading and trailing blanks.
std::string Trim(std::string_view text);

}  // namespace tv
