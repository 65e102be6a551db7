// TRANSLATE's start-up, main loop and error trap, and the two ways it ends: back to the module
// menu with the shared state (F2) or to SPCHUB afresh (F10).
#include "foundation/getinp.h"
#include "foundation/setup.h"
#include "platform/keys.h"
#include "translate/delimited.h"
#include "translate/dif_export.h"
#include "translate/dif_import.h"
#include "translate/fixed_export.h"
#include "translate/fixed_import.h"
#include "translate/menu.h"

namespace tv::translate {

Translate::Translate(Platform& platform)
    : p(platform), kit{platform, profile, &traps, {}, nullptr} {}

void ProgramDiskPrompt(Translate& t) {
  Screen& s = t.p.screen;
  s.Clear();
  for (;;) {
    s.PrintAt(13, 29, "PLACE PROGRAM DISK #1 IN DRIVE A");
    s.PrintAt(14, 38, "AND PRESS <F10>");
    if (CodeLetterOf(WaitKey(*t.p.keyboard)) == code_letter::kF10) break;
  }
  s.Clear();
  s.PrintAt(13, 35, "PLEASE WAIT");
}

namespace {

// The program files of the suite are the programs of the working directory.
void CheckProgram(Translate& t, const char* name) {
  if (!t.p.programs->ProgramExists(name))
    throw SystemError(err::kFileNotFound, std::string(name) + ": " + ErrorText(err::kFileNotFound));
}

// TRANSLATE's own cases, before the row-25 scheme: a file name that does not check out is asked
// again without a message; a missing SPCHUB or CHARTHUB asks for the program disk, then retries.
bool OwnCases(Translate& t, const SystemError& e, Verdict& verdict) {
  if (e.step() == kStepCheckName) {
    verdict = Verdict::kSkip;
    return true;
  }
  // A full disk during a transfer or an export is not worth a retry from inside the program, nor
  // the end of it: the step is left and the routine says what was done.
  const bool writing = e.step() == kStepAppend || e.step() == kStepSyncTransfer ||
                       e.step() == kStepWriteDif || e.step() == kStepWriteFixed;
  // A source file gone since the mapping screen: the transfer appends nothing.
  const bool source_gone = e.step() == kStepOpenSource &&
                           (e.number() == err::kFileNotFound || e.number() == err::kPathNotFound);
  // The study locked by another program, or a disk without locks: the transfer is refused on the
  // result screen (row 25 offers only F10, and waiting there would keep nothing locked anyway).
  const bool lock = e.step() == kStepOpenTransfer &&
                    (e.number() == err::kFileLocked || e.number() == err::kLockingUnavailable);
  if ((writing && e.number() == err::kDiskFull) || source_gone || lock) {
    verdict = Verdict::kSkip;
    return true;
  }
  if (e.number() == err::kFileNotFound &&
      (e.step() == kStepCheckSpchub || e.step() == kStepStartSpchub ||
       e.step() == kStepCheckCharthub)) {
    ProgramDiskPrompt(t);
    verdict = Verdict::kRetry;
    return true;
  }
  return false;
}

}  // namespace

void LeaveToModule(Translate& t) {
  Screen& s = t.p.screen;
  s.Clear();
  s.PrintAt(12, 35, "LOADING MAIN MODULE");
  s.PrintAt(14, 35, "PLEASE WAIT");
  if (t.st.studyType == "MVG") {
    Guard(t.traps, kStepStartModule, [&] { StartWithSharedState(t.p, "MOVEHUB", t.st); });
    return;
  }
  Guard(t.traps, kStepCheckCharthub, [&] { CheckProgram(t, "CHARTHUB"); });
  Guard(t.traps, kStepStartModule, [&] { StartWithSharedState(t.p, "CHARTHUB", t.st); });
}

void QuickExit(Translate& t) {
  t.p.screen.Clear();
  Guard(t.traps, kStepCheckSpchub, [&] { CheckProgram(t, "SPCHUB"); });
  Guard(t.traps, kStepStartSpchub, [&] { StartAfresh(t.p, "SPCHUB"); });
}

int Run(Platform& p) {
  Translate t(p);
  t.st = ReceiveSharedState(p, kTranslateStateFields);
  t.profile.DataPath = t.st.DataPath;
  t.profile.DisplayType = t.st.DisplayType;
  t.profile.MonoFlag = t.st.MonoFlag;
  t.profile.CompanyName = t.st.CompanyName;
  SetProfileColours(t.profile);

  // 1. The error trap.
  Row25Trap trap(p, t.profile, {},
                 [&t](const SystemError& e, Verdict& verdict) { return OwnCases(t, e, verdict); });
  t.traps.Install(&trap);
  // 2. The unit word; a capability study has one reading per characteristic and sample.
  if (t.capability()) {
    t.unitWord = "MEAS.";
    t.st.subgroupSize = 1;
  } else {
    t.unitWord = "SAMPLES";
  }
  // 3. - 5. Screen mode, cursor, function keys, colours.
  p.screen.SetMode(t.colour() ? ScreenMode::kColourText : ScreenMode::kHercules);
  p.screen.ShowCursor(false);
  p.keyboard->ClearFunctionKeyLabels();
  SETSCR(t.kit);
  // 6. The display pages: one page here.
  if (t.colour()) p.screen.Clear();

  // The routines by routineNo.
  static void (*const kRoutines[])(Translate&) = {nullptr,     DifImport,   DifExport,
                                                  FixedImport, FixedExport, AsciiDelimitedImport};
  for (;;) {
    const RoutineSelected selected = RoutineSelection(t);
    t.routineNo = selected.routineNo;
    if (t.routineNo == 0) {
      if (selected.exitKey == code_letter::kF10)
        QuickExit(t);
      else
        LeaveToModule(t);
      return kExitOk;
    }
    kRoutines[t.routineNo](t);
  }
}

}  // namespace tv::translate
