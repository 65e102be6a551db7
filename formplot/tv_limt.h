// TV-LIMT: the control limits of one characteristic. From the subgroup history loaded by the chart
// run (readings X(k, j), statuses, counts) CALCXBR or CALCXMR form the centre line and the average
// range; CntlLimit turns them, or the limits stored with the characteristic, into the LimitSet the
// plotter prints, rounded by CnvrtFormat to the characteristic's decimals (centre line and average
// range one decimal more). All values are singles; counts are 16-bit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/shared_state.h"
#include "platform/system_error.h"

namespace tv {
struct FormplotErrorState;  // foundation/errors.h
}  // namespace tv

namespace tv::formplot {

/// The module name shown by the error report for failures in these routines.
inline constexpr const char* kLimtModule = "TV-LIMT";

/// Error number raised for a subgroup size the routines cannot work with (n outside 1 ... 6 for
/// the averages, outside 2 ... 6 for a control chart's factors): "Subscript out of range".
inline constexpr int kSubscriptOutOfRange = err::kSubscriptOutOfRange;

/// The limits and print values of one characteristic, passed from the chart run through CntlLimit
/// to the plotter. On entry lcl, ucl and rangeUcl hold the stored limits (lcl NoValue: none),
/// centerLine and averageRange the statistics of CALCXBR / CALCXMR.
struct LimitSet {
  float lcl = 0;
  float ucl = 0;
  float rangeUcl = 0;
  float rangeLcl = 0;
  float centerLine = 0;
  float averageRange = 0;
  float specNominal = 0;
  float specUpper = 0;
  float specLower = 0;
  float intDigits = 0;  ///< an integer held as a single
  float decimals = 0;   ///< an integer held as a single
};

/// The subgroup history arrays (indexed 1 ... 100; element 0 unused), the same shapes as in the
/// shared state.
using tv::SubgroupReadings;
using tv::SubgroupSingles;
using tv::SubgroupTexts;

/// FORMPLOT's own factor table, built once per report run: A2, d2, D2, D4 in columns 1 to 4 of
/// the rows for n = 2 to 6, addressed by n - 1 (rows 1 to 5); row 0, row 6 and column 0 hold
/// zeros. It is a type of its own beside the shared state's tv::FactorTable, which holds the same
/// factors addressed by n: handing one where the other is meant does not compile.
struct FactorTable {
  std::array<std::array<float, 5>, 7> cell{};  ///< cell[row][column], row 0 ... 6
  float operator()(int row, int column) const { return cell.at(row).at(column); }
  float& operator()(int row, int column) { return cell.at(row).at(column); }
  bool operator==(const FactorTable&) const = default;
};

/// Builds FORMPLOT's factor table from the constants of the shared state's (kControlChartFactors).
FactorTable BuildFactorTable();

/// Whether n is a subgroup size the control chart factors have a row for (2 ... 6).
bool IsChartableSubgroupSize(int n);

/// CALCXBR: subgroupAverage(k) and subgroupRange(k) for every loaded subgroup k = 1 ... K over
/// readings 1 ... n; centerLine and averageRange are the sums over the "T" subgroups divided by
/// countT. n outside 1 ... 6 or K outside 0 ... 100 raise SystemError(kSubscriptOutOfRange);
/// countT 0 raises SystemError(err::kDivisionByZero). When err is given its RtnName is set to
/// "CALCXBR" on entry.
void CALCXBR(SubgroupSingles& subgroupAverage, SubgroupSingles& subgroupRange,
             const SubgroupReadings& X, std::int16_t K, std::int16_t n, std::int16_t countT,
             const SubgroupTexts& status, float& centerLine, float& averageRange,
             FormplotErrorState* err = nullptr);

/// CALCXMR: individual(k) = X(k, 1); centerLine the sum over the "T" subgroups / countT; the
/// moving ranges run from one "T" subgroup to the next (others are skipped without breaking the
/// chain), averageRange = their sum / (countT - 1). countT below 2 raises
/// SystemError(err::kDivisionByZero).
void CALCXMR(SubgroupSingles& individual, SubgroupSingles& movingRange, const SubgroupReadings& X,
             std::int16_t K, std::int16_t countT, const SubgroupTexts& status, float& centerLine,
             float& averageRange, FormplotErrorState* err = nullptr);

/// CntlLimit: stored limits (lcl not NoValue) are kept and give centerLine = (ucl + lcl) / 2 and
/// averageRange = rangeUcl / D4(n); otherwise the limits come from the centre line and average
/// range, with A2(n) and D4(n) for study type "CTL" and 2.66 / 3.27 for any other. Then ucl, lcl,
/// rangeUcl are rounded to d = decimals places and centerLine, averageRange to d + 1. For "CTL"
/// (and for stored limits) n outside 2 ... 6 raises SystemError(kSubscriptOutOfRange).
void CntlLimit(LimitSet& limits, const FactorTable& factors, std::int16_t n,
               std::string_view studyType = "CTL", FormplotErrorState* err = nullptr);

/// CnvrtFormat: value rounded to `places` decimals with halves to even through a 32-bit integer.
/// The scaled product is formed in double from the single operands; a scaled value outside the
/// 32-bit range raises SystemError(err::kOverflow).
void CnvrtFormat(float& value, std::int16_t places, FormplotErrorState* err = nullptr);

}  // namespace tv::formplot
