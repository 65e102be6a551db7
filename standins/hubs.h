// The control-chart and moving-statistics menus of the suite (CHARTHUB, MOVEHUB) as far as the
// capability analysis needs them, and the report programs it returns to (CHARTSUM, MOVESUM).
// A hub asks for one characteristic of one study and fills the shared state the way a
// control-chart program hands a characteristic to SPREADSTAT.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/profile.h"
#include "foundation/screen_kit.h"
#include "foundation/shared_state.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace tv::standins {

/// What the operator asks a hub to analyse.
struct AnalysisRequest {
  std::string studyType = "CTL";  ///< "CTL" or "CAP" (CHARTHUB), "MVG" (MOVEHUB)
  std::string volumeLetter = "A";
  int productNo = 1;
  int studyNo = 0;  ///< 0: the product's latest study
  int charNo = 1;
  std::string analysisMode = "HIS";  ///< "HIS", "CAP" or "NORM", handed over as typed
  int cellCount = 8;                 ///< handed over as typed; SPREADSTAT checks it
  int cellMode = 1;                  ///< 1 automatic, 2 by first midvalue, 3 by first boundary
  float cellStart = 0;
  float cellWidth = 0;
  bool rangeGiven = false;  ///< the capability chart's range rangeLow ... rangeHigh
  float rangeLow = 0;
  float rangeHigh = 0;
  std::string sigmaMethod;  ///< "A" or "E"; empty: the product record's
  int runOption = 1;        ///< 1 interactive; 200, 210 print the capability screen, 220 a summary
};

/// Most characters of a capability study's identifying line (its date and comment).
inline constexpr std::size_t kCapStudyTextWidth = 28;

/// The cell layout text "k/L/W/f/lo/hi/" of a request.
std::string CellSpecText(const AnalysisRequest& r);

/// Fills `st` for SPREADSTAT from the database under profile.DataPath: the current volume,
/// product, study and characteristic, the setup values, the product's captions and settings, the
/// study's header values, the characteristic record, and the data: for "CTL" and "MVG" the
/// product's history window of subgroups (the latest 100 at most) with their statuses, averages
/// and ranges (moving ranges for "MVG"), grand average and average range, the sample dates and
/// the period; for "CAP" the readings taken (at most 1000) in `measurements` and counted in
/// `countT`, the first 100 samples also in X(a, 1) and `status` (`subgroupCount` at most 100), and
/// the study's date and comment in sampleDates(1). Fields of `st`
/// that are not filled keep their values. Returns a message for the operator when the request
/// names no such product, study or characteristic (nothing useful was filled), else "".
std::string FillAnalysisState(FileSystem& files, const Profile& profile, const AnalysisRequest& r,
                              SharedState& st);

/// The start of a hub: started with the shared state (back from SPREADSTAT, a report or a
/// data-entry program) it takes the state into `st` and its setup values; started afresh it reads
/// SP.DAT (a colour display when it cannot) and puts the setup values into `st`.
Profile HubStart(Platform& p, SharedState& st);

/// A hub's capability analysis (`hub` "CHARTHUB" or "MOVEHUB"): the form (CHARTHUB's study type
/// "CTL" or "CAP", MOVEHUB's "MVG"; volume, product, study, characteristic, analysis, cells, chart
/// range, standard deviation method, run option), first holding the choice `st` names (or the
/// defaults); F4 fills `st` and starts SPREADSTAT with it (true), F2 or Esc leaves the form
/// (false).
bool CapabilityAnalysisForm(Kit& kit, SharedState& st, const std::string& hub);

/// The hubs' hand-over of one characteristic to SPREADSTAT: fills `st` for the request
/// (FillAnalysisState) and starts SPREADSTAT with it. With run option 220 it first prints the
/// summary line's columns 1 to 47, after the report's heading (company, product, date, study and
/// period) unless the state's further bytes hold the progress of a report going on. Returns ""
/// once SPREADSTAT is started, else the message for the operator (nothing was started).
std::string HandOverToSpreadstat(Kit& kit, const AnalysisRequest& r, SharedState& st);

/// A hub started again by SPREADSTAT in the middle of a summary report (run option 220): the next
/// characteristic's columns 1 to 47 and the start of SPREADSTAT for it (true), or the report's
/// form feed after the last one, with `note` saying so (false). false without a report going on.
bool SummaryReportGoesOn(Kit& kit, SharedState& st, std::string& note);

/// Fills `st` with what TRANSLATE reads of a study of the database under profile.DataPath: the
/// volume, product and study, the product's part number, identification, captions, counts and
/// settings, the study's header values (and, for "CAP", its date, time and comment in element 1
/// of the sample arrays), the sample range 1 ... the study's samples, and the setup values.
/// Returns a message for the operator (and leaves `st` as it was) when there is no such product
/// or study, else "".
std::string FillTranslationState(FileSystem& files, const Profile& profile,
                                 const std::string& volume, const std::string& studyType,
                                 int productNo, int studyNo, SharedState& st);

/// A module menu's data translation entry: asks the product, the study and the volume (rows 15,
/// 17 and 19 of the left window), fills `st` and starts TRANSLATE with it (true). false when the
/// operator left a question or the study cannot be used; `note` then says why (or is empty).
bool TranslationEntry(Kit& kit, SharedState& st, const std::string& studyType, std::string& note);
/// The same questions and state for any program that works on one study (TRANSLATE, the
/// data-entry programs KEYINCHART and KEYINSPREAD).
bool StudyEntry(Kit& kit, SharedState& st, const std::string& studyType, const std::string& program,
                std::string& note);

// ---- the stand-ins' screens and menus -----------------------------------------------------------

/// The lines every stand-in screen shows in its right window (rows 3 to 5 from column 50): its
/// name, marked as a stand-in, and that it stands for a program outside this system.
void StandinLines(Screen& s, const std::string& name);

/// The label of a volume of a study type when its label file exists, else "" (a hub creates no
/// file).
std::string VolumeLabelOf(Kit& kit, const std::string& studyType, const std::string& volume);

/// A value typed in a field of the left window at `row` (the label from column 5, the field
/// after it), starting from `initial`, of GETINP's field type `type` (kNumericField, kTextField);
/// `left` and "" when Esc or F2 ended it.
std::string AskField(Kit& kit, int row, const std::string& label, const std::string& initial,
                     int width, const std::string& type, bool& left);
/// A number 1 ... 32767 asked the same way (five positions); 0 when the operator left the field
/// or typed another number.
int AskNumber(Kit& kit, int row, const std::string& label, int initial);
/// The study number a hub suggests for product `product` of the study type's library on `volume`:
/// its latest study, or 1 when it has none or the library cannot be read.
int LatestStudy(Kit& kit, const std::string& dataPath, const std::string& studyType,
                const std::string& volume, int product);

/// A hub's "CONTROL CHART" entry: asks the study type (when `studyType` is empty: "CTL" or
/// "CAP"), the product, the study (its latest offered) and the characteristic in the left window
/// from row 15, and starts `program` (CHARTSUM or MOVESUM) with the state naming them (true).
bool ControlChartEntry(Kit& kit, SharedState& st, const std::string& studyType,
                       const std::string& program, std::string& note);

/// Starts `program` with the shared state from a hub, noting the program in the state's further
/// bytes so that the hub, started again, says where it came back from; false (and `note` saying
/// so) when the program is not installed.
bool StartFromHub(Kit& kit, SharedState& st, const std::string& program, std::string& note);
/// Whether the state names a study a hub worked on (shown as "LAST:" on the hub's menu and taken
/// round the SPC main menu with the state).
bool HasLastChoice(const SharedState& st);
/// The program a hub noted with StartFromHub, or "".
std::string StartedFromHub(const SharedState& st);

/// One option of a hub's menu: its text ("1. ...", the first character is the key) and what it
/// does; run returns true when it started the next program.
struct HubOption {
  const char* text;
  std::function<bool(Kit&, SharedState&, std::string& note)> run;
};
/// A module menu: its name, frame title, the study types it serves (the first names the volume
/// label shown when the state's type is none of them) and its options; 9, F2 and Esc go back to
/// SPCHUB, with the shared state when it holds a last choice (SPCHUB hands it to the hub it
/// starts next), else afresh.
struct HubMenuSpec {
  const char* name;
  const char* title;
  std::vector<std::string> studyTypes;
  std::vector<HubOption> options;
};
/// A module menu's program: its start (HubStart), a summary report going on, then the menu.
int HubMenu(Platform& p, const HubMenuSpec& hub);

}  // namespace tv::standins
