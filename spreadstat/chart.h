// The capability chart's figures: the histogram as a density in z units, the horizontal range in z
// (handed over or chosen from the cells, the tolerance limits and the data), the vertical range,
// and the mapping of z and density to the pixels of the chart frame.
#pragma once

#include <array>

#include "spreadstat/cells.h"
#include "spreadstat/statistics.h"

namespace tv::spreadstat {

/// The peak of the standard normal density: the least top of the chart's vertical scale.
inline constexpr float kNormalPeak = 0.3989423f;

/// The histogram scaled for the chart: freq(i) / (n x cellWidth) x sigma.
struct ChartScale {
  std::array<float, kMaxCells + 1> densityFreq{};
  float maxDensity = 0;
};
ChartScale ScaleForChart(const Cells& cells, int n, float sigma);

/// What the chart range is worked out from.
struct ChartInputs {
  float mean = 0, sigma = 0;
  float low = 0, high = 0;  ///< the smallest and largest measurement
  bool rangeGiven = false;  ///< the range is handed over as rangeLow ... rangeHigh
  float rangeLow = 0, rangeHigh = 0;
};

/// The chart's range and the z of the tolerance limits.
struct ChartRange {
  bool autoRange = true;
  float zLow = -3, zHigh = 3;
  float yLow = 0, yHigh = kNormalPeak;
  float zLowerLimit = 0, zUpperLimit = 0;  ///< set for the limits the characteristic has
};
/// The range: handed over, or -3 ... 3 widened by the first and last boundary, the tolerance
/// limits and the data; the vertical scale from 0 to the normal peak or the highest bar.
ChartRange RangeOfChart(const ChartInputs& in, const Cells& cells, const Specification& spec,
                        float maxDensity);

/// The chart frame in pixels for a character cell of cw x ch pixels, and the mappings.
struct ChartFrame {
  int cw = 8, ch = 8;
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0;  ///< the frame, text columns 5 to 50 and rows 14 to 23
  int xa = 0, xb = 0;                  ///< the plot area, two characters inside the frame
  ChartRange range;

  ChartFrame(int cell_width, int cell_height, const ChartRange& r);
  /// The pixel column of a z; an empty range (zLow = zHigh) raises the division by zero.
  int X(float z) const;
  /// The pixel row of a density.
  int Y(float y) const;
};

}  // namespace tv::spreadstat
