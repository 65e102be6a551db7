// Every cell of the control chart factor tables against a published table of the factors, entered
// here by hand from the book and not from this system's own constants.
//
// Source: D. C. Montgomery, Introduction to Statistical Quality Control, appendix table "Factors
// for Constructing Variables Control Charts": A2, d2, D2 (the upper range limit factor for a known
// sigma, d2 + 3 d3) and D4 for subgroups of n = 2 to 6, and the individuals chart's moving ranges
// of two (E2 = 3 / d2 = 2.660 for the limits, D4 of n = 2 for the moving range).
//
// Published tables differ by one in the third decimal where one book rounds and another truncates
// (D4 of n = 3 is 2.574 in this table; 1 + 3 d3 / d2 = 2.5746 rounded is 2.575), so a cell agrees
// within one unit of its last published decimal. A digit typed wrong anywhere else, a row moved or
// two columns swapped fails.
#include <gtest/gtest.h>

#include <cmath>

#include "formplot/tv_limt.h"
#include "foundation/database_records.h"
#include "foundation/shared_state.h"

namespace tv {
namespace {

struct PublishedRow {
  int n;
  double a2, d2, d2_upper, d4;
};

// Montgomery, factors for constructing variables control charts, n = 2 ... 6.
// clang-format off
constexpr PublishedRow kPublished[] = {
    {2, 1.880, 1.128, 3.686, 3.267}, {3, 1.023, 1.693, 4.358, 2.574}, {4, 0.729, 2.059, 4.698, 2.282},
    {5, 0.577, 2.326, 4.918, 2.114}, {6, 0.483, 2.534, 5.078, 2.004},
};
// clang-format on

// The individuals row of the shared state's table, quoted by the system to two decimals where the
// book gives three: E2 2.660, d2 and D2 of n = 2, D4 of n = 2.
constexpr PublishedRow kIndividuals = {1, 2.660, 1.128, 3.686, 3.267};

// One unit of the third decimal, and what single precision adds to it.
constexpr double kThirdDecimal = 0.0011;
constexpr double kSecondDecimal = 0.0051;

const char* const kColumn[] = {"", "A2", "d2", "D2", "D4"};

double Published(const PublishedRow& row, int column) {
  switch (column) {
    case 1:
      return row.a2;
    case 2:
      return row.d2;
    case 3:
      return row.d2_upper;
    default:
      return row.d4;
  }
}

template <typename Table>
void ExpectRow(const Table& table, int row, const PublishedRow& published, double tolerance,
               const char* which) {
  for (int column = 1; column <= 4; ++column)
    EXPECT_NEAR(table(row, column), Published(published, column), tolerance)
        << which << ": " << kColumn[column] << " of n = " << published.n;
}

TEST(FactorTablePublished, EveryCellOfTheSharedStateTable) {
  const FactorTable table = BuildFactorTable();
  for (const PublishedRow& row : kPublished)
    ExpectRow(table, row.n, row, kThirdDecimal, "shared state");
  ExpectRow(table, 1, kIndividuals, kSecondDecimal, "shared state, individuals");
}

TEST(FactorTablePublished, EveryCellOfFormplotsTable) {
  const formplot::FactorTable table = formplot::BuildFactorTable();
  for (const PublishedRow& row : kPublished)
    ExpectRow(table, row.n - 1, row, kThirdDecimal, "FORMPLOT");
}

// FORMPLOT's individuals and moving-range limits use E2 and D4 of n = 2: with a centre line of 0
// and an average moving range of 1 the limits are the factors themselves.
TEST(FactorTablePublished, FormplotsIndividualsChartFactors) {
  formplot::LimitSet limits;
  limits.lcl = NoValue;
  limits.centerLine = 0.0f;
  limits.averageRange = 1.0f;
  limits.decimals = 3;
  formplot::CntlLimit(limits, formplot::BuildFactorTable(), 1, "IND");
  EXPECT_NEAR(limits.ucl, kIndividuals.a2, kSecondDecimal) << "E2";
  EXPECT_NEAR(limits.lcl, -kIndividuals.a2, kSecondDecimal) << "E2";
  EXPECT_NEAR(limits.rangeUcl, kIndividuals.d4, kSecondDecimal) << "D4 of n = 2";
}

// The published factors hang together (A2 = 3 / (d2 sqrt n); D4 = 1 + 3 d3 / d2 = D2 / d2), so a
// figure mistyped into this file shows here rather than passing or failing the tables above by
// chance.
TEST(FactorTablePublished, TheEnteredFiguresAgreeWithEachOther) {
  for (const PublishedRow& row : kPublished) {
    EXPECT_NEAR(row.a2, 3.0 / (row.d2 * std::sqrt(row.n)), 0.0015) << "n = " << row.n;
    EXPECT_NEAR(row.d4, row.d2_upper / row.d2, 0.0015) << "n = " << row.n;
  }
  EXPECT_NEAR(kIndividuals.a2, 3.0 / kIndividuals.d2, 0.0015);
}

}  // namespace
}  // namespace tv
