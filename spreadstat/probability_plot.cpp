// The normal probability plot ("NORM"): twelve automatic cells over the data and the
// tolerance, their cumulative percentages plotted on a normal-probability grid of twenty cell
// positions, a straight line fitted through the points, and bars at the tolerance limits.
#include "spreadstat/probability_plot.h"

#include <algorithm>
#include <cmath>

#include "foundation/format.h"
#include "spreadstat/rounding.h"
#include "spreadstat/spreadstat.h"

namespace tv::spreadstat {

// Turns a set of measurements into points on normal-probability paper and draws them.
// ProbabilityPlot runs the stages in order: Prepare sets the count and the specification, cells
// are laid over data and limits, MakePlotCells makes the points, FitLine fits them, and then the
// screen is switched and drawn. Points and line are held as cell positions and normal scores,
// which PlotFrame turns into pixels. The points stay in ss.plot, where the printed report reads
// them. The table below has to stay in ascending order, because NormalScore stops at the first
// entry that is large enough.
const std::array<float, 75> kPhiTable = {
    .01f,   .02f,   .02f,   .03f,   .05f,   .07f,   .09f,   .13f,   .19f,   .26f,   .35f,
    .47f,   .62f,   .81f,   1.07f,  1.39f,  1.79f,  2.28f,  2.87f,  3.59f,  4.46f,  5.48f,
    6.68f,  8.08f,  9.68f,  11.51f, 13.57f, 15.87f, 18.41f, 21.19f, 24.20f, 27.43f, 30.85f,
    34.46f, 38.21f, 42.07f, 46.02f, 50.f,   53.98f, 57.93f, 61.79f, 65.54f, 69.15f, 72.57f,
    75.8f,  78.81f, 81.59f, 84.13f, 86.43f, 88.49f, 90.32f, 91.92f, 93.32f, 94.52f, 95.54f,
    96.4f,  97.13f, 97.72f, 98.21f, 98.61f, 98.93f, 99.18f, 99.37f, 99.53f, 99.65f, 99.74f,
    99.81f, 99.87f, 99.91f, 99.93f, 99.95f, 99.97f, 99.98f, 99.98f, 99.99f};

// Holds the upper half only; DrawGrid draws each score again with its sign reversed.
const std::array<float, 13> kGridScores = {0,     .25f,  .52f,  .84f,  1.28f, 1.64f, 2.05f,
                                           2.33f, 2.57f, 2.87f, 3.08f, 3.29f, 3.72f};

// Each score here also occurs in kGridScores, directly or mirrored, so every label stands beside a
// grid line.
const std::array<PercentLabel, 9> kPercentLabels = {{{3.72f, "99.99%"},
                                                     {2.57f, "99.50%"},
                                                     {1.64f, "95.00%"},
                                                     {.84f, "80.00%"},
                                                     {0, "50.00%"},
                                                     {-.84f, "20.00%"},
                                                     {-1.64f, "05.00%"},
                                                     {-2.57f, "00.50%"},
                                                     {-3.72f, "00.01%"}}};

// A percentage between two entries takes the higher one: 4.17 passes 3.59 and stops at 4.46, j =
// 21, which gives about -1.7. The bound on j keeps the result within -3.7 to 3.7 even for 100
// percent.
float NormalScore(float percent) {
  int j = 1;
  while (j < static_cast<int>(kPhiTable.size()) && kPhiTable[j - 1] < percent) ++j;
  return 0.1f * static_cast<float>(j) - 3.8f;
}

PlotCells MakePlotCells(const Cells& cells, int n, int decimals) {
  PlotCells p;
  p.cellWidth = cells.cellWidth;
  const int N = kPlotCells;
  for (int i = 1; i <= N; ++i) p.freq[i] = cells.freq[i];
  // Twice the count below the cell plus its own count.
  for (int i = 1; i <= N; ++i) p.cumCount[i] = p.cumCount[i - 1] + p.freq[i - 1] + p.freq[i];
  // Without any counts firstCell ends at 13 and lastCell stays 12, so every later loop over the
  // range does nothing.
  p.firstCell = 1;
  while (p.firstCell <= N && p.cumCount[p.firstCell] == 0) ++p.firstCell;
  // Eight empty cells in a row end the plot, even when counts follow.
  p.lastCell = N;
  for (int i = p.firstCell; i <= N; ++i) {
    bool empty = true;
    // The test also stops at the last cell, so a shorter empty run at the end counts too: with the
    // last count in cell 10, cells 11 and 12 are dropped.
    for (int k = i; k <= i + 7 && k <= N; ++k) empty = empty && p.freq[k] == 0;
    if (empty) {
      p.lastCell = i - 1;
      break;
    }
  }
  // The counts are doubled, so the divisor is too. Frequencies 2 and 3 with n = 5 give cumulative
  // counts 2 and 7, hence 20 and 70 percent, the percentage at the middle of each cell.
  const float twice_n = 2.0f * static_cast<float>(n);
  for (int i = p.firstCell; i <= p.lastCell; ++i)
    p.plotPercent[i] = Divide(p.cumCount[i], twice_n) * 100.0f;
  // Runs from the top down because the move is in place: upwards, cell 1 would overwrite cell 5
  // before it was read. Positions outside the new first and last cell may keep unmoved values, so
  // readers must stay within that range.
  for (int i = p.lastCell; i >= p.firstCell; --i) {
    p.freq[i + kPlotShift] = p.freq[i];
    p.cumCount[i + kPlotShift] = p.cumCount[i];
    p.plotPercent[i + kPlotShift] = p.plotPercent[i];
  }
  p.firstCell += kPlotShift;
  p.lastCell += kPlotShift;
  // In double precision: with large values the single steps of W would round pairs of
  // positions onto the same midvalue.
  const double m1 = cells.midvalue[1];
  const double W = cells.cellWidth;
  // Starting four widths lower puts the first automatic cell at position 5, in step with the moved
  // counts. With a first midvalue of 10 and W = 0.5, position 1 is 8, position 5 is 10 and
  // position 20 is 17.5.
  for (int i = 1; i <= kPlotPositions; ++i)
    p.midvalue[i] = RoundDecimals(m1 - 4.0 * W + W * static_cast<double>(i - 1), decimals);
  for (int i = p.firstCell; i <= p.lastCell; ++i) p.normalScore[i] = NormalScore(p.plotPercent[i]);
  return p;
}

// Least squares of score on midvalue, then the line cut to the frame. Fewer than two points return
// with both flags false, so neither a line nor a message appears.
PlotLine FitLine(const PlotCells& c) {
  PlotLine line;
  if (c.lastCell <= c.firstCell) return line;
  double Sy = 0, Sx = 0, Sxx = 0, Sxy = 0;
  for (int i = c.firstCell; i <= c.lastCell; ++i) {
    const double x = c.midvalue[i], y = c.normalScore[i];
    Sy += y;
    Sx += x;
    Sxx += x * x;
    Sxy += x * y;
  }
  const double m = c.lastCell - c.firstCell + 1;
  line.slope = Divide(m * Sxy - Sy * Sx, m * Sxx - Sx * Sx);
  // The ends are found by dividing by the slope, so only a positive one may go on.
  if (line.slope <= 0) {
    line.unable = true;
    return line;
  }
  line.fitted = true;
  line.intercept = Sy / m - line.slope * Sx / m;
  const double first = c.midvalue[1], last = c.midvalue[kPlotPositions];
  double y_lo = -4, x_lo = (-4 - line.intercept) / line.slope;
  // The line passes through the mean of the points, which lies inside the frame, and it rises; so
  // its low end can leave only at the left and its high end only at the right. With slope 2 and
  // intercept -20 the low end is x = 8; if the frame starts at 9, it is cut there and the score
  // becomes -2.
  if (x_lo < first) {
    x_lo = first;
    y_lo = x_lo * line.slope + line.intercept;
  }
  double y_hi = 4, x_hi = (4 - line.intercept) / line.slope;
  if (x_hi > last) {
    x_hi = last;
    y_hi = x_hi * line.slope + line.intercept;
  }
  const double W = c.cellWidth;
  line.pLow = Divide(std::fabs(x_lo - first), W) + 1;
  line.pHigh = Divide(std::fabs(x_hi - first), W) + 1;
  line.yLow = y_lo;
  line.yHigh = y_hi;
  return line;
}

namespace {

// The plot's frame and the positions of cells and scores.
struct PlotFrame {
  int cw, ch;
  int x1, x2, y1, y2;
  // The half cells put the frame on the middle of characters. With 8 by 8 pixels x runs from 76 to
  // 532, so positions are 24 pixels or three columns apart, matching the letters printed from
  // column 10.
  PlotFrame(int cell_width, int cell_height)
      : cw(cell_width),
        ch(cell_height),
        x1(ToInt16(9.5 * cell_width)),
        x2(ToInt16(66.5 * cell_width)),
        y1(ToInt16(0.5 * cell_height)),
        y2(ToInt16(23.5 * cell_height)) {}
  double X(double p) const { return (x2 - x1) * (p - 1) / 19 + x1; }
  double Y(double z) const { return (y2 - y1) / 2.0 - (y2 - y1) * z / 8 + y1; }
  // The text row beside Y(z): score 4 gives row 1 and score -4 gives row 24.
  static int Row(double z) { return ToInt16((24 - 1) / 2.0 - (24 - 1) * z / 8 + 1); }
};

void DrawGrid(Screen& s, const PlotFrame& f) {
  s.SetDash(0xFFFF);
  s.Rect(f.x1, f.y1, f.x2, f.y2);
  for (int z = -4; z <= 4; ++z) {
    s.Line(f.x2 + 4, f.Y(z), f.x2 + 7, f.Y(z));
    s.PrintAt(PlotFrame::Row(z), 69,
              z == 0 ? std::string(" AVERAGE") : NumberStyle(static_cast<double>(z)) + " SIGMA");
  }
  for (int p = 1; p <= kPlotPositions; ++p) {
    s.Line(f.X(p), f.y1, f.X(p), f.y2);
    s.PrintAt(25, 10 + 3 * p - 3, std::string(1, static_cast<char>(64 + p)));
  }
  s.SetDash(0xAAAA);
  for (const float g : kGridScores) {
    s.Line(f.x1, f.Y(g), f.x2, f.Y(g));
    s.Line(f.x1, f.Y(-g), f.x2, f.Y(-g));
  }
  // Back to solid for the label ticks and for the fitted line drawn later.
  s.SetDash(0xFFFF);
  for (const PercentLabel& l : kPercentLabels) {
    s.Locate(PlotFrame::Row(l.z), 2);
    s.Line(f.x1 - 7, f.Y(l.z), f.x1 - 3, f.Y(l.z));
    s.Print(l.label);
  }
}

}  // namespace

void ProbabilityPlot(Spreadstat& ss) {
  SharedState& st = ss.st;
  st.cellCount = kPlotCells;
  Prepare(ss, true);
  ss.actual = ActualPercentages(st.measurements, ss.n, ss.spec, st.decimals);
  // The cells cover the tolerance limits too.
  const Specification& sp = ss.spec;
  // A limit inside the data changes nothing. Data from 9.8 to 10.4 with limits 9.5 and 10.5 become
  // 9.5 to 10.5, and the range has to be formed again because AutomaticCells is given the low end
  // and the range.
  if (sp.hasUpper) ss.actual.high = std::max(ss.actual.high, sp.countUpper);
  if (sp.hasLower) ss.actual.low = std::min(ss.actual.low, sp.countLower);
  ss.actual.range = RoundDecimals(ss.actual.high - ss.actual.low, st.decimals);
  ss.cells = AutomaticCells(st.measurements, ss.n, kPlotCells, ss.actual.low, ss.actual.range,
                            st.decimals);
  ss.plot = MakePlotCells(ss.cells, ss.n, st.decimals);
  const PlotLine line = FitLine(ss.plot);
  SwitchToGraphics(ss);

  Screen& s = ss.p.screen;
  const PlotFrame f(ss.charPixelsX, ss.charPixelsY);
  DrawGrid(s, f);
  const PlotCells& c = ss.plot;
  for (int i = c.firstCell; i <= c.lastCell; ++i) {
    const double x = f.X(i), y = f.Y(c.normalScore[i]);
    s.FillRect(x - 1, y - 1, x + 1, y + 1);
  }
  if (line.unable) s.PrintAt(23, 60, "UNABLE TO FIT LINE");
  if (line.fitted) s.Line(f.X(line.pLow), f.Y(line.yLow), f.X(line.pHigh), f.Y(line.yHigh));
  auto mark = [&](float limit) {
    // The limit as a fractional position, on the same scale as the line's ends: with position 1 at
    // 8 and a width of 0.5, a limit of 9.5 falls on position 4.
    const double p = Divide(std::fabs(c.midvalue[1] - static_cast<double>(limit)),
                            static_cast<double>(c.cellWidth)) +
                     1;
    s.FillRect(f.X(p), f.Y(-4), f.X(p) + 2, f.Y(4));
  };
  if (sp.hasUpper) mark(sp.countUpper);
  if (sp.hasLower) mark(sp.countLower);
}

}  // namespace tv::spreadstat
