// The computations of the capability analysis: the roundings, the moments and their statistics
// against figures computed outside the program (reference_figures.py beside this file, and the
// certified NIST values of tests/reference), the normality rule, the estimated standard
// deviation, the cells, the curve and its tail areas, the percentages and the indices.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "foundation/database_records.h"
#include "platform/system_error.h"
#include "spreadstat/capability.h"
#include "spreadstat/cells.h"
#include "spreadstat/rounding.h"
#include "spreadstat/statistics.h"
#include "tests/testkit/error_of.h"

namespace tv::spreadstat {
namespace {

MeasurementList List(std::initializer_list<float> values) {
  MeasurementList m{};
  int i = 0;
  for (float v : values) m[++i] = v;
  return m;
}

MeasurementList List(const std::vector<float>& values) {
  MeasurementList m{};
  for (std::size_t i = 0; i < values.size() && i < kMeasurementBound; ++i) m[i + 1] = values[i];
  return m;
}

using testkit::ErrorOf;

// ---- roundings ------------------------------------------------------------------------------

struct RoundCase {
  const char* name;
  float (*fn)(float, int);
  float x;
  int d;
  float want;
};

class Roundings : public ::testing::TestWithParam<RoundCase> {};

TEST_P(Roundings, GiveTheDecimalValue) {
  const RoundCase& c = GetParam();
  EXPECT_EQ(c.fn(c.x, c.d), c.want) << c.name << "(" << c.x << ", " << c.d << ")";
}

float Significant(float x, int d) { return RoundSignificant(x, d); }

INSTANTIATE_TEST_SUITE_P(
    Table, Roundings,
    ::testing::Values(RoundCase{"RoundEven", RoundEven, 0.125f, 2, 0.12f},
                      RoundCase{"RoundEven", RoundEven, 0.375f, 2, 0.38f},
                      // x * 10^d is formed in single precision: 2.6755 (held as 2.67549992) times
                      // 1000 is the single 2675.5, an exact half going to the even 2676.
                      RoundCase{"RoundEven", RoundEven, 2.6755f, 3, 2.676f},
                      RoundCase{"RoundEven", RoundEven, -0.125f, 2, -0.12f},
                      RoundCase{"RoundEven", RoundEven, 7.717944f, 1, 7.7f},
                      RoundCase{"RoundDecimals", RoundDecimals, 0.125f, 2, 0.13f},
                      RoundCase{"RoundDecimals", RoundDecimals, -0.125f, 2, -0.13f},
                      RoundCase{"RoundDecimals", RoundDecimals, 2.675f, 2, 2.68f},
                      RoundCase{"RoundDecimals", RoundDecimals, 24.5f, 0, 25.0f},
                      RoundCase{"RoundDecimals", RoundDecimals, -9.5f, 0, -10.0f},
                      RoundCase{"RoundSignificant", Significant, 0.000009f, 5, 0.0f},
                      RoundCase{"RoundSignificant", Significant, 100.0f, 5, 100.0f},
                      RoundCase{"RoundSignificant", Significant, 33.333333f, 5, 33.333f},
                      RoundCase{"RoundSignificant", Significant, 1.234567f, 5, 1.2346f},
                      RoundCase{"RoundSignificant", Significant, 0.1234567f, 5, 0.12346f},
                      RoundCase{"RoundSignificant", Significant, 0.00001f, 5, 0.00001f}));

// Below 2^23 for |x x 10^d| the rounding is the single-precision formula as it always was; from
// there on the single cannot hold the added half, and the value is rounded on its shortest text.
TEST(RoundDecimalsLarge, BelowTwoToThe23TheSingleFormulaAboveTheShortestText) {
  std::mt19937 random(20270102);
  std::uniform_int_distribution<int> decimals(0, 6);
  std::uniform_real_distribution<float> fraction(-1.0f, 1.0f);
  int compared = 0;
  for (int k = 0; k < 200000; ++k) {
    const int d = decimals(random);
    const float scale = PowerOfTen(d);
    // Values up to the bound of the formula, many of them near it.
    const float x = fraction(random) * (k % 2 == 0 ? 8388607.0f : 99999.0f) / scale;
    volatile float scaled = x * scale;
    if (!(std::fabs(scaled) < 8388608.0f)) continue;
    volatile float lifted = scaled + (x > 0 ? 0.5f : x < 0 ? -0.5f : 0.0f);
    const float formula = std::trunc(static_cast<float>(lifted)) / scale;
    ASSERT_EQ(RoundDecimals(x, d), formula) << x << " to " << d;
    ++compared;
  }
  EXPECT_GT(compared, 150000);
  EXPECT_EQ(RoundDecimals(2.675f, 2), 2.68f);

  const struct {
    float x;
    int d;
    float want;
    // clang-format off
  } large[] = {
      {9000001.0f, 0, 9000001.0f},   {-9000001.0f, 0, -9000001.0f}, {98765.43f, 2, 98765.43f},
      {98765.58f, 2, 98765.58f},     {98765.43f, 1, 98765.4f},      {98765.45f, 1, 98765.5f},
      {-98765.45f, 1, -98765.5f},    {83886.086f, 2, 83886.09f},    {-83886.086f, 2, -83886.09f},
      {999999.94f, 1, 999999.9f},    {16777216.0f, 0, 16777216.0f}, {123456.789f, 3, 123456.789f},
      {3e38f, 2, 3e38f},
  };
  // clang-format on
  for (const auto& c : large) EXPECT_EQ(RoundDecimals(c.x, c.d), c.want) << c.x << " to " << c.d;
}

// The double flavour (the probability plot's midvalues) forms x x 10^d in double: 1.005 x 100 is
// 100.49999999999999 there and cuts to 100; 0.285 x 100 is 28.499999999999996.
TEST(RoundDecimalsDouble, ScalesAddsTheHalfAndCutsInDouble) {
  const struct {
    double x;
    int d;
    double want;
    // clang-format off
  } cases[] = {
      {2.5, 0, 3.0},      {-2.5, 0, -3.0},     {1.25, 1, 1.3},    {-1.25, 1, -1.3},
      {0.0, 2, 0.0},      {12.3449, 2, 12.34}, {-0.004, 2, 0.0},  {99.995001, 2, 100.0},
      {1.005, 2, 1.0},    {0.285, 2, 0.28},    {3e9 + 0.5, 0, 3e9 + 1.0},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(RoundDecimals(c.x, c.d), c.want) << c.x << " to " << c.d;
  }
}

TEST(RoundEvenOverflow, ScaledValueOutside32BitsIsError6) {
  // A mean of 30000 with 5 decimals is rounded to 6: 3E+10 does not fit 32 bits.
  EXPECT_EQ(ErrorOf([] { RoundEven(30000.0f, 6); }), err::kOverflow);
  EXPECT_EQ(ErrorOf([] { RoundEven(std::nanf(""), 1); }), err::kOverflow);
  EXPECT_EQ(ErrorOf([] { RoundEven(2000.0f, 6); }), 0);
}

TEST(CheckedArithmetic, DivisionByZeroAndOverflow) {
  EXPECT_EQ(ErrorOf([] { Divide(1.0f, 0.0f); }), err::kDivisionByZero);
  EXPECT_EQ(ErrorOf([] { Divide(1.0, 0.0); }), err::kDivisionByZero);
  EXPECT_EQ(ErrorOf([] { Divide(3e38f, 1e-3f); }), err::kOverflow);
  EXPECT_EQ(ErrorOf([] { Multiply(3e38f, 10.0f); }), err::kOverflow);
  EXPECT_EQ(Divide(1.0f, 4.0f), 0.25f);
}

// ---- moments --------------------------------------------------------------------------------

// Figures of reference_figures.py: the skewness and kurtosis use the rounded sigma (7.7), not
// any library's estimator (scipy's defaults give 0.463 and -0.974).
TEST(Moments, SkewnessAndKurtosisOverTheRoundedSigma) {
  const MeasurementList m = List({10, 12, 13, 15, 18, 20, 21, 25, 30, 33});
  const Moments r = ComputeMoments(m, 10, 0);
  EXPECT_EQ(r.mean, 19.7f);
  EXPECT_EQ(r.sigma, 7.7f);
  EXPECT_NEAR(r.skewness, 0.398166, 5e-5);
  EXPECT_NEAR(r.kurtosis, -1.343906, 5e-5);
}

TEST(Moments, DivisionByZeroCases) {
  // n = 1: the standard deviation divides by n - 1; all values equal: sigma 0 in the skewness.
  EXPECT_EQ(ErrorOf([] { ComputeMoments(List({5.0f}), 1, 1); }), err::kDivisionByZero);
  EXPECT_EQ(ErrorOf([] {
              ComputeMoments(List({4.2f, 4.2f, 4.2f, 4.2f}), 4, 1);
            }),
            err::kDivisionByZero);
  // Values beyond the single's range in the squares: overflow, never a NaN shown.
  EXPECT_EQ(ErrorOf([] { ComputeMoments(List({0.0f, 3e20f, -3e20f}), 3, 0); }), err::kOverflow);
}

// The NIST StRD univariate data sets against their certified mean and standard deviation, at the
// precision the program shows them (decimals + 1). PiDigits (5000 values) and NumAcc2 to NumAcc4
// (1001 values) are larger than the 1000 measurements the shared state holds.
struct NistCase {
  const char* name;
  int decimals;
  double mean;
  double sd;
};

std::vector<float> ReadValues(const std::string& file) {
  std::ifstream in(std::string(TV_REFERENCE_DIR) + "/" + file);
  std::vector<float> v;
  for (double x; in >> x;) v.push_back(static_cast<float>(x));
  return v;
}

double HalfEven(double x, int d) {
  const double scale = std::pow(10.0, d);
  return std::nearbyint(x * scale) / scale;
}

class NistCertified : public ::testing::TestWithParam<NistCase> {};

TEST_P(NistCertified, MeanAndSigmaAtTheShownPrecision) {
  const NistCase& c = GetParam();
  const std::vector<float> values = ReadValues(std::string("nist_") + c.name + ".txt");
  ASSERT_FALSE(values.empty());
  const Moments r = ComputeMoments(List(values), static_cast<int>(values.size()), c.decimals);
  EXPECT_EQ(r.mean, static_cast<float>(HalfEven(c.mean, c.decimals + 1))) << c.name;
  EXPECT_EQ(r.sigma, static_cast<float>(HalfEven(c.sd, c.decimals + 1))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(StRD, NistCertified,
                         ::testing::Values(NistCase{"Michelso", 2, 299.8524, 0.0790105478190518},
                                           NistCase{"Lew", 0, -177.435, 277.332168044316},
                                           NistCase{"Lottery", 0, 518.958715596330,
                                                    291.699727470969},
                                           NistCase{"Mavro", 5, 2.001856, 0.000429123454003053},
                                           NistCase{"NumAcc1", 0, 10000002, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// What single precision is expected to miss: 1000000.2, .1 and .3 are held as 1000000.1875,
// 1000000.125 and 1000000.3125 (steps of 1/16), so the first 1000 NumAcc3 values give the
// standard deviation of those singles, 0.09 at two decimals, not the certified 0.1; and at
// 10000000.x (steps of 1) every value is the single 10000000, so NumAcc4 has no spread at all and
// the analysis stops with its division by zero instead of showing a number.
TEST(NistSinglePrecision, NumAcc3And4MissTheirCertifiedSpread) {
  std::vector<float> acc3 = ReadValues("nist_NumAcc3.txt");
  ASSERT_EQ(acc3.size(), 1001u);
  acc3.resize(1000);
  double sum = 0, squares = 0;
  for (float v : acc3) sum += v;
  const double mean = sum / 1000;
  for (float v : acc3) squares += (v - mean) * (v - mean);
  const double sd_of_singles = std::sqrt(squares / 999);
  const Moments r = ComputeMoments(List(acc3), 1000, 1);
  EXPECT_EQ(r.sigma, static_cast<float>(HalfEven(sd_of_singles, 2)));
  EXPECT_EQ(r.sigma, 0.09f);

  std::vector<float> acc4 = ReadValues("nist_NumAcc4.txt");
  acc4.resize(1000);
  for (float v : acc4) ASSERT_EQ(v, 10000000.0f);
  EXPECT_EQ(ErrorOf([&] { ComputeMoments(List(acc4), 1000, 1); }), err::kDivisionByZero);
}

// ---- normality rule -------------------------------------------------------------------------

struct NormalityCase {
  int n;
  float skewness, kurtosis, want;
};

class Normality : public ::testing::TestWithParam<NormalityCase> {};

TEST_P(Normality, Rule) {
  const NormalityCase& c = GetParam();
  EXPECT_EQ(NormalityTest(c.n, c.skewness, c.kurtosis), c.want)
      << "n " << c.n << " skewness " << c.skewness << " kurtosis " << c.kurtosis;
}

INSTANTIATE_TEST_SUITE_P(Table, Normality,
                         ::testing::Values(NormalityCase{10, 3.0f, 9.0f, 1},  // no test to 10
                                           NormalityCase{11, 1.3f, 0.0f, 0},
                                           NormalityCase{50, 0.56f, 0.0f, 1},  // sqrt(16/50) .5657
                                           NormalityCase{50, -0.57f, 0.0f, 0},
                                           NormalityCase{100, 0.1f, 5.0f, 1},  // kurtosis above 100
                                           NormalityCase{200, 0.0f, 0.6f, 0},  // sqrt(64/200) .566
                                           NormalityCase{200, 0.0f, -0.5f, 1}));

// ---- gathering and the estimated standard deviation -----------------------------------------

SharedState Subgroups(const std::vector<std::vector<float>>& rows,
                      const std::vector<std::string>& status, const char* studyType = "CTL") {
  SharedState s;
  s.studyType = studyType;
  s.subgroupCount = static_cast<std::int16_t>(rows.size());
  s.subgroupSize = static_cast<std::int16_t>(rows[0].size());
  s.decimals = 2;
  s.factorTable = BuildFactorTable();
  s.countT = 0;
  for (std::size_t a = 0; a < rows.size(); ++a) {
    for (std::size_t j = 0; j < rows[a].size(); ++j) s.X[a + 1][j + 1] = rows[a][j];
    s.status[a + 1] = status[a];
    if (status[a] == "T") ++s.countT;
  }
  return s;
}

TEST(Gathering, StatusFAndSAreLeftOut) {
  SharedState s =
      Subgroups({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}, {16, 17, 18, 19, 20}},
                {"T", "F", "S", "X"});
  EXPECT_EQ(GatheredCount(s), 10);
  ASSERT_EQ(GatherDataSet(s), 10);
  const float want[] = {1, 2, 3, 4, 5, 16, 17, 18, 19, 20};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s.measurements[i + 1], want[i]) << i + 1;
}

TEST(EstimatedSigma, SubgroupRangesOverD2OfTheSubgroupSize) {
  // n = 5: d2 2.326 (the table addressed by n); a status other than T is copied into the data
  // set but not summed into the average range.
  SharedState s = Subgroups({{10.0f, 10.2f, 10.1f, 9.9f, 10.0f},
                             {10.1f, 10.4f, 10.0f, 10.2f, 10.1f},
                             {9.0f, 11.0f, 10.0f, 10.0f, 10.0f}},
                            {"T", "T", "Q"});
  const float sigma = EstimatedSigma(s, 10);
  EXPECT_NEAR(s.subgroupRange[1], 0.3f, 1e-6);
  EXPECT_FLOAT_EQ(s.subgroupRange[3], 2.0f);
  EXPECT_FLOAT_EQ(s.averageRange, 0.35f);
  EXPECT_EQ(sigma, RoundEven(0.35f / 2.326f, 3));
  EXPECT_EQ(sigma, 0.15f);

  // n = 6 has its own row (d2 2.534).
  SharedState six = Subgroups({{1, 2, 3, 4, 5, 6}, {2, 2, 2, 2, 2, 4}}, {"T", "T"});
  EXPECT_EQ(EstimatedSigma(six, 12), RoundEven(3.5f / 2.534f, 3));
}

TEST(EstimatedSigma, MovingRangesTimes0887) {
  SharedState s =
      Subgroups({{5.0f}, {5.4f}, {5.1f}, {5.9f}, {5.5f}}, {"T", "T", "F", "T", "T"}, "MVG");
  const float sigma = EstimatedSigma(s, 4);
  EXPECT_EQ(s.subgroupRange[1], 0.0f);
  EXPECT_NEAR(s.subgroupRange[3], 0.3f, 1e-6);
  // Summed: b = 2, 4, 5 (status T): .4 + .8 + .4, over n - 1 = 3.
  EXPECT_FLOAT_EQ(s.averageRange, 1.6f / 3);
  EXPECT_EQ(sigma, RoundEven(s.averageRange * 0.887f, 3));
  // Moving ranges of 1 throughout: the factor itself shows.
  SharedState ones = Subgroups({{5}, {6}, {5}, {6}, {5}}, {"T", "T", "T", "T", "T"}, "MVG");
  EXPECT_EQ(EstimatedSigma(ones, 5), 0.887f);
  EXPECT_FLOAT_EQ(ones.averageRange, 1.0f);
}

TEST(EstimatedSigma, AverageRangeZeroIsDivisionByZero) {
  SharedState s = Subgroups({{3, 3, 3}, {4, 4, 4}}, {"T", "T"});
  EXPECT_EQ(ErrorOf([&] { EstimatedSigma(s, 6); }), err::kDivisionByZero);
}

// ---- tolerance limits and actual percentages ---------------------------------------------------

TEST(Specification, FaultsAndSides) {
  EXPECT_EQ(CheckSpecification(NoValue, NoValue, NoValue), SpecificationFault::kNothingGiven);
  EXPECT_EQ(CheckSpecification(NoValue, 2, 1), SpecificationFault::kLimitsWithoutNominal);
  EXPECT_EQ(CheckSpecification(5, NoValue, NoValue), SpecificationFault::kNoLimit);
  EXPECT_EQ(CheckSpecification(NoValue, 2, NoValue), SpecificationFault::kNone);
  EXPECT_EQ(CheckSpecification(5, 0.1f, NoValue), SpecificationFault::kNone);

  const Specification two = MakeSpecification(10.0f, 0.304f, 0.196f, 2);
  EXPECT_TRUE(two.twoSided);
  EXPECT_EQ(two.countUpper, 10.3f);
  EXPECT_EQ(two.countLower, 9.8f);
  EXPECT_FLOAT_EQ(two.upper, 10.304f);
  // A nominal with only its plus tolerance: one-sided on the upper side, limit nominal + tol.
  const Specification plus_only = MakeSpecification(10.0f, 0.3f, NoValue, 2);
  EXPECT_FALSE(plus_only.twoSided);
  EXPECT_TRUE(plus_only.hasUpper);
  EXPECT_FALSE(plus_only.hasLower);
  EXPECT_FLOAT_EQ(plus_only.upper, 10.3f);
}

TEST(ActualPercentages, CountsStrictlyOutsideTheRoundedLimits) {
  const MeasurementList m = List({9.79f, 9.8f, 10.0f, 10.3f, 10.31f, 10.5f});
  const ActualResult r = ActualPercentages(m, 6, MakeSpecification(10.0f, 0.3f, 0.2f, 2), 2);
  EXPECT_EQ(r.low, 9.79f);
  EXPECT_EQ(r.high, 10.5f);
  EXPECT_EQ(r.range, 0.71f);
  EXPECT_EQ(r.pctBelow, 16.667f);
  EXPECT_EQ(r.pctAbove, 33.333f);
  const ActualResult upper =
      ActualPercentages(m, 6, MakeSpecification(NoValue, 10.2f, NoValue, 2), 2);
  EXPECT_EQ(upper.pctBelow, 0.0f);
  EXPECT_EQ(upper.pctAbove, 50.0f);
}

// ---- cells ----------------------------------------------------------------------------------

TEST(Cells, AutomaticExample) {
  const MeasurementList m = List({10, 12, 13, 15, 18, 20, 21, 25, 30, 33});
  const Cells c = AutomaticCells(m, 10, 5, 10, 23, 0);
  EXPECT_EQ(c.cellWidth, 5.0f);
  EXPECT_EQ(c.firstBoundary, 9.5f);
  const float bounds[] = {9.5f, 14.5f, 19.5f, 24.5f, 29.5f, 34.5f};
  const double mids[] = {0, 12, 17, 22, 27, 32};
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(c.boundary[i], bounds[i]) << i;
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(c.midvalue[i], mids[i]) << i;
  const float freq[] = {0, 3, 2, 2, 1, 2};  // 10 in cell 1, 33 in cell 5
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(c.freq[i], freq[i]) << i;
  EXPECT_EQ(c.maxFreq, 3);
}

TEST(Cells, AutomaticWholeMultipleGainsAUnitAndMarginRounds) {
  const MeasurementList m = List({10, 35});
  const Cells c = AutomaticCells(m, 2, 5, 10, 25, 0);
  EXPECT_EQ(c.cellWidth, 6.0f);
  EXPECT_EQ(c.firstBoundary, 7.5f);  // margin (30 - 25) / 2 = 2.5 rounds to 3: 10 - 3 + 0.5
}

TEST(Cells, AutomaticAllEqualSpreadsAroundTheValue) {
  const MeasurementList m = List({4.2f, 4.2f, 4.2f});
  const Cells c = AutomaticCells(m, 3, 5, 4.2f, 0, 1);
  EXPECT_FLOAT_EQ(c.cellWidth, 0.1f);
  EXPECT_FLOAT_EQ(c.firstBoundary, 3.95f);  // margin RoundDecimals(0.25, 1) = 0.3
  EXPECT_EQ(c.freq[3], 3.0f);
  EXPECT_EQ(c.maxFreq, 3);
}

TEST(Cells, ValueOnABoundaryBelongsToTheCellBelow) {
  const MeasurementList m = List({14.5f, 14.6f});
  const Cells c = CellsByBoundary(m, 2, 5, 5, 9.5f, 1);
  EXPECT_EQ(c.freq[1], 1.0f);
  EXPECT_EQ(c.freq[2], 1.0f);
}

TEST(Cells, ByMidvalueHalfwayGoesToTheEvenCell) {
  // Midvalues 10, 12, 14, ...: 13 is halfway between cells 2 and 3 and counts in cell 2; 11 is
  // halfway between cells 1 and 2 and counts in cell 2 too.
  const MeasurementList m = List({13, 11, 15});
  const Cells c = CellsByMidvalue(m, 3, 6, 2, 10, 0);
  EXPECT_EQ(c.freq[2], 2.0f);
  EXPECT_EQ(c.freq[4], 1.0f);  // 15 halfway between 3 and 4
  EXPECT_FLOAT_EQ(c.boundary[0], 9.0f);
  EXPECT_EQ(c.midvalue[6], 20.0);
}

TEST(Cells, MissingAllMeasurementsAndZeroWidth) {
  const MeasurementList m = List({1, 2, 3});
  const Cells c = CellsByBoundary(m, 3, 5, 1, 100, 0);
  EXPECT_EQ(c.maxFreq, 0);
  // Far outside the cells the count is left out instead of overflowing the cell index.
  EXPECT_EQ(CellsByMidvalue(List({1e9f}), 1, 5, 0.001f, 0, 3).maxFreq, 0);
  EXPECT_EQ(ErrorOf([&] { CellsByMidvalue(m, 3, 5, 0, 1, 0); }), err::kDivisionByZero);
  EXPECT_EQ(ErrorOf([&] { CellsByBoundary(m, 3, 5, 0, 1, 0); }), err::kDivisionByZero);
}

// ---- curve, tail areas, percentages, indices ------------------------------------------------

// The closed form of the skewed curve's integral (reference_figures.py).
double ReferenceTail(double a, double b, double c) {
  auto Phi = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
  auto phi = [](double z) { return std::exp(-z * z / 2) / std::sqrt(2 * M_PI); };
  return Phi(b) - Phi(a) + c / 6 * (phi(b) * (1 - b * b) - phi(a) * (1 - a * a));
}

TEST(Curve, DensityIsNormalOrGramCharlier) {
  for (float z : {-3.0f, -1.0f, 0.0f, 0.5f, 2.5f}) {
    const double phi = std::exp(-z * z / 2.0) / std::sqrt(2 * M_PI);
    EXPECT_NEAR(CurveDensity(z, 0), phi, 1e-6) << z;
    EXPECT_NEAR(CurveDensity(z, 0.8f), phi * (1 + 0.8 / 6 * (z * z * z - 3 * z)), 1e-6) << z;
  }
  // Where e^(z^2 / 2) leaves the single's range the density is 0, never an overflow.
  EXPECT_EQ(CurveDensity(20.0f, 1.0f), 0.0f);
  EXPECT_EQ(CurveDensity(-1e20f, 1.0f), 0.0f);
}

TEST(Curve, TailAreas) {
  EXPECT_NEAR(TailArea(-4, -3, 0) * 100, 0.131823, 1e-4);  // 0.135 less the part below -4
  EXPECT_NEAR(TailArea(1.5f, 4, 0.8f) * 100, 8.809414, 1e-3);
  EXPECT_NEAR(TailArea(-4, 0.7f, -0.6f), ReferenceTail(-4, 0.7, -0.6), 1e-5);
}

TEST(Curve, RefinementEndsWhereTheIntegralCrossesZero) {
  // With c = 1 the integral from -4 to about -1.909 is close to 0, and |S - previous| <=
  // |0.00001 S| is never met in single precision: the refinement stops at its bound.
  int intervals = 0;
  const float s = TailArea(-4, -1.909f, 1.0f, &intervals);
  EXPECT_LE(intervals, kTailAreaMaxIntervals);
  EXPECT_NEAR(s, ReferenceTail(-4, -1.909, 1.0), 1e-5);
  EXPECT_NEAR(s * 100, 0.0, 0.005);  // shown as 0.00
}

Specification CapSpec() { return MakeSpecification(10.0f, 0.3f, 0.2f, 2); }

std::vector<float> CapSet() {
  return {10.02f, 9.95f,  10.11f, 10.07f, 9.98f,  10.04f, 10.15f, 9.91f,  10.03f,
          10.08f, 10.00f, 10.12f, 9.97f,  10.05f, 10.09f, 9.94f,  10.01f, 10.21f,
          10.06f, 9.99f,  10.13f, 10.04f, 9.96f,  10.10f, 10.02f};
}

TEST(Capability, FiguresAgreeWithTheIndependentComputation) {
  const Moments mo = ComputeMoments(List(CapSet()), 25, 2);
  EXPECT_EQ(mo.mean, 10.041f);
  EXPECT_EQ(mo.sigma, 0.072f);
  EXPECT_NEAR(mo.skewness, 0.277350, 1e-4);
  EXPECT_NEAR(mo.kurtosis, -0.528386, 1e-4);
  const IndexResult ix = Indices(CapSpec(), mo.mean, mo.sigma);
  EXPECT_NEAR(ix.capRatio, 0.864000, 1e-5);
  EXPECT_NEAR(ix.cpIndex, 1.157407, 1e-5);
  EXPECT_NEAR(ix.cpkIndex, 1.115741, 1e-5);
  EXPECT_NEAR(ix.zMin, 3.347222, 1e-5);
  const EstimatedResult normal = EstimatedPercentages(CapSpec(), mo.mean, mo.sigma, 0);
  EXPECT_NEAR(normal.pctBelow, 0.037646, 2e-5);
  EXPECT_NEAR(normal.pctAbove, 0.012915, 2e-5);
  // The skewed curve dips below zero in the lower tail; the clamp keeps the result at 0.
  const EstimatedResult skewed = EstimatedPercentages(CapSpec(), mo.mean, mo.sigma, mo.skewness);
  EXPECT_EQ(skewed.pctBelow, 0.0f);
  EXPECT_NEAR(skewed.pctAbove, 0.037747, 2e-5);
  EXPECT_LT(EstimatedPercentages(CapSpec(), mo.mean, mo.sigma, mo.skewness, false).pctBelow, 0);
}

TEST(Capability, CpkZeroOnAndOutsideALimit) {
  const Specification spec = CapSpec();                  // limits 9.8 and 10.3
  EXPECT_EQ(Indices(spec, 9.8f, 0.05f).cpkIndex, 0.0f);  // on the lower limit: CPL 0
  EXPECT_NEAR(Indices(spec, 9.81f, 0.05f).cpkIndex, 0.01 / 0.15, 1e-5);
  const IndexResult outside = Indices(spec, 10.4f, 0.05f);
  EXPECT_EQ(outside.cpkIndex, 0.0f);
  EXPECT_EQ(outside.zMin, 0.0f);
  EXPECT_NEAR(outside.cpIndex, 0.5 / 0.3, 1e-5);  // still computed
  const Specification lower = MakeSpecification(NoValue, NoValue, 9.8f, 2);
  EXPECT_EQ(Indices(lower, 9.8f, 0.05f).cpkIndex, 0.0f);
  EXPECT_NEAR(Indices(lower, 10.1f, 0.05f).cpkIndex, 2.0, 1e-5);
}

TEST(Capability, OneToleranceIsOneSided) {
  // A nominal with its plus tolerance only: Cpk, Z min and the percentage from the upper side.
  const Specification spec = MakeSpecification(10.0f, 0.3f, NoValue, 2);
  const IndexResult ix = Indices(spec, 10.0f, 0.05f);
  EXPECT_NEAR(ix.cpkIndex, 2.0, 1e-5);
  EXPECT_EQ(ix.capRatio, 0.0f);
  const EstimatedResult e = EstimatedPercentages(spec, 10.15f, 0.05f, 0);
  EXPECT_EQ(e.pctBelow, 0.0f);
  EXPECT_NEAR(e.pctAbove, 100 * ReferenceTail(3, 4, 0), 1e-4);
}

TEST(Capability, LimitsFarOutAndZeroTolerance) {
  const EstimatedResult far = EstimatedPercentages(CapSpec(), 10.05f, 0.01f, 0);
  EXPECT_EQ(far.pctBelow, 0.0f);
  EXPECT_EQ(far.pctAbove, 0.0f);
  const EstimatedResult beyond = EstimatedPercentages(CapSpec(), 11.0f, 0.01f, 0);
  EXPECT_EQ(beyond.pctAbove, 100.0f);
  EXPECT_EQ(ErrorOf([] { Indices(MakeSpecification(10.0f, 0, 0, 2), 10.0f, 0.1f); }),
            err::kDivisionByZero);
  EXPECT_EQ(ErrorOf([] { EstimatedPercentages(CapSpec(), 10.0f, 0, 0); }), err::kDivisionByZero);
}

}  // namespace
}  // namespace tv::spreadstat
