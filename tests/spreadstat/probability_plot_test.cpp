// The normal probability plot: the cells moved into twenty positions, their cumulative counts,
// percentages and normal scores, the end of the plot at a gap of eight empty cells, the line
// fit, the screen (golden text grid and picture) and the printed report with its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/spreadstat/fixture.h"
#include "tests/testkit/pdf_read.h"

namespace tv::spreadstat {
namespace {

using testing::CapSet;
using testing::CapStudy;
using testing::Row;
using testing::RunSpreadstat;

TEST(ProbabilityPlot, ScreenGolden) {
  for (const char* display : {"C", "H"}) {
    testkit::WorkDir dir;
    SharedState s = CapStudy(CapSet(), "NORM");
    s.DisplayType = display;
    const testing::Run r = RunSpreadstat(s, "<F2>", &dir);
    const std::string name = std::string("spreadstat/probability_plot_") + display;
    EXPECT_EQ(testkit::CompareGolden(name + ".txt", r.result.snapshots.back().text), "");
    EXPECT_TRUE(testkit::CompareGolden(name + ".png", dir.Read("snaps/0001.png")).empty())
        << name << ".png differs (GENERATE=1 rewrites it; look at both pictures)";
    EXPECT_EQ(r.state.cellCount, 12);
  }
}

Cells TwelveCells(const std::vector<float>& freq) {
  Cells c;
  c.N = 12;
  c.cellWidth = 1;
  for (int i = 1; i <= 12; ++i) {
    c.freq[i] = freq[i - 1];
    c.midvalue[i] = 10 + i;
    c.maxFreq = std::max(c.maxFreq, static_cast<int>(c.freq[i]));
  }
  return c;
}

float Sum(const std::vector<float>& v) {
  float s = 0;
  for (float x : v) s += x;
  return s;
}

TEST(ProbabilityPlot, NormalScores) {
  const struct {
    float percent, score;
  } cases[] = {{50, 0},        {50.01f, 0.1f}, {46.02f, -0.1f}, {0.001f, -3.7f},
               {0.05f, -3.3f}, {99.99f, 3.7f}, {99.995f, 3.7f}};
  for (const auto& c : cases) EXPECT_NEAR(NormalScore(c.percent), c.score, 1e-6) << c.percent;
  EXPECT_EQ(NormalScore(50), 0.0f);
}

TEST(ProbabilityPlot, PlottedCells) {
  struct Case {
    const char* name;
    std::vector<float> freq;
    int first, last;         // plotted positions
    std::vector<float> eaf;  // cumCount of the plotted positions
  };
  // clang-format off
  const Case cases[] = {
      {"one cell", {0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7, 7, {6}},
      // The empty cell between is plotted at twice the count below it.
      {"empty cell between", {2, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 5, 8, {2, 4, 7, 11}},
      // Eight empty cells end the plot although a count follows; seven do not.
      {"gap of eight", {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 5, 5, {1}},
      {"gap of seven", {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 5, 13, {1, 2, 2, 2, 2, 2, 2, 2, 3}},
      {"all cells", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 5, 16,
       {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const int n = static_cast<int>(Sum(c.freq));
    const PlotCells p = MakePlotCells(TwelveCells(c.freq), n, 0);
    EXPECT_EQ(p.firstCell, c.first) << c.name;
    EXPECT_EQ(p.lastCell, c.last) << c.name;
    // clang-format off
    for (int i = c.first; i <= c.last && i - c.first < static_cast<int>(c.eaf.size()); ++i) {
      EXPECT_EQ(p.cumCount[i], c.eaf[i - c.first]) << c.name << " " << i;
      EXPECT_FLOAT_EQ(p.plotPercent[i], c.eaf[i - c.first] / (2.0f * n) * 100) << c.name << " " << i;
      EXPECT_FLOAT_EQ(p.normalScore[i], NormalScore(p.plotPercent[i])) << c.name << " " << i;
      EXPECT_EQ(p.freq[i], c.freq[i - 5]) << c.name << " " << i;
    }
    // clang-format on
    // Position 5 is the first automatic cell: the midvalues run on from four cells below it.
    EXPECT_EQ(p.midvalue[5], 11) << c.name;
    EXPECT_EQ(p.midvalue[1], 7) << c.name;
    EXPECT_EQ(p.midvalue[20], 26) << c.name;
  }
}

TEST(ProbabilityPlot, LineFit) {
  // One plotted cell: no line and no message.
  const PlotLine single =
      FitLine(MakePlotCells(TwelveCells({0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 5, 0));
  EXPECT_FALSE(single.fitted);
  EXPECT_FALSE(single.unable);
  // Points with the same score: the slope is 0.
  PlotCells same;
  same.cellWidth = 1;
  same.firstCell = 5;
  same.lastCell = 7;
  for (int i = 1; i <= 20; ++i) same.midvalue[i] = i;
  for (int i = 5; i <= 7; ++i) same.normalScore[i] = 0.4f;
  const PlotLine flat = FitLine(same);
  EXPECT_TRUE(flat.unable);
  EXPECT_FALSE(flat.fitted);
  // Points on z = (x - 10) / 2: the line runs from -4 to 4, x 2 ... 18, within the positions.
  PlotCells straight = same;
  straight.lastCell = 9;
  for (int i = 5; i <= 9; ++i) straight.normalScore[i] = (static_cast<float>(i) - 10) / 2;
  const PlotLine line = FitLine(straight);
  ASSERT_TRUE(line.fitted);
  EXPECT_DOUBLE_EQ(line.slope, 0.5);
  EXPECT_DOUBLE_EQ(line.intercept, -5);
  EXPECT_DOUBLE_EQ(line.yLow, -4);
  EXPECT_DOUBLE_EQ(line.pLow, 2);
  EXPECT_DOUBLE_EQ(line.yHigh, 4);
  EXPECT_DOUBLE_EQ(line.pHigh, 18);
  // A flatter line is cut at the first and last position.
  for (int i = 5; i <= 9; ++i) straight.normalScore[i] = (static_cast<float>(i) - 10) / 10;
  const PlotLine cut = FitLine(straight);
  EXPECT_DOUBLE_EQ(cut.pLow, 1);
  EXPECT_NEAR(cut.yLow, -0.9, 1e-6);
  EXPECT_DOUBLE_EQ(cut.pHigh, 20);
  EXPECT_NEAR(cut.yHigh, 1.0, 1e-6);
}

// Ten readings in the lower five of twelve cells, widened to the limit 20: positions 5 to 9.
SharedState LowerFiveCells() {
  SharedState s = CapStudy({10, 11, 11, 12, 12, 12, 12, 13, 13, 14}, "NORM");
  s.decimals = 0;
  s.intDigits = 2;
  s.specNominal = 15;
  s.specUpper = 5;
  s.specLower = 5;
  return s;
}

TEST(ProbabilityPlot, OneCellGivesOnePointAndNoMessage) {
  // The limits 0 and 24 make cells three units wide: 11 and 12 share the cell 9.5 ... 12.5.
  SharedState s = LowerFiveCells();
  for (int i = 1; i <= 10; ++i) s.measurements[i] = i % 2 == 0 ? 12 : 11;
  s.specNominal = 12;
  s.specUpper = s.specLower = 12;
  const testing::Run r = RunSpreadstat(s, "<F2>");
  EXPECT_EQ(r.result.snapshots.at(0).text.find("UNABLE TO FIT LINE"), std::string::npos);
  EXPECT_NE(r.result.snapshots.at(0).text.find("AVERAGE"), std::string::npos);
}

TEST(ProbabilityPlot, ReportRowsOfPlottedPositionsFiveToNine) {
  testkit::WorkDir dir;
  const testing::Run r = RunSpreadstat(LowerFiveCells(), "x<F1>p", &dir);
  EXPECT_EQ(r.result.starts, std::vector<std::string>{"state CHARTSUM TVSTATE.DAT"});
  const std::string stream = dir.Read("PRINT/PRINTER.TXT");
  const std::size_t table = stream.find("CELL  MIDVALUE  FREQ.  EAF  PLOT PT.");
  ASSERT_NE(table, std::string::npos) << stream;
  const std::vector<std::string> lines =
      testing::PrintedLines(stream, stream.find('\n', table) + 1);
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[0], std::string(80, '-'));
  // Midvalues 10 ... 21 from position 5; position 1 is four cells below: 6.
  // Rows A to D: letter and midvalue only, the next tab to 43 goes on on the same line.
  // Every midvalue takes the eight columns of its template.
  const char* expected[] = {
      " A     6.                                 K    16.     ",
      " B     7.                                 L    17.     ",
      " C     8.                                 M    18.     ",
      " D     9.                                 N    19.     ",
      " E    10.        1     1     5.0          O    20.     ",
      " F    11.        2     4    20.0          P    21.     ",
      " G    12.        4     10   50.0          Q    22.     ",
      " H    13.        2     16   80.0          R    23.     ",
      " I    14.        1     19   95.0          S    24.     ",
      " J    15.                                 T    25.     ",
  };

  for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i + 1], expected[i]) << i;
  // The study heading before the plot, the table after it, then the form feed.
  EXPECT_NE(stream.find("PART #: SHAFT 40-118"), std::string::npos);
  EXPECT_LT(stream.find("UNITS OF MEAS.: MM"), table);
  EXPECT_EQ(stream.find('\x0c'), stream.size() - 1);

  // One document: the heading, the picture of the plot, then the table.
  const std::string pdf = dir.path() + "/PRINT/JOB-0001.pdf";
  ASSERT_TRUE(dir.Exists("PRINT/JOB-0001.pdf"));
  EXPECT_FALSE(dir.Exists("PRINT/JOB-0002.pdf"));
  const std::vector<testkit::PdfImage> images = testkit::PdfImages(pdf);
  ASSERT_EQ(std::count_if(images.begin(), images.end(),
                          [](const testkit::PdfImage& i) { return i.type == "image"; }),
            1);
  const std::vector<testkit::PdfWord> words = testkit::PdfWords(pdf);
  auto first = [&](const std::string& text) {
    for (const testkit::PdfWord& w : words)
      if (w.text == text) return w;
    ADD_FAILURE() << text << " is not in the document";
    return testkit::PdfWord{};
  };
  const testkit::PdfWord units = first("UNITS"), eaf = first("EAF");
  // The 20 lines of the picture (640 pixels at 150 dpi across, 4:3: 230 points high) lie between
  // them, or the sheet changes.
  EXPECT_TRUE(eaf.page > units.page || eaf.y - units.y > 230) << units.y << " " << eaf.y;
  EXPECT_NE(testkit::PdfText(words).find("CAPABILITY ANALYSIS DATE: 03-15-1991"),
            std::string::npos);
}

// Around 98765 a single steps by 1/128: the twenty midvalues of the report are formed in double
// precision, one cell width apart, none of them twice.
TEST(ProbabilityPlot, ReportMidvaluesOfLargeValuesAreOneWidthApart) {
  SharedState s = CapStudy({98765.31f, 98765.36f, 98765.40f, 98765.42f, 98765.43f, 98765.43f,
                            98765.45f, 98765.47f, 98765.50f, 98765.55f},
                           "NORM");
  s.specNominal = 98765.43f;
  s.specUpper = s.specLower = 0.15f;
  s.intDigits = 5;
  s.decimals = 2;
  testkit::WorkDir dir;
  RunSpreadstat(s, "p", &dir);
  const std::string stream = dir.Read("PRINT/PRINTER.TXT");
  const std::size_t table = stream.find("CELL  MIDVALUE  FREQ.  EAF  PLOT PT.");
  ASSERT_NE(table, std::string::npos) << stream;
  const std::vector<std::string> lines =
      testing::PrintedLines(stream, stream.find('\n', table) + 1);
  ASSERT_GE(lines.size(), 11u);
  std::vector<long> hundredths(20);
  for (int i = 0; i < 10; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i + 1)];
    ASSERT_GE(line.size(), 55u) << line;
    hundredths[static_cast<std::size_t>(i)] = std::lround(std::stod(line.substr(6, 8)) * 100);
    hundredths[static_cast<std::size_t>(i + 10)] = std::lround(std::stod(line.substr(47, 8)) * 100);
  }
  const long step = hundredths[1] - hundredths[0];
  EXPECT_GT(step, 0);
  for (std::size_t i = 1; i < hundredths.size(); ++i)
    EXPECT_EQ(hundredths[i] - hundredths[i - 1], step) << "position " << static_cast<char>('A' + i);
}

}  // namespace
}  // namespace tv::spreadstat
