// The control-chart menu stand-in: starts LOGGERIN for a chosen control ("CTL") or capability
// ("CAP") study of volume A with the shared state, starts SPREADSTAT for one characteristic
// (standins/hubs.cpp) or TRANSLATE for a study (standins/translation_entry.cpp), or goes back to
// SPCHUB. Started with the shared state (back from the
// data-entry programs or the capability analysis) it keeps the setup values and the study it was
// handed.
#include "foundation/database.h"
#include "foundation/format.h"
#include "foundation/getinp.h"
#include "foundation/screen_kit.h"
#include "foundation/shared_state.h"
#include "foundation/setup.h"
#include "platform/keys.h"
#include "standins/hubs.h"
#include "standins/standins.h"

namespace tv::standins {
namespace {

void DrawCharthub(Kit& kit, const SharedState& st, const std::string& note) {
  SCRNS(kit, ScrnsArgs{"CONTROL CHARTS", "SPC", true, st.volumeLetter, ""});
  Screen& s = kit.p.screen;
  s.PrintAt(3, 53, "CHARTHUB (STAND-IN)");
  s.PrintAt(4, 53, "TOLVANE Software System");
  s.PrintAt(5, 5, "1. DATA LOGGER, CONTROL STUDY");
  s.PrintAt(6, 5, "2. DATA LOGGER, CAPABILITY STUDY");
  s.PrintAt(7, 5, "3. CAPABILITY ANALYSIS");
  s.PrintAt(8, 5, "4. DATA TRANSLATION, CONTROL STUDY");
  s.PrintAt(9, 5, "5. DATA TRANSLATION, CAPABILITY STUDY");
  s.PrintAt(11, 5, "9. RETURN TO SPC MAIN MENU");
  if (!st.studyType.empty() && st.productNo > 0)
    s.PrintAt(13, 5, "LAST: " + st.studyType + " PRODUCT" + NumberStyle(static_cast<double>(st.productNo)) +
                         "STUDY" + NumberStyle(static_cast<double>(st.studyNo)));
  s.PrintAt(13, 49, "ENTER:");
  s.PrintAt(17, 49, "<Esc> To SPC Main Menu");
  if (!note.empty()) s.PrintAt(20, 49, note);
}

// A number typed in a field at row 15 or 17; 0 when Esc or F2 ended it.
int AskNumber(Kit& kit, int row, const std::string& label, int initial) {
  kit.p.screen.PrintAt(row, 5, label);
  std::string field = NumberText(static_cast<double>(initial));
  field = Trim(field);
  std::string key;
  float poll_only = 0;
  GETINP(kit, row, 5 + static_cast<int>(label.size()), field, 5, "<", "N", key, kit.profile.DisplayType, "N",
         poll_only);
  if (key == key::kEsc || key == key::kF2) return 0;
  const double n = ReadNumber(field);
  return n >= 1 && n <= 32767 ? static_cast<int>(n) : 0;
}

}  // namespace

int CharthubMain(Platform& p) {
  SharedState st;
  Profile profile = HubStart(p, st);
  if (st.volumeLetter.size() != 1 || st.volumeLetter[0] < 'A' || st.volumeLetter[0] > 'J') st.volumeLetter = "A";
  Kit kit{p, profile, nullptr, {}, nullptr};
  SETSCR(kit);
  std::string note;
  if (!p.args.empty() && SummaryReportGoesOn(kit, st, note)) return kExitOk;
  for (;;) {
    DrawCharthub(kit, st, note);
    std::string field = " ";
    std::string key;
    float poll_only = 0;
    GETINP(kit, 13, 57, field, 1, "<", "N", key, profile.DisplayType, "N", poll_only);
    if (key == key::kEsc || key == key::kF2 || field == "9") {
      try {
        p.programs->StartAfresh("SPCHUB");
        return kExitOk;
      } catch (const SystemError&) {
        note = "SPCHUB IS NOT INSTALLED.";
        continue;
      }
    }
    if (field == "3") {
      if (CapabilityAnalysisForm(kit, st)) return kExitOk;
      continue;
    }
    if (field == "4" || field == "5") {
      if (TranslationEntry(kit, st, field == "4" ? "CTL" : "CAP", note)) return kExitOk;
      continue;
    }
    if (field != "1" && field != "2") continue;
    const std::string type = field == "1" ? "CTL" : "CAP";
    const int product = AskNumber(kit, 15, "PRODUCT NO.: ", st.studyType == type && st.productNo > 0 ? st.productNo : 1);
    if (product == 0) continue;
    // The latest study of the product is offered.
    int latest = 1;
    try {
      ProductLibrary lib = ProductLibrary::Open(p.files, st.DataPath, type, st.volumeLetter);
      if (product <= lib.RecordCount()) latest = lib.Read(product).studyCount;
      lib.Close();
    } catch (const SystemError&) {
    }
    const int study = AskNumber(kit, 17, "STUDY NO.:   ", latest > 0 ? latest : 1);
    if (study == 0) continue;
    st.studyType = type;
    st.productNo = static_cast<std::int16_t>(product);
    st.studyNo = static_cast<std::int16_t>(study);
    try {
      StartWithSharedState(p, "LOGGERIN", st);
      return kExitOk;
    } catch (const SystemError&) {
      note = "LOGGERIN IS NOT INSTALLED.";
    }
  }
}

}  // namespace tv::standins
