// The histogram cells: N cells of equal width W by one of three modes (automatic "A", by first
// midvalue "M", by first lower boundary "B"), their class boundaries and midvalues, and the count
// of the measurements in each. The cells serve the histogram screen and the capability chart.
#pragma once

#include <array>

#include "foundation/shared_state.h"

namespace tv::spreadstat {

/// Most cells a histogram may have.
inline constexpr int kMaxCells = 20;

/// The cells and their counts.
struct Cells {
  int N = 0;
  float cellWidth = 0;                           ///< W
  float firstBoundary = 0;                       ///< boundary(0) in the modes "A" and "B"
  std::array<float, kMaxCells + 1> boundary{};   ///< cell i runs from boundary(i-1) to boundary(i)
  std::array<double, kMaxCells + 1> midvalue{};  ///< midvalue(i) of cell i
  std::array<float, kMaxCells + 1> freq{};       ///< freq(1 ... N)
  int maxFreq = 0;
};

/// Cells by midvalue: boundary(i) = (i - 0.5) W + L, midvalue(i) = RoundDecimals((i - 1) W + L);
/// a measurement goes to cell (x - midvalue(1)) / W + 1 rounded halves to even.
Cells CellsByMidvalue(const MeasurementList& measurements, int n, int N, float W, float L,
                      int decimals);
/// Cells by first lower boundary: boundary(0) = L, then as the automatic cells from the
/// boundaries on.
Cells CellsByBoundary(const MeasurementList& measurements, int n, int N, float W, float L,
                      int decimals);
/// Automatic cells from low and range: W the next last-decimal unit above range / N, margins
/// rounded, boundaries halfway between possible measurement values.
Cells AutomaticCells(const MeasurementList& measurements, int n, int N, float low, float range,
                     int decimals);
/// The cells of a mode letter ("M", "B", anything else automatic).
Cells MakeCells(char cellMode, const MeasurementList& measurements, int n, int N, float W, float L,
                float low, float range, int decimals);

}  // namespace tv::spreadstat
