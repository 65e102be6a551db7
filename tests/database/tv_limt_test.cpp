// TV-LIMT: averages and ranges, control limits from the history or from stored limits, and the
// rounding to the characteristic's decimals.
#include <gtest/gtest.h>

#include <cmath>

#include "formplot/tv_limt.h"
#include "foundation/database_records.h"
#include "foundation/errors.h"
#include "platform/system_error.h"

namespace tv::formplot {
namespace {

// A loaded history: X, status, K and countT, filled subgroup by subgroup.
struct History {
  // Value-initialised, so a reading that Add does not supply is 0 and not an indeterminate value.
  SubgroupReadings X{};
  SubgroupTexts status;
  std::int16_t K = 0;
  std::int16_t countT = 0;
  // K goes up before the row is filled and j starts at 1, so subgroups and readings are both
  // numbered from 1 and index 0 stays unused. After the last call K is the number of subgroups,
  // whatever their status, while countT covers the "T" ones alone.
  void Add(const std::string& s, std::initializer_list<float> readings) {
    ++K;
    int j = 1;
    for (float r : readings) X[K][j++] = r;
    status[K] = s;
    if (s == "T") ++countT;
  }
};

// An lcl of NoValue makes CntlLimit compute from centre and rbar; the tests that pass a number
// there exercise stored limits. The specification fields are fixed, so a test can check that they
// come through unchanged.
LimitSet Limits(float lcl, float ucl, float rangeUcl, float centre, float rbar, int decimals) {
  LimitSet l;
  l.lcl = lcl;
  l.ucl = ucl;
  l.rangeUcl = rangeUcl;
  l.centerLine = centre;
  l.averageRange = rbar;
  l.specNominal = 11.0f;
  l.specUpper = 0.5f;
  l.specLower = NoValue;
  l.intDigits = 2;
  l.decimals = static_cast<float>(decimals);
  return l;
}

TEST(CALCXBR, OnlyTSubgroupsEnterTheTotalsAndCountTDivides) {
  History h;
  // Averages 10.0 and 12.0, ranges 1.0 and 3.0 for the "T" subgroups (n = 5).
  h.Add("T", {9.5f, 10.0f, 10.5f, 10.0f, 10.0f});
  // The excluded readings lie far from the others so that counting them would show: the mean of
  // all four averages is (10 + 55 + 12 + 1) / 4 = 19.5, not 11.
  h.Add("F", {50.0f, 60.0f, 55.0f, 55.0f, 55.0f});
  h.Add("T", {10.5f, 12.0f, 13.5f, 12.0f, 12.0f});
  h.Add("S", {1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
  SubgroupSingles avg{}, rng{};
  float centre = 0, rbar = 0;
  FormplotErrorState err;
  CALCXBR(avg, rng, h.X, h.K, 5, h.countT, h.status, centre, rbar, &err);
  EXPECT_EQ(err.RtnName, "CALCXBR");
  EXPECT_FLOAT_EQ(centre, 11.0f);
  EXPECT_FLOAT_EQ(rbar, 2.0f);
  // The excluded subgroups still get their average and range.
  EXPECT_FLOAT_EQ(avg[2], 55.0f);
  EXPECT_FLOAT_EQ(rng[2], 10.0f);
  EXPECT_FLOAT_EQ(avg[4], 1.0f);
  EXPECT_FLOAT_EQ(rng[3], 3.0f);
}

TEST(CALCXBR, ReadingsBeyondNAreIgnored) {
  History h;
  // With n = 2 the averages are 2 and 2 and the ranges 2 and 0, hence a centre of 2 and a mean
  // range of 1. The third readings are large enough to upset both if they were used.
  h.Add("T", {1.0f, 3.0f, 99.0f});
  h.Add("T", {2.0f, 2.0f, -99.0f});
  SubgroupSingles avg{}, rng{};
  float centre = 0, rbar = 0;
  CALCXBR(avg, rng, h.X, h.K, 2, h.countT, h.status, centre, rbar);
  EXPECT_FLOAT_EQ(centre, 2.0f);
  EXPECT_FLOAT_EQ(rbar, 1.0f);
}

TEST(CALCXBR, RefusesWhatWouldReadOutsideTheArraysOrDivideByZero) {
  History h;
  h.Add("T", {1.0f, 2.0f});
  SubgroupSingles avg{}, rng{};
  float centre = 0, rbar = 0;
  struct Case {
    std::int16_t K, n, countT;
    int number;
  };
  // Each row spoils one argument and keeps the others valid, so the error number can be tied to
  // that argument: n twice, then K, then countT.
  const Case cases[] = {{1, 0, 1, kSubscriptOutOfRange},
                        {1, 7, 1, kSubscriptOutOfRange},
                        {101, 2, 1, kSubscriptOutOfRange},
                        {1, 2, 0, err::kDivisionByZero}};
  for (const Case& c : cases) {
    try {
      CALCXBR(avg, rng, h.X, c.K, c.n, c.countT, h.status, centre, rbar);
      ADD_FAILURE() << "K " << c.K << " n " << c.n << " countT " << c.countT << " accepted";
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), c.number) << e.what();
    }
  }
}

TEST(CALCXMR, MovingRangeSpansFromOneTSubgroupToTheNext) {
  History h;
  h.Add("T", {10.0f});
  // This subgroup sits between the two "T" ones: a range taken to the direct neighbour would be 90
  // or 87 instead of 3.
  h.Add("F", {100.0f});
  h.Add("T", {13.0f});
  SubgroupSingles individual{}, movingRange{};
  float centre = 0, rbar = 0;
  FormplotErrorState err;
  CALCXMR(individual, movingRange, h.X, h.K, h.countT, h.status, centre, rbar, &err);
  EXPECT_EQ(err.RtnName, "CALCXMR");
  EXPECT_FLOAT_EQ(centre, 11.5f);
  EXPECT_FLOAT_EQ(rbar, 3.0f);  // one moving range |13 - 10|, divided by countT - 1 = 1
  EXPECT_FLOAT_EQ(individual[2], 100.0f);

  // A single "T" subgroup has no predecessor, so countT - 1 is 0 and no mean range can be formed.
  History one;
  one.Add("T", {1.0f});
  EXPECT_THROW(CALCXMR(individual, movingRange, one.X, one.K, one.countT, one.status, centre, rbar),
               SystemError);
}

TEST(CntlLimit, LimitsFromTheHistory) {
  LimitSet l = Limits(NoValue, NoValue, NoValue, 11.0f, 2.0f, 2);
  FormplotErrorState err;
  CntlLimit(l, BuildFactorTable(), 5, "CTL", &err);
  EXPECT_EQ(err.RtnName, "CntlLimit");
  EXPECT_FLOAT_EQ(l.ucl, 12.15f);  // 11 + 0.577 x 2 = 12.154
  EXPECT_FLOAT_EQ(l.lcl, 9.85f);   // 9.846
  EXPECT_FLOAT_EQ(l.rangeUcl, 4.23f);
  EXPECT_FLOAT_EQ(l.centerLine, 11.0f);
  EXPECT_FLOAT_EQ(l.averageRange, 2.0f);
  EXPECT_EQ(l.rangeLcl, 0.0f);
  EXPECT_EQ(l.specNominal, 11.0f);
  EXPECT_TRUE(IsNoValue(l.specLower));
  EXPECT_EQ(l.decimals, 2.0f);
}

// Subgroups of three use their own row of factors: A2 1.023 and D4 2.575 (2.574 would give 257.4).
TEST(CntlLimit, SubgroupsOfThreeUseTheirOwnFactors) {
  // The zeros for ucl and rangeUcl are not taken as stored limits; lcl alone being NoValue selects
  // the history. The mean range of 100 magnifies the factors, so their third decimal survives
  // rounding to one place.
  LimitSet l = Limits(NoValue, 0, 0, 50.0f, 100.0f, 1);
  CntlLimit(l, BuildFactorTable(), 3);
  EXPECT_FLOAT_EQ(l.ucl, 152.3f);  // 50 + 1.023 x 100
  // 50 - 102.3: a negative lower limit is kept and not raised to zero.
  EXPECT_FLOAT_EQ(l.lcl, -52.3f);
  EXPECT_FLOAT_EQ(l.rangeUcl, 257.5f);  // 2.575 x 100
  LimitSet stored = Limits(40.0f, 60.0f, 25.75f, 0, 0, 2);
  CntlLimit(stored, BuildFactorTable(), 3);
  EXPECT_FLOAT_EQ(stored.averageRange, 10.0f);  // 25.75 / 2.575
}

TEST(CntlLimit, StoredLimitsReplaceTheHistory) {
  // The centre 55.5 and mean range 17 are decoys. With stored limits the centre line is their
  // midpoint, (9 + 13) / 2 = 11, and the mean range is derived from rangeUcl.
  LimitSet l = Limits(9.0f, 13.0f, 4.23f, 55.5f, 17.0f, 2);
  CntlLimit(l, BuildFactorTable(), 5);
  EXPECT_FLOAT_EQ(l.lcl, 9.0f);
  EXPECT_FLOAT_EQ(l.ucl, 13.0f);
  EXPECT_FLOAT_EQ(l.rangeUcl, 4.23f);
  EXPECT_FLOAT_EQ(l.centerLine, 11.0f);
  EXPECT_FLOAT_EQ(l.averageRange, 2.0f);  // 4.23 / 2.115 to three places: 2.000
}

TEST(CntlLimit, StoredLimitsAreRoundedToo) {
  LimitSet l = Limits(9.04f, 13.06f, 4.2345f, 0, 0, 1);
  CntlLimit(l, BuildFactorTable(), 4);
  EXPECT_FLOAT_EQ(l.lcl, 9.0f);
  EXPECT_FLOAT_EQ(l.ucl, 13.1f);
  EXPECT_FLOAT_EQ(l.rangeUcl, 4.2f);
  EXPECT_FLOAT_EQ(l.centerLine, 11.05f);
  // The division uses the stored 4.2345, not the rounded 4.2, which would give 1.84. The result
  // keeps one decimal more than the limits.
  EXPECT_FLOAT_EQ(l.averageRange, 1.86f);  // 4.2345 / 2.282 = 1.8556
}

TEST(CntlLimit, ZeroDecimalsGiveWholeLimitsAndACentreLineToOneDecimal) {
  LimitSet l = Limits(NoValue, 0, 0, 101.26f, 4.0f, 0);
  CntlLimit(l, BuildFactorTable(), 2);
  EXPECT_FLOAT_EQ(l.ucl, 109.0f);      // 101.26 + 1.880 x 4 = 108.78
  EXPECT_FLOAT_EQ(l.lcl, 94.0f);       // 93.74
  EXPECT_FLOAT_EQ(l.rangeUcl, 13.0f);  // 3.267 x 4 = 13.068
  EXPECT_FLOAT_EQ(l.centerLine, 101.3f);
  EXPECT_FLOAT_EQ(l.averageRange, 4.0f);
}

TEST(CntlLimit, FixedFactorsForOtherStudyTypes) {
  LimitSet l = Limits(NoValue, 0, 0, 11.5f, 3.0f, 2);
  // A subgroup size of 1 is accepted here because the "MVG" factors do not come from the table row
  // for n.
  CntlLimit(l, BuildFactorTable(), 1, "MVG");
  EXPECT_FLOAT_EQ(l.ucl, 19.48f);  // 11.5 + 2.66 x 3
  EXPECT_FLOAT_EQ(l.lcl, 3.52f);
  EXPECT_FLOAT_EQ(l.rangeUcl, 9.81f);  // 3.27 x 3
}

TEST(CntlLimit, SubgroupSizesWithoutFactorsAreRefused) {
  for (std::int16_t n : {0, 1, 7, -1}) {
    LimitSet l = Limits(NoValue, 0, 0, 11.0f, 2.0f, 2);
    // Copy for checking that a refused call leaves the limits as they were, with no half-computed
    // set.
    const LimitSet before = l;
    try {
      CntlLimit(l, BuildFactorTable(), n);
      ADD_FAILURE() << "n = " << n << " accepted";
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), kSubscriptOutOfRange);
      EXPECT_NE(std::string(e.what()).find("subgroup size"), std::string::npos);
    }
    EXPECT_EQ(l.ucl, before.ucl);
    EXPECT_EQ(l.centerLine, before.centerLine);
  }
  // Stored limits need D4 whatever the study type.
  LimitSet stored = Limits(9.0f, 13.0f, 4.23f, 0, 0, 2);
  // The mean range is rangeUcl divided by D4, and D4 is looked up by subgroup size, so size 1
  // fails here although the history case above accepts it.
  EXPECT_THROW(CntlLimit(stored, BuildFactorTable(), 1, "MVG"), SystemError);
  EXPECT_FALSE(IsChartableSubgroupSize(1));
  EXPECT_TRUE(IsChartableSubgroupSize(6));
}

struct RoundCase {
  float value;
  std::int16_t places;
  float expected;
};

class CnvrtFormatCases : public ::testing::TestWithParam<RoundCase> {};

// Compares exactly, without a float tolerance, so the result must be the very float that the
// decimal literal denotes.
TEST_P(CnvrtFormatCases, RoundsHalvesToEven) {
  float v = GetParam().value;
  CnvrtFormat(v, GetParam().places);
  EXPECT_EQ(v, GetParam().expected) << GetParam().value << " at " << GetParam().places;
}

// 0.125 and 0.375 are exact in binary and so are true halves: 12.5 goes to 12 and 37.5 to 38.
// 2.675f is really just under 2.675 and must go down to 2.67; if the product with 100 were rounded
// to float it would become 267.5 and end as 2.68.
INSTANTIATE_TEST_SUITE_P(Values, CnvrtFormatCases,
                         ::testing::Values(RoundCase{2.5f, 0, 2.0f}, RoundCase{3.5f, 0, 4.0f},
                                           RoundCase{-2.5f, 0, -2.0f}, RoundCase{0.125f, 2, 0.12f},
                                           RoundCase{0.375f, 2, 0.38f}, RoundCase{2.675f, 2, 2.67f},
                                           RoundCase{12.154f, 2, 12.15f},
                                           RoundCase{9.846f, 2, 9.85f},
                                           RoundCase{25.4005f, 3, 25.4f},
                                           RoundCase{-1.23456f, 4, -1.2346f},
                                           RoundCase{7.0f, 5, 7.0f}, RoundCase{-7.25f, 1, -7.2f}));

TEST(CnvrtFormat, OverflowOfThe32BitIntegerIsError6) {
  FormplotErrorState err;
  float v = 3.0e6f;
  try {
    CnvrtFormat(v, 4, &err);  // 3e10 does not fit
    ADD_FAILURE() << "accepted";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kOverflow);
  }
  // The routine name has to be recorded before the error is thrown, or it would be absent here.
  EXPECT_EQ(err.RtnName, "CnvrtFormat");
  // Scaled by 10000 this is about 2147482969, just below the 32-bit maximum of 2147483647.
  float fits = 214748.3f;
  EXPECT_NO_THROW(CnvrtFormat(fits, 4));
  // NaN compares false with both bounds, so a range check that only looks for values too large or
  // too small would let it through to the integer conversion.
  float nan = std::nanf("");
  try {
    CnvrtFormat(nan, 0);
    ADD_FAILURE() << "NaN accepted";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kOverflow) << "NaN";
  }
}

}  // namespace
}  // namespace tv::formplot
