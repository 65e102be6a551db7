// The routine selection screen, the file name screen every routine starts with, the display
// formats of the characteristics and the study panel.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/database_files.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "foundation/getinp.h"
#include "platform/keys.h"
#include "translate/export_file.h"
#include "translate/menu.h"
#include "translate/suite_files.h"
#include "translate/transfer_file.h"

namespace tv::translate {

namespace {

// The routine titles, by routineNo.
constexpr const char* kRoutineTitles[] = {
    "",
    "DIF to TOLVANE",
    "TOLVANE to DIF",
    "ASCII FIXED LENGTH to TOLVANE",
    "TOLVANE to ASCII FIXED LENGTH",
    "ASCII DELIMITED to TOLVANE",
};

// The routine numbers left over are the exports, whose names FileNameScreen checks by a trial file
// instead of an open.
bool IsImport(int routineNo) {
  return routineNo == kDifToDatabase || routineNo == kFixedToDatabase ||
         routineNo == kDelimitedToDatabase;
}

}  // namespace

// Only a leading "~/" is replaced: with HOME=/home/u, "~/a.dif" becomes "/home/u/a.dif", since
// substr(1) keeps the slash. A bare "~" or "~name/" stays as typed, and so does every name when
// HOME is unset or empty.
std::string HostName(const std::string& typed) {
  if (typed.rfind("~/", 0) != 0) return typed;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return typed;
  return std::string(home) + typed.substr(1);
}

void Banner(Translate& t, const std::string& title) {
  SCRNS(t.kit, ScrnsArgs{title, t.st.studyType, true, t.st.volumeLetter, ""});
}

int GetField(Translate& t, int row, int col, std::string& text, int width,
             const std::string& fieldType, const std::string& exitKeys) {
  std::string key;
  float pollOnly = 0;
  GETINP(t.kit, row, col, text, width, exitKeys, fieldType, key, t.profile.DisplayType,
         kEditingFirst, pollOnly);
  // The cast keeps a code letter above 127 from turning into a negative int where char is signed,
  // so callers can compare it with the code_letter constants.
  return static_cast<unsigned char>(CodeLetterOf(key));
}

void StudyPanel(Translate& t, bool withRange) {
  Screen& s = t.p.screen;
  const SharedState& st = t.st;
  // The texts are cut to their widths in the product library, so the panel keeps its frame.
  CLR(t.kit, t.profile.TextFg, t.profile.TextBg);
  s.PrintAt(3, 49, "PROCESS: " + st.partNo.substr(0, 16));
  s.PrintAt(4, 49, "IDENTIFICATION: " + st.partId.substr(0, 8));
  CLR(t.kit, t.profile.TextFg, t.profile.TextBg);
  s.PrintAt(5, 49, FormatUsing("STUDY NO. : ###", {static_cast<double>(st.studyNo)}));
  CLR(t.kit, t.profile.TextFg, t.profile.TextBg);
  s.PrintAt(6, 49,
            FormatUsing("\\        \\:  \\        \\", {st.headerCaption1, st.headerValue1}));
  if (!withRange) return;
  CLR(t.kit, t.profile.TextFg, t.profile.TextBg);
  // The & takes the unit word at its own length. Five places are enough for both sample numbers,
  // as a study holds 32767 samples at most.
  s.PrintAt(9, 49,
            FormatUsing("& ##### TO #####", {t.unitWord, static_cast<double>(st.firstSampleNo),
                                             static_cast<double>(st.lastSampleNo)}));
}

int RoutineChoice(std::string_view text, bool capability) {
  const std::optional<double> value = TryReadNumber(text);
  // The bound is tested before ToInt16 so that the conversion gets only values that fit 16 bits.
  // Written as a negated "less than", the test also turns away NaN, for which every comparison is
  // false.
  if (!value || !(std::fabs(*value) < 32767)) return 0;
  const int choice = ToInt16(*value);
  if (choice < 1 || choice > 5) return 0;
  // The capability menu numbers its lines differently: a typed 3 is its delimited import and gives
  // kDelimitedToDatabase, while 4 and 5, valid for the other study types, ask again.
  if (capability) {
    if (choice > 3) return 0;
    if (choice == 3) return kDelimitedToDatabase;
  }
  return choice;
}

RoutineSelected RoutineSelection(Translate& t) {
  Banner(t, "ROUTINE SELECTION");
  StudyPanel(t);
  Screen& s = t.p.screen;
  s.PrintAt(3, 2, "OPTIONS:");
  s.PrintAt(5, 5, "1. DIF to TOLVANE");
  s.PrintAt(7, 5, "2. TOLVANE to DIF");
  if (t.capability()) {
    s.PrintAt(9, 5, "3. ASCII DELIMITED to TOLVANE");
  } else {
    s.PrintAt(9, 5, "3. ASCII FIXED LENGTH to TOLVANE");
    s.PrintAt(11, 5, "4. TOLVANE to ASCII FIXED LENGTH");
    s.PrintAt(13, 5, "5. ASCII DELIMITED to TOLVANE");
  }
  s.PrintAt(18, 5, "LOTUS,  USE DIF FORMAT");
  s.PrintAt(20, 5, "dBASE,  USE ASCII DELIMITED FORMAT");
  s.PrintAt(13, 49, "<F2> EXIT   <F10> QUICK EXIT");
  s.PrintAt(15, 49, "ENTER SELECTION:");
  // Asks until a choice is valid or an exit key is pressed. An exit returns routine 0 together
  // with the key, so the caller can tell F2 from F10; RoutineChoice's own 0 never leaves the loop.
  for (;;) {
    std::string text;
    const int exitKey =
        GetField(t, 15, 67, text, 1, kNumericField, CodeLetters({key::kF2, key::kF10}));
    if (exitKey == code_letter::kF2 || exitKey == code_letter::kF10) return {0, exitKey};
    const int routine = RoutineChoice(text, t.capability());
    if (routine != 0) return {routine, 0};
  }
}

bool FileNameScreen(Translate& t) {
  Banner(t, "DATA TRANSLATION");
  StudyPanel(t);
  Screen& s = t.p.screen;
  s.PrintAt(13, 49, "<F2> EXIT");
  s.PrintAt(15, 49, "ENTER FILE NAME");
  s.PrintAt(17, 49, "(USING DOS FORMAT)");
  s.PrintAt(19, 49, "[d:][path][filename][.Ext]");
  // The title table is indexed without a check, so routineNo must already be 1 to 5 when this
  // screen is entered.
  s.PrintAt(5, 5, kRoutineTitles[t.routineNo]);
  s.PrintAt(8, 5, "FILE NAME:");
  for (;;) {
    // A fresh text for each round, so a refused name is not carried into the next input.
    std::string text;
    const int exitKey = GetField(t, 10, 5, text, 35, kTextField, CodeLetters({key::kF2}));
    // Wipes the refusal of the round before with blanks of the same length; otherwise it would
    // still stand there after a name that failed for another reason.
    s.PrintAt(12, 49, std::string(kSuiteFileRefusal.size(), ' '));
    if (exitKey == code_letter::kF2) return false;
    // The typed form and the form used to open the file are kept apart. Both are set before the
    // checks, so after a refused name they hold that name until the next input; they count only
    // when the function returns true.
    t.transferFile = text;
    t.transferPath = HostName(text);
    // A file of the suite is refused before the check below, which would create an export's file.
    if (IsSuiteFile(t, t.p.files.Resolve(t.transferPath))) {
      s.PrintAt(12, 49, std::string(kSuiteFileRefusal));
      continue;
    }
    // The name is checked: an import's by opening the file for reading (a folder, FIFO or device
    // is refused like a missing file), an export's by making a file in its folder, which creates
    // nothing under the name.
    const bool checked = Guard(t.traps, kStepCheckName, [&] {
      // A failed check ends inside Guard, which then gives false, and the loop asks for another
      // name.
      if (IsImport(t.routineNo)) {
        TransferSource source;
        source.Open(t.p.files, t.transferPath);
        source.Close();
      } else {
        CheckExportName(t);
      }
    });
    if (checked) return true;
  }
}

// The integer part gets one place more than intDigits, so 2 and 3 give "###.###". With no decimals
// the point is left out too: 0 and 0 give "#".
std::string CharFormat(int intDigits, int decimals) {
  // A damaged record's counts are kept within what a display line can hold.
  intDigits = std::clamp(intDigits, 0, 30);
  decimals = std::clamp(decimals, 0, 30);
  std::string format(static_cast<std::size_t>(intDigits) + 1, '#');
  if (decimals > 0) format += "." + std::string(static_cast<std::size_t>(decimals), '#');
  return format;
}

// Both tables are indexed by characteristic number from 1, hence the extra entry 0. They are
// filled with "" and 0 before the library is read, so if reading stops partway, the
// characteristics not reached still have an entry. A negative charCount counts as none.
void CharFormats(Translate& t) {
  const int count = std::max<int>(t.st.charCount, 0);
  t.formatOf.assign(static_cast<std::size_t>(count) + 1, "");
  t.decimalsOf.assign(static_cast<std::size_t>(count) + 1, 0);
  Guard(t.traps, kStepCharFormats, [&] {
    CharacteristicFile file = CharacteristicFile::Open(t.p.files, t.st.DataPath, t.st.studyType,
                                                       t.st.volumeLetter, t.st.productNo);
    for (int c = 1; c <= count; ++c) {
      const CharacteristicRecord r = file.Read(c);
      t.decimalsOf[c] = r.decimals;
      t.formatOf[c] = CharFormat(r.intDigits, r.decimals);
    }
    file.Close();
  });
}

}  // namespace tv::translate
