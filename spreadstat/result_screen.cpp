// What the result screens share: the preparation of the analyses, the switch to graphics, the
// heading, the study and tolerance block, the standard deviation line, the result-screen key
// loop and the return to the caller.
#include <algorithm>

#include "foundation/format.h"
#include "platform/keys.h"
#include "spreadstat/rounding.h"
#include "spreadstat/spreadstat.h"

namespace tv::spreadstat {

// Prepares the statistics the result screens show, prints their common parts and handles leaving
// them. Prepare comes first: it fills the count, specification, moments and sigma in the
// Spreadstat object, which StudyBlock and StdDevLine then only format. The data set is gathered
// before the moments are computed from the measurements. The estimated sigma is set last and
// replaces only ss.sigma, so ss.moments keeps the computed one. ReturnToCaller ends the chain by
// handing the shared state to the next program, including what these routines changed in it.
void Prepare(Spreadstat& ss, bool with_estimate) {
  SharedState& st = ss.st;
  ss.n = st.subgroupSize * st.countT;
  Screen& s = ss.p.screen;
  s.Clear();
  s.PrintAt(13, 35, "PLEASE WAIT");
  ss.spec = MakeSpecification(st.specNominal, st.specUpper, st.specLower, st.decimals);
  if (st.studyType == "CTL" || st.studyType == "MVG") GatherDataSet(st);
  ss.moments = ComputeMoments(st.measurements, ss.n, st.decimals);
  ss.mean = ss.moments.mean;
  ss.sigma = ss.moments.sigma;
  ss.normalFlag = NormalityTest(ss.n, ss.moments.skewness, ss.moments.kurtosis);
  if (with_estimate && UsesEstimatedSigma(st)) ss.sigma = EstimatedSigma(st, ss.n);
}

// A colour display goes through text mode and is cleared there before the graphics mode is set.
// Any other display keeps its current mode and is only cleared.
void SwitchToGraphics(Spreadstat& ss) {
  Screen& s = ss.p.screen;
  if (ss.colour()) {
    s.SetMode(ScreenMode::kColourText);
    s.Clear();
    s.SetMode(ScreenMode::kCga640);
  } else {
    s.Clear();
  }
}

void ResultHeading(Spreadstat& ss) {
  Screen& s = ss.p.screen;
  const std::string& name = ss.st.CompanyName;
  // A name longer than 58 characters cannot be centred left of the date: it starts in column 1.
  const int col = name.size() > 58 ? 1 : ToInt16((60.0 - static_cast<double>(name.size())) / 2);
  s.PrintAt(1, std::max(col, 1), name);
  // Printed after the name, so the date wins from column 60 on when a long name reaches that far.
  s.PrintAt(1, 60, "DATE: " + DateText(ss.p.clock->Now()));
}

// The tolerance lines depend on the nominal: with one, the limits are shown as plus and minus
// tolerances in rows of their own; without one, as lower and upper specification from row 3.
void StudyBlock(Spreadstat& ss, int K) {
  Screen& s = ss.p.screen;
  const SharedState& st = ss.st;
  const Specification& sp = ss.spec;
  const std::string& vf = ss.valueFormat;
  if (sp.hasNominal) {
    s.PrintAt(3, 29, FormatUsing("SPEC. VALUE: " + vf, {static_cast<double>(sp.nominalR)}));
    if (sp.hasUpper)
      s.PrintAt(4, 29, FormatUsing("TOLERANCE +: " + vf, {static_cast<double>(sp.upperR)}));
    if (sp.hasLower)
      s.PrintAt(5, 29, FormatUsing("TOLERANCE -: " + vf, {static_cast<double>(sp.lowerR)}));
  } else {
    s.Locate(3, 29);
    if (sp.hasLower) s.Print(FormatUsing("LOWER SPEC.: " + vf, {static_cast<double>(sp.lowerR)}));
    if (sp.hasUpper) s.Print(FormatUsing("UPPER SPEC.: " + vf, {static_cast<double>(sp.upperR)}));
  }
  if (st.studyType == "CTL" || st.studyType == "MVG") {
    s.PrintAt(7, 29, FormatUsing("& TO &", {st.periodFrom, st.periodTo}));
    s.PrintAt(9, 29, FormatUsing("SAMPLE SIZE: ####", {static_cast<double>(ss.n)}));
  } else {
    s.PrintAt(7, 29, CapStudyText(st));
  }
  s.PrintAt(8, 29,
            FormatUsing("NO. ##### TO NO. #####", {static_cast<double>(st.firstSampleNo),
                                                   static_cast<double>(st.lastSampleNo)}));
  s.PrintAt(3, 57, (st.studyType == "MVG" ? "PDT: " : "P/N: ") + st.partNo);
  s.PrintAt(4, 57, "ID : " + st.partId);
  s.PrintAt(5, 57, "C/M: " + st.charName);
  // Each pair of backslashes is a text field as wide as the pair with its blanks, here 10 and 11
  // characters. With the colon and blank the line takes columns 57 to 79 and stays inside the row.
  const char* header = "\\        \\: \\         \\";
  s.PrintAt(6, 57, FormatUsing(header, {st.headerCaption1, st.headerValue1}));
  s.PrintAt(7, 57, FormatUsing(header, {st.headerCaption2, st.headerValue2}));
  s.PrintAt(8, 57, FormatUsing(header, {st.headerCaption3, st.headerValue3}));
  s.PrintAt(11, K, FormatUsing("SKEWNESS: ##.##", {static_cast<double>(ss.moments.skewness)}));
  s.PrintAt(12, K, FormatUsing("KURTOSIS: ##.##", {static_cast<double>(ss.moments.kurtosis)}));
}

void StdDevLine(Spreadstat& ss, int row) {
  // This changes the shared state, not just the label: a "CAP" study keeps method "A" afterwards.
  if (ss.st.studyType == "CAP") ss.st.sigmaMethod = "A";
  const char* label = ss.st.sigmaMethod == "E" ? "STD DEV EST.: " : "STD DEV ACT.: ";
  // One decimal more than the data, as statFormat shows. Exact halves go to the even digit: 0.125
  // with one data decimal is shown as 0.12.
  const float shown = RoundEven(ss.sigma, ss.st.decimals + 1);
  ss.p.screen.PrintAt(row, 1, FormatUsing(label + ss.statFormat, {static_cast<double>(shown)}));
}

void ResultKeyLoop(Spreadstat& ss) {
  for (;;) {
    int keyCode = 0;
    const std::string k = WaitKey(ss, keyCode);
    if (k == "P" || k == "p") {
      ScreenHardCopy(ss);
      // Guarded apart from the hard copy, so repeating a failed form feed does not print the
      // screen again.
      Guard(ss.traps, kStepFormFeed, [&] { ss.p.printer->Write("\x0c"); });
      return;
    }
    // Tests the extended code rather than the text: an ordinary key leaves keyCode at 0, so "<",
    // whose character code is also 60, does not leave the screen.
    if (keyCode == kKeyCodeF2) return;
  }
}

void ReturnToCaller(Spreadstat& ss) {
  Screen& s = ss.p.screen;
  s.Clear();
  s.PrintAt(12, 35, "PLEASE WAIT");
  s.PrintAt(14, 30, "LOADING MAIN PROGRAM");
  // Both values are set before the start below, because the next program receives ss.st as it then
  // stands.
  ss.st.runOption = 4;
  ss.st.cellSpec.clear();
  const char* program = ss.st.studyType == "MVG" ? "MOVESUM" : "CHARTSUM";
  Guard(ss.traps, kStepReturn, [&] { StartWithSharedState(ss.p, program, ss.st); });
}

}  // namespace tv::spreadstat
