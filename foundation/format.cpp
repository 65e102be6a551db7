// The suite's number and text formatting: output templates, the number style, lenient number
// reading, comma-separated items, halves-to-even integer conversion and the rounding primitives.
//
// Numbers are formatted from their decimal digits. A value is first turned into a `Decimal`: the
// significant digits of its shortest decimal form (the shortest text that reads back as the same
// value) and the position of the decimal point among them. A double that is exactly a
// single-precision value (every reading, limit and tolerance value of the database is one)
// is taken with the shortest form of that single, so 2.675 stored as a single is 2.675 and not
// 2.6749999523. All rounding for display (templates, the 7 significant digits of the number
// style) then works on those digits with halves away from zero, as the DOS-era output routines
// did; the value the reader sees is rounded, not its binary neighbour.

#include "foundation/format.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/system_error.h"

namespace tv {
namespace {

// A non-negative decimal number: value = 0.d1d2d3... x 10^point, that is, `point` digits stand
// before the decimal point (a negative or zero `point` means leading zeros after it). No digits
// means zero.
struct Decimal {
  std::string digits;
  int point = 0;
};

bool IsSingle(double value) {
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return false;
  return static_cast<double>(static_cast<float>(value)) == value;
}

// The digits and point of a number written by to_chars in scientific form, [text, end).
Decimal DecimalOfScientific(const char* text, const char* end) {
  Decimal d;
  const char* p = text;
  for (; p < end && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
  }
  int exponent = 0;
  if (p < end) std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  d.point = exponent + 1;
  return d;
}

// The shortest decimal digits of |value| (finite); a single-precision value uses its own digits.
Decimal ShortestDecimal(double value) {
  if (value == 0.0) return {};
  char buf[64];
  std::to_chars_result res;
  if (IsSingle(value)) {
    res = std::to_chars(buf, buf + sizeof buf, std::fabs(static_cast<float>(value)),
                        std::chars_format::scientific);
  } else {
    res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  }
  return DecimalOfScientific(buf, res.ptr);
}

// The digits of |value| (finite, not zero) in scientific form with `precision` digits after the
// first, correctly rounded from the exact binary value (halves to even).
Decimal ScientificDecimal(double value, int precision) {
  char buf[800];
  const std::to_chars_result res =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision);
  return DecimalOfScientific(buf, res.ptr);
}

void RoundAt(Decimal& d, int keep);

// The exact binary value of |value| (finite, not zero) rounded once to 7 significant digits with
// halves away from zero. The value correctly rounded to 8 digits decides it unless its eighth
// digit is 5 (the value may lie on either side of the half, or on it); then 30 digits decide it
// unless they are the half itself, and only then are all digits of the value (at most 767 for a
// double) looked at.
Decimal SevenDigitsOfExactValue(double value) {
  Decimal d = ScientificDecimal(value, 7);
  if (d.digits.size() == 8 && d.digits.back() == '5') {
    d = ScientificDecimal(value, 29);
    if (d.digits.size() == 8) d = ScientificDecimal(value, 770);
  }
  RoundAt(d, 7);
  return d;
}

// Keeps the first `keep` digits (which may be zero or negative: everything is cut), rounding the
// cut with halves away from zero.
void RoundAt(Decimal& d, int keep) {
  if (keep >= static_cast<int>(d.digits.size())) return;
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++d.digits[static_cast<std::size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// The digits of the whole part, without leading zeros ("" for a value below 1).
std::string WholeDigits(const Decimal& d) {
  if (d.digits.empty() || d.point <= 0) return {};
  std::string out = d.digits.substr(0, static_cast<std::size_t>(d.point));
  out.append(static_cast<std::size_t>(d.point) - out.size(), '0');
  return out;
}

// The first `count` digits after the decimal point.
std::string FractionDigits(const Decimal& d, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const long idx = static_cast<long>(d.point) + i;
    out.push_back(idx >= 0 && idx < static_cast<long>(d.digits.size())
                      ? d.digits[static_cast<std::size_t>(idx)]
                      : '0');
  }
  return out;
}

const char* NonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

// The number style without its trailing blank. At most 7 significant digits: the shortest text
// that reads back as the value when it has at most 7 digits, otherwise the exact binary value
// rounded once to 7 digits with halves away from zero (the single 4719.33349609375, shortest
// 4719.3335, is 4719.333; 10000005 is 1.000001E+07). The plain form is used while it needs at most 7 digit places: a whole
// part of up to 7 digits (1234567; 12345678 becomes 1.234568E+07), or for values below 1 the
// leading zeros after the point plus the significant digits (.0000001 has 7 and stays plain,
// .00000015 needs 8 and becomes 1.5E-07, 5E-10 is never plain). The exponent form is the first
// digit, the other digits after a point, "E", the exponent's sign and at least two digits.
std::string NumberBody(double value) {
  if (!std::isfinite(value)) return std::string(value < 0 ? "" : " ") + NonFiniteText(value);
  // A whole number of at most 7 digits (a plotter coordinate, a count) is its own shortest form,
  // written plain: its digits are taken at once. The chart run writes thousands of them per chart.
  if (std::fabs(value) < 1e7 && value == std::trunc(value)) {
    if (value == 0) return " 0";
    char buf[16];
    buf[0] = value < 0 ? '-' : ' ';
    const std::to_chars_result res =
        std::to_chars(buf + 1, buf + sizeof buf, static_cast<long>(std::fabs(value)));
    return std::string(buf, res.ptr);
  }
  Decimal d = ShortestDecimal(value);
  if (d.digits.size() > 7) d = SevenDigitsOfExactValue(value);
  if (d.digits.empty()) return " 0";
  std::string out(1, value < 0 ? '-' : ' ');
  const int count = static_cast<int>(d.digits.size());
  const bool plain = d.point > 0 ? d.point <= 7 : count - d.point <= 7;
  if (plain) {
    if (d.point >= count) {
      out += d.digits;
      out.append(static_cast<std::size_t>(d.point - count), '0');
    } else if (d.point > 0) {
      out += d.digits.substr(0, static_cast<std::size_t>(d.point));
      out += '.';
      out += d.digits.substr(static_cast<std::size_t>(d.point));
    } else {
      out += '.';
      out.append(static_cast<std::size_t>(-d.point), '0');
      out += d.digits;
    }
    return out;
  }
  out += d.digits[0];
  if (count > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  const int exponent = d.point - 1;
  out += exponent < 0 ? "E-" : "E+";
  const std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
  if (e.size() < 2) out += '0';
  out += e;
  return out;
}

// One piece of a parsed template: literal text or a field.
struct Piece {
  enum class Kind { kLiteral, kNumber, kTextField, kWholeText, kFirstChar };
  Kind kind = Kind::kLiteral;
  std::string literal;
  int whole_positions = 0;  // "#" before the point
  int decimals = 0;         // "#" after the point
  bool has_point = false;
  std::size_t width = 0;  // text field width
};

std::vector<Piece> ParseTemplate(std::string_view p) {
  std::vector<Piece> pieces;
  std::string literal;
  auto push_field = [&](Piece field) {
    if (!literal.empty()) {
      Piece lit;
      lit.literal = std::move(literal);
      literal.clear();
      pieces.push_back(std::move(lit));
    }
    pieces.push_back(std::move(field));
  };
  std::size_t i = 0;
  const std::size_t n = p.size();
  while (i < n) {
    const char c = p[i];
    if (c == '_') {
      literal += i + 1 < n ? p[i + 1] : '_';
      i += 2;
    } else if (c == '#' || (c == '.' && i + 1 < n && p[i + 1] == '#')) {
      Piece f;
      f.kind = Piece::Kind::kNumber;
      while (i < n && p[i] == '#') {
        ++f.whole_positions;
        ++i;
      }
      if (i < n && p[i] == '.') {
        f.has_point = true;
        ++i;
        while (i < n && p[i] == '#') {
          ++f.decimals;
          ++i;
        }
      }
      push_field(std::move(f));
    } else if (c == '\\') {
      std::size_t j = i + 1;
      while (j < n && p[j] == ' ') ++j;
      if (j < n && p[j] == '\\') {
        Piece f;
        f.kind = Piece::Kind::kTextField;
        f.width = j - i + 1;
        push_field(std::move(f));
        i = j + 1;
      } else {
        literal += c;
        ++i;
      }
    } else if (c == '&' || c == '!') {
      Piece f;
      f.kind = c == '&' ? Piece::Kind::kWholeText : Piece::Kind::kFirstChar;
      push_field(std::move(f));
      ++i;
    } else {
      literal += c;
      ++i;
    }
  }
  if (!literal.empty()) {
    Piece lit;
    lit.literal = std::move(literal);
    pieces.push_back(std::move(lit));
  }
  return pieces;
}

// A number in a "#" field: rounded to the field's decimals with halves away from zero, a minus
// sign for a negative result (a value that rounds to zero is written without one), a zero before
// the point when a position is free for it, blanks on the left. A number that does not fit is
// written with its whole part in full, the field's decimals, and "%" in front.
std::string FormatNumberField(const Piece& f, double value) {
  if (!std::isfinite(value)) return std::string("%") + NonFiniteText(value);
  Decimal d = ShortestDecimal(value);
  RoundAt(d, d.point + f.decimals);
  const bool negative = value < 0 && !d.digits.empty();
  std::string whole = WholeDigits(d);
  const std::size_t sign = negative ? 1 : 0;
  const auto positions = static_cast<std::size_t>(f.whole_positions);
  if (whole.empty() && (f.decimals == 0 || sign + 1 <= positions)) whole = "0";
  std::string tail;
  if (f.has_point) tail = "." + FractionDigits(d, f.decimals);
  if (sign + whole.size() <= positions) {
    std::string out(positions - sign - whole.size(), ' ');
    if (negative) out += '-';
    return out + whole + tail;
  }
  if (whole.empty()) whole = "0";
  return std::string("%") + (negative ? "-" : "") + whole + tail;
}

std::string AsText(const TemplateValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  return NumberText(std::get<double>(value));
}

double AsNumber(const TemplateValue& value) {
  if (const auto* v = std::get_if<double>(&value)) return *v;
  return ReadNumber(std::get<std::string>(value));
}

std::string FormatField(const Piece& f, const TemplateValue& value) {
  switch (f.kind) {
    case Piece::Kind::kNumber:
      return FormatNumberField(f, AsNumber(value));
    case Piece::Kind::kTextField:
      return PadRight(AsText(value), f.width);
    case Piece::Kind::kWholeText:
      return AsText(value);
    case Piece::Kind::kFirstChar: {
      const std::string text = AsText(value);
      return text.empty() ? std::string(" ") : text.substr(0, 1);
    }
    case Piece::Kind::kLiteral:
      break;
  }
  return f.literal;
}

// Halves to the even neighbour, on the exact value.
double NearestEven(double value) {
  const double below = std::floor(value);
  const double diff = value - below;
  if (diff > 0.5) return below + 1;
  if (diff < 0.5) return below;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1;
}

[[noreturn]] void ThrowOverflow() { throw SystemError(err::kOverflow, ErrorText(err::kOverflow)); }

double PowerOfTen(int decimals) { return std::pow(10.0, decimals); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatUsing(std::string_view pattern, const std::vector<TemplateValue>& values) {
  const std::vector<Piece> pieces = ParseTemplate(pattern);
  bool has_field = false;
  for (const Piece& piece : pieces) has_field = has_field || piece.kind != Piece::Kind::kLiteral;
  std::string out;
  if (!has_field) {
    for (const Piece& piece : pieces) out += piece.literal;
    return out;
  }
  std::size_t next = 0;
  while (true) {
    for (const Piece& piece : pieces) {
      if (piece.kind == Piece::Kind::kLiteral) {
        out += piece.literal;
      } else {
        if (next == values.size()) return out;
        out += FormatField(piece, values[next++]);
      }
    }
    if (next == values.size()) return out;
  }
}

std::string NumberStyle(double value) { return NumberBody(value) + ' '; }
std::string NumberText(double value) { return NumberBody(value); }
std::string NumberStyle(float value) { return NumberStyle(static_cast<double>(value)); }
std::string NumberText(float value) { return NumberText(static_cast<double>(value)); }

double ReadNumber(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string number;
  long magnitude = 0;  // decimal exponent of the first significant digit, roughly
  bool any_digit = false;
  bool seen_nonzero = false;
  for (; i < n && IsDigit(text[i]); ++i) {
    number += text[i];
    any_digit = true;
    seen_nonzero = seen_nonzero || text[i] != '0';
    if (seen_nonzero) ++magnitude;
  }
  if (i < n && text[i] == '.') {
    number += '.';
    for (++i; i < n && IsDigit(text[i]); ++i) {
      number += text[i];
      any_digit = true;
      if (!seen_nonzero && text[i] == '0') --magnitude;
      seen_nonzero = seen_nonzero || text[i] != '0';
    }
  }
  if (!any_digit) return 0.0;
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    bool exp_negative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) {
      exp_negative = text[j] == '-';
      ++j;
    }
    if (j < n && IsDigit(text[j])) {
      long exponent = 0;
      for (; j < n && IsDigit(text[j]); ++j) {
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
      }
      if (exp_negative) exponent = -exponent;
      magnitude += exponent;
      number += 'e';
      number += std::to_string(exponent);
    }
  }
  if (!seen_nonzero) return 0.0;
  double value = 0.0;
  const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    if (magnitude > 0) ThrowOverflow();
    value = 0.0;
  }
  return negative ? -value : value;
}

std::vector<std::string> SplitItems(std::string_view text) {
  std::vector<std::string> items;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto at_line_end = [&](std::size_t k) { return text[k] == '\r' || text[k] == '\n'; };
  // Skips the delimiter at i (a comma, CR LF, CR or LF); returns false at the end of the text.
  auto skip_delimiter = [&]() {
    if (i >= n) return false;
    const bool line_end = at_line_end(i);
    i += text[i] == '\r' && i + 1 < n && text[i + 1] == '\n' ? 2 : 1;
    return !(line_end && i >= n);
  };
  if (n == 0) return items;
  while (true) {
    while (i < n && text[i] == ' ') ++i;
    std::string item;
    if (i < n && text[i] == '"') {
      ++i;
      while (i < n && text[i] != '"' && !at_line_end(i)) item += text[i++];
      if (i < n && text[i] == '"') ++i;
      while (i < n && text[i] != ',' && !at_line_end(i)) ++i;
    } else {
      while (i < n && text[i] != ',' && !at_line_end(i)) item += text[i++];
      item = Trim(item);
    }
    items.push_back(std::move(item));
    if (!skip_delimiter()) break;
  }
  return items;
}

std::int16_t ToInt16(double value) {
  if (std::isnan(value)) ThrowOverflow();
  const double r = NearestEven(value);
  if (r < -32768.0 || r > 32767.0) ThrowOverflow();
  return static_cast<std::int16_t>(r);
}

std::int32_t ToInt32(double value) {
  if (std::isnan(value)) ThrowOverflow();
  const double r = NearestEven(value);
  if (r < -2147483648.0 || r > 2147483647.0) ThrowOverflow();
  return static_cast<std::int32_t>(r);
}

double RoundHalfAwayFromZero(double value, int decimals) {
  const double scale = PowerOfTen(decimals);
  return std::trunc(value * scale + std::copysign(0.5, value)) / scale;
}

double RoundHalfEvenInt32(double value, int decimals) {
  const double scale = PowerOfTen(decimals);
  return ToInt32(value * scale) / scale;
}

std::string PadRight(std::string_view text, std::size_t width, char fill) {
  std::string out(text.substr(0, width));
  out.append(width - out.size(), fill);
  return out;
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace tv
