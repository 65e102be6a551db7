// The capability figures: the curve the estimate rests on (a normal density, optionally corrected
// for skewness), its tail areas by Simpson's rule, the estimated percentages outside the
// tolerance, and the indices (capability ratio, Cp, Cpk, Z min).
#pragma once

#include "spreadstat/statistics.h"

namespace tv::spreadstat {

/// CurveDensity(z) = (1 - c (z - z^3 / 3) / 2) / e^(z^2 / 2) x 0.39894232 with c the skew
/// coefficient; 0 where e^(z^2 / 2) leaves the single's range.
float CurveDensity(float z, float c);

/// Where TailArea's refinement stops at the latest (intervals).
inline constexpr int kTailAreaMaxIntervals = 65536;

/// TailArea(a, b): the integral of CurveDensity from a to b by Simpson's rule, doubling the
/// intervals until |S - previous| <= |0.00001 x S|, until the difference is below 1E-9, or at
/// kTailAreaMaxIntervals intervals. `intervals`, when given, receives the count used.
float TailArea(float a, float b, float c, int* intervals = nullptr);

/// z of a value with the rounded mean and sigma: (x - mean) / sigma.
float ZOf(float x, float mean, float sigma);

/// The estimated percentages below and above the tolerance limits.
struct EstimatedResult {
  float pctBelow = 0, pctAbove = 0;
};
/// EstimatedPercentages: the curve is cut off at z = -4 and +4; with `clamp` each result is kept
/// within 0 ... 100.
EstimatedResult EstimatedPercentages(const Specification& spec, float mean, float sigma, float c,
                                     bool clamp = true);

/// The indices; capRatio and cpIndex only for a two-sided tolerance.
struct IndexResult {
  float capRatio = 0, cpIndex = 0, cpkIndex = 0, zMin = 0;
};
/// Indices: capRatio = 6 / (specUpper + specLower) x sigma, cpIndex = 1 / capRatio, cpkIndex the
/// smaller distance to a limit over 3 sigma (0 with the mean on or outside a limit), zMin =
/// 3 cpkIndex.
IndexResult Indices(const Specification& spec, float mean, float sigma);

}  // namespace tv::spreadstat
