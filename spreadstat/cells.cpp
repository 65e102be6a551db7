#include "spreadstat/cells.h"

#include <algorithm>
#include <cmath>

#include "foundation/format.h"
#include "platform/system_error.h"
#include "spreadstat/rounding.h"

namespace tv::spreadstat {

namespace {

void Count(Cells& c, int cell) {
  if (cell < 1 || cell > c.N) return;
  c.freq[cell] += 1;
  c.maxFreq = std::max(c.maxFreq, static_cast<int>(c.freq[cell]));
}

// A cell index from its real value: values beyond the cells are not counted, so they are left out
// before the integer conversion (which would overflow for a value far outside).
int CellIndex(float real, int N) {
  if (!(real > -1.0f && real < static_cast<float>(N) + 1.0f)) return 0;
  return ToInt16(static_cast<double>(real));
}

// Boundaries and midvalues from boundary(0), and the count with values on a boundary going to the
// cell below it.
void FromFirstBoundary(Cells& c, const MeasurementList& measurements, int n, int decimals) {
  c.boundary[0] = c.firstBoundary;
  for (int i = 1; i <= c.N; ++i) {
    c.boundary[i] = RoundDecimals(c.boundary[i - 1] + c.cellWidth, decimals + 1);
    const float middle = (c.boundary[i - 1] + c.boundary[i]) / 2.0f;
    c.midvalue[i] = RoundDecimals(middle, decimals);
  }
  for (int k = 1; k <= n; ++k) {
    const float units = Divide(measurements[k] - c.firstBoundary, c.cellWidth);
    const float shifted = units + 0.999999f;
    if (!(shifted > -1.0f && shifted < static_cast<float>(c.N) + 1.0f)) continue;
    Count(c, ToInt16(std::trunc(static_cast<double>(shifted))));
  }
}

}  // namespace

Cells CellsByMidvalue(const MeasurementList& measurements, int n, int N, float W, float L,
                      int decimals) {
  Cells c;
  c.N = std::clamp(N, 0, kMaxCells);
  c.cellWidth = W;
  for (int i = 0; i <= c.N; ++i) {
    c.boundary[i] = (static_cast<float>(i) - 0.5f) * W + L;
    c.midvalue[i] = RoundDecimals(static_cast<float>(i - 1) * W + L, decimals);
  }
  const float first = static_cast<float>(c.midvalue[1]);
  for (int k = 1; k <= n; ++k) {
    const float units = Divide(measurements[k] - first, W);
    Count(c, CellIndex(units + 1.0f, c.N));
  }
  return c;
}

Cells CellsByBoundary(const MeasurementList& measurements, int n, int N, float W, float L,
                      int decimals) {
  Cells c;
  c.N = std::clamp(N, 0, kMaxCells);
  c.cellWidth = W;
  c.firstBoundary = L;
  FromFirstBoundary(c, measurements, n, decimals);
  return c;
}

Cells AutomaticCells(const MeasurementList& measurements, int n, int N, float low, float range,
                     int decimals) {
  Cells c;
  c.N = std::clamp(N, 0, kMaxCells);
  const float scale = PowerOfTen(decimals);
  const float unit = 1.0f / scale;
  const float w0 = Divide(range, static_cast<float>(c.N));
  const float t = w0 * scale;
  const float sign = t > 0 ? 1.0f : t < 0 ? -1.0f : 0.0f;
  float W = std::trunc(t + sign) / scale;
  auto margin_of = [&](float w) {
    return RoundDecimals((static_cast<float>(c.N) * w - range) / 2.0f, decimals);
  };
  float margin = margin_of(W);
  // Each pass adds one last-decimal unit; a width too large for another unit to change it would
  // never end the loop, and is an overflow of the single.
  for (int passes = 0; margin < 0.00001f; ++passes) {
    const float wider = W + unit;
    if (wider == W || passes > 1000000) throw SystemError(err::kOverflow, "Overflow");
    W = wider;
    margin = margin_of(W);
  }
  c.cellWidth = W;
  c.firstBoundary = RoundDecimals(low - margin, decimals) + 0.5f * unit;
  FromFirstBoundary(c, measurements, n, decimals);
  return c;
}

Cells MakeCells(char cellMode, const MeasurementList& measurements, int n, int N, float W, float L,
                float low, float range, int decimals) {
  if (cellMode == 'M') return CellsByMidvalue(measurements, n, N, W, L, decimals);
  if (cellMode == 'B') return CellsByBoundary(measurements, n, N, W, L, decimals);
  return AutomaticCells(measurements, n, N, low, range, decimals);
}

}  // namespace tv::spreadstat
