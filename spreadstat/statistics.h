// The data set and its descriptive statistics: the gathering of the measurements from the
// subgroup readings, the moments about the first value with single-precision partial results,
// mean, actual and estimated standard deviation, skewness, kurtosis, the normality rule, and the
// tolerance as the analysis uses it (present sides, limits for counting and for the estimate)
// with the actual percentages outside it.
#pragma once

#include <cstdint>

#include "foundation/shared_state.h"

namespace tv::spreadstat {

/// The tolerance of the characteristic as the analysis uses it. Present fields are those not
/// equal to NoValue. A nominal with one tolerance is a one-sided tolerance on the side of the
/// tolerance given (its limit nominal +/- tolerance); only a nominal with both tolerances is
/// two-sided.
struct Specification {
  bool hasNominal = false;  ///< specNominal present
  bool hasUpper = false;    ///< an upper limit exists (tolerance + or upper limit)
  bool hasLower = false;    ///< a lower limit exists
  bool twoSided = false;    ///< nominal with both tolerances: capRatio and cpIndex exist
  float nominalR = 0, upperR = 0, lowerR = 0;  ///< the fields rounded to the decimals
  float countUpper = 0, countLower = 0;        ///< limits for counting (rounded)
  float upper = 0, lower = 0;                  ///< limits for the estimate and indices (unrounded)
  float toleranceSum = 0;                      ///< specUpper + specLower (two-sided only)
};

/// What is wrong with a tolerance, if anything.
enum class SpecificationFault { kNone, kNothingGiven, kLimitsWithoutNominal, kNoLimit };

/// Classifies the three tolerance fields.
SpecificationFault CheckSpecification(float specNominal, float specUpper, float specLower);
/// The tolerance limits of the fields, rounded to `decimals`.
Specification MakeSpecification(float specNominal, float specUpper, float specLower, int decimals);

/// The number of readings the gathering copies: subgroupSize for each of subgroups 1 ...
/// subgroupCount whose status is neither "F" nor "S".
int GatheredCount(const SharedState& state);
/// Gathering the data set ("CTL" and "MVG"): measurements(1 ...) = X(a, 1 ... subgroupSize) of
/// every subgroup whose status is neither "F" nor "S". Returns the number copied.
int GatherDataSet(SharedState& state);

/// The moments of measurements(1 ... n) and the statistics formed from them.
struct Moments {
  float m1 = 0, m2 = 0, m3 = 0, m4 = 0;  ///< raw moments about the first value
  float mean = 0;                        ///< RoundEven(m1 + c, decimals + 1)
  float sigma = 0;                       ///< actual sample standard deviation, rounded likewise
  float skewness = 0;                    ///< third central moment / sigma^3 (rounded sigma)
  float kurtosis = 0;                    ///< fourth central moment / sigma^4 - 3
};

/// The moments step: every partial result is a single. n = 1 and a sigma of 0 raise the division
/// by zero; a variance that rounding makes slightly negative is taken as 0.
Moments ComputeMoments(const MeasurementList& measurements, int n, int decimals);

/// The normality rule: 1 (normal) unless n > 10 and |skewness| > sqrt(16 / n), or n > 100 and
/// |kurtosis| > sqrt(64 / n); 0 otherwise.
float NormalityTest(int n, float skewness, float kurtosis);

/// The estimated standard deviation: "MVG" from the moving ranges of X(b, 1) times 0.887, any
/// other study type from the subgroup ranges over d2(subgroupSize) of the state's factor table.
/// Writes subgroupRange and averageRange back into the state; returns sigma rounded to
/// decimals + 1. An average range of 0 leaves sigma 0 (the next division by it traps).
float EstimatedSigma(SharedState& state, int n);

/// Whether the standard deviation is estimated for this state (sigmaMethod "E" on a "CTL" or
/// "MVG" study).
bool UsesEstimatedSigma(const SharedState& state);

/// low, high, range and the actual percentages outside the tolerance limits.
struct ActualResult {
  float low = 0, high = 0, range = 0;
  float pctBelow = 0, pctAbove = 0;
};

/// ActualPercentages: one pass over measurements(1 ... n); the count x 100 is a 32-bit integer,
/// each percentage RoundSignificant(..., 5).
ActualResult ActualPercentages(const MeasurementList& measurements, int n,
                               const Specification& spec, int decimals);

}  // namespace tv::spreadstat
