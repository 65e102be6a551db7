#include "spreadstat/rounding.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/format.h"
#include "platform/system_error.h"

namespace tv::spreadstat {

float PowerOfTen(int d) {
  float p = 1.0f;
  for (int i = 0; i < d; ++i) p *= 10.0f;
  // A negative d gives a fraction, which lets RoundSignificant round left of the decimal point.
  for (int i = 0; i > d; --i) p /= 10.0f;
  return p;
}

namespace {

// From 2^23 on a single has no room for the half: x * 10^d + 0.5 is itself rounded (to even), and
// the cut lands a unit off.
constexpr float kNoRoomForTheHalf = 8388608.0f;

// x rounded to d decimals, halves away from zero, on the shortest decimal text that reads back as
// the single x: the digits a user typed are the ones rounded.
float RoundShortest(float x, int d) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed);
  if (ec != std::errc()) return x;
  std::string digits(text, end);
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  std::string whole = digits, fraction;
  if (const std::size_t point = digits.find('.'); point != std::string::npos) {
    whole = digits.substr(0, point);
    fraction = digits.substr(point + 1);
  }
  // All digits in one string, the decimal point after `point` of them.
  std::string all = whole + fraction;
  const long point = static_cast<long>(whole.size());
  const long keep = point + d;                          // digits kept in front of the cut
  if (keep >= static_cast<long>(all.size())) return x;  // nothing beyond the cut
  if (keep < 0) return negative ? -0.0f : 0.0f;
  const bool up = all[static_cast<std::size_t>(keep)] >= '5';
  all.resize(static_cast<std::size_t>(keep));
  long carry_at = keep - 1;
  if (up) {
    while (carry_at >= 0 && all[static_cast<std::size_t>(carry_at)] == '9')
      all[static_cast<std::size_t>(carry_at--)] = '0';
    if (carry_at >= 0)
      ++all[static_cast<std::size_t>(carry_at)];
    else
      all.insert(all.begin(), '1');
  }
  // The kept digits with the cut's place value: digits ... e(-d).
  const std::string reading = (all.empty() ? std::string("0") : all) + "e" + std::to_string(-d);
  float result = 0;
  std::from_chars(reading.data(), reading.data() + reading.size(), result);
  return negative ? -result : result;
}

}  // namespace

float RoundDecimals(float x, int d) {
  const float scale = PowerOfTen(d);
  const float scaled = x * scale;
  if (std::fabs(scaled) >= kNoRoomForTheHalf && std::isfinite(x)) return RoundShortest(x, d);
  const float half = x > 0 ? 0.5f : x < 0 ? -0.5f : 0.0f;
  const float cut = std::trunc(scaled + half);
  return cut / scale;
}

double RoundDecimals(double x, int d) {
  double scale = 1;
  for (int i = 0; i < d; ++i) scale *= 10;
  for (int i = 0; i > d; --i) scale /= 10;
  const double half = x > 0 ? 0.5 : x < 0 ? -0.5 : 0.0;
  return std::trunc(x * scale + half) / scale;
}

float RoundEven(float x, int d) {
  const float scale = PowerOfTen(d);
  const float scaled = x * scale;
  // ToInt32 rounds halves to even and raises the overflow error outside 32 bits or for NaN.
  const std::int32_t whole = ToInt32(static_cast<double>(scaled));
  return static_cast<float>(whole) / scale;
}

float RoundSignificant(float x, int digits) {
  const float magnitude = std::fabs(x);
  // Written as a negation so that NaN, which fails every comparison, enters this branch too.
  if (!(magnitude >= 0.00001f)) {
    if (std::isnan(x)) throw SystemError(err::kOverflow, "Overflow");
    return 0.0f;
  }
  if (magnitude < 1.0f) return RoundDecimals(x, digits);
  int whole_digits = 1;
  // For 1234 and 3 digits this counts 4 whole digits, so rounding to -1 decimals gives 1230. The
  // bound of 39 ends the loop for an infinite x.
  for (float limit = 10.0f; magnitude >= limit && whole_digits < 39; limit *= 10.0f) ++whole_digits;
  return RoundDecimals(x, digits - whole_digits);
}

float Divide(float a, float b) {
  if (b == 0.0f) throw SystemError(err::kDivisionByZero, "Division by zero");
  const float q = a / b;
  if (!std::isfinite(q)) throw SystemError(err::kOverflow, "Overflow");
  return q;
}

double Divide(double a, double b) {
  if (b == 0.0) throw SystemError(err::kDivisionByZero, "Division by zero");
  const double q = a / b;
  if (!std::isfinite(q)) throw SystemError(err::kOverflow, "Overflow");
  return q;
}

float Multiply(float a, float b) {
  const float p = a * b;
  if (!std::isfinite(p)) throw SystemError(err::kOverflow, "Overflow");
  return p;
}

}  // namespace tv::spreadstat
