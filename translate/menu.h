// TRANSLATE: the routine selection screen, the file name screen, the characteristic formats and
// the study panel.
#pragma once

#include "translate/translate.h"

namespace tv::translate {

/// GETINP with TRANSLATE's arguments; returns exitKey: the code letter of the function key that
/// ended the input, 0 when Enter or Esc ended it.
int GetField(Translate& t, int row, int col, std::string& text, int width,
             const std::string& fieldType, const std::string& exitKeys);
/// The routine number a choice typed on the routine selection screen stands for: the text's
/// value rounded; 0 when it is to be asked again. For "CAP" only 1 ... 3, and 3 is routine 5.
int RoutineChoice(std::string_view text, bool capability);
/// What the routine selection screen was left with: routineNo, or 0 and the exitKey of F2 or F10.
struct RoutineSelected {
  int routineNo = 0;
  int exitKey = 0;
};
/// The routine selection screen.
RoutineSelected RoutineSelection(Translate& t);
/// The banner of TRANSLATE's screens with its title.
void Banner(Translate& t, const std::string& title);
/// The study panel of the upper right window; with the range, its row 9 line: the unit word and
/// firstSampleNo to lastSampleNo.
void StudyPanel(Translate& t, bool withRange = false);
/// The file name screen: true with transferFile set once the name checks out, false after F2.
bool FileNameScreen(Translate& t);
/// The name a typed file name is opened by: one that starts with "~/" is taken in the home folder
/// of the user ($HOME); any other as typed.
std::string HostName(const std::string& typed);
/// The message of the file name screen for a name refused as a file of the suite (row 12 of the
/// instruction window).
inline constexpr std::string_view kSuiteFileRefusal = "CANNOT USE A FILE OF TOLVANE";
/// The display formats of the characteristics (formatOf, decimalsOf).
void CharFormats(Translate& t);
/// The display format of intDigits and decimals: ###.### for 2 and 3, ##### for 4 and 0.
std::string CharFormat(int intDigits, int decimals);

}  // namespace tv::translate
