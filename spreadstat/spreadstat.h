// SPREADSTAT's program-wide state: the shared state it was started with (it opens no file), the
// setup values taken from it, the error trap, the decoded cell layout, the screen
// geometry and display formats of the start-up, and the results of the analysis that the result
// screens show. Every routine of the program receives this object.
#pragma once

#include <string>

#include "foundation/errors.h"
#include "foundation/profile.h"
#include "foundation/screen_kit.h"
#include "foundation/shared_state.h"
#include "platform/platform.h"
#include "spreadstat/capability.h"
#include "spreadstat/cells.h"
#include "spreadstat/chart.h"
#include "spreadstat/probability_plot.h"
#include "spreadstat/statistics.h"

namespace tv::spreadstat {

/// Step codes of SPREADSTAT's guarded operations (shown after " AT LINE # ").
constexpr int kStepAnalysis = 400;
constexpr int kStepHardCopy = 410;
constexpr int kStepFormFeed = 411;
constexpr int kStepReturn = 420;
constexpr int kStepPrint = 412;

/// The second-byte codes WaitKey and WaitFunctionKey return for the function keys.
constexpr int kKeyCodeF1 = 59;
constexpr int kKeyCodeF2 = 60;
constexpr int kKeyCodeF3 = 61;
constexpr int kKeyCodeF10 = 68;

/// The decoded cell layout "k/L/W/f/lo/hi/".
struct CellSpec {
  char cellMode = 'A';       ///< "A" automatic, "M" by first midvalue, "B" by first lower boundary
  float cellStart = 0;       ///< L
  float cellWidthGiven = 0;  ///< W
  float rangeGiven = 0;      ///< f: not 0 when the chart range is lo ... hi
  float rangeLow = 0;
  float rangeHigh = 0;
};

/// Decodes a cell layout: six leading numbers, each ended by "/". k other than 2 or 3
/// (an empty number among them) gives the mode "A".
CellSpec DecodeCellSpec(const std::string& text);

/// valueFormat: the first 8 characters of intDigits x "#", ".", decimals x "#", 8 blanks.
std::string ValueFormat(int intDigits, int decimals);
/// statFormat: the first 9 characters of intDigits x "#", ".", (decimals + 1) x "#", 9 blanks.
std::string StatFormat(int intDigits, int decimals);
/// cellFormat: intDigits x "#", ".", (decimals + 1) x "#".
std::string CellFormat(int intDigits, int decimals);

/// Largest integer digits and decimals the display templates and the 32-bit roundings take.
constexpr int kMaxIntDigits = 7;
constexpr int kMaxDecimals = 6;

/// Why a shared state cannot be analysed (checked before anything is read), or empty.
std::string RefusalOf(const SharedState& state);

/// The running program.
struct Spreadstat {
  Platform& p;
  SharedState st;
  Profile profile;
  Kit kit;
  TrapSlot traps;

  CellSpec cells_spec;
  int charPixelsX = 8;
  int charPixelsY = 8;
  ScreenMode startMode = ScreenMode::kColourText;
  std::string valueFormat, statFormat, cellFormat;

  // The analysis.
  int n = 0;
  Specification spec;
  Moments moments;
  float mean = 0;
  float sigma = 0;
  float normalFlag = 1;
  ActualResult actual;
  float pctBelow = 0;
  float pctAbove = 0;
  Cells cells;
  float skewCoefficient = 0;
  IndexResult indices;
  ChartScale scale;
  ChartRange chart;
  PlotCells plot;

  explicit Spreadstat(Platform& platform)
      : p(platform), kit{platform, profile, &traps, {}, nullptr} {}
  Spreadstat(const Spreadstat&) = delete;
  Spreadstat& operator=(const Spreadstat&) = delete;

  bool colour() const { return profile.DisplayType == "C"; }
};

/// WaitKey: waits for a key; keyCode is the code of an extended key's second byte, otherwise 0.
std::string WaitKey(Spreadstat& ss, int& keyCode);
/// WaitFunctionKey: empties the type-ahead buffer, then waits for an extended key (ordinary keys
/// are ignored) and returns its second-byte code.
int WaitFunctionKey(Spreadstat& ss);

/// The preparation common to the analyses and the statistics of the data set (with the estimated
/// standard deviation when `with_estimate` and it applies).
void Prepare(Spreadstat& ss, bool with_estimate);
/// The switch to the graphics screen of the result screens.
void SwitchToGraphics(Spreadstat& ss);

/// The histogram screen (analysisMode "HIS").
void HistogramScreen(Spreadstat& ss);
/// The histogram graphic, the cell table and the statistics panel.
void HistogramGraphic(Spreadstat& ss);
void CellTable(Spreadstat& ss);
void StatisticsPanel(Spreadstat& ss);

/// The capability screen (analysisMode "CAP").
void CapabilityScreen(Spreadstat& ss);
/// The text of the capability screen.
void CapabilityPanel(Spreadstat& ss);
/// The curve choice screen: F1 the normal curve, F3 the skewed one; at |skewness| >= 1.25 only
/// F1 (the normal curve) or F2. Returns false when the operator leaves with F2.
bool CurveChoice(Spreadstat& ss);
/// The capability chart on the left of the capability screen.
void CapabilityChart(Spreadstat& ss);

/// The normal probability plot (analysisMode "NORM").
void ProbabilityPlot(Spreadstat& ss);
/// The probability-plot key loop: "P" prints the probability-plot report, F2 leaves.
void ProbabilityKeyLoop(Spreadstat& ss);
/// The probability-plot report on the printer, with the hard copy of the plot.
void ProbabilityReport(Spreadstat& ss);

/// Printing: text (PC bytes, "\r\n" line ends), the tab to a column (blanks up to it, or a new
/// line and blanks when the line is past it), the form feed that ends a print job after ending
/// the open line, and the hard copy of the screen.
void PrintText(Spreadstat& ss, const std::string& text);
void PrintLineEnd(Spreadstat& ss);
void PrintTab(Spreadstat& ss, int column);
void PrintFormFeed(Spreadstat& ss);
/// The hard copy of the screen; when a printer error's message took row 25, the row is put back
/// as `shown` had it before the copy is tried again (or, without `shown`, as it was at the call).
void ScreenHardCopy(Spreadstat& ss, const Screen& shown);
void ScreenHardCopy(Spreadstat& ss);

/// Run options 200 and 210: the capability screen with the normal curve, its hard copy and a form
/// feed; then 210 returns to the report program and 200 starts the main program (MOVEHUB for
/// "MVG", CHARTHUB otherwise) with runOption and cellSpec as they are.
void PrintedCapability(Spreadstat& ss);
/// The figures of a summary line.
struct SummaryFigures {
  std::string flagA = " ", flagR = " ";  ///< control-chart signals of the averages and ranges
  float cpIndex = 0, cpkIndex = 0;
  float pctAbove = 0, pctBelow = 0;  ///< estimated, not clamped, capped at 99.99
  bool hasUpper = false, hasLower = false;
};
/// The summary figures of the state: the data gathered from X whatever the study type, the
/// estimated standard deviation when sigmaMethod is "E", the stored control limits or those of
/// the factor table by subgroup size.
SummaryFigures SummaryOf(SharedState& st, int n);
/// Run option 220: one summary line from column 48 of the printer's line, then the main program.
void SummaryLine(Spreadstat& ss);

/// The result-screen heading (company name and date, row 1).
void ResultHeading(Spreadstat& ss);
/// The study and tolerance block with the skewness lines in column K.
void StudyBlock(Spreadstat& ss, int K);
/// The standard deviation line at a row, column 1.
void StdDevLine(Spreadstat& ss, int row);

/// The result-screen key loop: "P" prints the screen and a form feed, F2 leaves.
void ResultKeyLoop(Spreadstat& ss);
/// The return to the caller: MOVESUM for "MVG", CHARTSUM otherwise, with runOption 4 and an
/// empty cellSpec.
void ReturnToCaller(Spreadstat& ss);

/// Runs SPREADSTAT.
int Run(Platform& p);

}  // namespace tv::spreadstat
