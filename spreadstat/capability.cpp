/*
 * Turns a mean, a sigma and a skew coefficient into the share expected outside the tolerance and
 * into the capability indices. EstimatedPercentages brings each limit to z with ZOf and has
 * TailArea integrate CurveDensity between that z and the cut-off. Indices uses the same mean and
 * sigma but no curve, so the skew coefficient never changes it. The functions share no state.
 */
#include "spreadstat/capability.h"

#include <algorithm>
#include <cmath>

#include "spreadstat/rounding.h"

namespace tv::spreadstat {

float CurveDensity(float z, float c) {
  // The negated comparison also sends a NaN to the zero return.
  const float half_square = z * z / 2.0f;
  // e^88.7 is the largest power of e a single holds; beyond it the density is 0.
  if (!(half_square < 88.0f)) return 0.0f;
  const float cube_third = z * z * z / 3.0f;
  const float correction = 1.0f - c * (z - cube_third) / 2.0f;
  return correction / std::exp(half_square) * 0.39894232f;
}

float TailArea(float a, float b, float c, int* intervals) {
  const float eps = 0.00001f;
  int m = 2;
  float h = (b - a) / 2.0f;
  float mid = CurveDensity(a + h, c);
  float even = 0;
  const float ends = CurveDensity(a, c) + CurveDensity(b, c);
  float S = (4.0f * mid + ends) * h / 3.0f;
  for (;;) {
    m = 2 * m;
    const float previous = S;
    h = (b - a) / static_cast<float>(m);
    // The old midpoints become even points of the halved spacing, so each pass evaluates only the
    // new odd points. At m = 4, even holds the centre and mid gathers the points at one and three
    // quarters.
    even = even + mid;
    mid = 0;
    for (int i = 1; i <= m / 2; ++i) mid += CurveDensity(a + static_cast<float>(2 * i - 1) * h, c);
    S = (4.0f * mid + ends + 2.0f * even) * h / 3.0f;
    const float change = std::fabs(S - previous);
    // Where the integral crosses zero the relative test is never met in single precision.
    if (change <= std::fabs(eps * S) || change < 1e-9f || m >= kTailAreaMaxIntervals) break;
  }
  if (intervals != nullptr) *intervals = m;
  return S;
}

float ZOf(float x, float mean, float sigma) { return Divide(x - mean, sigma); }

EstimatedResult EstimatedPercentages(const Specification& spec, float mean, float sigma, float c,
                                     bool clamp) {
  EstimatedResult r;
  if (spec.hasLower) {
    const float zL = ZOf(spec.lower, mean, sigma);
    // Handling z at or beyond the cut-off here keeps a below b in the TailArea call.
    if (zL <= -4.0f)
      r.pctBelow = 0;
    else if (zL > 4.0f)
      r.pctBelow = 100;
    else
      r.pctBelow = TailArea(-4.0f, zL, c) * 100.0f;
  }
  if (spec.hasUpper) {
    const float zU = ZOf(spec.upper, mean, sigma);
    if (zU >= 4.0f)
      r.pctAbove = 0;
    else if (zU < -4.0f)
      r.pctAbove = 100;
    else
      r.pctAbove = TailArea(zU, 4.0f, c) * 100.0f;
  }
  // The skew correction can turn the density negative: with c = 1 and z = -3 it is 1 - 6 / 2 = -2.
  // An area may therefore leave 0 to 100.
  if (clamp) {
    r.pctBelow = std::clamp(r.pctBelow, 0.0f, 100.0f);
    r.pctAbove = std::clamp(r.pctAbove, 0.0f, 100.0f);
  }
  return r;
}

IndexResult Indices(const Specification& spec, float mean, float sigma) {
  IndexResult r;
  const float three_sigma = 3.0f * sigma;
  if (spec.twoSided) {
    r.capRatio = Multiply(Divide(6.0f, spec.toleranceSum), sigma);
    r.cpIndex = Divide(1.0f, r.capRatio);
    if (mean < spec.lower || mean > spec.upper) {
      r.cpkIndex = 0;
    } else {
      // With limits 4 and 16, mean 9 and sigma 1, cpu is 7 / 3 and cpl 5 / 3, so cpkIndex is 1.667
      // and zMin 5.
      const float cpu = Divide(std::fabs(spec.upper - mean), three_sigma);
      const float cpl = Divide(std::fabs(spec.lower - mean), three_sigma);
      r.cpkIndex = cpu <= cpl ? cpu : cpl;
    }
  } else if (spec.hasLower) {
    r.cpkIndex = mean <= spec.lower ? 0 : Divide(mean - spec.lower, three_sigma);
  } else if (spec.hasUpper) {
    r.cpkIndex = mean >= spec.upper ? 0 : Divide(spec.upper - mean, three_sigma);
  }
  r.zMin = 3.0f * r.cpkIndex;
  return r;
}

}  // namespace tv::spreadstat
