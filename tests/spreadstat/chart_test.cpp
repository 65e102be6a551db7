// The curve choice before a capability analysis and the capability chart: the choice's keys and
// its limit on the skewness, the chart's range (automatic, handed over, widened) and vertical
// scale, the bars cut to the range and the curve kept above the axis, read back from the pictures
// of the screens.
#include <gtest/gtest.h>

#include <cstdio>

#include "foundation/database_records.h"
#include "foundation/format.h"
#include "tests/spreadstat/fixture.h"
#include "tests/testkit/png_read.h"

namespace tv::spreadstat {
namespace {

using testing::CapSet;
using testing::CapStudy;
using testing::Row;
using testing::RunSpreadstat;

// Twelve readings with a skewness of exactly 1.25 (sigma 2, no decimals).
std::vector<float> SkewedAtTheLimit() { return {1, 0, 4, 1, 2, 7, 1, 1, 2, 0, 4, 1}; }
// Twelve readings with a skewness of 1.05 (mean 2.8, sigma 2.6).
std::vector<float> SkewedBelowTheLimit() { return {6, 3, 2, 9, 3, 0, 1, 1, 0, 1, 3, 4}; }

SharedState WholeUnits(const std::vector<float>& readings) {
  SharedState s = CapStudy(readings, "CAP");
  s.decimals = 0;
  s.intDigits = 2;
  s.specNominal = 3;
  s.specUpper = 9;
  s.specLower = 9;
  s.cellCount = 6;
  return s;
}

// Row of the last screen (a run that writes its snapshots to files keeps only the last).
std::string LastRow(const testing::Run& r, int row) {
  return testkit::RunResult::Row(r.result.snapshots.back(), row);
}

// The pixels of a snapshot written to the work directory's "snaps" folder.
struct Picture {
  testkit::Decoded png;
  bool Lit(int x, int y) const {
    if (x < 0 || y < 0 || x >= png.width || y >= png.height) return false;
    return png.samples[(static_cast<std::size_t>(y) * png.width + x) * png.channels()] != 0;
  }
};
Picture SnapshotPicture(testkit::WorkDir& dir, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "/snaps/%04d.png", number);
  return Picture{testkit::ReadPng(dir.path() + name)};
}

// ---- the curve choice -----------------------------------------------------------------------

TEST(CurveChoice, TheSkewnessLimitIsInclusive) {
  struct Case {
    const char* name;
    std::vector<float> readings;
    const char* row12;
  };
  // clang-format off
  const Case cases[] = {
      {"at 1.25", SkewedAtTheLimit(), "DISTRIBUTION IS SKEWED SIGNIFICANTLY"},
      {"below", SkewedBelowTheLimit(), "USE:"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const testing::Run r = RunSpreadstat(WholeUnits(c.readings), "");
    const std::string row12 = Row(r.result, 0, 12).substr(14);
    EXPECT_EQ(row12.substr(0, std::string(c.row12).size()), c.row12) << c.name;
  }
  // Mirrored readings have a skewness of -1.25: the same screen.
  std::vector<float> mirrored = SkewedAtTheLimit();
  for (float& v : mirrored) v = 10 - v;
  const testing::Run r = RunSpreadstat(WholeUnits(mirrored), "");
  EXPECT_EQ(Row(r.result, 0, 7).substr(9, 16), "SKEWNESS = -1.25");
  EXPECT_EQ(Row(r.result, 0, 12).substr(14, 36), "DISTRIBUTION IS SKEWED SIGNIFICANTLY");
}

TEST(CurveChoice, KeysOnTheChoiceScreens) {
  struct Case {
    const char* name;
    std::vector<float> readings;
    const char* keys;
    const char* curve;    // row 22 of the result screen, or empty: no capability screen
    std::size_t screens;  // snapshots before the return
  };
  // clang-format off
  const Case cases[] = {
      // Ordinary keys and the function keys not offered are ignored.
      {"F1 normal", SkewedBelowTheLimit(), "x<Enter><F2><F10><F1><F2>", "** NORMAL CURVE **", 6},
      {"F3 skewed", SkewedBelowTheLimit(), "<Esc><F3><F2>", "** SKEWED CURVE **", 3},
      {"F1 continues with the normal curve", SkewedAtTheLimit(), "<F3>p<F1><F2>",
       "** NORMAL CURVE **", 4},
      // F2 leaves: no panel, "PLEASE WAIT" until F2 or P.
      {"F2 exits", SkewedAtTheLimit(), "<F3><F2><F1>x<F2>", "", 5},
  };
  // clang-format on
  for (const Case& c : cases) {
    const testing::Run r = RunSpreadstat(WholeUnits(c.readings), c.keys);
    ASSERT_EQ(r.result.snapshots.size(), c.screens) << c.name;
    EXPECT_EQ(r.result.keys_left, 0u) << c.name;
    EXPECT_EQ(r.result.starts, std::vector<std::string>{"state CHARTSUM TVSTATE.DAT"}) << c.name;
    const Snapshot& last = r.result.snapshots.back();
    if (std::string(c.curve).empty()) {
      // clang-format off
      for (std::size_t k = 2; k < c.screens; ++k) {
        const Snapshot& wait = r.result.snapshots[k];
        EXPECT_EQ(testkit::RunResult::Row(wait, 13).substr(34, 11), "PLEASE WAIT") << c.name;
        EXPECT_EQ(wait.text.find("CPK"), std::string::npos) << c.name;
        EXPECT_EQ(wait.text.find_first_not_of(" \n"), wait.text.find("PLEASE WAIT")) << c.name;
      }
      // clang-format on
    } else {
      EXPECT_EQ(testkit::RunResult::Row(last, 22).substr(54, 18), c.curve) << c.name;
    }
  }
}

TEST(CurveChoice, ScreensGolden) {
  struct Case {
    const char* name;
    std::vector<float> readings;
  };
  const Case cases[] = {{"curve_choice", CapSet()}, {"curve_choice_skewed", SkewedAtTheLimit()}};
  for (const Case& c : cases) {
    for (const char* display : {"C", "H"}) {
      testkit::WorkDir dir;
      SharedState s =
          c.readings.size() == 25 ? CapStudy(c.readings, "CAP") : WholeUnits(c.readings);
      s.DisplayType = display;
      const testing::Run r = RunSpreadstat(s, "", &dir);
      const Snapshot& shot = r.result.snapshots.back();
      const std::string name = std::string("spreadstat/") + c.name + "_" + display;
      EXPECT_EQ(testkit::CompareGolden(name + ".txt", shot.text), "");
      if (shot.graphics) {
        EXPECT_TRUE(testkit::CompareGolden(name + ".png", dir.Read("snaps/0001.png")).empty())
            << name << ".png differs (GENERATE=1 rewrites it; look at both pictures)";
      } else {
        EXPECT_EQ(testkit::CompareGolden(name + ".colours", shot.colours), "");
      }
    }
  }
}

// ---- the chart range and scale ----------------------------------------------------------------

Cells CellsOf(float b0, float width, int N, std::vector<float> freq) {
  Cells c;
  c.N = N;
  c.cellWidth = width;
  for (int i = 0; i <= N; ++i) c.boundary[i] = b0 + width * static_cast<float>(i);
  for (int i = 1; i <= N; ++i) {
    c.freq[i] = freq[i - 1];
    c.maxFreq = std::max(c.maxFreq, static_cast<int>(c.freq[i]));
  }
  return c;
}

TEST(ChartRange, WidenedByCellsSpecificationAndData) {
  // mean 10, sigma 1: z is x - 10.
  const Specification two = MakeSpecification(10, 2, 2, 2);
  const Specification lower_only = MakeSpecification(NoValue, NoValue, 14, 2);
  const Specification upper_only = MakeSpecification(NoValue, 5, NoValue, 2);
  struct Case {
    const char* name;
    ChartInputs in;
    Cells cells;
    Specification spec;
    float zLow, zHigh;
  };
  const Cells inside = CellsOf(8, 1, 4, {1, 2, 2, 1});
  // clang-format off
  const Case cases[] = {
      {"all inside", {10, 1, 8.5f, 11.5f}, inside, two, -3, 3},
      {"cells beyond", {10, 1, 8.5f, 11.5f}, CellsOf(6, 2, 4, {1, 1, 1, 1}), two, -4, 4},
      {"limits beyond", {10, 1, 8.5f, 11.5f}, inside, MakeSpecification(10, 4.5f, 3.5f, 2), -3.5f,
       4.5f},
      {"data beyond", {10, 1, 6.25f, 13.5f}, inside, two, -3.75f, 3.5f},
      // A one-sided limit may widen either end.
      {"lower limit above", {10, 1, 8.5f, 11.5f}, inside, lower_only, -3, 4},
      {"upper limit below", {10, 1, 8.5f, 11.5f}, inside, upper_only, -5, 3},
      // A handed-over range is taken as it is, narrower than the data or not.
      {"handed over", {10, 1, 6, 14, true, 9.5f, 10.75f}, CellsOf(6, 2, 4, {1, 1, 1, 1}), two,
       -0.5f, 0.75f},
  };
  // clang-format on
  for (const Case& c : cases) {
    const ChartRange r = RangeOfChart(c.in, c.cells, c.spec, 0.2f);
    EXPECT_FLOAT_EQ(r.zLow, c.zLow) << c.name;
    EXPECT_FLOAT_EQ(r.zHigh, c.zHigh) << c.name;
    EXPECT_EQ(r.autoRange, !c.in.rangeGiven) << c.name;
  }
  const ChartRange r = RangeOfChart({10, 1, 8.5f, 11.5f}, inside, two, 0.2f);
  EXPECT_FLOAT_EQ(r.zLowerLimit, -2);
  EXPECT_FLOAT_EQ(r.zUpperLimit, 2);
}

TEST(ChartRange, DensityAboveTheNormalPeakRaisesTheScale) {
  const Cells cells = CellsOf(8, 1, 4, {1, 8, 1, 0});
  // freq / (n W) x sigma: 8 / (10 x 1) x 0.6 = 0.48.
  const ChartScale scale = ScaleForChart(cells, 10, 0.6f);
  EXPECT_FLOAT_EQ(scale.densityFreq[2], 0.48f);
  EXPECT_FLOAT_EQ(scale.maxDensity, 0.48f);
  const Specification two = MakeSpecification(10, 2, 2, 2);
  EXPECT_FLOAT_EQ(RangeOfChart({10, 1, 9, 11}, cells, two, scale.maxDensity).yHigh, 0.48f);
  EXPECT_FLOAT_EQ(RangeOfChart({10, 1, 9, 11}, cells, two, 0.3f).yHigh, kNormalPeak);
  // The tallest bar reaches the top of the frame.
  const ChartFrame f(8, 8, RangeOfChart({10, 1, 9, 11}, cells, two, scale.maxDensity));
  EXPECT_EQ(f.Y(scale.maxDensity), f.y1);
  EXPECT_EQ(f.Y(0), f.y2);
}

TEST(ChartRange, EmptyHandedOverRangeIsADivisionByZero) {
  ChartRange r;
  r.zLow = r.zHigh = 0.5f;
  const ChartFrame f(8, 8, r);
  try {
    f.X(0.5f);
    FAIL() << "no error raised";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kDivisionByZero);
  }
  // The whole run takes the division-by-zero screen and returns to the caller.
  SharedState s = CapStudy(CapSet(), "CAP");
  s.cellSpec = "1/0/0/1/10/10/";
  s.runOption = 1;
  const testing::Run run = RunSpreadstat(s, "<F1><F10>");
  EXPECT_EQ(Row(run.result, 1, 22).substr(0, 38), "DIVISION BY ZERO.  CHECK DATA ENTERED.");
  EXPECT_EQ(run.result.starts, std::vector<std::string>{"state CHARTSUM TVSTATE.DAT"});
}

// ---- the chart drawn ------------------------------------------------------------------------

TEST(Chart, AutomaticRangeEndValues) {
  // The upper limit 10.25 is 2.9 sigma above the mean: the chart spans -3 ... 3.
  SharedState s = CapStudy(CapSet(), "CAP");
  s.specNominal = NoValue;
  s.specLower = NoValue;
  s.specUpper = 10.25f;
  const testing::Run r = RunSpreadstat(s, "<F1><F2>");
  const std::string z_row = Row(r.result, 1, 24), x_row = Row(r.result, 1, 25);
  EXPECT_EQ(z_row.substr(3, 6), " -3.00");
  EXPECT_EQ(z_row.substr(44, 6), "  3.00");
  EXPECT_EQ(x_row.substr(3, 8), " 9.83   ");  // 10.041 - 3 x 0.072
  EXPECT_EQ(x_row.substr(44, 8), "10.26   ");
  // The average in the middle: column 45 x 8 / 2 ... chartX(0) = 216, column 28.
  EXPECT_EQ(z_row[27], '0');
  EXPECT_EQ(x_row[27], 'A');
  EXPECT_EQ(z_row.substr(54, 1), "Z");
  EXPECT_EQ(Row(r.result, 1, 13).substr(45, 2), "US");
}

TEST(Chart, NarrowHandedOverRangeCutsAndSkipsCells) {
  testkit::WorkDir dir;
  SharedState s = CapStudy(CapSet(), "CAP");
  // 9.98 ... 10.10 around the mean 10.041: z -0.847 ... 0.819. The limits 9.8 and 10.3 lie
  // outside: no lines, no labels.
  s.cellSpec = "1/0/0/1/9.98/10.1/";
  const testing::Run r = RunSpreadstat(s, "<F1><F2>", &dir);
  const Picture pic = SnapshotPicture(dir, 2);
  ASSERT_EQ(pic.png.width, 640);
  const ChartFrame f(8, 8, ChartRange{});
  EXPECT_EQ(LastRow(r, 13).substr(0, 52).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(LastRow(r, 24).substr(3, 6), " -0.85");
  EXPECT_EQ(LastRow(r, 24).substr(44, 6), "  0.82");
  // Nothing is drawn between the vertical axis and the plot area, nor right of it up to the
  // frame, except the ticks of the end values below the axis.
  for (int y = f.y1; y < f.y2 - 5; ++y) {
    for (int x = f.x1 + 1; x < f.xa; ++x) EXPECT_FALSE(pic.Lit(x, y)) << x << "," << y;
    for (int x = f.xb + 1; x <= f.x2; ++x) EXPECT_FALSE(pic.Lit(x, y)) << x << "," << y;
  }
  // The cells across the ends are cut: their sides stand at the ends of the plot area.
  int left = 0, right = 0;
  for (int y = f.y1; y < f.y2 - 5; ++y) {
    left += pic.Lit(f.xa, y);
    right += pic.Lit(f.xb, y);
  }
  EXPECT_GT(left, 10);
  EXPECT_GT(right, 10);
}

TEST(Chart, SkewedCurveStaysOnTheAxisWhereItIsNegative) {
  // The skewed curve with c = 1.05: 1 - c (z - z^3 / 3) / 2 is negative below z = -2.2.
  testkit::WorkDir dir;
  SharedState s = WholeUnits(SkewedBelowTheLimit());
  s.specNominal = NoValue;
  s.specUpper = NoValue;
  s.specLower = -2.16f;  // z = (-2.16 - 2.8) / 2.6 = -1.908, where the tail area crosses zero
  const testing::Run r = RunSpreadstat(s, "<F3><F2>", &dir);
  EXPECT_EQ(LastRow(r, 22).substr(54, 18), "** SKEWED CURVE **");
  EXPECT_EQ(LastRow(r, 8).substr(0, 23), "% < SPEC. :  0.00  EST.");
  const Picture pic = SnapshotPicture(dir, 2);
  ASSERT_GT(pic.png.width, 0);
  // The range: the data 0 ... 9 give z -1.077 ... 2.385, the lower limit -1.908, the cells
  // widen it; the chart starts at -3.
  EXPECT_EQ(LastRow(r, 24).substr(3, 6), " -3.00");
  ChartRange range;
  range.zHigh = static_cast<float>(ReadNumber(LastRow(r, 24).substr(44, 6)));
  const ChartFrame f(8, 8, range);
  // Below the axis, between z = -2.94 and -2.3, no pixel is lit: the curve lies on the axis.
  for (int x = f.X(-2.94f); x <= f.X(-2.3f); ++x)
    for (int y = f.y2 + 1; y <= f.y2 + 3; ++y) EXPECT_FALSE(pic.Lit(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace tv::spreadstat
