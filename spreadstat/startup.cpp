// SPREADSTAT's start-up: the cell layout, the display formats, the checks of the shared
// state before anything is read, the key helpers, the error trap with the program's own
// division-by-zero and overflow case, and the dispatch on analysisMode and runOption.
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/format.h"
#include "foundation/setup.h"
#include "platform/keys.h"
#include "spreadstat/spreadstat.h"

namespace tv::spreadstat {

namespace {

// A cell layout number as a single; one beyond the single's range is kept as a huge value
// that the checks refuse.
float SpecNumber(std::string_view text) {
  const std::optional<double> v = TryReadNumber(text);
  if (!v || std::fabs(*v) > std::numeric_limits<float>::max())
    return std::numeric_limits<float>::infinity();
  return static_cast<float>(*v);
}

}  // namespace

CellSpec DecodeCellSpec(const std::string& text) {
  float values[6] = {};
  std::string rest = text;
  for (float& v : values) {
    v = SpecNumber(rest);
    const std::size_t slash = rest.find('/');
    rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  }
  CellSpec c;
  const float k = values[0];
  const int mode = std::fabs(k) < 32767.0f ? ToInt16(k) : 0;
  c.cellMode = mode == 2 ? 'M' : mode == 3 ? 'B' : 'A';
  c.cellStart = values[1];
  c.cellWidthGiven = values[2];
  c.rangeGiven = values[3];
  c.rangeLow = values[4];
  c.rangeHigh = values[5];
  return c;
}

std::string ValueFormat(int intDigits, int decimals) {
  return (std::string(intDigits, '#') + "." + std::string(decimals, '#') + std::string(8, ' '))
      .substr(0, 8);
}

std::string StatFormat(int intDigits, int decimals) {
  return (std::string(intDigits, '#') + "." + std::string(decimals + 1, '#') + std::string(9, ' '))
      .substr(0, 9);
}

std::string CellFormat(int intDigits, int decimals) {
  return std::string(intDigits, '#') + "." + std::string(decimals + 1, '#');
}

std::string RefusalOf(const SharedState& st) {
  if (st.analysisMode != "HIS" && st.analysisMode != "CAP" && st.analysisMode != "NORM") return "";
  if (st.subgroupSize < 1 || st.subgroupSize > 6) return "SUBGROUP SIZE IS NOT 1 TO 6.";
  if (st.countT < 1) return "NO SUBGROUP IS COUNTED.";
  const std::int32_t n = static_cast<std::int32_t>(st.subgroupSize) * st.countT;
  if (n > kMeasurementBound) return "MORE THAN 1000 MEASUREMENTS.";
  if (st.subgroupCount > kSubgroupBound) return "MORE THAN 100 SUBGROUPS.";
  if ((st.studyType == "CTL" || st.studyType == "MVG") && n > GatheredCount(st))
    return "FEWER READINGS THAN COUNTED.";
  if (st.intDigits < 0 || st.intDigits > kMaxIntDigits || st.decimals < 0 ||
      st.decimals > kMaxDecimals)
    return "DISPLAY FORMAT OUT OF RANGE.";
  if (st.analysisMode == "HIS" && (st.cellCount < 5 || st.cellCount > 12))
    return "CELL COUNT IS NOT 5 TO 12.";
  if (st.analysisMode == "CAP" && (st.cellCount < 1 || st.cellCount > kMaxCellCount))
    return "CELL COUNT IS NOT 1 TO 20.";
  switch (CheckSpecification(st.specNominal, st.specUpper, st.specLower)) {
    case SpecificationFault::kNothingGiven:
      return "NO SPECIFICATION GIVEN.";
    case SpecificationFault::kLimitsWithoutNominal:
      return "TWO LIMITS WITHOUT A SPECIFICATION VALUE.";
    case SpecificationFault::kNoLimit:
      if (st.analysisMode == "CAP") return "NO SPECIFICATION LIMIT GIVEN.";
      break;
    case SpecificationFault::kNone:
      break;
  }
  for (float v : {st.specNominal, st.specUpper, st.specLower})
    if (!std::isfinite(v)) return "SPECIFICATION OUT OF RANGE.";
  return "";
}

std::string WaitKey(Spreadstat& ss, int& keyCode) {
  keyCode = 0;
  std::string k = tv::WaitKey(*ss.p.keyboard);
  keyCode = static_cast<unsigned char>(CodeLetterOf(k));
  return k;
}

int WaitFunctionKey(Spreadstat& ss) {
  ss.p.keyboard->Flush();
  for (;;) {
    int keyCode = 0;
    WaitKey(ss, keyCode);
    if (keyCode != 0) return keyCode;
  }
}

namespace {

bool Unattended(int runOption) { return runOption == 200 || runOption == 210 || runOption == 220; }

// The unattended runs: a state that cannot be analysed (checked as a capability analysis, the
// cells being automatic) prints nothing but the line end or the form feed, and the run ends as
// after a division by zero. A summary line of a capability study gathers the first 100 parts from
// the subgroups and keeps the rest of the measurements handed over, so only the control and
// moving-statistics studies must hand over as many readings as they count.
void RunUnattended(Spreadstat& ss) {
  SharedState st = ss.st;
  st.analysisMode = "CAP";
  st.cellCount = 1;
  std::string refusal = RefusalOf(st);
  if (refusal.empty()) refusal = RefusedStateField(ss.st, kSpreadstatStateFields);
  ss.valueFormat = ValueFormat(ss.st.intDigits, ss.st.decimals);
  ss.statFormat = StatFormat(ss.st.intDigits, ss.st.decimals);
  ss.cellFormat = CellFormat(ss.st.intDigits, ss.st.decimals);
  if (ss.st.runOption == 220) {
    if (refusal.empty()) return SummaryLine(ss);
    PrintLineEnd(ss);
    StartWithSharedState(ss.p, ss.st.studyType == "MVG" ? "MOVEHUB" : "CHARTHUB", ss.st);
    return;
  }
  if (refusal.empty()) return PrintedCapability(ss);
  PrintFormFeed(ss);
  if (ss.st.runOption == 200)
    StartWithSharedState(ss.p, ss.st.studyType == "MVG" ? "MOVEHUB" : "CHARTHUB", ss.st);
  else
    ReturnToCaller(ss);
}

// The screen of the program's own error case and of a refused state: the message on rows 22 and
// 23, then F10; the start-up screen mode is restored for the return to the caller.
void StopScreen(Spreadstat& ss, const std::string& message) {
  if (ss.st.runOption >= 200) return;
  Screen& s = ss.p.screen;
  s.PrintAt(22, 1, message);
  s.PrintAt(23, 1, "<F10> TO RESTART PROGRAM.");
  while (WaitFunctionKey(ss) != kKeyCodeF10) {
  }
  s.SetMode(ss.startMode);
  if (ss.colour()) CLR(ss.kit, ss.profile.TextFg, ss.profile.TextBg);
}

}  // namespace

int Run(Platform& p) {
  Spreadstat ss(p);
  // The ranged fields are checked below with the other refusals, so that a count out of range
  // gets the refusal screen and the return to the caller, not the end of the program.
  ss.st = ReceiveSharedState(p, StateFieldSet{});
  SharedState& st = ss.st;
  ss.profile.DisplayType = st.DisplayType;
  ss.profile.MonoFlag = st.MonoFlag;
  ss.profile.CompanyName = st.CompanyName;
  SetProfileColours(ss.profile);

  // 1. The cell layout.
  if (st.analysisMode != "NORM") {
    if (st.runOption >= 200) st.cellSpec = "1/0/0/0/0/0/";
    ss.cells_spec = DecodeCellSpec(st.cellSpec);
    st.cellSpec = std::string(1, ss.cells_spec.cellMode);
  }
  // 2., 3. The screen and the cursor.
  if (ss.colour()) {
    ss.charPixelsX = 8;
    ss.charPixelsY = 8;
    ss.startMode = ScreenMode::kColourText;
  } else {
    ss.charPixelsX = 9;
    ss.charPixelsY = 14;
    ss.startMode = ScreenMode::kHercules;
  }
  p.screen.SetMode(ss.startMode);
  if (ss.colour()) CLR(ss.kit, ss.profile.TextFg, ss.profile.TextBg);
  p.screen.Clear();
  p.screen.ShowCursor(false);
  // 4. The error trap: division by zero and overflow stop the analysis (no retry).
  Row25Trap trap(p, ss.profile, {}, [&ss](const SystemError& e, Verdict& verdict) {
    if (e.number() != err::kDivisionByZero && e.number() != err::kOverflow) return false;
    StopScreen(ss, "DIVISION BY ZERO.  CHECK DATA ENTERED.");
    verdict = Verdict::kSkip;
    return true;
  });
  ss.traps.Install(&trap);

  std::string refusal = RefusalOf(st);
  if (const std::string field = RefusedStateField(st, kSpreadstatStateFields);
      refusal.empty() && !field.empty())
    refusal = ToUpper(field) + " OUT OF RANGE.";
  if (Unattended(st.runOption)) {
    RunUnattended(ss);
    return kExitOk;
  }
  if (!refusal.empty()) {
    StopScreen(ss, refusal + "  CHECK DATA ENTERED.");
    ReturnToCaller(ss);
    return kExitOk;
  }
  // 5. The display formats.
  ss.valueFormat = ValueFormat(st.intDigits, st.decimals);
  ss.statFormat = StatFormat(st.intDigits, st.decimals);
  ss.cellFormat = CellFormat(st.intDigits, st.decimals);

  // 6. The dispatch.
  const bool shown = Guard(ss.traps, kStepAnalysis, [&] {
    if (st.analysisMode == "HIS") HistogramScreen(ss);
    if (st.analysisMode == "CAP") CapabilityScreen(ss);
    if (st.analysisMode == "NORM") ProbabilityPlot(ss);
  });
  if (shown && st.analysisMode == "NORM")
    ProbabilityKeyLoop(ss);
  else if (shown)
    ResultKeyLoop(ss);
  ReturnToCaller(ss);
  return kExitOk;
}

}  // namespace tv::spreadstat
