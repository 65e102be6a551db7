/*
 * Rounds by scaling with a power of ten, forming a whole number and scaling back. RoundSignificant
 * only chooses the number of decimals and leaves the rounding to RoundDecimals. The checked
 * operations throw instead of returning infinity or NaN, so a bad figure stops the analysis at its
 * source.
 */
#include "spreadstat/rounding.h"

#include <cmath>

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

float RoundDecimals(float x, int d) {
  const float scale = PowerOfTen(d);
  const float scaled = x * scale;
  // The half takes the sign of x because trunc cuts toward zero: -2.5 becomes -3.
  const float half = x > 0 ? 0.5f : x < 0 ? -0.5f : 0.0f;
  const float cut = std::trunc(scaled + half);
  return cut / scale;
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
