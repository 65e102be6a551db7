// The suite's number and text formatting: output templates, the number style, lenient number
// reading, comma-separated items and halves-to-even integer conversion.
//
// Numbers are formatted from their decimal digits. A value is first turned into a `Decimal`: the
// significant digits of its shortest decimal form (the shortest text that reads back as the same
// value) and the position of the decimal point among them. A double that is exactly a
// single-precision value (every reading, limit and tolerance value of the database is one)
// is taken with the shortest form of that single, so 2.675 stored as a single is 2.675 and not
// 2.6749999523. All rounding for display (templates, the 7 significant digits of the number
// style) then works on those digits with halves away from zero, as the DOS-era output routines
// did; the value the reader sees is rounded, not its binary neighbour.
//
// The exports and the chart run format hundreds of thousands of numbers, so the digits live in a
// fixed buffer and the text is written straight into the caller's string; a template is parsed
// once (ParsedTemplate) and FormatUsing keeps the last few it parsed.

#include "foundation/format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/system_error.h"

namespace tv {
namespace {

// A non-negative decimal number: value = 0.d1d2d3... x 10^point, that is, `point` digits stand
// before the decimal point (a negative or zero `point` means leading zeros after it). No digits
// means zero. The shortest form of a double has at most 17 digits; rounding only shortens it.
struct Decimal {
  static constexpr int kCapacity = 24;
  char digits[kCapacity];
  int count = 0;
  int point = 0;

  char Digit(long index) const { return index >= 0 && index < count ? digits[index] : '0'; }
  void StripTrailingZeros() {
    while (count > 0 && digits[count - 1] == '0') --count;
  }
};

bool IsSingle(double value) {
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return false;
  return static_cast<double>(static_cast<float>(value)) == value;
}

// The digits and point of a number written by to_chars in scientific form, [text, end): at most
// `keep` leading digits are kept (no more than the capacity); `beyond` tells whether a digit other
// than zero was dropped.
Decimal DecimalOfScientific(const char* text, const char* end, int keep = Decimal::kCapacity,
                            bool* beyond = nullptr) {
  Decimal d;
  if (keep > Decimal::kCapacity) keep = Decimal::kCapacity;
  const char* p = text;
  bool dropped = false;
  for (; p < end && *p != 'e'; ++p) {
    if (*p < '0' || *p > '9') continue;
    if (d.count < keep) {
      d.digits[d.count++] = *p;
    } else if (*p != '0') {
      dropped = true;
    }
  }
  int exponent = 0;
  if (p < end) std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent);
  d.StripTrailingZeros();
  d.point = exponent + 1;
  if (beyond != nullptr) *beyond = dropped;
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

// The first `keep` digits of |value| (finite, not zero) written in scientific form with
// `precision` digits after the first, correctly rounded from the exact binary value (halves to
// even); `beyond` as above.
Decimal ScientificDecimal(double value, int precision, int keep, bool* beyond) {
  char buf[800];
  const std::to_chars_result res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                                 std::chars_format::scientific, precision);
  return DecimalOfScientific(buf, res.ptr, keep, beyond);
}

void RoundAt(Decimal& d, int keep);

// The exact binary value of |value| (finite, not zero) rounded once to 7 significant digits with
// halves away from zero. The value correctly rounded to 8 digits decides it unless its eighth
// digit is 5 (the value may lie on either side of the half, or on it); then 30 digits decide it
// unless they are the half itself, and only then are all digits of the value (at most 767 for a
// double) looked at. Only the first 8 digits of each form matter for the rounding.
Decimal SevenDigitsOfExactValue(double value) {
  bool beyond = false;
  Decimal d = ScientificDecimal(value, 7, 8, &beyond);
  if (d.count == 8 && d.digits[7] == '5') {
    d = ScientificDecimal(value, 29, 8, &beyond);
    if (d.count == 8 && d.digits[7] == '5' && !beyond)
      d = ScientificDecimal(value, 770, 8, &beyond);
  }
  RoundAt(d, 7);
  return d;
}

// The same for a single-precision |value| (finite, not zero) whose shortest form has more than 7
// digits, by integer arithmetic on its exact value m x 2^e (m below 2^24): |value| x 10^(7 -
// point) divided out and rounded once, halves away from zero. `point` is the decimal point of
// the shortest form, which is where the exact value's stands: a shortest form of more than 7
// digits is no power of ten, and no power of ten lies between it and the value (it would be the
// shorter form). False, with `d` untouched, where the integers would not hold the division (values
// below about 1E-24 or above about 1E+31); the general way is taken then.
bool SevenDigitsOfSingle(double value, int point, Decimal& d) {
  __extension__ typedef unsigned __int128 Wide;
  const int shift = 7 - point;  // |value| x 10^shift lies in [10^6, 10^7)
  if (shift > 31 || shift < -31) return false;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);
  const auto mantissa = static_cast<Wide>(static_cast<std::uint32_t>(std::ldexp(fraction, 24)));
  const int e = exponent - 24;  // |value| = mantissa x 2^e
  if (e < -120 || e > 100) return false;
  Wide ten = 1;
  for (int k = 0; k < (shift < 0 ? -shift : shift); ++k) ten *= 10;
  Wide num = mantissa;
  Wide den = 1;
  if (shift >= 0) {
    num *= ten;
  } else {
    den = ten;
  }
  if (e >= 0) {
    num <<= e;
  } else {
    den <<= -e;
  }
  if (num >> 126 != 0 || den >> 125 != 0) return false;
  Wide q = num / den;
  const Wide r = num % den;
  if (2 * r >= den) ++q;
  if (q < 1000000 || q > 10000000) return false;  // not the decade the point says: never taken
  char buf[16];
  const char* end = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(q)).ptr;
  Decimal out;
  out.count = static_cast<int>(end - buf);
  std::memcpy(out.digits, buf, static_cast<std::size_t>(out.count));
  // 9999999.5 rounds up to 10000000: one digit, one place further left.
  out.point = point + (out.count - 7);
  out.StripTrailingZeros();
  d = out;
  return true;
}

// Keeps the first `keep` digits (which may be zero or negative: everything is cut), rounding the
// cut with halves away from zero.
void RoundAt(Decimal& d, int keep) {
  if (keep >= d.count) return;
  if (keep < 0) {
    d.count = 0;
    return;
  }
  const bool up = d.digits[keep] >= '5';
  d.count = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') {
      d.digits[i] = '0';
      --i;
    }
    if (i >= 0) {
      ++d.digits[i];
    } else {
      // All nines: the digits become a single 1 one place further left.
      d.digits[0] = '1';
      d.count = 1;
      ++d.point;
      return;
    }
  }
  d.StripTrailingZeros();
}

const char* NonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

// The longest number body: sign, 7 digits, point, "E", exponent sign and three digits.
constexpr std::size_t kNumberBodyMax = 24;

// The number style without its trailing blank, written at `out` (kNumberBodyMax bytes); returns
// the end. At most 7 significant digits: the shortest text that reads back as the value when it
// has at most 7 digits, otherwise the exact binary value rounded once to 7 digits with halves away
// from zero (the single 4719.33349609375, shortest 4719.3335, is 4719.333; 10000005 is
// 1.000001E+07). The plain form is used while it needs at most 7 digit places: a whole part of up
// to 7 digits (1234567; 12345678 becomes 1.234568E+07), or for values below 1 the leading zeros
// after the point plus the significant digits (.0000001 has 7 and stays plain, .00000015 needs 8
// and becomes 1.5E-07, 5E-10 is never plain). The exponent form is the first digit, the other
// digits after a point, "E", the exponent's sign and at least two digits.
char* WriteDecimalBody(char* out, bool negative, const Decimal& d);

char* WriteNumberBody(char* out, double value) {
  if (!std::isfinite(value)) {
    if (!(value < 0)) *out++ = ' ';
    const char* text = NonFiniteText(value);
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
  }
  // A whole number of at most 7 digits (a plotter coordinate, a count) is its own shortest form,
  // written plain: its digits are taken at once. The chart run writes thousands of them per chart.
  if (std::fabs(value) < 1e7 && value == std::trunc(value)) {
    *out++ = value < 0 ? '-' : ' ';
    if (value == 0) {
      *out++ = '0';
      return out;
    }
    return std::to_chars(out, out + kNumberBodyMax - 1, static_cast<long>(std::fabs(value))).ptr;
  }
  Decimal d = ShortestDecimal(value);
  if (d.count > 7 && !(IsSingle(value) && SevenDigitsOfSingle(value, d.point, d)))
    d = SevenDigitsOfExactValue(value);
  return WriteDecimalBody(out, value < 0, d);
}

// The number style's body of the digits of a number of at most 7 significant digits (none: zero)
// and its sign, as WriteNumberBody writes it.
char* WriteDecimalBody(char* out, bool negative, const Decimal& d) {
  if (d.count == 0) {
    *out++ = ' ';
    *out++ = '0';
    return out;
  }
  *out++ = negative ? '-' : ' ';
  const int count = d.count;
  const bool plain = d.point > 0 ? d.point <= 7 : count - d.point <= 7;
  if (plain) {
    if (d.point >= count) {
      std::memcpy(out, d.digits, static_cast<std::size_t>(count));
      out += count;
      std::memset(out, '0', static_cast<std::size_t>(d.point - count));
      out += d.point - count;
    } else if (d.point > 0) {
      std::memcpy(out, d.digits, static_cast<std::size_t>(d.point));
      out += d.point;
      *out++ = '.';
      std::memcpy(out, d.digits + d.point, static_cast<std::size_t>(count - d.point));
      out += count - d.point;
    } else {
      *out++ = '.';
      std::memset(out, '0', static_cast<std::size_t>(-d.point));
      out += -d.point;
      std::memcpy(out, d.digits, static_cast<std::size_t>(count));
      out += count;
    }
    return out;
  }
  *out++ = d.digits[0];
  if (count > 1) {
    *out++ = '.';
    std::memcpy(out, d.digits + 1, static_cast<std::size_t>(count - 1));
    out += count - 1;
  }
  const int exponent = d.point - 1;
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) *out++ = '0';
  return std::to_chars(out, out + 4, magnitude).ptr;
}

void AppendNumberBody(std::string& out, double value) {
  char buf[kNumberBodyMax];
  out.append(buf, WriteNumberBody(buf, value));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of a number written as a decimal text and nothing else (a sign, digits with at most
// one point, an exponent with E, e, D or d), when they are the shortest digits of the single
// nearest it: at most 6 significant digits, at most 8 of them after the point once the exponent is
// applied, and below 2^53. Then the single nearest the text's value is the one nearest the double
// nearest it (the double is never a half between two singles unless the text is that half: a
// text of at most 8 decimals lies at least 10^-8 x 2^-26 of its value from such a half, wider
// than half a double's step), and no other text of at most 6 significant digits gives that
// single (6 digits are what a single always keeps), so its shortest text is this one. False when
// the text is not of that kind.
bool DecimalOfSingleText(std::string_view text, bool& negative, Decimal& d) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  d = Decimal{};
  int whole_digits = 0;  // significant digits before the point
  bool any = false;
  int zeros_after_point = 0;  // zeros after the point before the first significant digit
  for (; i < n && IsDigit(text[i]); ++i) {
    any = true;
    if (d.count == 0 && text[i] == '0') continue;
    if (d.count == Decimal::kCapacity) return false;
    d.digits[d.count++] = text[i];
    ++whole_digits;
  }
  if (i < n && text[i] == '.') {
    for (++i; i < n && IsDigit(text[i]); ++i) {
      any = true;
      if (d.count == 0 && text[i] == '0') {
        ++zeros_after_point;
        continue;
      }
      if (d.count == Decimal::kCapacity) return false;
      d.digits[d.count++] = text[i];
    }
  }
  if (!any) return false;
  long exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    bool exp_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    if (i == n || !IsDigit(text[i])) return false;
    for (; i < n && IsDigit(text[i]); ++i) {
      if (exponent > 1000) return false;
      exponent = exponent * 10 + (text[i] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  if (i != n) return false;
  // Trailing zeros are no significant digits (11.000 is 11).
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
  if (d.count == 0) {
    d.point = 0;
    return true;  // zero
  }
  if (d.count > 6) return false;
  d.point = (whole_digits > 0 ? whole_digits : -zeros_after_point) + static_cast<int>(exponent);
  // The decimals of the value: its significant digits after the point.
  const int decimals = d.count - d.point;
  if (decimals > 8) return false;
  // Below 2^53 (9.007E15): at most 15 digits before the point.
  if (d.point > 15) return false;
  return true;
}

// A number in a "#" field: rounded to the field's decimals with halves away from zero, a minus
// sign for a negative result (a value that rounds to zero is written without one), a zero before
// the point when a position is free for it, blanks on the left. A number that does not fit is
// written with its whole part in full, the field's decimals, and "%" in front.
void AppendNumberField(std::string& out, const TemplatePiece& f, double value) {
  if (!std::isfinite(value)) {
    out += '%';
    out += NonFiniteText(value);
    return;
  }
  Decimal d = ShortestDecimal(value);
  RoundAt(d, d.point + f.decimals);
  const bool negative = value < 0 && d.count > 0;
  // The whole part: `point` digits (zeros beyond the significant ones), none below 1.
  std::size_t whole = d.count > 0 && d.point > 0 ? static_cast<std::size_t>(d.point) : 0;
  const std::size_t sign = negative ? 1 : 0;
  const auto positions = static_cast<std::size_t>(f.whole_positions);
  bool zero = whole == 0 && (f.decimals == 0 || sign + 1 <= positions);
  const bool fits = sign + (zero ? 1 : whole) <= positions;
  if (fits) {
    out.append(positions - sign - (zero ? 1 : whole), ' ');
    if (negative) out += '-';
  } else {
    zero = whole == 0;
    out += '%';
    if (negative) out += '-';
  }
  if (zero) {
    out += '0';
  } else {
    for (std::size_t i = 0; i < whole; ++i) out += d.Digit(static_cast<long>(i));
  }
  if (f.has_point) {
    out += '.';
    for (int i = 0; i < f.decimals; ++i) out += d.Digit(static_cast<long>(d.point) + i);
  }
}

void AppendText(std::string& out, const TemplateValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    out += *s;
  } else {
    AppendNumberBody(out, std::get<double>(value));
  }
}

double AsNumber(const TemplateValue& value) {
  if (const auto* v = std::get_if<double>(&value)) return *v;
  return ReadNumber(std::get<std::string>(value));
}

void AppendField(std::string& out, const TemplatePiece& f, const TemplateValue& value) {
  switch (f.kind) {
    case TemplatePiece::Kind::kNumber:
      AppendNumberField(out, f, AsNumber(value));
      return;
    case TemplatePiece::Kind::kTextField: {
      const std::size_t start = out.size();
      AppendText(out, value);
      if (out.size() - start > f.width) {
        out.resize(start + f.width);
      } else {
        out.append(f.width - (out.size() - start), ' ');
      }
      return;
    }
    case TemplatePiece::Kind::kWholeText:
      AppendText(out, value);
      return;
    case TemplatePiece::Kind::kFirstChar: {
      const std::size_t start = out.size();
      AppendText(out, value);
      if (out.size() == start) {
        out += ' ';
      } else {
        out.resize(start + 1);
      }
      return;
    }
    case TemplatePiece::Kind::kLiteral:
      break;
  }
  out += f.literal;
}

std::vector<TemplatePiece> ParseTemplate(std::string_view p) {
  std::vector<TemplatePiece> pieces;
  std::string literal;
  auto push_field = [&](TemplatePiece field) {
    if (!literal.empty()) {
      TemplatePiece lit;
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
      TemplatePiece f;
      f.kind = TemplatePiece::Kind::kNumber;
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
        TemplatePiece f;
        f.kind = TemplatePiece::Kind::kTextField;
        f.width = j - i + 1;
        push_field(std::move(f));
        i = j + 1;
      } else {
        literal += c;
        ++i;
      }
    } else if (c == '&' || c == '!') {
      TemplatePiece f;
      f.kind = c == '&' ? TemplatePiece::Kind::kWholeText : TemplatePiece::Kind::kFirstChar;
      push_field(std::move(f));
      ++i;
    } else {
      literal += c;
      ++i;
    }
  }
  if (!literal.empty()) {
    TemplatePiece lit;
    lit.literal = std::move(literal);
    pieces.push_back(std::move(lit));
  }
  return pieces;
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

// The templates FormatUsing parsed last: the screens and exports use a handful of templates over
// and over, so a template is looked up here before it is parsed again. Each program is one
// thread; the cache is per thread all the same.
class TemplateCache {
 public:
  const ParsedTemplate& Get(std::string_view pattern) {
    for (Entry& e : entries_) {
      if (e.used && e.pattern == pattern) return e.parsed;
    }
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    e.pattern.assign(pattern);
    e.parsed = ParsedTemplate(pattern);
    e.used = true;
    return e.parsed;
  }

 private:
  struct Entry {
    bool used = false;
    std::string pattern;
    ParsedTemplate parsed{std::string_view()};
  };
  std::array<Entry, 16> entries_;
  std::size_t next_ = 0;
};

}  // namespace

ParsedTemplate::ParsedTemplate(std::string_view pattern) : pieces_(ParseTemplate(pattern)) {
  for (const TemplatePiece& piece : pieces_) {
    has_field_ = has_field_ || piece.kind != TemplatePiece::Kind::kLiteral;
  }
}

void ParsedTemplate::Append(std::string& out, const TemplateValue* values,
                            std::size_t count) const {
  if (!has_field_) {
    for (const TemplatePiece& piece : pieces_) out += piece.literal;
    return;
  }
  std::size_t next = 0;
  while (true) {
    for (const TemplatePiece& piece : pieces_) {
      if (piece.kind == TemplatePiece::Kind::kLiteral) {
        out += piece.literal;
      } else {
        if (next == count) return;
        AppendField(out, piece, values[next++]);
      }
    }
    if (next == count) return;
  }
}

void ParsedTemplate::AppendTo(std::string& out, const std::vector<TemplateValue>& values) const {
  Append(out, values.data(), values.size());
}

void ParsedTemplate::AppendTo(std::string& out, double value) const {
  const TemplateValue one(value);
  Append(out, &one, 1);
}

std::string ParsedTemplate::Format(const std::vector<TemplateValue>& values) const {
  std::string out;
  AppendTo(out, values);
  return out;
}

std::string ParsedTemplate::Format(double value) const {
  std::string out;
  AppendTo(out, value);
  return out;
}

std::string FormatUsing(std::string_view pattern, const std::vector<TemplateValue>& values) {
  thread_local TemplateCache cache;
  return cache.Get(pattern).Format(values);
}

std::string NumberStyle(double value) {
  char buf[kNumberBodyMax + 1];
  char* end = WriteNumberBody(buf, value);
  *end++ = ' ';
  return std::string(buf, end);
}
std::string NumberText(double value) {
  char buf[kNumberBodyMax];
  return std::string(buf, WriteNumberBody(buf, value));
}
std::string NumberStyle(float value) { return NumberStyle(static_cast<double>(value)); }
std::string NumberText(float value) { return NumberText(static_cast<double>(value)); }

void AppendNumberStyle(std::string& out, double value) {
  char buf[kNumberBodyMax + 1];
  char* end = WriteNumberBody(buf, value);
  *end++ = ' ';
  out.append(buf, end);
}

void AppendNumberText(std::string& out, double value) { AppendNumberBody(out, value); }

void AppendSingleNumberText(std::string& out, float value, std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  bool negative = false;
  Decimal d;
  if (!DecimalOfSingleText(text.substr(b, e - b), negative, d)) {
    AppendNumberBody(out, value);
    return;
  }
  char buf[kNumberBodyMax];
  out.append(buf, WriteDecimalBody(buf, negative, d));
}

std::optional<double> TryReadNumber(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The number is read where it stands: [start, end) is the digits, point and exponent taken:
  // the whole digits [start, whole_end), the point, the fraction's [fraction_begin, i).
  const std::size_t start = i;
  while (i < n && IsDigit(text[i])) ++i;
  const std::size_t whole_end = i;
  std::size_t fraction_begin = i;
  if (i < n && text[i] == '.') {
    fraction_begin = ++i;
    while (i < n && IsDigit(text[i])) ++i;
  }
  const auto fraction = static_cast<long>(i - fraction_begin);
  if (whole_end == start && fraction == 0) return 0.0;
  // The significant digits, from the first that is not zero, gathered for the exact conversion
  // below (`mantissa`, `significant` of them); `magnitude` is the decimal exponent of the first
  // of them, roughly (how many whole digits it stands for, or minus the zeros after the point).
  std::uint64_t mantissa = 0;
  int significant = 0;
  long magnitude = 0;
  std::size_t first = start;
  while (first < whole_end && text[first] == '0') ++first;
  auto gather = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (significant < 19) mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[k] - '0');
      ++significant;
    }
  };
  if (first < whole_end) {
    magnitude = static_cast<long>(whole_end - first);
    gather(first, whole_end);
    gather(fraction_begin, i);
  } else {
    first = fraction_begin;
    while (first < i && text[first] == '0') ++first;
    magnitude = -static_cast<long>(first - fraction_begin);
    gather(first, i);
  }
  const bool seen_nonzero = significant > 0;
  std::size_t end = i;
  std::size_t exponent_letter = std::string_view::npos;
  long written_exponent = 0;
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
      written_exponent = exp_negative ? -exponent : exponent;
      magnitude += written_exponent;
      exponent_letter = i;
      end = j;
    }
  }
  if (!seen_nonzero) return 0.0;
  // Digits that make an integer below 2^53 times a power of ten up to 10^22 are converted
  // exactly by one multiplication or division, which rounds once to the nearest double: the
  // value the general conversion gives, at a fraction of its cost. Readings of every file have
  // a handful of digits.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const long scale = written_exponent - fraction;
  if (significant <= 15 && scale >= -22 && scale <= 22) {
    // Trailing zeros of the fraction are among the significant digits, so the integer holds
    // them and `scale` counts them: 11.000 is 11000 / 10^3.
    const auto whole = static_cast<double>(mantissa);
    const double value = scale < 0 ? whole / kPowers[-scale] : whole * kPowers[scale];
    return negative ? -value : value;
  }
  double value = 0.0;
  std::from_chars_result res;
  if (exponent_letter != std::string_view::npos &&
      (text[exponent_letter] == 'D' || text[exponent_letter] == 'd')) {
    // The conversion knows only E as the exponent letter.
    std::string number(text.substr(start, end - start));
    number[exponent_letter - start] = 'e';
    res = std::from_chars(number.data(), number.data() + number.size(), value);
  } else {
    res = std::from_chars(text.data() + start, text.data() + end, value);
  }
  if (res.ec == std::errc::result_out_of_range) {
    if (magnitude > 0) return std::nullopt;
    value = 0.0;
  }
  return negative ? -value : value;
}

double ReadNumber(std::string_view text) {
  const std::optional<double> value = TryReadNumber(text);
  if (!value) ThrowOverflow();
  return *value;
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
  // A whole value in range (an item number, a count) is itself.
  if (value >= -32768.0 && value <= 32767.0) {
    const auto whole = static_cast<std::int16_t>(value);
    if (whole == value) return whole;
  }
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
