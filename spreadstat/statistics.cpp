/*
 * Turns subgroup readings and three tolerance fields into the figures of an analysis.
 * GatherDataSet fills the one-based measurement list in the shared state; ComputeMoments and
 * ActualPercentages then read the first n entries of such a list. EstimatedSigma goes back to the
 * readings in X instead and stores its ranges in the state. ActualPercentages needs the
 * Specification from MakeSpecification, because it counts against the rounded limits held there.
 */
#include "spreadstat/statistics.h"

#include <algorithm>
#include <cmath>

#include "foundation/database_records.h"
#include "spreadstat/rounding.h"

namespace tv::spreadstat {

SpecificationFault CheckSpecification(float specNominal, float specUpper, float specLower) {
  const bool n = !IsNoValue(specNominal), u = !IsNoValue(specUpper), l = !IsNoValue(specLower);
  if (!n && !u && !l) return SpecificationFault::kNothingGiven;
  // A single limit without a nominal passes as kNone, as does a nominal with one tolerance.
  if (!n && u && l) return SpecificationFault::kLimitsWithoutNominal;
  if (n && !u && !l) return SpecificationFault::kNoLimit;
  return SpecificationFault::kNone;
}

Specification MakeSpecification(float specNominal, float specUpper, float specLower, int decimals) {
  Specification s;
  s.hasNominal = !IsNoValue(specNominal);
  s.hasUpper = !IsNoValue(specUpper);
  s.hasLower = !IsNoValue(specLower);
  if (s.hasNominal) s.nominalR = RoundDecimals(specNominal, decimals);
  if (s.hasUpper) s.upperR = RoundDecimals(specUpper, decimals);
  if (s.hasLower) s.lowerR = RoundDecimals(specLower, decimals);
  // With a nominal the other two fields are distances from it: nominal 10, upper 0.5 and lower 0.2
  // give limits 10.5 and 9.8 and a toleranceSum of 0.7. Without one they are the limits
  // themselves.
  if (s.hasNominal) {
    s.twoSided = s.hasUpper && s.hasLower;
    if (s.hasUpper) {
      // Rounded again after the addition, since the sum of two rounded singles can miss the single
      // nearest to the decimal value, and the counting compares against it strictly.
      s.countUpper = RoundDecimals(s.nominalR + s.upperR, decimals);
      s.upper = specNominal + specUpper;
    }
    if (s.hasLower) {
      s.countLower = RoundDecimals(s.nominalR - s.lowerR, decimals);
      s.lower = specNominal - specLower;
    }
    if (s.twoSided) s.toleranceSum = specUpper + specLower;
  } else {
    if (s.hasUpper) {
      s.countUpper = s.upperR;
      s.upper = specUpper;
    }
    if (s.hasLower) {
      s.countLower = s.lowerR;
      s.lower = specLower;
    }
  }
  return s;
}

namespace {
bool Excluded(const std::string& status) { return status == "F" || status == "S"; }
}  // namespace

int GatheredCount(const SharedState& state) {
  // Clamping keeps the indexes within the arrays; a negative count gathers nothing.
  const int count = std::clamp<int>(state.subgroupCount, 0, kSubgroupBound);
  const int size = std::clamp<int>(state.subgroupSize, 0, kMaxSubgroupSize);
  int k = 0;
  for (int a = 1; a <= count; ++a)
    if (!Excluded(state.status[a])) k += size;
  return k;
}

int GatherDataSet(SharedState& state) {
  const int count = std::clamp<int>(state.subgroupCount, 0, kSubgroupBound);
  const int size = std::clamp<int>(state.subgroupSize, 0, kMaxSubgroupSize);
  int k = 0;
  for (int a = 1; a <= count; ++a) {
    if (Excluded(state.status[a])) continue;
    // The bound is tested before the increment, so a full list ends at index kMeasurementBound,
    // even in the middle of a subgroup.
    for (int j = 1; j <= size && k < kMeasurementBound; ++j)
      state.measurements[++k] = state.X[a][j];
  }
  return k;
}

Moments ComputeMoments(const MeasurementList& measurements, int n, int decimals) {
  Moments m;
  // Reads the first entry, so n must be at least 1. Powers of small differences lose less single
  // precision than powers of the values themselves.
  const float c = measurements[1];
  float s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  for (int i = 1; i <= n; ++i) {
    const float d = measurements[i] - c;
    s1 += d;
    const float q = d * d;
    s2 += q;
    const float q3 = q * d;
    s3 += q3;
    const float q4 = q * q;
    s4 += q4;
  }
  const float nf = static_cast<float>(n);
  m.m1 = Divide(s1, nf);
  m.m2 = Divide(s2, nf);
  m.m3 = Divide(s3, nf);
  m.m4 = Divide(s4, nf);
  const float centre = m.m1 + c;
  m.mean = RoundEven(centre, decimals + 1);

  const float m1sq = m.m1 * m.m1;
  float spread = m.m2 - m1sq;
  // Rounding can leave the variance of nearly equal values a little below zero.
  if (spread < 0) spread = 0;
  // Converts the variance over n to the one over n - 1. For 2, 4, 6 the differences are 0, 2, 4,
  // so m1 = 2, m2 = 20/3, spread = 8/3, scaled = 8, variance = 4 and sigma = 2.
  const float scaled = nf * spread;
  const float variance = Divide(scaled, nf - 1.0f);
  m.sigma = RoundEven(std::sqrt(variance), decimals + 1);

  const float m1cu = m1sq * m.m1;
  const float t3a = 3.0f * m.m1 * m.m2;
  const float third = m.m3 - t3a + 2.0f * m1cu;
  // The powers use the rounded sigma, so a small spread that rounds to 0 also ends in a division
  // by zero.
  const float sigma2 = m.sigma * m.sigma;
  const float sigma3 = sigma2 * m.sigma;
  m.skewness = Divide(third, sigma3);

  const float t4a = 4.0f * m.m1 * m.m3;
  const float t4b = 6.0f * m1sq * m.m2;
  const float t4c = 3.0f * m1sq * m1sq;
  // Shifts the raw fourth moment from the first value to the mean; the line for third does the
  // same for the third moment.
  const float fourth = m.m4 - t4a + t4b - t4c;
  const float sigma4 = sigma2 * sigma2;
  m.kurtosis = Divide(fourth, sigma4) - 3.0f;
  return m;
}

float NormalityTest(int n, float skewness, float kurtosis) {
  if (n <= 10) return 1;
  const float nf = static_cast<float>(n);
  // The allowance narrows as n grows: 0.8 for n = 25, 0.4 for n = 100.
  if (std::fabs(skewness) > std::sqrt(16.0f / nf)) return 0;
  if (n > 100 && std::fabs(kurtosis) > std::sqrt(64.0f / nf)) return 0;
  return 1;
}

bool UsesEstimatedSigma(const SharedState& state) {
  return state.sigmaMethod == "E" && (state.studyType == "CTL" || state.studyType == "MVG");
}

float EstimatedSigma(SharedState& state, int n) {
  const int count = std::clamp<int>(state.subgroupCount, 0, kSubgroupBound);
  const int size = std::clamp<int>(state.subgroupSize, 1, kMaxSubgroupSize);
  double sum = 0;
  float sigma = 0;
  if (state.studyType == "MVG") {
    state.subgroupRange[1] = 0;
    for (int b = 2; b <= count; ++b) {
      state.subgroupRange[b] = std::fabs(state.X[b][1] - state.X[b - 1][1]);
      if (state.status[b] == "T") sum += state.subgroupRange[b];
    }
    // n readings in sequence have n - 1 moving ranges: 5, 7, 6, all with status "T", give 2 and 1,
    // an average of 1.5 and a sigma of 1.3305 before rounding.
    state.averageRange = static_cast<float>(Divide(sum, static_cast<double>(n - 1)));
    sigma = state.averageRange * 0.887f;
  } else {
    for (int a = 1; a <= count; ++a) {
      float lo = state.X[a][1], hi = state.X[a][1];
      for (int j = 2; j <= size; ++j) {
        lo = std::min(lo, state.X[a][j]);
        hi = std::max(hi, state.X[a][j]);
      }
      state.subgroupRange[a] = hi - lo;
      // Each subgroup's range is stored, but only those with status "T" enter the average, which
      // matches the divisor countT.
      if (state.status[a] == "T") sum += state.subgroupRange[a];
    }
    state.averageRange = static_cast<float>(Divide(sum, static_cast<double>(state.countT)));
    sigma = Divide(state.averageRange, state.factorTable(size, 2));
  }
  sigma = RoundEven(sigma, state.decimals + 1);
  // An average range of 0 gives no usable standard deviation: the analysis stops here as it
  // would at the first division by it.
  if (sigma == 0) Divide(1.0f, sigma);
  return sigma;
}

ActualResult ActualPercentages(const MeasurementList& measurements, int n,
                               const Specification& spec, int decimals) {
  ActualResult r;
  r.low = r.high = measurements[1];
  std::int32_t below = 0, above = 0;
  for (int i = 1; i <= n; ++i) {
    const float x = measurements[i];
    r.low = std::min(r.low, x);
    r.high = std::max(r.high, x);
    // A value equal to a limit counts as inside.
    if (spec.hasLower && x < spec.countLower) ++below;
    if (spec.hasUpper && x > spec.countUpper) ++above;
  }
  r.range = RoundDecimals(r.high - r.low, decimals);
  const float nf = static_cast<float>(n);
  // Three of seven below gives 300 / 7, kept as 42.857. A side without a limit stays at 0.
  if (spec.hasLower) r.pctBelow = RoundSignificant(Divide(static_cast<float>(below * 100), nf), 5);
  if (spec.hasUpper) r.pctAbove = RoundSignificant(Divide(static_cast<float>(above * 100), nf), 5);
  return r;
}

}  // namespace tv::spreadstat
