// TV-LIMT: averages and ranges of the loaded subgroups, the control limits of the average and
// range charts, and their rounding to the characteristic's decimals. Single-precision values
// throughout; the rounding forms its scaled product in double and converts it with halves to even
// through a 32-bit integer.
#include "formplot/tv_limt.h"

#include <cmath>

#include "foundation/database_records.h"
#include "foundation/errors.h"
#include "foundation/format.h"
#include "platform/system_error.h"

namespace tv::formplot {

namespace {

// Fixed factors of the individuals and moving-range charts.
constexpr float kIndividualsFactor = 2.66f;
constexpr float kMovingRangeFactor = 3.27f;

void Enter(FormplotErrorState* err, const char* routine) {
  if (err != nullptr) err->RtnName = routine;
}

[[noreturn]] void RefuseSubgroupSize(const char* routine, int n) {
  throw SystemError(kSubscriptOutOfRange, std::string(routine) + ": subgroup size " +
                                              std::to_string(n) +
                                              " has no control chart factors (2 to 6)");
}

void CheckSubgroupCount(const char* routine, int K) {
  if (K < 0 || K > kSubgroupBound) {
    throw SystemError(kSubscriptOutOfRange, std::string(routine) + ": " + std::to_string(K) +
                                                " subgroups exceed the history arrays (100)");
  }
}

bool Counted(const std::string& status) { return status == "T"; }

}  // namespace

FactorTable BuildFactorTable() {
  FactorTable table;
  for (const auto& row : kControlChartFactors) {
    const int r = static_cast<int>(row[0]) - 1;
    for (int col = 1; col <= 4; ++col) table(r, col) = row[col];
  }
  return table;
}

bool IsChartableSubgroupSize(int n) { return n >= 2 && n <= 6; }

// Averages and ranges of the loaded subgroups, with the centre line and average range over the
// "T" subgroups.
void CALCXBR(SubgroupSingles& subgroupAverage, SubgroupSingles& subgroupRange,
             const SubgroupReadings& X, std::int16_t K, std::int16_t n, std::int16_t countT,
             const SubgroupTexts& status, float& centerLine, float& averageRange,
             FormplotErrorState* err) {
  Enter(err, "CALCXBR");
  if (n < 1 || n > kMaxSubgroupSize) RefuseSubgroupSize("CALCXBR", n);
  CheckSubgroupCount("CALCXBR", K);
  if (countT == 0) throw SystemError(err::kDivisionByZero, "CALCXBR: no \"T\" subgroup");

  float total = 0;
  for (int k = 1; k <= K; ++k) {
    float sum = 0;
    for (int j = 1; j <= n; ++j) sum += X[k][j];
    subgroupAverage[k] = sum / static_cast<float>(n);
    if (Counted(status[k])) total += subgroupAverage[k];
  }
  centerLine = total / static_cast<float>(countT);

  float rangeTotal = 0;
  for (int k = 1; k <= K; ++k) {
    float maximum = X[k][1];
    float minimum = X[k][1];
    for (int j = 1; j <= n; ++j) {
      if (X[k][j] < minimum) minimum = X[k][j];
      if (X[k][j] > maximum) maximum = X[k][j];
    }
    subgroupRange[k] = maximum - minimum;
    if (Counted(status[k])) rangeTotal += subgroupRange[k];
  }
  averageRange = rangeTotal / static_cast<float>(countT);
}

// Individual values and moving ranges (first reading of each subgroup), the moving ranges
// chained from one "T" subgroup to the next.
void CALCXMR(SubgroupSingles& individual, SubgroupSingles& movingRange, const SubgroupReadings& X,
             std::int16_t K, std::int16_t countT, const SubgroupTexts& status, float& centerLine,
             float& averageRange, FormplotErrorState* err) {
  Enter(err, "CALCXMR");
  CheckSubgroupCount("CALCXMR", K);
  if (countT < 2) {
    throw SystemError(err::kDivisionByZero, "CALCXMR: fewer than two \"T\" subgroups");
  }

  float total = 0;
  for (int k = 1; k <= K; ++k) {
    individual[k] = X[k][1];
    if (Counted(status[k])) total += individual[k];
  }
  centerLine = total / static_cast<float>(countT);

  float rangeTotal = 0;
  int k = 1;
  while (k <= K && !Counted(status[k])) ++k;
  if (k <= K) {
    float previous = X[k][1];
    for (++k; k <= K; ++k) {
      if (!Counted(status[k])) continue;
      movingRange[k] = std::fabs(X[k][1] - previous);
      rangeTotal += movingRange[k];
      previous = X[k][1];
    }
  }
  averageRange = rangeTotal / static_cast<float>(countT - 1);
}

// The limits of one characteristic: stored ones, or from the centre line and average range;
// rounded to the characteristic's decimals.
void CntlLimit(LimitSet& limits, const FactorTable& factors, std::int16_t n,
               std::string_view studyType, FormplotErrorState* err) {
  Enter(err, "CntlLimit");
  const bool control = studyType == "CTL";
  const bool stored = !IsNoValue(limits.lcl);
  if ((control || stored) && !IsChartableSubgroupSize(n)) RefuseSubgroupSize("CntlLimit", n);

  float lcl = limits.lcl;
  float ucl = limits.ucl;
  float rangeUcl = limits.rangeUcl;
  float centerLine = limits.centerLine;
  float averageRange = limits.averageRange;
  if (stored) {
    centerLine = (ucl + lcl) / 2.0f;
    const float d4 = factors(n - 1, 4);
    if (d4 == 0.0f) {
      throw SystemError(err::kDivisionByZero,
                        "CntlLimit: no D4 factor for subgroup size " + std::to_string(n));
    }
    averageRange = rangeUcl / d4;
  } else if (control) {
    const float a2 = factors(n - 1, 1);
    const float d4 = factors(n - 1, 4);
    ucl = centerLine + a2 * averageRange;
    lcl = centerLine - a2 * averageRange;
    rangeUcl = d4 * averageRange;
  } else {
    ucl = centerLine + kIndividualsFactor * averageRange;
    lcl = centerLine - kIndividualsFactor * averageRange;
    rangeUcl = kMovingRangeFactor * averageRange;
  }

  const std::int16_t d = ToInt16(limits.decimals);
  CnvrtFormat(ucl, d, err);
  CnvrtFormat(lcl, d, err);
  CnvrtFormat(rangeUcl, d, err);
  CnvrtFormat(centerLine, static_cast<std::int16_t>(d + 1), err);
  CnvrtFormat(averageRange, static_cast<std::int16_t>(d + 1), err);
  Enter(err, "CntlLimit");

  limits.lcl = lcl;
  limits.ucl = ucl;
  limits.rangeUcl = rangeUcl;
  limits.centerLine = centerLine;
  limits.averageRange = averageRange;
}

// A value rounded to a number of decimals, halves to even through a 32-bit integer.
void CnvrtFormat(float& value, std::int16_t places, FormplotErrorState* err) {
  Enter(err, "CnvrtFormat");
  // The power of ten in single precision; the scaled product in double from the single operands,
  // so that 2.675 (held as 2.67499995) scales to 267.499995 and not to the single 267.5.
  const float scale = std::pow(10.0f, static_cast<float>(places));
  const double scaled = static_cast<double>(value) * static_cast<double>(scale);
  const std::int32_t whole = ToInt32(scaled);
  // Dividing by the power (exact in single for 0 to 10 places) gives the single nearest to the
  // rounded decimal; multiplying by the inexact single 10^-places can land one unit below it.
  value = static_cast<float>(static_cast<double>(whole) / static_cast<double>(scale));
}

}  // namespace tv::formplot
