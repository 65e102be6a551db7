// What SPREADSTAT prints: the probability-plot key loop and its report (the study's heading, the
// hard copy of the plot and the two-column table of the twenty cell positions). Every printer
// call goes through the trap, so a printer off line or out of paper takes the row-25 message and
// F10 repeats exactly that call.
#include <algorithm>

#include "foundation/database.h"
#include "foundation/format.h"
#include "spreadstat/spreadstat.h"

namespace tv::spreadstat {

namespace {

double Num(float v) { return static_cast<double>(v); }

}  // namespace

void PrintText(Spreadstat& ss, const std::string& text) {
  Guard(ss.traps, kStepPrint, [&] { ss.p.printer->Write(text); });
}

void PrintLineEnd(Spreadstat& ss) { PrintText(ss, "\r\n"); }

void PrintTab(Spreadstat& ss, int column) {
  Guard(ss.traps, kStepPrint, [&] { ss.p.printer->Tab(column); });
}

void PrintFormFeed(Spreadstat& ss) {
  int column = 1;
  Guard(ss.traps, kStepPrint, [&] { column = ss.p.printer->column(); });
  if (column > 1) PrintLineEnd(ss);
  Guard(ss.traps, kStepFormFeed, [&] { ss.p.printer->Write("\x0c"); });
}

void ScreenHardCopy(Spreadstat& ss) {
  Guard(ss.traps, kStepHardCopy, [&] { ss.p.printer->PrintScreen(ss.p.screen); });
}

void ProbabilityKeyLoop(Spreadstat& ss) {
  for (;;) {
    int keyCode = 0;
    const std::string k = WaitKey(ss, keyCode);
    if (k == "P" || k == "p") {
      ProbabilityReport(ss);
      return;
    }
    if (keyCode == kKeyCodeF2) return;
  }
}

void ProbabilityReport(Spreadstat& ss) {
  const SharedState& st = ss.st;
  const Specification& sp = ss.spec;
  const std::string& vf = ss.valueFormat;
  auto line = [&](const std::string& text) {
    PrintText(ss, text);
    PrintLineEnd(ss);
  };
  PrintText(ss, "\x12");
  const int indent = ToInt16((78.0 - static_cast<double>(st.CompanyName.size())) / 2);
  line(std::string(static_cast<std::size_t>(std::max(indent, 0)), ' ') + st.CompanyName);
  line("");
  line("");
  line(std::string(30, ' ') + "CAPABILITY ANALYSIS" + std::string(12, ' ') + "DATE: " +
       DateText(ss.p.clock->Now()));
  line("");
  line("");
  // The study on the left, the tolerance limits from column 50; a side without its line end leaves
  // the next tab to go on or start the line.
  PrintTab(ss, 5);
  PrintText(ss, (st.studyType == "MVG" ? "PDT  #: " : "PART #: ") + st.partNo);
  PrintTab(ss, 50);
  if (st.specNominal != NoValue) line(FormatUsing("SPECIFIED VALUE: " + vf, {Num(sp.nominalR)}));
  PrintTab(ss, 5);
  PrintText(ss, "ID: " + st.partId);
  PrintTab(ss, 50);
  if (st.specUpper != NoValue) line(FormatUsing("TOLERANCE +: " + vf, {Num(sp.upperR)}));
  PrintTab(ss, 5);
  PrintText(ss, "CHARACTERISTIC: " + st.charName);
  PrintTab(ss, 50);
  if (st.specLower != NoValue) line(FormatUsing("TOLERANCE -: " + vf, {Num(sp.lowerR)}));
  PrintTab(ss, 50);
  line("UNITS OF MEAS.: " + st.units);
  const std::pair<const std::string*, const std::string*> headers[] = {
      {&st.headerCaption1, &st.headerValue1},
      {&st.headerCaption2, &st.headerValue2},
      {&st.headerCaption3, &st.headerValue3}};
  for (const auto& [caption, value] : headers) {
    if (caption->find_first_not_of(' ') == std::string::npos) continue;
    PrintTab(ss, 5);
    line(FormatUsing("\\        \\:\\        \\", {*caption, *value}));
  }
  PrintTab(ss, 50);
  if (st.studyType == "CTL" || st.studyType == "MVG") {
    line(st.periodFrom + " TO " + st.periodTo);
  } else {
    line(CapStudyText(st));
    line("");
  }
  ScreenHardCopy(ss);

  PrintText(ss, "\x12");
  line(std::string(80, '-'));
  line("CELL  MIDVALUE  FREQ.  EAF  PLOT PT.     CELL  MIDVALUE  FREQ.  EAF  PLOT PT.");
  line(std::string(80, '-'));
  const PlotCells& c = ss.plot;
  auto half = [&](int i, int letter_col) {
    const int at = letter_col;
    PrintTab(ss, at);
    PrintText(ss, std::string(1, static_cast<char>(64 + i)));
    PrintTab(ss, at + 5);
    PrintText(ss, FormatUsing(vf, {c.midvalue[i]}));
    if (i < c.firstCell || i > c.lastCell) return false;
    PrintTab(ss, at + 15);
    PrintText(ss, NumberStyle(c.freq[i]));
    PrintTab(ss, at + 21);
    PrintText(ss, NumberStyle(c.cumCount[i]));
    PrintTab(ss, at + 27);
    PrintText(ss, FormatUsing("##.#", {Num(c.plotPercent[i])}));
    return true;
  };
  for (int i = 1; i <= 10; ++i) {
    half(i, 2);
    if (half(i + 10, 43)) PrintLineEnd(ss);
  }
  PrintFormFeed(ss);
}

}  // namespace tv::spreadstat
