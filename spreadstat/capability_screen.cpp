// The capability screen: the statistics, the curve choice (normal or skewed), the estimated
// standard deviation, the actual percentages, the cells scaled for the chart, the estimated
// percentages from the chosen curve and the indices, the chart, and the panel with the estimated
// limits.
#include <cmath>

#include "foundation/format.h"
#include "spreadstat/rounding.h"
#include "spreadstat/spreadstat.h"

namespace tv::spreadstat {

namespace {
double Num(float v) { return static_cast<double>(v); }
}  // namespace

// Fills ss step by step, each step reading what earlier ones stored; the chart and the panel come
// last because they only display those fields.
void CapabilityScreen(Spreadstat& ss) {
  SharedState& st = ss.st;
  Prepare(ss, false);
  // Cleared first because run options from 200 up skip CurveChoice and then use the normal curve,
  // not a coefficient left from an earlier run.
  ss.skewCoefficient = 0;
  if (st.runOption < 200 && !CurveChoice(ss)) return;
  // Must come before the scaling, the percentages and the indices, which all read ss.sigma, so
  // that they rest on the same value.
  if (UsesEstimatedSigma(st)) ss.sigma = EstimatedSigma(st, ss.n);
  // MakeCells below needs the low value and the range found here.
  ss.actual = ActualPercentages(st.measurements, ss.n, ss.spec, st.decimals);
  ss.cells = MakeCells(ss.cells_spec.cellMode, st.measurements, ss.n, st.cellCount,
                       ss.cells_spec.cellWidthGiven, ss.cells_spec.cellStart, ss.actual.low,
                       ss.actual.range, st.decimals);
  ss.scale = ScaleForChart(ss.cells, ss.n, ss.sigma);
  const EstimatedResult est = EstimatedPercentages(ss.spec, ss.mean, ss.sigma, ss.skewCoefficient);
  ss.pctBelow = est.pctBelow;
  ss.pctAbove = est.pctAbove;
  ss.indices = Indices(ss.spec, ss.mean, ss.sigma);
  SwitchToGraphics(ss);
  CapabilityChart(ss);
  CapabilityPanel(ss);
}

// Sets ss.skewCoefficient from the key pressed and returns false only when the user chooses to
// exit. Both loops ignore every key other than the two offered.
bool CurveChoice(Spreadstat& ss) {
  Screen& s = ss.p.screen;
  const Moments& m = ss.moments;
  s.Clear();
  s.PrintAt(5, 10, std::string("NORMALITY TEST ") + (ss.normalFlag != 0 ? "PASSED" : "FAILED"));
  s.PrintAt(7, 10, FormatUsing("SKEWNESS = ##.##", {Num(m.skewness)}));
  s.PrintAt(9, 10, FormatUsing("KURTOSIS = ##.##", {Num(m.kurtosis)}));
  bool go_on = true;
  // The skewed curve is offered only below 1.25 in absolute value: -1.2 still gives the choice,
  // while 1.25 itself leads to the warning.
  if (std::fabs(m.skewness) < 1.25f) {
    s.PrintAt(12, 15, "USE:");
    s.PrintAt(14, 15, "<F1>  NORMAL CURVE");
    s.PrintAt(16, 15, "<F3>  SKEWED CURVE");
    int keyCode = 0;
    while (keyCode != kKeyCodeF1 && keyCode != kKeyCodeF3) keyCode = WaitFunctionKey(ss);
    // The measured skewness itself becomes the c of CurveDensity; 0 removes the correction term
    // and leaves the plain normal density.
    ss.skewCoefficient = keyCode == kKeyCodeF3 ? m.skewness : 0;
  } else {
    s.PrintAt(12, 15, "DISTRIBUTION IS SKEWED SIGNIFICANTLY");
    s.PrintAt(14, 15, "BEYOND THE SCOPE OF THIS PROGRAM");
    s.PrintAt(16, 15, "<F1> CONTINUE (USING NORMAL CURVE)");
    s.PrintAt(18, 15, "<F2> EXIT");
    int keyCode = 0;
    while (keyCode != kKeyCodeF1 && keyCode != kKeyCodeF2) keyCode = WaitFunctionKey(ss);
    ss.skewCoefficient = 0;
    go_on = keyCode == kKeyCodeF1;
  }
  // Runs on the exit path too, so the choice text is gone and the wait message is showing when the
  // caller gets its answer.
  s.Clear();
  s.PrintAt(13, 35, "PLEASE WAIT");
  return go_on;
}

void CapabilityPanel(Spreadstat& ss) {
  Screen& s = ss.p.screen;
  const Specification& sp = ss.spec;
  const IndexResult& ix = ss.indices;
  ResultHeading(ss);
  // Indices leaves capRatio and cpIndex at 0 for a one-sided tolerance, so rows 3 and 4 are
  // printed only when both limits exist.
  if (sp.twoSided) {
    s.PrintAt(3, 1, FormatUsing("CAP.RATIO : ##.###", {Num(ix.capRatio)}));
    s.PrintAt(4, 1, FormatUsing("CP. INDEX : ##.###", {Num(ix.cpIndex)}));
  }
  s.PrintAt(5, 1, FormatUsing("CPK       : ##.###", {Num(ix.cpkIndex)}));
  StdDevLine(ss, 6);
  s.PrintAt(7, 1, FormatUsing("Z MIN.    : ##.##", {Num(ix.zMin)}));
  if (sp.hasLower) s.PrintAt(8, 1, FormatUsing("% < SPEC. : ##.##  EST.", {Num(ss.pctBelow)}));
  if (sp.hasUpper) s.PrintAt(9, 1, FormatUsing("% > SPEC. : ##.##  EST.", {Num(ss.pctAbove)}));
  StudyBlock(ss, 58);
  s.PrintAt(13, 55, ss.normalFlag != 0 ? "** NORMALITY ASSUMED" : "** DISTRIBUTION NOT NORMAL");
  s.PrintAt(15, 53, "ESTIMATED LIMITS");
  const std::string& vf = ss.valueFormat;
  const float mean = ss.mean, sigma = ss.sigma;
  // Lower limits take rows 16 and 18, upper ones 17 and 19, so a two-sided tolerance reads as a 3
  // sigma pair above a 4 sigma pair. With mean 10 and sigma 0.5 the rows show 8.5, 11.5, 8 and 12.
  // A one-sided tolerance leaves the other rows unprinted.
  if (sp.hasLower) {
    s.PrintAt(16, 53, FormatUsing("XB - 3 STD DEV =" + vf, {Num(mean - 3 * sigma)}));
    s.PrintAt(18, 53, FormatUsing("XB - 4 STD DEV =" + vf, {Num(mean - 4 * sigma)}));
  }
  if (sp.hasUpper) {
    s.PrintAt(17, 53, FormatUsing("XB + 3 STD DEV =" + vf, {Num(mean + 3 * sigma)}));
    s.PrintAt(19, 53, FormatUsing("XB + 4 STD DEV =" + vf, {Num(mean + 4 * sigma)}));
  }
  // Judged by the coefficient, not the key: choosing the skewed curve with a skewness of exactly 0
  // reports the normal curve, which is what was drawn.
  s.PrintAt(22, 55, ss.skewCoefficient != 0 ? "** SKEWED CURVE **" : "** NORMAL CURVE **");
  s.PrintAt(25, 59,
            FormatUsing("AVERAGE = " + ss.statFormat, {Num(RoundEven(mean, ss.st.decimals + 1))}));
}

}  // namespace tv::spreadstat
