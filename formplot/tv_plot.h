// TV-PLOT: the HP-GL chart form of one characteristic. COMMUN writes the form to PLOT.PLT section
// by section ("FRAME", "HEADER", ... "LIMITVALUE"), each section recording its name for the error
// report, and then hands the file to the print utility (RZ as a child process, or RZHERC in place
// of FORMPLOT on a Hercules display). The sheet geometry and the fixed lists are one table here;
// the scale state of a chart (its tick values and spans) is computed by "SCALE".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formplot/formplot.h"
#include "formplot/tv_limt.h"

namespace tv::formplot {

/// The ten texts printed on a chart form: 1 partNo, 2 partId, 3 characteristic name, 4 units,
/// 5 ... 7 the product's header captions, 8 ... 10 the study's header values.
struct ChartLabels {
  std::array<std::string, 10> text;
  const std::string& operator()(int i) const { return text.at(i - 1); }
  std::string& operator()(int i) { return text.at(i - 1); }
};

/// The scale of the two charts of a form, in units of 10^-d of the characteristic's values.
struct ChartScale {
  std::array<float, 7> avgTick{};  ///< avgTick 0 ... 6; tick 1 lies on the major line at y 2990
  float avgSpan = 0;
  std::array<float, 5> rngTick{};  ///< rngTick 1 ... 4 (element 0 unused); tick 1 at y 990
  float rngSpan = 0;
};

/// The tick values and span of one chart: the average chart from ucl and lcl, the range chart
/// from rangeUcl (its lower end is 0). Keeps the difference of the scaled limits in 32 bits.
void ScaleAverageChart(ChartScale& scale, float ucl, float lcl, int d);
void ScaleRangeChart(ChartScale& scale, float rangeUcl, int d);

/// The name of the file COMMUN writes and the command line that prints it.
inline constexpr const char* kPlotFile = "PLOT.PLT";

/// Draws the chart form of one characteristic into PLOT.PLT, shows the progress in the
/// instruction window and prints it. On a Hercules display FORMPLOT ends here (RZHERC starts in
/// its place; ProgramEnd is thrown).
void COMMUN(Formplot& fp, const LimitSet& limits, const ChartLabels& labels, int n);

/// The bytes of PLOT.PLT for one chart, as COMMUN writes them (without the screen messages, the
/// error traps and the printing). Arithmetic failures raise SystemError.
std::string PlotFileText(const LimitSet& limits, const ChartLabels& labels, int n,
                         std::string_view companyName);

}  // namespace tv::formplot
