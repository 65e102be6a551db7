#!/usr/bin/env python3
"""Reference figures for the capability analysis tests, computed in double precision straight from
the definitions, without the program's code or its single-precision steps.

  mean, sigma   rounded halves to even to decimals + 1; sigma the sample standard deviation
  skewness      central third moment over n / rounded sigma^3
  kurtosis      central fourth moment over n / rounded sigma^4 - 3
  capRatio      6 sigma / (tol+ + tol-);  cp = 1 / capRatio;  cpk = min distance to a limit / 3 sigma
  tail areas    the curve phi(z) (1 + c/6 (z^3 - 3z)) integrated in closed form:
                Phi(b) - Phi(a) + c/6 [phi(b)(1 - b^2) - phi(a)(1 - a^2)], cut off at z = -4 and 4

Run it to print the figures the tests hold: python3 tests/spreadstat/reference_figures.py
"""
import math
from decimal import Decimal, ROUND_HALF_EVEN


def round_even(x, d):
    return float(Decimal(repr(x)).quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_EVEN))


def moments(values, decimals):
    n = len(values)
    mean = sum(values) / n
    sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (n - 1))
    sigma = round_even(sd, decimals + 1)
    m3 = sum((v - mean) ** 3 for v in values) / n
    m4 = sum((v - mean) ** 4 for v in values) / n
    return round_even(mean, decimals + 1), sd, sigma, m3 / sigma ** 3, m4 / sigma ** 4 - 3


def phi(z):
    return math.exp(-z * z / 2) / math.sqrt(2 * math.pi)


def Phi(z):
    return 0.5 * math.erfc(-z / math.sqrt(2))


def tail(a, b, c=0.0):
    return Phi(b) - Phi(a) + c / 6 * (phi(b) * (1 - b * b) - phi(a) * (1 - a * a))


def capability(mean, sigma, nominal, plus, minus, c=0.0):
    upper, lower = nominal + plus, nominal - minus
    cap_ratio = 6 * sigma / (plus + minus)
    cpk = 0.0 if mean < lower or mean > upper else min(upper - mean, mean - lower) / (3 * sigma)
    zl, zu = (lower - mean) / sigma, (upper - mean) / sigma
    below = 0.0 if zl <= -4 else 100.0 if zl > 4 else 100 * tail(-4, zl, c)
    above = 0.0 if zu >= 4 else 100.0 if zu < -4 else 100 * tail(zu, 4, c)
    return cap_ratio, 1 / cap_ratio, cpk, 3 * cpk, min(max(below, 0), 100), min(max(above, 0), 100)


SKEW_EXAMPLE = [10, 12, 13, 15, 18, 20, 21, 25, 30, 33]
# The capability data set of the tests: 25 shaft diameters, 2 decimals, spec 10.00 +0.30 -0.20.
CAP_SET = [10.02, 9.95, 10.11, 10.07, 9.98, 10.04, 10.15, 9.91, 10.03, 10.08,
           10.00, 10.12, 9.97, 10.05, 10.09, 9.94, 10.01, 10.21, 10.06, 9.99,
           10.13, 10.04, 9.96, 10.10, 10.02]

if __name__ == "__main__":
    mean, sd, sigma, skew, kurt = moments(SKEW_EXAMPLE, 0)
    print(f"skew example: mean {mean} sd {sd:.6f} sigma {sigma} skewness {skew:.6f} "
          f"kurtosis {kurt:.6f}")
    mean, sd, sigma, skew, kurt = moments(CAP_SET, 2)
    print(f"cap set: mean {mean} sd {sd:.6f} sigma {sigma} skewness {skew:.6f} kurtosis {kurt:.6f}")
    for c in (0.0, skew):
        r = capability(mean, sigma, 10.00, 0.30, 0.20, c)
        print(f"  c {c:.6f}: capRatio {r[0]:.6f} cp {r[1]:.6f} cpk {r[2]:.6f} zmin {r[3]:.6f} "
              f"below {r[4]:.6f}% above {r[5]:.6f}%")
    print(f"normal tail -4 .. -3: {100 * tail(-4, -3):.6f}%")
    print(f"skewed c = 1 tail -4 .. -1.909: {tail(-4, -1.909, 1.0):.9f}")
    print(f"skewed c = 0.8 tail 1.5 .. 4: {100 * tail(1.5, 4, 0.8):.6f}%")
