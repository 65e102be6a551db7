// The capability chart: the histogram on the z scale as a density, the chosen curve laid over it
// from -3 to 3, the axes, the average tick, the tolerance limit lines and the end values of the
// range in z and in measurement units.
#include "spreadstat/chart.h"

#include <algorithm>

#include "foundation/format.h"
#include "spreadstat/rounding.h"
#include "spreadstat/spreadstat.h"

namespace tv::spreadstat {

// Dividing by n times the width gives a density per measurement unit, and multiplying by sigma
// makes it one per unit of z, comparable with CurveDensity. With n = 50, width 0.2, sigma 0.4 and
// 10 values in a cell, the bar is 10 / 10 x 0.4 = 0.4 high; its z width of 0.5 gives the area 0.2,
// which is 10 / 50.
ChartScale ScaleForChart(const Cells& cells, int n, float sigma) {
  ChartScale s;
  const float per_unit = static_cast<float>(n) * cells.cellWidth;
  for (int i = 1; i <= cells.N; ++i)
    s.densityFreq[i] = Multiply(Divide(cells.freq[i], per_unit), sigma);
  s.maxDensity = Multiply(Divide(static_cast<float>(cells.maxFreq), per_unit), sigma);
  return s;
}

ChartRange RangeOfChart(const ChartInputs& in, const Cells& cells, const Specification& spec,
                        float maxDensity) {
  ChartRange r;
  auto z_of = [&](float x) { return ZOf(x, in.mean, in.sigma); };
  auto lower_to = [&](float z) {
    if (r.autoRange && z < r.zLow) r.zLow = z;
  };
  auto raise_to = [&](float z) {
    if (r.autoRange && z > r.zHigh) r.zHigh = z;
  };
  // Clearing autoRange turns every later lower_to and raise_to into a no-op, so a given range
  // stays as handed over while the z of the limits is still worked out.
  if (in.rangeGiven) {
    r.zLow = z_of(in.rangeLow);
    r.zHigh = z_of(in.rangeHigh);
    r.autoRange = false;
  }
  lower_to(z_of(cells.boundary[0]));
  raise_to(z_of(cells.boundary[cells.N]));
  if (spec.hasLower) {
    r.zLowerLimit = z_of(spec.lower);
    lower_to(r.zLowerLimit);
    // A single limit may lie past the opposite end, so it can widen either side: a lower limit at
    // z = 3.5 moves zHigh from 3 to 3.5.
    if (!spec.twoSided) raise_to(r.zLowerLimit);
  }
  if (spec.hasUpper) {
    r.zUpperLimit = z_of(spec.upper);
    raise_to(r.zUpperLimit);
    if (!spec.twoSided) lower_to(r.zUpperLimit);
  }
  lower_to(z_of(in.low));
  raise_to(z_of(in.high));
  r.yLow = 0;
  r.yHigh = std::max(kNormalPeak, maxDensity);
  return r;
}

// Frame edges fall on the middle of character cells. With 8 x 8 cells x1 = 36, x2 = 396, y1 = 108
// and y2 = 180, and the plot area runs from 52 to 380.
ChartFrame::ChartFrame(int cell_width, int cell_height, const ChartRange& r)
    : cw(cell_width), ch(cell_height), range(r) {
  x1 = ToInt16(4.5 * cw);
  x2 = ToInt16(49.5 * cw);
  y1 = ToInt16(13.5 * ch);
  y2 = ToInt16(22.5 * ch);
  xa = x1 + 2 * cw;
  xb = x2 - 2 * cw;
}

// Linear from zLow at xa to zHigh at xb. For -3 to 3 on a plot area from 52 to 380, z = 0 gives 52
// + 3 x 328 / 6 = 216.
int ChartFrame::X(float z) const {
  const float along = Multiply(z - range.zLow, static_cast<float>(xb - xa));
  return ToInt16(
      static_cast<double>(static_cast<float>(xa) + Divide(along, range.zHigh - range.zLow)));
}

// Pixel rows grow downward, so the height is subtracted from y2: yLow lands on y2 and yHigh on y1.
int ChartFrame::Y(float y) const {
  const float up = Multiply(y - range.yLow, static_cast<float>(y2 - y1));
  return ToInt16(
      static_cast<double>(static_cast<float>(y2) - Divide(up, range.yHigh - range.yLow)));
}

void CapabilityChart(Spreadstat& ss) {
  Screen& s = ss.p.screen;
  const Cells& c = ss.cells;
  const ChartInputs in{ss.mean,
                       ss.sigma,
                       ss.actual.low,
                       ss.actual.high,
                       ss.cells_spec.rangeGiven != 0,
                       ss.cells_spec.rangeLow,
                       ss.cells_spec.rangeHigh};
  // RangeOfChart needs the maxDensity that ScaleForChart stored, so the scaling has to run before
  // this chart.
  ss.chart = RangeOfChart(in, c, ss.spec, ss.scale.maxDensity);
  const ChartFrame f(ss.charPixelsX, ss.charPixelsY, ss.chart);
  const float zLow = f.range.zLow, zHigh = f.range.zHigh;
  auto z_of = [&](float x) { return ZOf(x, ss.mean, ss.sigma); };
  s.SetDash(0xFFFF);

  // 1. The bars, cut to the range.
  for (int i = 1; i <= c.N; ++i) {
    float zl = z_of(c.boundary[i - 1]), zr = z_of(c.boundary[i]);
    // Bars wholly outside are dropped before the cut, which would otherwise swap their left and
    // right edges.
    if (zr <= zLow || zl >= zHigh) continue;
    zl = std::max(zl, zLow);
    zr = std::min(zr, zHigh);
    s.Rect(f.X(zl), f.y2, f.X(zr), f.Y(ss.scale.densityFreq[i]));
  }
  // 2. The curve, -3 to 3 in steps of 0.06, never below the axis.
  bool first = true;
  // Counting in whole hundredths keeps rounding errors from adding up over the steps.
  for (int k = -300; k <= 300; k += 6) {
    const float z = static_cast<float>(k) / 100.0f;
    // The ends are excluded: with the range -3 to 3 the curve runs from -2.94 to 2.94.
    if (!(zLow < z && z < zHigh)) continue;
    const float y = std::max(CurveDensity(z, ss.skewCoefficient), 0.0f);
    // LineTo continues from the last point drawn, so the first visible point has to be set on its
    // own.
    if (first)
      s.PSet(f.X(z), f.Y(y));
    else
      s.LineTo(f.X(z), f.Y(y));
    first = false;
  }
  // 3. - 5. The caption, the axes and the axis label.
  s.PrintAt(12, 19, "PROCESS CAPABILITY");
  s.Line(f.x1, f.y1, f.x1, f.y2);
  s.LineTo(f.x2, f.y2);
  s.PrintAt(14, 1, "F(Z)");
  // 6. The average.
  auto tick = [&](int x) { s.Line(x, f.y2 - 5, x, f.y2 + 5); };
  if (zLow < 0 && 0 < zHigh) {
    const int x = f.X(0);
    // Text columns count from 1: pixel 216 with 8-pixel characters gives 27, and column 28 holds
    // it.
    const int col = x / f.cw;
    tick(x);
    s.PrintAt(24, col + 1, "0");
    s.PrintAt(25, col + 1, "A");
  }
  // 7. The scale names.
  s.PrintAt(24, 55, "Z");
  s.PrintAt(25, 55, "X");
  // 8. The tolerance limits inside the range.
  auto limit_line = [&](float z, const char* label) {
    // The ends count as inside here, so a limit that itself widened the range is still drawn at
    // the edge.
    if (!(zLow <= z && z <= zHigh)) return;
    const int x = f.X(z);
    s.PrintAt(13, x / f.cw, label);
    s.Line(x, f.y1, x, f.y2);
  };
  if (ss.spec.hasLower) limit_line(f.range.zLowerLimit, "LS");
  if (ss.spec.hasUpper) limit_line(f.range.zUpperLimit, "US");
  // 9. The end values in z and in measurement units.
  for (const float z : {zLow, zHigh}) {
    const int x = f.X(z);
    const int col = x / f.cw;
    tick(x);
    s.PrintAt(24, col - 2, FormatUsing("###.##", {static_cast<double>(z)}));
    // Reverses ZOf to get back to measurement units.
    const float x_value = z * ss.sigma + ss.mean;
    s.PrintAt(25, col - 2, FormatUsing(ss.valueFormat, {static_cast<double>(x_value)}));
  }
}

}  // namespace tv::spreadstat
