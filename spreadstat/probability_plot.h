// The normal probability plot's figures: the cumulative counts of twelve automatic cells moved
// four positions into a row of twenty, their percentages and normal scores read from the table of
// the cumulative normal distribution, and the straight line fitted through the points.
#pragma once

#include <array>

#include "spreadstat/cells.h"

namespace tv::spreadstat {

/// Cell positions of the plot ("A" to "T") and the automatic cells it is made of.
inline constexpr int kPlotPositions = 20;
inline constexpr int kPlotCells = 12;
/// The plotted cells start this many positions to the right.
inline constexpr int kPlotShift = 4;

/// The cumulative standard normal distribution in percent at z = 0.1 j - 3.8, j = 1 ... 75.
extern const std::array<float, 75> kPhiTable;
/// The z of 50, 60, 70, 80, 90, 95, 98, 99, 99.5, 99.8, 99.9, 99.95 and 99.99 percent.
extern const std::array<float, 13> kGridScores;
/// The percentages written at the left of the grid, with their z.
struct PercentLabel {
  float z;
  const char* label;
};
extern const std::array<PercentLabel, 9> kPercentLabels;

/// The normal score of a cumulative percentage: 0.1 j - 3.8 for the first j whose table value is
/// at least the percentage (the last entry for a percentage above it).
float NormalScore(float percent);

/// The plot's cells, positions 0 ... 20.
struct PlotCells {
  std::array<float, kPlotPositions + 1> freq{};
  std::array<float, kPlotPositions + 1> cumCount{};     ///< the "EAF" column
  std::array<float, kPlotPositions + 1> plotPercent{};  ///< the "PLOT PT." column
  std::array<float, kPlotPositions + 1> normalScore{};
  std::array<double, kPlotPositions + 1> midvalue{};
  int firstCell = 0, lastCell = 0;  ///< the plotted positions; none when firstCell > lastCell
  float cellWidth = 0;
};
/// From twelve automatic cells of n measurements: the cumulative counts, the plotted range (ended
/// by a gap of eight empty cells), the percentages, the move by four positions, the midvalues of
/// the twenty positions and the normal scores.
PlotCells MakePlotCells(const Cells& cells, int n, int decimals);

/// The straight line through the points, in double precision.
struct PlotLine {
  bool fitted = false;  ///< false: one plotted cell (nothing drawn) or a slope of 0 or less
  bool unable = false;  ///< the slope is 0 or less: "UNABLE TO FIT LINE"
  double slope = 0, intercept = 0;
  double pLow = 0, yLow = 0, pHigh = 0, yHigh = 0;  ///< the ends as cell positions and scores
};
PlotLine FitLine(const PlotCells& cells);

}  // namespace tv::spreadstat
