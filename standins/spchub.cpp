// The SPC main menu stand-in: a screen in the suite's style that names itself and starts FORMPLOT,
// the control-chart menu CHARTHUB or the moving-statistics menu MOVEHUB afresh, or goes back to
// LAUNCHER. Started by a hub with the shared state (the study last worked on), it starts the hubs
// with that state, so that their "LAST:" line lasts while the suite runs.
#include "foundation/getinp.h"
#include "foundation/screen_kit.h"
#include "foundation/setup.h"
#include "platform/keys.h"
#include "standins/hubs.h"
#include "standins/standins.h"

namespace tv::standins {
namespace {

void DrawSpchub(Kit& kit, const std::string& note) {
  SCRNS(kit, ScrnsArgs{"SPC MAIN MENU", "SPC", false, "", ""});
  Screen& s = kit.p.screen;
  StandinLines(s, "SPCHUB");
  s.PrintAt(6, 5, "1. BLANK CONTROL CHART FORMS");
  s.PrintAt(7, 5, "2. CONTROL CHARTS");
  s.PrintAt(8, 5, "3. MOVING STATISTICS");
  s.PrintAt(10, 5, "9. RETURN TO OPTION SELECTION");
  s.PrintAt(13, 49, "ENTER:");
  s.PrintAt(17, 49, "<Esc> To Option Selection");
  if (!note.empty()) s.PrintAt(20, 49, note);
}

}  // namespace

int SpchubMain(Platform& p) {
  // Started by a hub with the shared state: the last choice, handed to the hub started next.
  SharedState last;
  const bool with_state = !p.args.empty();
  if (with_state) last = ReceiveSharedState(p, {});
  Profile profile;
  profile.DisplayType = "C";
  try {
    ReadSetup(p.files, profile, 4);
  } catch (const SystemError&) {
    profile.DisplayType = "C";
  }
  Kit kit{p, profile, nullptr, {}, nullptr};
  SETSCR(kit);
  std::string note;
  for (;;) {
    DrawSpchub(kit, note);
    std::string field = " ";
    std::string key;
    float poll_only = 0;
    GETINP(kit, 13, 57, field, 1, CodeLetters({key::kF2}), kNumericField, key, profile.DisplayType,
           kEditingFirst, poll_only);
    std::string program;
    if (key == key::kEsc || key == key::kF2 || field == "9")
      program = "LAUNCHER";
    else if (field == "1")
      program = "FORMPLOT";
    else if (field == "2")
      program = "CHARTHUB";
    else if (field == "3")
      program = "MOVEHUB";
    else
      continue;
    try {
      if (with_state && (program == "CHARTHUB" || program == "MOVEHUB"))
        StartWithSharedState(p, program, last);
      else
        p.programs->StartAfresh(program);
      return kExitOk;
    } catch (const SystemError&) {
      note = program + " IS NOT INSTALLED.";
    }
  }
}

}  // namespace tv::standins
