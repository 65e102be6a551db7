// The control-chart menu stand-in: starts LOGGERIN for a chosen control ("CTL") or capability
// ("CAP") study with the shared state, starts SPREADSTAT for one characteristic
// (standins/hubs.cpp), TRANSLATE or the data-entry program for a study
// (standins/translation_entry.cpp), or goes back to
// SPCHUB. Started with the shared state (back from the data-entry programs, the capability
// analysis or the translation) it keeps the setup values and the study it was handed.
#include "standins/hubs.h"
#include "standins/standins.h"

namespace tv::standins {
namespace {

// The data logger entry: the product and the study (its latest offered) of the study type, and
// the start of LOGGERIN with the state naming them.
bool LoggerEntry(Kit& kit, SharedState& st, const std::string& type, std::string& note) {
  const int product = AskNumber(
      kit, 15, "PRODUCT NO.: ", st.studyType == type && st.productNo > 0 ? st.productNo : 1);
  if (product == 0) return false;
  const int study = AskNumber(
      kit, 17, "STUDY NO.:   ", LatestStudy(kit, st.DataPath, type, st.volumeLetter, product));
  if (study == 0) return false;
  st.studyType = type;
  st.productNo = static_cast<std::int16_t>(product);
  st.studyNo = static_cast<std::int16_t>(study);
  return StartFromHub(kit, st, "LOGGERIN", note);
}

}  // namespace

int CharthubMain(Platform& p) {
  const HubMenuSpec hub{"CHARTHUB",
                        "CONTROL CHARTS",
                        {"CTL", "CAP"},
                        {{"1. DATA LOGGER, CONTROL STUDY",
                          [](Kit& kit, SharedState& st, std::string& note) {
                            return LoggerEntry(kit, st, "CTL", note);
                          }},
                         {"2. DATA LOGGER, CAPABILITY STUDY",
                          [](Kit& kit, SharedState& st, std::string& note) {
                            return LoggerEntry(kit, st, "CAP", note);
                          }},
                         {"3. CAPABILITY ANALYSIS",
                          [](Kit& kit, SharedState& st, std::string&) {
                            return CapabilityAnalysisForm(kit, st, "CHARTHUB");
                          }},
                         {"4. DATA TRANSLATION, CONTROL STUDY",
                          [](Kit& kit, SharedState& st, std::string& note) {
                            return TranslationEntry(kit, st, "CTL", note);
                          }},
                         {"5. DATA TRANSLATION, CAPABILITY STUDY",
                          [](Kit& kit, SharedState& st, std::string& note) {
                            return TranslationEntry(kit, st, "CAP", note);
                          }},
                         {"6. ENTER SAMPLES, CONTROL STUDY",
                          [](Kit& kit, SharedState& st, std::string& note) {
                            return StudyEntry(kit, st, "CTL", "KEYINCHART", note);
                          }},
                         {"7. ENTER SAMPLES, CAPABILITY STUDY",
                          [](Kit& kit, SharedState& st, std::string& note) {
                            return StudyEntry(kit, st, "CAP", "KEYINSPREAD", note);
                          }},
                         {"8. CONTROL CHART", [](Kit& kit, SharedState& st, std::string& note) {
                            return ControlChartEntry(kit, st, "", "CHARTSUM", note);
                          }}}};
  return HubMenu(p, hub);
}

}  // namespace tv::standins
