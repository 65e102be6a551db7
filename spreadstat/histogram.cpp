// The histogram screen: the bar graphic with the dotted markers of the average, the three-sigma
// points and the tolerance limits, the cell table, and the statistics panel.
#include "foundation/format.h"
#include "spreadstat/rounding.h"
#include "spreadstat/spreadstat.h"

namespace tv::spreadstat {

namespace {

// The bar layout by the number of cells: the text column before the first bar and the text
// columns per bar.
struct BarLayout {
  int x0;
  int step;
};
// Indexed by N - 5: more cells get narrower bars, from 5 text columns at N = 5 down to 3 from N =
// 9 on.
constexpr BarLayout kBarLayouts[] = {{10, 5}, {8, 5}, {9, 4}, {7, 4},
                                     {9, 3},  {8, 3}, {6, 3}, {5, 3}};  // N = 5 ... 12

int Pixel(double v) { return ToInt16(v); }

double Num(float v) { return static_cast<double>(v); }

}  // namespace

// The percentages shown here are those counted from the measurements, not the curve estimates of
// the capability screen. ActualPercentages must run before MakeCells, which takes its low value
// and range.
void HistogramScreen(Spreadstat& ss) {
  SharedState& st = ss.st;
  Prepare(ss, true);
  ss.actual = ActualPercentages(st.measurements, ss.n, ss.spec, st.decimals);
  ss.pctBelow = ss.actual.pctBelow;
  ss.pctAbove = ss.actual.pctAbove;
  ss.cells = MakeCells(ss.cells_spec.cellMode, st.measurements, ss.n, st.cellCount,
                       ss.cells_spec.cellWidthGiven, ss.cells_spec.cellStart, ss.actual.low,
                       ss.actual.range, st.decimals);
  SwitchToGraphics(ss);
  // With no counted value the scale top would be 0 and the pixels per count a division by zero, so
  // the graphic is skipped; the table and panel still appear.
  if (ss.cells.maxFreq > 0)
    HistogramGraphic(ss);
  else
    ss.p.screen.PrintAt(19, 7, "<<< NO DATA IN CELLS >>>");
  CellTable(ss);
  StatisticsPanel(ss);
}

// Clears the screen, so it has to run before CellTable and StatisticsPanel.
void HistogramGraphic(Spreadstat& ss) {
  Screen& s = ss.p.screen;
  const Cells& c = ss.cells;
  const int cw = ss.charPixelsX, ch = ss.charPixelsY;
  const int x1 = Pixel((4 - 0.5) * cw), y1 = Pixel((16 - 0.5) * ch), x2 = Pixel((40 - 0.5) * cw),
            y2 = Pixel((24 - 0.5) * ch);
  // The clamp keeps the lookup inside the table: fewer than 5 cells use the first layout, more
  // than 12 the last.
  const BarLayout layout = kBarLayouts[std::clamp(c.N, 5, 12) - 5];
  const int x0 = layout.x0, step = layout.step;
  // Rounded up to a multiple of 4 so that the five scale labels are whole numbers: a highest count
  // of 10 gives 12 and the labels 12, 9, 6, 3 and 0.
  const int top = c.maxFreq % 4 == 0 ? c.maxFreq : c.maxFreq - c.maxFreq % 4 + 4;
  const float per_count = Divide(static_cast<float>(y2 - y1), static_cast<float>(top));

  s.Clear();
  s.SetDash(0xFFFF);
  s.Line(x1, y1, x1, y2);
  s.LineTo(x2, y2);
  for (int i = 0; i <= 4; ++i) s.PrintAt(16 + 2 * i, 1, FormatUsing("###", {top * (1 - i / 4.0)}));
  for (int i = 0; i < c.N; ++i)
    s.PrintAt(25, x0 + step * i + 1, NumberStyle(static_cast<double>(i + 1)));
  const int bar = cw * step;
  for (int i = 1; i <= c.N; ++i) {
    // The extra pixel on the left keeps neighbours apart. With 8-pixel characters and 5 cells, the
    // first bar spans 81 to 120 and the second 121 to 160.
    s.Rect(cw * x0 + 1 + (i - 1) * bar, y2, (x0 + step) * cw + (i - 1) * bar,
           y2 - Num(c.freq[i]) * Num(per_count));
  }

  // Outer edges of the first and last bar, standing for the first and last boundary in the marker
  // mapping.
  const double xL = cw * x0 + 1, xR = cw * (x0 + step * c.N);
  const float b0 = c.boundary[0], bN = c.boundary[c.N];
  const float span = bN - b0;
  // The result is dropped on purpose: Divide raises the division by zero, which the plain double
  // division in marker would not do.
  if (span == 0) Divide(1.0f, span);
  // Places a value in proportion between the outer boundaries and skips one outside them. With
  // bars from 81 to 280 and boundaries 9.5 to 14.5, the value 10.5 falls at 199 x 1 / 5 + 81 =
  // 120.8, so pixel 121.
  auto marker = [&](float v, int y_end, int row, const char* label) {
    if (!(b0 <= v && v <= bN)) return;
    const int x = Pixel((xR - xL) * Num(v - b0) / Num(span) + xL);
    s.SetDash(0x8888);
    s.Line(x, y2, x, y_end);
    // Back to solid, so the dotted pattern does not carry over into later lines.
    s.SetDash(0xFFFF);
    s.PrintAt(row, ToInt16(static_cast<double>(x) / cw), label);
  };
  const float three = 3.0f * ss.sigma;
  marker(ss.mean, y1, 15, "A");
  marker(ss.mean + three, y1, 15, "UL");
  marker(ss.mean - three, y1, 15, "LL");
  const Specification& sp = ss.spec;
  // Limit markers rise one character row higher and carry their labels in row 14, so these cannot
  // overwrite A, UL or LL in row 15. Which pair of limit values is used depends on hasNominal.
  if (sp.hasLower) marker(sp.hasNominal ? sp.lower : sp.lowerR, y1 - ch, 14, "LS");
  if (sp.hasUpper) marker(sp.hasNominal ? sp.upper : sp.upperR, y1 - ch, 14, "US");
}

void CellTable(Spreadstat& ss) {
  Screen& s = ss.p.screen;
  const Cells& c = ss.cells;
  const SharedState& st = ss.st;
  const int cw = ss.charPixelsX, ch = ss.charPixelsY;
  s.SetDash(0xFFFF);
  s.Line(42 * cw, 9.5 * ch, 42 * cw, 24.5 * ch);
  const std::string dashes(38, '-');
  s.PrintAt(10, 43, dashes);
  s.PrintAt(13, 43, dashes);
  // Cells set by midvalue show only that value; the other modes list both boundaries and put the
  // midvalue in a last column.
  const bool by_midvalue = ss.cells_spec.cellMode == 'M';
  if (by_midvalue) {
    s.PrintAt(11, 44, "CLASS");
    s.PrintAt(11, 54, "MIDVALUE");
    s.PrintAt(11, 67, "FREQ.");
    s.PrintAt(12, 44, "  #");
    s.PrintAt(12, 54, st.units);
    s.PrintAt(12, 67, "  F");
  } else {
    s.PrintAt(11, 44, "CLASS     CLASS IN     FREQ   MID");
    s.PrintAt(12, 46, "#       " + st.units);
    s.PrintAt(12, 69, "F      X");
  }
  for (int i = 1; i <= c.N; ++i) {
    const int row = 13 + i;
    s.PrintAt(row, 44, FormatUsing("##", {static_cast<double>(i)}));
    if (by_midvalue) {
      s.PrintAt(row, 54, FormatUsing(ss.cellFormat, {c.midvalue[i]}));
    } else {
      // The start moves left by the number of digits, so longer boundary values grow to the left
      // and leave the frequency column free.
      s.PrintAt(row, 54 - st.intDigits - st.decimals,
                FormatUsing(ss.cellFormat + "\\ " + ss.cellFormat,
                            {Num(c.boundary[i - 1]), Num(c.boundary[i])}));
    }
    s.PrintAt(row, 68, FormatUsing("###", {Num(c.freq[i])}));
    if (!by_midvalue) s.PrintAt(row, 72, FormatUsing(ss.cellFormat, {c.midvalue[i]}));
  }
}

void StatisticsPanel(Spreadstat& ss) {
  Screen& s = ss.p.screen;
  ResultHeading(ss);
  const std::string& vf = ss.valueFormat;
  s.PrintAt(3, 1, FormatUsing("LOW MEAS. : " + vf, {Num(ss.actual.low)}));
  s.PrintAt(4, 1, FormatUsing("HIGH MEAS.: " + vf, {Num(ss.actual.high)}));
  s.PrintAt(5, 1, FormatUsing("RANGE     : " + vf, {Num(ss.actual.range)}));
  // The average is shown with one decimal more than the measurements; ss.mean itself stays
  // unchanged.
  s.PrintAt(
      6, 1,
      FormatUsing("AVERAGE   : " + ss.statFormat, {Num(RoundEven(ss.mean, ss.st.decimals + 1))}));
  StdDevLine(ss, 7);
  // ACT. marks the counted percentages that HistogramScreen copied into ss, where the capability
  // panel prints EST. from the same two fields.
  if (ss.spec.hasLower) s.PrintAt(8, 1, FormatUsing("% < SPEC. : ##.##  ACT.", {Num(ss.pctBelow)}));
  if (ss.spec.hasUpper) s.PrintAt(9, 1, FormatUsing("% > SPEC. : ##.##  ACT.", {Num(ss.pctAbove)}));
  StudyBlock(ss, 10);
  s.PrintAt(
      13, 4,
      ss.normalFlag != 0 ? "   *** NORMALITY ASSUMED ***" : "*** DISTRIBUTION NOT NORMAL ***");
}

}  // namespace tv::spreadstat
