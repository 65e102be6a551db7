// What SPREADSTAT prints: the probability-plot key loop and its report (the study's heading, the
// hard copy of the plot and the two-column table of the twenty cell positions). Every printer
// call goes through the trap, so a printer off line or out of paper takes the row-25 message and
// F10 repeats exactly that call.
#include <algorithm>

#include "foundation/database_records.h"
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

namespace {

// Puts row 25 of the screen as it was shown back: its characters in their colours and, on a
// graphics screen, the pixels of the row (the cell numbers, the scale values, "AVERAGE =").
void RestoreRow25(Screen& s, const Screen& shown) {
  const int fg = s.fg(), bg = s.bg();
  for (int col = 1; col <= Screen::kCols; ++col) {
    const Cell& cell = shown.At(Screen::kRows, col);
    s.SetColour(cell.fg, cell.bg);
    s.PrintAt(Screen::kRows, col, std::string(1, static_cast<char>(cell.ch)));
  }
  PixelCanvas& canvas = s.canvas();
  const PixelCanvas& before = shown.canvas();
  if (s.graphics() && s.mode() == shown.mode()) {
    for (int y = (Screen::kRows - 1) * s.cell_height(); y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x) canvas.Set(x, y, before.Get(x, y));
  }
  s.SetColour(fg, bg);
  s.Locate(shown.cursor_row(), shown.cursor_col());
}

bool Row25Differs(const Screen& s, const Screen& shown) {
  if (s.mode() != shown.mode()) return false;
  for (int col = 1; col <= Screen::kCols; ++col)
    if (!(s.At(Screen::kRows, col) == shown.At(Screen::kRows, col))) return true;
  if (!s.graphics()) return false;
  for (int y = (Screen::kRows - 1) * s.cell_height(); y < s.canvas().height(); ++y)
    for (int x = 0; x < s.canvas().width(); ++x)
      if (s.canvas().Get(x, y) != shown.canvas().Get(x, y)) return true;
  return false;
}

}  // namespace

void ScreenHardCopy(Spreadstat& ss, const Screen& shown) {
  Screen& s = ss.p.screen;
  // A printer error's message on row 25, cleared by F10, would otherwise be missing from the
  // copy: the row is put back as it was shown before every attempt.
  Guard(ss.traps, kStepHardCopy, [&] {
    if (Row25Differs(s, shown)) RestoreRow25(s, shown);
    ss.p.printer->PrintScreen(s);
  });
}

void ScreenHardCopy(Spreadstat& ss) {
  const Screen shown = ss.p.screen;
  ScreenHardCopy(ss, shown);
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
  // The plot as shown: a printer error in the heading takes row 25 for its message.
  const Screen shown = ss.p.screen;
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
  line(std::string(30, ' ') + "CAPABILITY ANALYSIS" + std::string(12, ' ') +
       "DATE: " + DateText(ss.p.clock->Now()));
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
  ScreenHardCopy(ss, shown);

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
