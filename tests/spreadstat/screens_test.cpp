// SPREADSTAT end to end on the headless platform: the histogram screen and the capability panel
// for fixed data sets (golden text grids and pictures on a colour and a Hercules display), the
// state handed on, the refusals of a state that cannot be analysed, and the division-by-zero
// screen.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/database_records.h"
#include "tests/spreadstat/fixture.h"

namespace tv::spreadstat {
namespace {

using testing::CapSet;
using testing::CapStudy;
using testing::ControlStudy;
using testing::Row;
using testing::RunSpreadstat;

// Screen rows are counted from 1, while the substr offsets in the tests count from 0, so
// substr(28, ...) starts at column 29. Index 0 is the screen shown while the program waits for its
// first key; a capability run shows its curve choice there, so its panel is read at index 1 with
// RowCap.
std::string Row1(const testing::Run& r, int row) { return Row(r.result, 0, row); }
// Row of the result screen of a capability run that chose the normal curve with F1.
std::string RowCap(const testing::Run& r, int row) { return Row(r.result, 1, row); }

// ---- golden screens -------------------------------------------------------------------------

struct GoldenCase {
  // Serves both as the test name and as part of the golden file name, so it must be unique in the
  // table and keep to letters, digits and underscores, which is what googletest accepts in a
  // parameter name.
  const char* name;
  // A function rather than a finished state: the test calls it once per display, so each run
  // starts from a newly built state.
  std::function<SharedState()> state;
  const char* keys = "<F2>";
  // One snapshot is taken per key read, so this must equal the number of keys: 1 for "<F2>", 2 for
  // "<F1><F2>".
  std::size_t shots = 1;  // the screen compared is the last of them
};

// googletest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// The state is taken by value, so the change stays in the returned copy.
SharedState WithDisplay(SharedState s, const char* display) {
  s.DisplayType = display;
  return s;
}

class GoldenScreens : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenScreens, TextAndPicture) {
  const GoldenCase& c = GetParam();
  // Each case has four golden files, a text and a picture for "C" and for "H". A failed ASSERT
  // leaves the whole test, so a fatal failure on "C" means "H" is not run.
  for (const char* display : {"C", "H"}) {
    testkit::WorkDir dir;
    const testing::Run r = RunSpreadstat(WithDisplay(c.state(), display), c.keys, &dir);
    // Snapshots written to files: the last one is kept in memory.
    char file[32], after[32];
    // The picture is read from the numbered file and the text from snapshots.back(). The two
    // belong to the same screen only if no snapshot follows number `shots`, which the assertion on
    // the next number checks. With shots = 2 the picture is 0002.png and 0003.txt must not exist.
    std::snprintf(file, sizeof file, "snaps/%04zu.png", c.shots);
    std::snprintf(after, sizeof after, "snaps/%04zu.txt", c.shots + 1);
    ASSERT_FALSE(dir.Exists(after));
    const std::string name = std::string("spreadstat/") + c.name + "_" + display;
    // CompareGolden returns an empty string on a match; comparing with "" puts any difference it
    // reports into the test output.
    EXPECT_EQ(testkit::CompareGolden(name + ".txt", r.result.snapshots.back().text), "");
    const std::string picture = dir.Read(file);
    ASSERT_FALSE(picture.empty());
    EXPECT_TRUE(testkit::CompareGolden(name + ".png", picture).empty())
        << name << ".png differs (GENERATE=1 rewrites it; look at both pictures)";
  }
}

// cellSpec holds six numbers, each closed by a slash: cell mode (1 automatic, 2 midvalues, 3
// boundaries), start, cell width, a flag for a given range, and the low and high ends of that
// range.
SharedState CapHistogram(const char* cellSpec) {
  SharedState s = CapStudy(CapSet(), "HIS");
  s.cellSpec = cellSpec;
  return s;
}

SharedState UpperOnly() {
  SharedState s = CapStudy(CapSet(), "CAP");
  s.specNominal = NoValue;
  s.specLower = NoValue;
  // Without a nominal value this is the limit itself, not a tolerance: the panel test expects z =
  // (10.25 - 10.041) / .072. With a nominal of 10.00 a value of 0.30 here would mean the limit
  // 10.30.
  s.specUpper = 10.25f;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, GoldenScreens,
    ::testing::Values(
        GoldenCase{"histogram_auto", [] { return CapHistogram("1/0/0/0/0/0/"); }},
        // Midvalues 9.9, 9.95, ...: the heading style of the midvalue mode.
        GoldenCase{"histogram_midvalue", [] { return CapHistogram("2/9.9/.05/0/0/0/"); }},
        // Boundaries from 9.895 in steps of .04, ten cells; the limits 9.8 and 10.3 fall outside.
        GoldenCase{"histogram_boundary",
                   [] {
                     SharedState s = CapHistogram("3/9.895/.04/0/0/0/");
                     // Ten cells of .04 from 9.895 end at 10.295, which leaves 10.3 just outside
                     // on the right and 9.8 outside on the left.
                     s.cellCount = 10;
                     return s;
                   }},
        // A control chart study of five subgroups with the estimated standard deviation, the
        // tolerance limit markers inside the cells.
        GoldenCase{"histogram_control_estimated",
                   [] {
                     SharedState s = ControlStudy(testing::CapSetSubgroups());
                     s.sigmaMethod = "E";
                     // The nominal and the two tolerances give limits of 9.90 and 10.20.
                     s.specNominal = 10.05f;
                     s.specUpper = 0.15f;
                     s.specLower = 0.15f;
                     s.cellCount = 12;
                     return s;
                   }},
        GoldenCase{"capability", [] { return CapStudy(CapSet(), "CAP"); }, "<F1><F2>", 2},
        GoldenCase{"capability_upper_only", UpperOnly, "<F1><F2>", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the state handed on --------------------------------------------------------------------

// Resets the fields the capability analysis may write to those of `from`.
SharedState WithoutWritable(SharedState s, const SharedState& from) {
  // The fields the analysis may change are set back to their input values, so that a single == on
  // the whole state reveals a change in any other field it compares. Each field added here is one
  // that HandOn no longer guards; add one only when SPREADSTAT is really meant to write it.
  s.analysisMode = from.analysisMode;
  s.runOption = from.runOption;
  s.subgroupRange = from.subgroupRange;
  s.measurements = from.measurements;
  s.sigmaMethod = from.sigmaMethod;
  s.averageRange = from.averageRange;
  s.cellCount = from.cellCount;
  s.cellSpec = from.cellSpec;
  return s;
}

TEST(HandOn, OnlyTheWritableFieldsChange) {
  // Subgroups 1, 3 and 5 are the counted ones. Their readings are packed without gaps: 1 and 3
  // fill measurements 1 to 10, so measurement 11 is the first reading of subgroup 5.
  SharedState in = ControlStudy(testing::CapSetSubgroups(), {"T", "F", "T", "S", "T"});
  in.sigmaMethod = "E";
  // This and the next three fields get values that differ from a blank state, so that a field
  // dropped or cleared on the way through the state file makes the comparison below fail.
  in.sampleDates[7] = "07-07-1991";
  in.reservedInt19 = 77;
  in.reservedBytes59 = {1, 2, 3, 4};
  in.further = "fields of other programs";
  const testing::Run r = RunSpreadstat(in, "<F2>");
  ASSERT_TRUE(r.handed_on);
  EXPECT_EQ(r.result.starts, std::vector<std::string>{"state CHARTSUM TVSTATE.DAT"});
  EXPECT_EQ(r.state.runOption, 4);
  EXPECT_EQ(r.state.cellSpec, "");
  // Three subgroups of five were gathered; the average range covers the "T" subgroups only.
  EXPECT_EQ(r.state.measurements[11], in.X[5][1]);
  EXPECT_FLOAT_EQ(r.state.averageRange,
                  (in.subgroupRange[1] + in.subgroupRange[3] + in.subgroupRange[5]) / 3);
  // The order of the arguments matters: the output state is the one patched, and the untouched
  // input is what it is compared with.
  EXPECT_TRUE(WithoutWritable(r.state, in) == in) << "a field SPREADSTAT may not write changed";
  // The last screen before the start.
  EXPECT_NE(r.result.final_screen.text.find("LOADING MAIN PROGRAM"), std::string::npos);
  EXPECT_EQ(testkit::RunResult::Row(r.result.final_screen, 12).substr(34, 11), "PLEASE WAIT");
  EXPECT_EQ(testkit::RunResult::Row(r.result.final_screen, 14).substr(29, 20),
            "LOADING MAIN PROGRAM");
}

TEST(HandOn, MovingStatisticsGoToMovesum) {
  // The study type "MVG" decides the program started afterwards: MOVESUM here, where the other
  // studies in these tests go to CHARTSUM. The six subgroups hold one reading each, so the spread
  // has to come from the differences between neighbours.
  SharedState in = ControlStudy({{5.0f}, {5.4f}, {5.1f}, {5.9f}, {5.5f}, {5.2f}}, {}, "MVG");
  in.sigmaMethod = "E";
  const testing::Run r = RunSpreadstat(in, "<F2>");
  EXPECT_EQ(r.result.starts, std::vector<std::string>{"state MOVESUM TVSTATE.DAT"});
  EXPECT_EQ(Row1(r, 3).substr(56, 5), "PDT: ");
  // Moving ranges .4 .3 .8 .4 .3 over n - 1 = 5 (.44), times 0.887, to three decimals: .390.
  EXPECT_EQ(Row1(r, 7).substr(0, 20), "STD DEV EST.:  0.390");
  // The readings are singles, and 5.4f - 5.0f is not exactly .4, hence a tolerance instead of
  // equality.
  EXPECT_NEAR(r.state.averageRange, 0.44, 1e-6);
}

TEST(HandOn, CapabilityStudyWithEstimateShowsActualAndHandsBackA) {
  SharedState in = CapStudy(CapSet(), "CAP");
  // A capability study has no subgroup ranges to estimate from, so "E" is overridden: the label
  // must read ACT. and the state handed back must say "A", or the next program would name a method
  // that was not used.
  in.sigmaMethod = "E";
  const testing::Run r = RunSpreadstat(in, "<F1><F2>");
  EXPECT_EQ(RowCap(r, 6).substr(0, 20), "STD DEV ACT.:  0.072");
  EXPECT_EQ(r.state.sigmaMethod, "A");
}

TEST(HandOn, ControlStudyEstimateUsesD2OfTheSubgroupSize) {
  // Subgroups of five: sigma = R-bar / 2.326; of six: R-bar / 2.534.
  SharedState five =
      ControlStudy({{10, 12, 11, 13, 10}, {11, 11, 14, 12, 12}, {9, 12, 10, 11, 10}});
  five.sigmaMethod = "E";
  // With no decimals the statistic still shows one place, so 1.29 appears as 1.3. That is enough
  // to tell the divisors apart: 3 / 2.534 would show 1.2 here, and 3.5 / 2.326 would show 1.5 in
  // the second run.
  five.decimals = 0;
  five.intDigits = 3;
  five.specNominal = 11;
  five.specUpper = 4;
  five.specLower = 4;
  const testing::Run r5 = RunSpreadstat(five, "<F2>");
  EXPECT_EQ(Row1(r5, 7).substr(0, 19), "STD DEV EST.:   1.3");  // R-bar 3 / 2.326 = 1.29
  // The ranges are 4 and 3, giving the R-bar of 3.5; in the run before, all three subgroups have a
  // range of 3.
  SharedState six = ControlStudy({{10, 12, 11, 13, 10, 14}, {11, 11, 14, 12, 12, 11}});
  six.sigmaMethod = "E";
  six.decimals = 0;
  six.intDigits = 3;
  six.specNominal = 11;
  six.specUpper = 4;
  six.specLower = 4;
  const testing::Run r6 = RunSpreadstat(six, "<F2>");
  EXPECT_EQ(Row1(r6, 7).substr(0, 19), "STD DEV EST.:   1.4");  // R-bar 3.5 / 2.534 = 1.38
}

// ---- panel contents -------------------------------------------------------------------------

TEST(Panels, OneSidedUpperLeavesTheLowerRowsEmpty) {
  const testing::Run r = RunSpreadstat(UpperOnly(), "<F1><F2>");
  // Rows 3, 4 and 8 hold CAP.RATIO, CP. INDEX and the percentage below the specification, none of
  // which exists without a lower limit. The full width is compared with blanks, so a label left
  // without its figure fails too.
  for (int row : {3, 4, 8}) EXPECT_EQ(RowCap(r, row).substr(0, 26), std::string(26, ' ')) << row;
  for (int row : {16, 18}) EXPECT_EQ(RowCap(r, row).substr(52, 28), std::string(28, ' ')) << row;
  // z = (10.25 - 10.041) / .072 = 2.903: 0.18 % above (reference_figures.py).
  EXPECT_EQ(RowCap(r, 9).substr(0, 23), "% > SPEC. :  0.18  EST.");
  EXPECT_EQ(RowCap(r, 3).substr(28, 20), "UPPER SPEC.: 10.25  ");
  // 10.041 + 3 x .072 = 10.257, shown with two decimals.
  EXPECT_EQ(RowCap(r, 17).substr(52, 22), "XB + 3 STD DEV =10.26 ");
}

TEST(Panels, NominalWithOneToleranceIsOneSided) {
  // Unlike UpperOnly, the nominal value stays, so specUpper is a tolerance and the limit is 10.00
  // + 0.30 = 10.30. CPK then rests on the distance to that one limit, since there is no lower one
  // to take the smaller of.
  SharedState s = CapStudy(CapSet(), "CAP");
  s.specLower = NoValue;  // 10.00 +0.30 only
  const testing::Run r = RunSpreadstat(s, "<F1><F2>");
  EXPECT_EQ(RowCap(r, 3).substr(0, 26), std::string(26, ' '));  // no CAP.RATIO
  EXPECT_EQ(RowCap(r, 4).substr(0, 26), std::string(26, ' '));  // no CP. INDEX
  EXPECT_EQ(RowCap(r, 5).substr(0, 18), "CPK       :  1.199");  // (10.3 - 10.041) / .216
  EXPECT_EQ(RowCap(r, 8).substr(0, 26), std::string(26, ' '));
  EXPECT_EQ(RowCap(r, 5).substr(28, 26), std::string(26, ' '));  // no TOLERANCE - line
  EXPECT_EQ(RowCap(r, 4).substr(28, 19), "TOLERANCE +:  0.30 ");
}

TEST(Panels, LongCompanyNameStartsInColumnOne) {
  SharedState s = CapStudy(CapSet(), "HIS");
  // Centring by (60 - length) / 2 gives 0 for 59 characters in whole numbers, but the first column
  // is 1, so the start has to be raised to 1 or the name would lose its first character.
  s.CompanyName = std::string(59, 'N');
  EXPECT_EQ(Row1(RunSpreadstat(s, "<F2>"), 1).substr(0, 59), s.CompanyName);
  s.CompanyName = "ACME";
  EXPECT_EQ(Row1(RunSpreadstat(s, "<F2>"), 1).substr(26, 6), " ACME ");  // (60 - 4) / 2 = 28
}

// Values whose last decimal unit reaches 2^23 of the single: the specification and the limits the
// readings are counted against are the values given, not a unit off.
TEST(Panels, LargeValuesKeepTheirDigits) {
  const struct {
    const char* name;
    std::vector<float> readings;
    // One tolerance serves both sides, so the limits are nominal - tolerance and nominal +
    // tolerance.
    float nominal, tolerance;
    int intDigits, decimals;
    const char* spec;   // row 3 from column 29
    // A histogram marks its percentages ACT. because they are shares of the readings: one of eight
    // is 12.50, one of four is 25.00. The normal curve on the capability panel gives EST. figures
    // instead.
    const char* below;  // row 8
    const char* above;  // row 9
    // clang-format off
  } cases[] = {
      // Limits 8999998 and 9000004: one reading below, one above.
      {"nine million and one",
       {8999997, 8999999, 9000000, 9000001, 9000001, 9000002, 9000003, 9000005},
       9000001, 3, 7, 0, "SPEC. VALUE: 9000001.", "% < SPEC. : 12.50  ACT.", "% > SPEC. : 12.50  ACT."},
      // Limits 98765.28 and 98765.58: 98765.59 lies above.
      {"hundredths of 98765",
       {98765.30f, 98765.43f, 98765.50f, 98765.59f},
       98765.43f, 0.15f, 5, 2, "SPEC. VALUE: 98765.43", "% < SPEC. :  0.00  ACT.", "% > SPEC. : 25.00  ACT."},
  };
  // clang-format on
  for (const auto& c : cases) {
    SharedState s = CapStudy(c.readings, "HIS");
    // From 2^23 = 8388608 on, neighbouring singles are 1 apart, so 9000001 has no room for a
    // fraction. Near 98765 the step is 1/128, about .008, barely finer than the last decimal
    // shown; an extra rounding in the limit could move 98765.59 to the wrong side of 98765.58.
    s.specNominal = c.nominal;
    s.specUpper = s.specLower = c.tolerance;
    s.intDigits = static_cast<std::int16_t>(c.intDigits);
    s.decimals = static_cast<std::int16_t>(c.decimals);
    // Five is the smallest cell count the histogram accepts.
    s.cellCount = 5;
    const testing::Run r = RunSpreadstat(s, "<F2>");
    EXPECT_EQ(Row1(r, 3).substr(28, std::string(c.spec).size()), c.spec) << c.name;
    EXPECT_EQ(Row1(r, 8).substr(0, 23), c.below) << c.name;
    EXPECT_EQ(Row1(r, 9).substr(0, 23), c.above) << c.name;
  }
}

TEST(Panels, NoDataInCells) {
  // The first cell starts at 20, far above readings that lie around 10, so every cell stays empty.
  // The screen must say so rather than fail on the empty cells.
  const testing::Run r = RunSpreadstat(CapHistogram("3/20/.05/0/0/0/"), "<F2>");
  EXPECT_EQ(Row1(r, 19).substr(6, 24), "<<< NO DATA IN CELLS >>>");
  EXPECT_EQ(Row1(r, 14).substr(67, 3), "  0");
}

TEST(KeyLoop, OtherKeysAreIgnoredAndOtherModesDrawNothing) {
  SharedState s = CapStudy(CapSet(), "HIS");
  const testing::Run r = RunSpreadstat(s, "<F1><Esc>x<F2>");
  // Four keys give four snapshots, and the single start shows that F1, Esc and x neither left the
  // screen nor started a program.
  EXPECT_EQ(r.result.snapshots.size(), 4u);
  EXPECT_EQ(r.result.starts.size(), 1u);
  // An unknown analysis mode is not refused: the screen stays blank and F2 still returns to
  // CHARTSUM.
  s.analysisMode = "XYZ";
  const testing::Run other = RunSpreadstat(s, "<F2>");
  EXPECT_EQ(other.result.snapshots.at(0).text.find_first_not_of(" \n"), std::string::npos);
  EXPECT_EQ(other.result.starts, std::vector<std::string>{"state CHARTSUM TVSTATE.DAT"});
}

TEST(KeyLoop, PrintsTheScreenAndAFormFeedThenReturns) {
  testkit::WorkDir dir;
  // The script holds "p" and no F2, so the start of CHARTSUM shows that printing ends the screen
  // by itself. The directory is passed in so that it can be searched for the output after the run.
  const testing::Run r = RunSpreadstat(CapStudy(CapSet(), "HIS"), "p", &dir);
  EXPECT_EQ(r.result.starts, std::vector<std::string>{"state CHARTSUM TVSTATE.DAT"});
  EXPECT_TRUE(dir.Exists("PRINT")) << "nothing reached the printer";
}

// ---- refusals, division by zero and overflow ------------------------------------------------

struct StopCase {
  const char* name;
  // Gets the valid histogram state by reference and either spoils single fields or replaces the
  // state altogether, as the cases built on ControlStudy do.
  std::function<void(SharedState&)> change;
  // Compared over its own length only, so a case may give just the beginning of the message.
  const char* message;      // row 22
  const char* before = "";  // the keys that reach the failing step
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class Stops : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stops, MessageThenF10ReturnsToTheCaller) {
  const StopCase& c = GetParam();
  SharedState s = CapStudy(CapSet(), "HIS");
  c.change(s);
  // F2 does nothing here; F10 leaves.
  const std::string before = c.before;
  const testing::Run r = RunSpreadstat(s, before + "<F2><F10>");
  // A key typed before the failing step takes one snapshot of its own and moves the message from
  // index 0 to 1. This counts `before` as a single key; a longer prefix would need its number of
  // keys here.
  const std::size_t at = before.empty() ? 0 : 1;
  // Stops before Row indexes a snapshot that was not taken: the message screen is seen twice, once
  // when F2 is read and once when F10 is.
  ASSERT_GE(r.result.snapshots.size(), at + 2) << c.name;
  EXPECT_EQ(Row(r.result, at, 22).substr(0, std::string(c.message).size()), c.message) << c.name;
  EXPECT_EQ(Row(r.result, at, 23).substr(0, 25), "<F10> TO RESTART PROGRAM.") << c.name;
  EXPECT_EQ(r.result.starts, std::vector<std::string>{"state CHARTSUM TVSTATE.DAT"}) << c.name;
  EXPECT_EQ(r.state.runOption, 4);
  // If F2 had already left the screen, F10 would remain unread and this count would be 1.
  EXPECT_EQ(r.result.keys_left, 0u);
}

// Arithmetic overflow ends in this message as well, so it does not by itself prove that a divisor
// was zero.
const char* kDivision = "DIVISION BY ZERO.  CHECK DATA ENTERED.";

INSTANTIATE_TEST_SUITE_P(
    Table, Stops,
    ::testing::Values(
        StopCase{"OneValue", [](SharedState& s) { s.countT = 1; }, kDivision},
        StopCase{"AllEqual",
                 [](SharedState& s) {
                   // The measurement list is addressed from 1; CapSet supplies 25 readings. Equal
                   // readings give a standard deviation of zero.
                   for (int i = 1; i <= 25; ++i) s.measurements[i] = 10.0f;
                 },
                 kDivision},
        StopCase{"ZeroCellWidth", [](SharedState& s) { s.cellSpec = "2/10/0/0/0/0/"; }, kDivision},
        StopCase{"AverageRangeZero",
                 [](SharedState& s) {
                   // Each subgroup is constant but their levels differ, so the readings as a whole
                   // do vary. Only the estimate from the average range is zero, which is why "E"
                   // must be set.
                   s = ControlStudy({{3, 3, 3}, {4, 4, 4}, {5, 5, 5}}, {}, "CTL");
                   s.sigmaMethod = "E";
                   s.decimals = 0;
                 },
                 kDivision},
        StopCase{"ZeroToleranceSum",
                 [](SharedState& s) {
                   // The capability screen asks for its curve first, so the zero tolerance sum is
                   // not met until F1 has been pressed; hence the "<F1>" in `before`.
                   s.analysisMode = "CAP";
                   s.specUpper = 0;
                   s.specLower = 0;
                 },
                 kDivision, "<F1>"},
        // Overflow takes the same path: a mean of 30000 with 5 decimals leaves 32 bits.
        StopCase{"RoundEvenOverflow",
                 [](SharedState& s) {
                   // 30000 x 10^5 is 3000000000, beyond the largest signed 32-bit value of
                   // 2147483647.
                   s.decimals = 5;
                   s.intDigits = 1;
                   for (int i = 1; i <= 25; ++i)
                     s.measurements[i] = 30000.0f + static_cast<float>(i);
                   s.specNominal = 30000;
                 },
                 kDivision},
        StopCase{"SubgroupSizeZero", [](SharedState& s) { s.subgroupSize = 0; },
                 "SUBGROUP SIZE IS NOT 1 TO 6.  CHECK DATA ENTERED."},
        StopCase{"NoSubgroupCounted", [](SharedState& s) { s.countT = 0; },
                 "NO SUBGROUP IS COUNTED."},
        // Counts no program writes: the same screen, not the end of the program.
        StopCase{"SubgroupSizeSeven", [](SharedState& s) { s.subgroupSize = 7; },
                 "SUBGROUP SIZE IS NOT 1 TO 6."},
        StopCase{"NegativeCount", [](SharedState& s) { s.countT = -3; }, "NO SUBGROUP IS COUNTED."},
        StopCase{"MoreThan1000",
                 [](SharedState& s) {
                   s.countT = 1001;
                   // Held at 100, the most that is accepted, so that the number of measurements is
                   // what gets refused.
                   s.subgroupCount = 100;
                 },
                 "MORE THAN 1000 MEASUREMENTS."},
        StopCase{"SubgroupCount101", [](SharedState& s) { s.subgroupCount = 101; },
                 "MORE THAN 100 SUBGROUPS."},
        StopCase{"CapabilityCells21",
                 [](SharedState& s) {
                   s.analysisMode = "CAP";
                   // The permitted cell count depends on the mode: 1 to 20 for "CAP", 5 to 12 for
                   // "HIS". Both ends are tried for each.
                   s.cellCount = 21;
                 },
                 "CELL COUNT IS NOT 1 TO 20."},
        StopCase{"StudyTypeNoDosName", [](SharedState& s) { s.studyType = "C/P"; },
                 "STUDYTYPE OUT OF RANGE."},
        StopCase{"FewerReadingsThanCounted",
                 [](SharedState& s) {
                   s = ControlStudy(testing::CapSetSubgroups(), {"T", "F", "T", "T", "T"});
                   // Four subgroups marked "T" supply 4 x 5 = 20 readings, while a count of five
                   // claims 25.
                   s.countT = 5;
                 },
                 "FEWER READINGS THAN COUNTED."},
        StopCase{"NegativeDecimals", [](SharedState& s) { s.decimals = -1; },
                 "DISPLAY FORMAT OUT OF RANGE."},
        StopCase{"TooManyDecimals", [](SharedState& s) { s.decimals = 7; },
                 "DISPLAY FORMAT OUT OF RANGE."},
        StopCase{"HistogramFourCells", [](SharedState& s) { s.cellCount = 4; },
                 "CELL COUNT IS NOT 5 TO 12."},
        StopCase{"HistogramThirteenCells", [](SharedState& s) { s.cellCount = 13; },
                 "CELL COUNT IS NOT 5 TO 12."},
        StopCase{"CapabilityNoCells",
                 [](SharedState& s) {
                   s.analysisMode = "CAP";
                   s.cellCount = 0;
                 },
                 "CELL COUNT IS NOT 1 TO 20."},
        StopCase{"NoSpecification",
                 [](SharedState& s) { s.specNominal = s.specUpper = s.specLower = NoValue; },
                 "NO SPECIFICATION GIVEN."},
        StopCase{"TwoLimitsWithoutNominal", [](SharedState& s) { s.specNominal = NoValue; },
                 "TWO LIMITS WITHOUT A SPECIFICATION VALUE."},
        StopCase{"CapabilityNominalOnly",
                 [](SharedState& s) {
                   // A nominal value alone is refused in this mode because the capability figures
                   // need at least one limit to measure against.
                   s.analysisMode = "CAP";
                   s.specUpper = s.specLower = NoValue;
                 },
                 "NO SPECIFICATION LIMIT GIVEN."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Stops, DivisionByZeroScreenGolden) {
  SharedState s = CapStudy(CapSet(), "HIS");
  for (int i = 1; i <= 25; ++i) s.measurements[i] = 10.0f;
  const testing::Run r = RunSpreadstat(s, "<F10>");
  EXPECT_EQ(
      testkit::CompareGolden("spreadstat/division_by_zero_C.txt", r.result.snapshots.at(0).text),
      "");
}

TEST(Stops, RunOption205ReturnsAtOnceAndResetsTheCells) {
  SharedState s = CapStudy(CapSet(), "HIS");
  s.runOption = 205;
  // Asks for midvalue cells, yet the run below must show the class headings of the automatic mode:
  // run option 205 sets the cell specification aside.
  s.cellSpec = "2/9.9/.05/0/0/0/";
  const testing::Run shown = RunSpreadstat(s, "<F2>");
  EXPECT_EQ(Row1(shown, 11).substr(43, 16), "CLASS     CLASS ");  // automatic cells
  for (int i = 1; i <= 25; ++i) s.measurements[i] = 10.0f;
  // The script is empty, so a division-by-zero screen that waited for F10 as in the Stops table
  // could not end normally. The refusal path is tried the same way with countT = 0.
  const testing::Run r = RunSpreadstat(s, "");
  EXPECT_EQ(r.result.exit_code, kExitOk) << "waited for a key";
  EXPECT_EQ(r.result.starts, std::vector<std::string>{"state CHARTSUM TVSTATE.DAT"});
  s.countT = 0;
  EXPECT_EQ(RunSpreadstat(s, "").result.starts.size(), 1u) << "a refusal waited for a key";
}

// ---- start-up helpers -----------------------------------------------------------------------

TEST(StartUp, CellSpecDecoding) {
  struct Case {
    const char* text;
    // The mode number becomes a letter: 1 is 'A', 2 is 'M', 3 is 'B', and anything else falls back
    // to 'A'.
    char mode;
    float start, width, given, low, high;
  };
  // clang-format off
  const Case cases[] = {
      {"1/0/0/0/0/0/", 'A', 0, 0, 0, 0, 0},
      {"2/9.9/.05/1/9.5/10.5/", 'M', 9.9f, 0.05f, 1, 9.5f, 10.5f},
      {"3/-1.5/0.25/0/0/0/", 'B', -1.5f, 0.25f, 0, 0, 0},
      {"", 'A', 0, 0, 0, 0, 0},  // the return to the caller leaves it empty
      {"0/1/1/0/0/0/", 'A', 1, 1, 0, 0, 0},
      {"5/1/1/0/0/0/", 'A', 1, 1, 0, 0, 0},
      {"-2/1/1/0/0/0/", 'A', 1, 1, 0, 0, 0},
      {"2.4/1/1/", 'M', 1, 1, 0, 0, 0},
      {"1E99/1/1/0/0/0/", 'A', 1, 1, 0, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Bad input is decoded, not rejected. Modes 0, 5, -2 and 1E99 turn into 'A' but keep the start
    // and width given, 2.4 counts as 2, and fields missing at the end read as 0.
    const CellSpec d = DecodeCellSpec(c.text);
    EXPECT_EQ(d.cellMode, c.mode) << c.text;
    // Exact equality is intended: the text ".05" must give the same single as the literal 0.05f.
    EXPECT_EQ(d.cellStart, c.start) << c.text;
    EXPECT_EQ(d.cellWidthGiven, c.width) << c.text;
    EXPECT_EQ(d.rangeGiven, c.given) << c.text;
    EXPECT_EQ(d.rangeLow, c.low) << c.text;
    EXPECT_EQ(d.rangeHigh, c.high) << c.text;
  }
}

TEST(StartUp, DisplayFormats) {
  // The arguments are integer digits and decimals. The value formats here come out 8 characters
  // wide and the statistic formats 9, padded with blanks where the digits are fewer, so that
  // columns line up. A statistic has one place more than a value; with four decimals asked for,
  // they show four and three.
  EXPECT_EQ(ValueFormat(4, 4), "####.###");
  EXPECT_EQ(StatFormat(4, 4), "####.####");
  EXPECT_EQ(ValueFormat(2, 3), "##.###  ");
  EXPECT_EQ(StatFormat(2, 3), "##.####  ");
  // Has the extra decimal place of a statistic but no padding.
  EXPECT_EQ(CellFormat(2, 3), "##.####");
  EXPECT_EQ(ValueFormat(3, 0), "###.    ");
}

TEST(StartUp, ScreenGeometryAndCursor) {
  for (const char* display : {"C", "H"}) {
    SharedState s = CapStudy(CapSet(), "HIS");
    s.DisplayType = display;
    const testing::Run r = RunSpreadstat(s, "<F2>");
    // Besides the colours, this text names the cursor state and the graphics mode, which the
    // screen text cannot show.
    const std::string& colours = r.result.snapshots.at(0).colours;
    EXPECT_NE(colours.find("hidden"), std::string::npos) << display;
    // The conversion to std::string makes this compare characters; == on two const char* would
    // compare addresses.
    EXPECT_NE(colours.find(std::string(display) == "C" ? "cga640" : "hercules"), std::string::npos)
        << display;
  }
}

}  // namespace
}  // namespace tv::spreadstat
