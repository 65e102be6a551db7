// The unattended runs the calling programs ask for: 210 prints the capability screen and returns
// to the report program, 200 does the same and goes back to the main program, and 220 prints one
// line of a summary report (the control-chart signals, Cp, Cpk and the estimated percentages
// outside the tolerance limits) from column 48 of the line its caller began, then starts the main
// program again.
#include <algorithm>
#include <cmath>

#include "foundation/database_records.h"
#include "foundation/format.h"
#include "platform/system_error.h"
#include "spreadstat/rounding.h"
#include "spreadstat/spreadstat.h"

namespace tv::spreadstat {

namespace {

double Num(float v) { return static_cast<double>(v); }

void StartMainProgram(Spreadstat& ss) {
  const char* program = ss.st.studyType == "MVG" ? "MOVEHUB" : "CHARTHUB";
  Guard(ss.traps, kStepReturn, [&] { StartWithSharedState(ss.p, program, ss.st); });
}

}  // namespace

void PrintedCapability(Spreadstat& ss) {
  ss.st.analysisMode = "CAP";
  ss.skewCoefficient = 0;
  // A division by zero leaves the hard copy out; the form feed and the ending follow.
  const bool shown = Guard(ss.traps, kStepAnalysis, [&] { CapabilityScreen(ss); });
  if (shown) ScreenHardCopy(ss);
  PrintFormFeed(ss);
  if (ss.st.runOption == 200)
    StartMainProgram(ss);
  else
    ReturnToCaller(ss);
}

SummaryFigures SummaryOf(SharedState& st, int n) {
  SummaryFigures f;
  const Specification spec =
      MakeSpecification(st.specNominal, st.specUpper, st.specLower, st.decimals);
  GatherDataSet(st);
  const Moments m = ComputeMoments(st.measurements, n, st.decimals);
  float sigma = m.sigma;
  if (st.sigmaMethod == "E") sigma = EstimatedSigma(st, n);
  const IndexResult ix = Indices(spec, m.mean, sigma);
  const EstimatedResult est = EstimatedPercentages(spec, m.mean, sigma, 0, false);
  f.cpIndex = ix.cpIndex;
  f.cpkIndex = ix.cpkIndex;
  f.pctAbove = std::min(est.pctAbove, 99.99f);
  f.pctBelow = std::min(est.pctBelow, 99.99f);
  f.hasUpper = spec.hasUpper;
  f.hasLower = spec.hasLower;
  float ucl = st.storedUcl, lcl = st.storedLcl, rangeUcl = st.storedRangeUcl;
  if (st.storedLcl == NoValue) {
    const int size = st.subgroupSize;
    const float a2 = st.factorTable(size, 1), d4 = st.factorTable(size, 4);
    ucl = st.grandAverage + a2 * st.averageRange;
    lcl = st.grandAverage - a2 * st.averageRange;
    rangeUcl = d4 * st.averageRange;
  }
  // A limit that is no finite number (a damaged characteristic record) would give no signal at
  // all: it overflows instead, which ends the line as a division by zero does.
  if (!std::isfinite(ucl) || !std::isfinite(lcl) || !std::isfinite(rangeUcl))
    throw SystemError(err::kOverflow, "Overflow");
  for (int a = 1; a <= st.subgroupCount; ++a) {
    if (st.status[a] == "F" || st.status[a] == "S") continue;
    if (st.subgroupAverage[a] < lcl || st.subgroupAverage[a] > ucl) f.flagA = "A";
    if (st.subgroupRange[a] > rangeUcl) f.flagR = "R";
  }
  return f;
}

void SummaryLine(Spreadstat& ss) {
  ss.p.screen.PrintAt(12, 28, "Performing Calculations");
  const int n = ss.st.subgroupSize * ss.st.countT;
  SummaryFigures f;
  const bool computed = Guard(ss.traps, kStepAnalysis, [&] { f = SummaryOf(ss.st, n); });
  if (computed) {
    PrintTab(ss, 48);
    PrintText(ss, f.flagA + " " + f.flagR);
    PrintTab(ss, 52);
    PrintText(ss,
              FormatUsing("##.###", {Num(f.cpIndex)}) + FormatUsing(" ##.###", {Num(f.cpkIndex)}));
    if (f.hasUpper) {
      PrintTab(ss, 66);
      PrintText(ss, FormatUsing("##.##", {Num(f.pctAbove)}));
    }
    if (f.hasLower) {
      PrintTab(ss, 73);
      PrintText(ss, FormatUsing("##.##", {Num(f.pctBelow)}));
    }
  }
  PrintLineEnd(ss);
  StartMainProgram(ss);
}

}  // namespace tv::spreadstat
