// The capability screen: the statistics, the estimated standard deviation, the actual
// percentages, the cells, the estimated percentages from the normal curve and the indices, and
// the panel with the estimated limits.
#include "foundation/format.h"
#include "spreadstat/rounding.h"
#include "spreadstat/spreadstat.h"

namespace tv::spreadstat {

namespace {
double Num(float v) { return static_cast<double>(v); }
}  // namespace

void CapabilityScreen(Spreadstat& ss) {
  SharedState& st = ss.st;
  Prepare(ss, false);
  // The curve of the estimate: the normal curve.
  ss.skewCoefficient = 0;
  if (UsesEstimatedSigma(st)) ss.sigma = EstimatedSigma(st, ss.n);
  ss.actual = ActualPercentages(st.measurements, ss.n, ss.spec, st.decimals);
  ss.cells = MakeCells(ss.cells_spec.cellMode, st.measurements, ss.n, st.cellCount,
                       ss.cells_spec.cellWidthGiven, ss.cells_spec.cellStart, ss.actual.low,
                       ss.actual.range, st.decimals);
  const EstimatedResult est =
      EstimatedPercentages(ss.spec, ss.mean, ss.sigma, ss.skewCoefficient);
  ss.pctBelow = est.pctBelow;
  ss.pctAbove = est.pctAbove;
  ss.indices = Indices(ss.spec, ss.mean, ss.sigma);
  SwitchToGraphics(ss);
  CapabilityPanel(ss);
}

void CapabilityPanel(Spreadstat& ss) {
  Screen& s = ss.p.screen;
  const Specification& sp = ss.spec;
  const IndexResult& ix = ss.indices;
  ResultHeading(ss);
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
  if (sp.hasLower) {
    s.PrintAt(16, 53, FormatUsing("XB - 3 STD DEV =" + vf, {Num(mean - 3 * sigma)}));
    s.PrintAt(18, 53, FormatUsing("XB - 4 STD DEV =" + vf, {Num(mean - 4 * sigma)}));
  }
  if (sp.hasUpper) {
    s.PrintAt(17, 53, FormatUsing("XB + 3 STD DEV =" + vf, {Num(mean + 3 * sigma)}));
    s.PrintAt(19, 53, FormatUsing("XB + 4 STD DEV =" + vf, {Num(mean + 4 * sigma)}));
  }
  s.PrintAt(22, 55, ss.skewCoefficient != 0 ? "** SKEWED CURVE **" : "** NORMAL CURVE **");
  s.PrintAt(25, 59, FormatUsing("AVERAGE = " + ss.statFormat,
                                {Num(RoundEven(mean, ss.st.decimals + 1))}));
}

}  // namespace tv::spreadstat
