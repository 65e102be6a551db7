// LAUNCHER: start-up, the menu screen, option entry and the start of the chosen area's menu
// program, with the "not available" screen for a program that is not installed.
#include "launcher/launcher.h"

#include "foundation/errors.h"
#include "foundation/getinp.h"
#include "foundation/screen_kit.h"
#include "foundation/setup.h"
#include "platform/keys.h"

namespace tv::launcher {

// clang-format off
const Module kModules[4] = {
    {1, "1. STATISTICAL PROCESS CONTROL", "SPCHUB"},
    {2, "2. GAGE ANALYSIS", "GAUGEHUB"},
    {3, "3. WEIBULL RELIABILITY", "LIFEHUB"},
    {4, "4. DESIGN OF EXPERIMENTS", "EXPERHUB"},
};
// clang-format on

namespace {

// The distributor's telephone line of the menu screen.
constexpr const char* kTelephoneLine = "Tel. (800) 555-0147";

// The menu screen.
void DrawMenu(Kit& kit) {
  SCRNS(kit, ScrnsArgs{"OPTION SELECTION", "", false, "", ""});
  Screen& s = kit.p.screen;
  s.PrintAt(7, 54, "The Quillfield Group, Inc.");
  s.PrintAt(8, 55, kTelephoneLine);
  s.PrintAt(3, 53, "TOLVANE Software System");
  s.PrintAt(4, 59, "VERSION 6.0");
  for (int i = 0; i < 4; ++i) s.PrintAt(6 + 2 * i, 5, kModules[i].menu_text);
  s.PrintAt(13, 49, "ENTER:");
  s.PrintAt(17, 49, "<Esc> To Exit");
}

// Reads the option: returns 1-4, or 0 when the operator asked to leave.
int ReadOption(Kit& kit) {
  std::string field = " ";
  for (;;) {
    std::string key;
    float poll_only = 0;
    GETINP(kit, 13, 57, field, 1, CodeLetters({key::kF2}), kNumericField, key,
           kit.profile.DisplayType, kEditingFirst, poll_only);
    if (key == key::kF2 || key == key::kEsc) return 0;
    if (field.size() == 1 && field[0] >= '1' && field[0] <= '4') return field[0] - '0';
  }
}

// The screen for a module that is not installed; only F10 continues.
void NotAvailable(Kit& kit) {
  Screen& s = kit.p.screen;
  s.Clear();
  s.PrintAt(13, 29, "This module is not available.");
  s.PrintAt(15, 29, "Contact Velmora.");
  s.PrintAt(17, 29, "<F10> to continue.");
  for (;;) {
    std::string k = WaitKey(*kit.p.keyboard);
    if (k == key::kF10) return;
  }
}

}  // namespace

int Run(Platform& p) {
  Profile profile;
  try {
    ReadSetup(p.files, profile, 5);
  } catch (const SystemError& e) {
    // No error trap exists yet: the platform's own message, and back to the operating system.
    p.screen.Clear();
    p.screen.PrintAt(1, 1, ErrorText(e.number()) + " (SP.DAT)");
    if (p.snapshot) p.snapshot();
    throw;
  }
  Kit kit{p, profile, nullptr, {}, nullptr};
  TrapSlot traps;
  kit.traps = &traps;
  p.screen.SetCursorShape(0, 13);
  p.keyboard->ClearFunctionKeyLabels();
  SETSCR(kit);
  Row25Trap trap(p, profile, {}, [&kit](const SystemError& e, Verdict& verdict) {
    if (e.number() != err::kFileNotFound || e.step() != kStepStartModule) return false;
    NotAvailable(kit);
    verdict = Verdict::kSkip;
    return true;
  });
  traps.Install(&trap);

  for (;;) {
    DrawMenu(kit);
    int option = ReadOption(kit);
    if (option == 0) {
      p.screen.Clear();
      return kExitOk;
    }
    p.screen.Clear();
    p.screen.PrintAt(13, 35, "PLEASE WAIT");
    p.screen.PrintAt(14, 28, "LOADING SELECTED OPTION");
    const char* program = kModules[option - 1].program;
    if (Guard(traps, kStepStartModule, [&] { p.programs->StartAfresh(program); })) return kExitOk;
  }
}

}  // namespace tv::launcher
