// SPREADSTAT's number helpers: the two roundings of its statistics (RoundDecimals halves away from
// zero, RoundEven halves to even through a 32-bit integer), RoundSignificant for the actual
// percentages, and the checked arithmetic every data-dependent division goes through. All work in
// single precision, like the statistics they serve.
#pragma once

namespace tv::spreadstat {

/// RoundDecimals(x, d): the integer part toward zero of (x x 10^d + 0.5 x sign(x)), divided by
/// 10^d, formed in single precision. Used for tolerance values, cell boundaries and
/// midvalues, the range and the cell margins. From |x x 10^d| = 2^23 on, where a single cannot
/// hold the added half, x is rounded (halves away from zero) on its shortest decimal text, the
/// text that reads back as x: 9000001 stays 9000001 and 98765.43 + .15 gives 98765.58.
float RoundDecimals(float x, int d);
/// The same formed in double precision (the midvalues of the probability plot's positions).
double RoundDecimals(double x, int d);

/// RoundEven(x, d): x x 10^d (formed in single precision) rounded to the nearest 32-bit integer,
/// exact halves to the even one, then divided by 10^d. A scaled value outside the 32-bit range
/// (or not a number) raises SystemError(err::kOverflow). Used for mean and sigma.
float RoundEven(float x, int d);

/// RoundSignificant(x, digits): 0 when |x| < 0.00001; otherwise x rounded halves away from zero
/// to `digits` significant digits when |x| >= 1, and to `digits` decimals when |x| < 1.
float RoundSignificant(float x, int digits);

/// a / b in single precision; b = 0 raises SystemError(err::kDivisionByZero), a quotient that is
/// not finite raises SystemError(err::kOverflow).
float Divide(float a, float b);
/// The same in double precision (the sums of ranges).
double Divide(double a, double b);
/// A single-precision product that is not finite raises SystemError(err::kOverflow).
float Multiply(float a, float b);

/// 10^d as a single (exact for the decimals a characteristic may have).
float PowerOfTen(int d);

}  // namespace tv::spreadstat
