// The menus of the stand-ins in the suite's screen style: the framed screen with the options in
// the left window and the instructions in the right one, the lines that say the screen belongs to
// a stand-in, the questions asked in the left window, and the module menus CHARTHUB and MOVEHUB
// built from a table of their options.
#include <algorithm>

#include "foundation/database_files.h"
#include "foundation/format.h"
#include "foundation/getinp.h"
#include "foundation/screen_kit.h"
#include "foundation/setup.h"
#include "platform/keys.h"
#include "standins/hubs.h"
#include "standins/standins.h"

namespace tv::standins {

namespace {

// The hub's note of the program it started, in the state's further bytes.
constexpr const char* kStartedMark = "TV-HUB STARTED ";

// The right window's width from column 49 to the frame.
constexpr std::size_t kNoteWidth = 30;

}  // namespace

void StandinLines(Screen& s, const std::string& name) {
  s.PrintAt(3, 50, name + " (STAND-IN)");
  s.PrintAt(4, 50, "FOR A PROGRAM OUTSIDE");
  s.PrintAt(5, 50, "THIS SYSTEM");
}

std::string AskField(Kit& kit, int row, const std::string& label, const std::string& initial,
                     int width, const std::string& type, bool& left) {
  kit.p.screen.PrintAt(row, 5, label);
  std::string field = initial;
  std::string key;
  float poll_only = 0;
  GETINP(kit, row, 5 + static_cast<int>(label.size()), field, width, CodeLetters({key::kF2}), type,
         key, kit.profile.DisplayType, kEditingFirst, poll_only);
  left = key == key::kEsc || key == key::kF2;
  return left ? "" : Trim(field);
}

int AskNumber(Kit& kit, int row, const std::string& label, int initial) {
  bool left = false;
  const std::string initial_text = Trim(NumberText(static_cast<double>(initial)));
  const double n = ReadNumber(AskField(kit, row, label, initial_text, 5, kNumericField, left));
  return !left && n >= 1 && n <= 32767 ? static_cast<int>(n) : 0;
}

int LatestStudy(Kit& kit, const std::string& dataPath, const std::string& studyType,
                const std::string& volume, int product) {
  int latest = 1;
  try {
    ProductLibrary lib = ProductLibrary::Open(kit.p.files, dataPath, studyType, volume);
    if (product <= lib.RecordCount()) latest = lib.Read(product).studyCount;
    lib.Close();
  } catch (const SystemError&) {
    // Only the suggested study number: a library that cannot be read suggests study 1.
  }
  return std::max(latest, 1);
}

bool StartFromHub(Kit& kit, SharedState& st, const std::string& program, std::string& note) {
  st.further = kStartedMark + program;
  try {
    StartWithSharedState(kit.p, program, st);
    return true;
  } catch (const SystemError&) {
    note = program + " IS NOT INSTALLED.";
    return false;
  }
}

bool HasLastChoice(const SharedState& st) { return st.productNo > 0 && !st.studyType.empty(); }

std::string StartedFromHub(const SharedState& st) {
  const std::string mark = kStartedMark;
  return st.further.rfind(mark, 0) == 0 ? st.further.substr(mark.size()) : "";
}

int HubMenu(Platform& p, const HubMenuSpec& hub) {
  SharedState st;
  const bool with_state = !p.args.empty();
  Profile profile = HubStart(p, st);
  if (st.volumeLetter.size() != 1 || st.volumeLetter[0] < 'A' || st.volumeLetter[0] > 'J')
    st.volumeLetter = "A";
  SetProfileColours(profile);
  Kit kit{p, profile, nullptr, {}, nullptr};
  SETSCR(kit);
  std::string note;
  if (with_state) {
    if (SummaryReportGoesOn(kit, st, note)) return kExitOk;
    const std::string back = StartedFromHub(st);
    if (note.empty() && !back.empty()) note = "BACK FROM " + back;
  }
  for (;;) {
    const std::vector<std::string>& types = hub.studyTypes;
    const bool served = std::find(types.begin(), types.end(), st.studyType) != types.end();
    const std::string& label_type = served ? st.studyType : types.front();
    SCRNS(kit, ScrnsArgs{hub.title, "SPC", true, st.volumeLetter,
                         VolumeLabelOf(kit, label_type, st.volumeLetter)});
    Screen& s = p.screen;
    StandinLines(s, hub.name);
    int row = 5;
    for (const HubOption& option : hub.options) s.PrintAt(row++, 5, option.text);
    s.PrintAt(row + 1, 5, "9. RETURN TO SPC MAIN MENU");
    // The last choice stands below the menu on row 13; where the menu reaches that row, it stands
    // on row 23, below the study prompts of rows 15 to 21.
    if (with_state && HasLastChoice(st))
      s.PrintAt(row + 1 < 13 ? 13 : 23, 5,
                "LAST: " + st.studyType + " PRODUCT" +
                    NumberStyle(static_cast<double>(st.productNo)) + "STUDY" +
                    NumberStyle(static_cast<double>(st.studyNo)));
    s.PrintAt(13, 49, "ENTER:");
    s.PrintAt(17, 49, "<Esc> To SPC Main Menu");
    if (!note.empty()) s.PrintAt(20, 49, note.substr(0, kNoteWidth));

    std::string field = " ";
    std::string key;
    float poll_only = 0;
    GETINP(kit, 13, 57, field, 1, CodeLetters({key::kF2}), kNumericField, key, profile.DisplayType,
           kEditingFirst, poll_only);
    note.clear();
    if (key == key::kEsc || key == key::kF2 || field == "9") {
      try {
        // The last choice goes round the SPC main menu with the state, so that the hub started
        // from there again still shows it; nothing of a program started before goes with it.
        if (HasLastChoice(st)) {
          st.further.clear();
          StartWithSharedState(p, "SPCHUB", st);
        } else {
          StartAfresh(p, "SPCHUB");
        }
        return kExitOk;
      } catch (const SystemError&) {
        note = "SPCHUB IS NOT INSTALLED.";
        continue;
      }
    }
    for (const HubOption& option : hub.options)
      if (field == std::string(1, option.text[0]) && option.run(kit, st, note)) return kExitOk;
  }
}

}  // namespace tv::standins
