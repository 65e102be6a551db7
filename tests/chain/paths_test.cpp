// Every way the programs start one another, walked from LAUNCHER on the demo database with one key
// script each, in process: LAUNCHER, the SPC main menu and FORMPLOT with its print utilities; the
// module menus with SPREADSTAT in each analysis and unattended run and the report programs;
// TRANSLATE and its two ways back; LOGGERIN with the logger simulator and the data-entry programs.
// Every program is watched at its start: a program started with the shared state must find it as
// the one before left it, and a program of this system may change only the fields it writes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "formplot/formplot.h"
#include "foundation/database_files.h"
#include "foundation/format.h"
#include "foundation/shared_state.h"
#include "launcher/launcher.h"
#include "loggerin/loggerin.h"
#include "spreadstat/spreadstat.h"
#include "standins/standins.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/hub_form.h"
#include "tests/testkit/served_logger.h"
#include "translate/translate.h"

namespace tv {
namespace {

using testkit::FormKeys;

// ---- the fields of the record -------------------------------------------------------------------

// The numbers of the fields in which two states differ; 61 stands for the further bytes.
std::set<int> ChangedFields(const SharedState& a, const SharedState& b) {
  // clang-format off
#define TV_FIELD(n, f) {n, [](const SharedState& x, const SharedState& y) { return x.f == y.f; }}
  static const std::vector<std::pair<int, bool (*)(const SharedState&, const SharedState&)>> kFields = {
      TV_FIELD(1, volumeLetter),    TV_FIELD(2, productNo),       TV_FIELD(3, studyNo),
      TV_FIELD(4, partNo),          TV_FIELD(5, partId),          TV_FIELD(6, headerCaption1),
      TV_FIELD(7, headerValue1),    TV_FIELD(8, charNo),          TV_FIELD(9, headerCaption2),
      TV_FIELD(10, headerCaption3), TV_FIELD(11, headerValue2),   TV_FIELD(12, headerValue3),
      TV_FIELD(13, firstSampleNo),  TV_FIELD(14, lastSampleNo),   TV_FIELD(15, periodFrom),
      TV_FIELD(16, periodTo),       TV_FIELD(17, analysisMode),   TV_FIELD(18, charCount),
      TV_FIELD(19, reservedInt19),  TV_FIELD(20, studyCount),     TV_FIELD(21, DataPath),
      TV_FIELD(22, DisplayType),    TV_FIELD(23, MonoFlag),       TV_FIELD(24, CompanyName),
      TV_FIELD(25, runOption),      TV_FIELD(26, studyType),      TV_FIELD(27, sampleDates),
      TV_FIELD(28, sampleTimes),    TV_FIELD(29, sampleComments), TV_FIELD(30, X),
      TV_FIELD(31, status),         TV_FIELD(32, subgroupAverage), TV_FIELD(33, subgroupRange),
      TV_FIELD(34, factorTable),    TV_FIELD(35, measurements),   TV_FIELD(36, charName),
      TV_FIELD(37, units),          TV_FIELD(38, specNominal),    TV_FIELD(39, specUpper),
      TV_FIELD(40, specLower),      TV_FIELD(41, intDigits),      TV_FIELD(42, decimals),
      TV_FIELD(43, readingOffset),  TV_FIELD(44, readingFactor),  TV_FIELD(45, storedLcl),
      TV_FIELD(46, storedUcl),      TV_FIELD(47, storedRangeUcl), TV_FIELD(48, extraValue6),
      TV_FIELD(49, extraValue7),    TV_FIELD(50, sigmaMethod),    TV_FIELD(51, exclusionSwitch),
      TV_FIELD(52, historyWindow),  TV_FIELD(53, countT),         TV_FIELD(54, subgroupCount),
      TV_FIELD(55, subgroupSize),   TV_FIELD(56, grandAverage),   TV_FIELD(57, averageRange),
      TV_FIELD(58, cellCount),      TV_FIELD(59, reservedBytes59), TV_FIELD(60, cellSpec),
      TV_FIELD(61, further),
  };
#undef TV_FIELD
  // clang-format on
  std::set<int> changed;
  for (const auto& [n, same] : kFields)
    if (!same(a, b)) changed.insert(n);
  return changed;
}

// The fields each program may change before it hands the state on (its W column); the report and
// data-entry stand-ins hand it on untouched. The hubs fill the state and are not listed.
// clang-format off
const std::map<std::string, std::set<int>> kWrites = {
    {"SPREADSTAT", {17, 25, 33, 35, 50, 57, 58, 60}},
    {"TRANSLATE", {55}},
    {"LOGGERIN", {4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 20, 27, 28, 29, 36, 37, 38, 39, 40, 41, 42, 43,
                  44, 45, 46, 47, 48, 49, 50, 51, 52, 55}},
    {"CHARTSUM", {}},  // F2 back to the hub
    {"MOVESUM", {}},
    {"KEYINCHART", {}},
    {"KEYINSPREAD", {}},
};
// clang-format on

// The control chart programs' F1 is the hubs' hand-over to SPREADSTAT (the state filled for the
// charted characteristic): every field but the reserved ones (19, 59) may change on that step.
std::set<int> HandOverWrites() {
  std::set<int> all;
  for (int f = 1; f <= 61; ++f)
    if (f != 19 && f != 59) all.insert(f);
  return all;
}

std::string Text(const std::set<int>& fields) {
  std::string text;
  for (int f : fields) text += (text.empty() ? "" : " ") + std::to_string(f);
  return text;
}

// ---- a walk -------------------------------------------------------------------------------------

// One program run of the chain and the state it was started with.
struct Start {
  std::string program;
  bool with_state = false;
  SharedState received;
};

struct Walk {
  testkit::RunResult run;
  std::vector<Start> programs;
  const testkit::WorkDir* dir = nullptr;

  int Samples(const std::string& type, int product, int study) const {
    FileSystem files(Settings::FromValues({}));
    ProductLibrary lib = ProductLibrary::Open(files, dir->path() + "/", type, "A");
    const int chars = lib.Read(product).charCount;
    lib.Close();
    return SampleFile::Open(files, dir->path() + "/", type, "A", product, study, chars)
        .SampleCount();
  }
  // The state the last program handed on.
  SharedState Left() const { return DecodeSharedState(dir->Read(kSharedStateFileName)); }
};

// The text of the first screen of the walk that shows needle, or "".
std::string FindSnapshotText(const Walk& w, const std::string& needle) {
  const Snapshot* snap = testkit::FindSnapshot(w.run, needle);
  return snap != nullptr ? snap->text : "";
}

struct PathCase {
  const char* name;
  std::string keys;
  std::vector<std::string> starts;  // every start in order, as the program control records them
  std::function<void(testkit::WorkDir&)> prepare;
  std::function<void(const Walk&)> check;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

// The readings the logger simulator sends on every channel: two samples of five readings for a
// control study of SHAFT 40-118, ten parts for a capability study.
constexpr int kLoggerReadings = 10;

Walk WalkPath(testkit::WorkDir& dir, const PathCase& c) {
  testkit::WriteDemoDatabase(dir);
  if (c.prepare) c.prepare(dir);
  Walk walk;
  walk.dir = &dir;
  auto watched = [&walk, &dir](const std::string& name, testkit::Program run) -> testkit::Program {
    return [&walk, &dir, name, run](Platform& p) {
      Start s{name, !p.args.empty(), {}};
      if (s.with_state) s.received = DecodeSharedState(dir.Read(p.args[0]));
      walk.programs.push_back(s);
      return run(p);
    };
  };
  // clang-format off
  std::map<std::string, testkit::Program> programs = {
      {"LAUNCHER", launcher::Run},          {"FORMPLOT", formplot::Run},
      {"SPREADSTAT", spreadstat::Run},      {"TRANSLATE", translate::Run},
      {"LOGGERIN", loggerin::Run},          {"SPCHUB", standins::SpchubMain},
      {"CHARTHUB", standins::CharthubMain}, {"MOVEHUB", standins::MovehubMain},
      {"CHARTSUM", standins::ChartsumMain}, {"MOVESUM", standins::MovesumMain},
      {"KEYINCHART", standins::KeyinchartMain}, {"KEYINSPREAD", standins::KeyinspreadMain},
      {"RZHERC", standins::RzhercMain},
  };
  // clang-format on
  for (auto& [name, run] : programs) run = watched(name, run);
  programs["RZ"] = standins::RzMain;  // a child: it returns to FORMPLOT

  digimatic::SimulatorConfig logger;
  logger.readings = digimatic::GenerateReadings(1, kLoggerReadings);
  testkit::ServedLogger served(logger);
  dir.settings["serial_device"] = served.sim().device();
  dir.settings["serial_timeout_ms"] = "2000";
  walk.run = dir.RunChain(programs, "LAUNCHER", c.keys);
  return walk;
}

class Paths : public ::testing::TestWithParam<PathCase> {};

TEST_P(Paths, EachProgramStartsTheNextAndHandsTheStateOnAsItLeftIt) {
  const PathCase& c = GetParam();
  testkit::WorkDir dir;
  const Walk walk = WalkPath(dir, c);
  const testkit::RunResult& r = walk.run;
  EXPECT_EQ(r.exit_code, kExitOk) << r.last_text();
  EXPECT_EQ(r.keys_left, 0u) << r.last_text();
  ASSERT_EQ(r.starts, c.starts) << r.last_text();
  ASSERT_EQ(walk.programs.size(), r.ran.size());
  // clang-format off
  for (std::size_t i = 0; i + 1 < walk.programs.size(); ++i) {
    const Start& from = walk.programs[i];
    const Start& to = walk.programs[i + 1];
    SCOPED_TRACE(from.program + " -> " + to.program);
    if (!to.with_state || !from.with_state) continue;
    const auto writes = kWrites.find(from.program);
    if (writes == kWrites.end()) continue;
    const bool handOver = (from.program == "CHARTSUM" || from.program == "MOVESUM") && to.program == "SPREADSTAT";
    const std::set<int> allowed = handOver ? HandOverWrites() : writes->second;
    std::set<int> foreign;
    for (int f : ChangedFields(from.received, to.received))
      if (allowed.count(f) == 0) foreign.insert(f);
    EXPECT_EQ(Text(foreign), "") << "fields changed that the program does not write";
  }
  // clang-format on
  if (c.check) c.check(walk);
}

// The keys from LAUNCHER to a module menu of SPCHUB, and from a module menu back out.
const std::string kToCharthub = "1<Enter>2<Enter>";
const std::string kToMovehub = "1<Enter>3<Enter>";
const std::string kOut = "9<Enter>9<Enter><Esc>";

const std::string kState = " TVSTATE.DAT";
std::string St(const std::string& program) { return "state " + program + kState; }

// The starts around a module menu: the hub goes back to SPCHUB with the state of its last choice.
std::vector<std::string> Starts(const std::string& hub, const std::vector<std::string>& middle) {
  std::vector<std::string> s = {"afresh SPCHUB", "afresh " + hub};
  s.insert(s.end(), middle.begin(), middle.end());
  s.insert(s.end(), {St("SPCHUB"), "afresh LAUNCHER"});
  return s;
}

// What a capability analysis handed back to a report program: run option 4, no cell layout.
void BackToTheReport(const Walk& w) {
  const SharedState left = w.Left();
  EXPECT_EQ(left.runOption, 4);
  EXPECT_EQ(left.cellSpec, "");
}

void HardCopyPrinted(const Walk& w) {
  EXPECT_TRUE(w.dir->Exists("PRINT/SCREEN-0001.png"));
  EXPECT_TRUE(w.dir->Exists("PRINT/JOB-0001.pdf"));
}

// A summary report: one line per characteristic (true: with its figures from column 48, false:
// ended at column 47 by a division by zero), a form feed at the end, and the hub saying so.
std::function<void(const Walk&)> SummaryLines(std::vector<bool> figures) {
  return [figures](const Walk& w) {
    const std::string printed = w.dir->Read("PRINT/PRINTER.TXT");
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), '\x0c');
    for (std::size_t c = 1; c <= figures.size(); ++c) {
      const std::string start = "\r\n  " + std::to_string(c) + "  ";
      const std::size_t at = printed.find(start);
      ASSERT_NE(at, std::string::npos) << c << "\n" << printed;
      const std::string line = printed.substr(at + 2, printed.find('\r', at + 2) - at - 2);
      if (figures[c - 1])
        EXPECT_GT(line.size(), 57u) << "no figures from column 48: " << line;
      else
        EXPECT_EQ(line.size(), 47u) << line;
    }
    EXPECT_EQ(printed.find("\r\n  " + std::to_string(figures.size() + 1) + "  "),
              std::string::npos);
    EXPECT_NE(FindSnapshotText(w, "SUMMARY REPORT PRINTED"), "");
  };
}

INSTANTIATE_TEST_SUITE_P(
    Demo, Paths,
    ::testing::Values(
        // ---- LAUNCHER, SPCHUB, FORMPLOT and its print utilities
        // The other application areas are not installed: each one's "not available" screen.
        PathCase{"launcher_other_areas_not_available",
                 "2<Enter><F10>3<Enter><F10>4<Enter><F10><Esc>",
                 {},
                 {},
                 [](const Walk& w) {
                   int shown = 0;
                   for (const Snapshot& snap : w.run.snapshots)
                     shown += snap.text.find("This module is not available.") != std::string::npos;
                   EXPECT_EQ(shown, 3);
                 }},
        PathCase{"formplot_rz_children",
                 "1<Enter>1<Enter>1<Enter><F4><F2>Y9<Enter><Esc>",
                 {"afresh SPCHUB", "afresh FORMPLOT", "child RZ PLOT.PLT PLOT.RZ",
                  "child RZ PLOT.PLT PLOT.RZ", "child RZ PLOT.PLT PLOT.RZ", "afresh SPCHUB",
                  "afresh LAUNCHER"},
                 {},
                 [](const Walk& w) {
                   // SHAFT 40-118's three characteristics, one printed page each.
                   for (const char* page :
                        {"PRINT/CHART-0001.png", "PRINT/CHART-0002.png", "PRINT/CHART-0003.png"})
                     EXPECT_TRUE(w.dir->Exists(page)) << page << w.dir->Read("PRINT/RZ.LOG");
                   EXPECT_FALSE(w.dir->Exists(kSharedStateFileName))
                       << "nothing hands a state here";
                 }},
        PathCase{"formplot_hercules_rzherc",
                 "1<Enter>1<Enter>1<Enter><F4>9<Enter><Esc>",
                 {"afresh SPCHUB", "afresh FORMPLOT", "afresh RZHERC", "afresh SPCHUB",
                  "afresh LAUNCHER"},
                 [](testkit::WorkDir& dir) {
                   dir.WriteSetup({"", "H", "", "NORTHFIELD PRECISION PARTS", "1"});
                 },
                 [](const Walk& w) {
                   // The first chart ends FORMPLOT; RZHERC prints it and starts SPCHUB.
                   EXPECT_TRUE(w.dir->Exists("PRINT/CHART-0001.png"))
                       << w.dir->Read("PRINT/RZ.LOG");
                   EXPECT_FALSE(w.dir->Exists("PRINT/CHART-0002.png"));
                 }},
        // ---- CHARTHUB and SPREADSTAT: SHAFT 40-118 outer diameter unless said
        PathCase{"charthub_his_f2_chartsum",
                 kToCharthub + "3<Enter><F4><F2><F2>" + kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB")}),
                 {},
                 BackToTheReport},
        PathCase{"charthub_his_hard_copy",
                 kToCharthub + "3<Enter><F4>p<F2>" + kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB")}),
                 {},
                 [](const Walk& w) {
                   BackToTheReport(w);
                   HardCopyPrinted(w);
                 }},
        PathCase{"charthub_cap_normal_curve",
                 kToCharthub + "3<Enter>" +
                     FormKeys(testkit::kFormType, {{testkit::kFormAnalysis, "CAP"}}) + "<F1>P" +
                     "<F2>" + kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB")}),
                 {},
                 [](const Walk& w) {
                   BackToTheReport(w);
                   HardCopyPrinted(w);
                   EXPECT_NE(FindSnapshotText(w, "** NORMAL CURVE **"), "");
                 }},
        PathCase{"charthub_cap_skewed_curve",
                 kToCharthub + "3<Enter>" +
                     FormKeys(testkit::kFormType, {{testkit::kFormAnalysis, "CAP"}}) +
                     "<F3><F2><F2>" + kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB")}),
                 {},
                 [](const Walk& w) {
                   BackToTheReport(w);
                   EXPECT_NE(FindSnapshotText(w, "** SKEWED CURVE **"), "");
                 }},
        PathCase{"charthub_norm_report",
                 kToCharthub + "3<Enter>" +
                     FormKeys(testkit::kFormType, {{testkit::kFormAnalysis, "NORM"}}) + "P<F2>" +
                     kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB")}),
                 {},
                 [](const Walk& w) {
                   BackToTheReport(w);
                   EXPECT_EQ(w.Left().cellCount, 12);
                   EXPECT_NE(w.dir->Read("PRINT/PRINTER.TXT").find("CAPABILITY ANALYSIS"),
                             std::string::npos);
                 }},
        PathCase{"charthub_option_200_back_to_the_hub",
                 kToCharthub + "3<Enter>" +
                     FormKeys(testkit::kFormType, {{testkit::kFormRun, "200"}}) + kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTHUB")}),
                 {},
                 [](const Walk& w) {
                   EXPECT_EQ(w.Left().runOption, 200);
                   EXPECT_EQ(w.Left().cellSpec, "A");
                   HardCopyPrinted(w);
                   EXPECT_NE(FindSnapshotText(w, "BACK FROM SPREADSTAT"), "");
                 }},
        PathCase{"charthub_option_210_chartsum",
                 kToCharthub + "3<Enter>" +
                     FormKeys(testkit::kFormType, {{testkit::kFormRun, "210"}}) + "<F2>" + kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB")}),
                 {},
                 [](const Walk& w) {
                   BackToTheReport(w);
                   HardCopyPrinted(w);
                 }},
        PathCase{"charthub_option_220_summary",
                 kToCharthub + "3<Enter>" +
                     FormKeys(testkit::kFormType, {{testkit::kFormRun, "220"}}) + kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTHUB"), St("SPREADSTAT"),
                                     St("CHARTHUB"), St("SPREADSTAT"), St("CHARTHUB")}),
                 {},
                 SummaryLines({true, true, true})},
        // SPRING 12X40: a capability study goes to the control-chart programs too.
        PathCase{"charthub_capability_study",
                 kToCharthub + "3<Enter>" +
                     FormKeys(testkit::kFormType,
                              {{testkit::kFormType, "CAP"}, {testkit::kFormAnalysis, "CAP"}}) +
                     "<F1><F2><F2>" + kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB")}),
                 {},
                 [](const Walk& w) {
                   BackToTheReport(w);
                   EXPECT_EQ(w.Left().sigmaMethod, "A");
                   EXPECT_EQ(w.Left().studyType, "CAP");
                   // CHARTSUM charts the capability study's parts as individuals.
                   EXPECT_NE(FindSnapshotText(w, "CHARTSUM  INDIVIDUALS AND MOVING RANGE CHART"),
                             "");
                 }},
        // After an unattended print (run option 200) the state still says 200; the hub's control
        // chart entry starts CHARTSUM with it, and F1 there starts an interactive capability
        // analysis, not another unattended print.
        PathCase{"charthub_option_200_control_chart_f1",
                 kToCharthub + "3<Enter>" +
                     FormKeys(testkit::kFormType,
                              {{testkit::kFormAnalysis, "CAP"}, {testkit::kFormRun, "200"}}) +
                     "8<Enter><Enter><Enter><Enter><Enter><F1><F1><F2><F2>" + kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTHUB"), St("CHARTSUM"),
                                     St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB")}),
                 {},
                 [](const Walk& w) {
                   std::vector<const Start*> spreadstat, chartsum;
                   for (const Start& s : w.programs) {
                     if (s.program == "SPREADSTAT") spreadstat.push_back(&s);
                     if (s.program == "CHARTSUM") chartsum.push_back(&s);
                   }
                   ASSERT_EQ(spreadstat.size(), 2u);
                   ASSERT_EQ(chartsum.size(), 2u);
                   EXPECT_EQ(chartsum[0]->received.runOption, 200);
                   EXPECT_EQ(spreadstat[1]->received.runOption, 1);
                   EXPECT_EQ(spreadstat[1]->received.analysisMode, "CAP");
                   EXPECT_EQ(spreadstat[1]->received.charNo, 1);
                   EXPECT_NE(FindSnapshotText(w, "CHARTSUM  X-BAR AND R CHART"), "");
                   EXPECT_NE(FindSnapshotText(w, "** NORMAL CURVE **"), "");
                 }},
        // GASKET 80's surface roughness, skewed beyond the curves: F2 leaves the choice, and the
        // result key loop's F2 returns.
        PathCase{"charthub_cap_too_skewed_leaves",
                 kToCharthub + "3<Enter>" +
                     FormKeys(testkit::kFormType, {{testkit::kFormType, "CAP"},
                                                   {testkit::kFormProduct, "2"},
                                                   {testkit::kFormChar, "2"},
                                                   {testkit::kFormAnalysis, "CAP"}}) +
                     "<F2><F2><F2>" + kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB")}),
                 {},
                 [](const Walk& w) {
                   BackToTheReport(w);
                   EXPECT_NE(FindSnapshotText(w, "DISTRIBUTION IS SKEWED SIGNIFICANTLY"), "");
                   EXPECT_EQ(FindSnapshotText(w, "CP. INDEX"), "");
                 }},
        // GASKET 80's bead height reads the same every time: the division by zero, F10, the report.
        PathCase{"charthub_division_by_zero_f10",
                 kToCharthub + "3<Enter>" +
                     FormKeys(testkit::kFormType,
                              {{testkit::kFormType, "CAP"}, {testkit::kFormProduct, "2"}}) +
                     "<F10><F2>" + kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB")}),
                 {},
                 [](const Walk& w) {
                   BackToTheReport(w);
                   EXPECT_NE(FindSnapshotText(w, "DIVISION BY ZERO.  CHECK DATA ENTERED."), "");
                 }},
        // Back in the hub with the control study's state, a capability study: the form starts it
        // from its latest study, not from the control study's number.
        PathCase{"charthub_again_with_another_study_type",
                 kToCharthub + "3<Enter><F4><F2><F2>3<Enter>" +
                     FormKeys(testkit::kFormType, {{testkit::kFormType, "CAP"}}) + "<F2><F2>" +
                     kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB"),
                                     St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB")}),
                 {},
                 [](const Walk& w) {
                   EXPECT_EQ(w.Left().studyType, "CAP");
                   EXPECT_EQ(w.Left().studyNo, 1);
                   EXPECT_EQ(Trim(w.Left().partNo), "SPRING 12X40");
                 }},
        // The last choice lasts while the suite runs: back at the SPC main menu and into the hubs
        // again, CHARTHUB still shows it and its form holds it; MOVEHUB, for another study type,
        // shows it too but starts its form from its own defaults.
        PathCase{
            "last_choice_kept_across_the_spc_main_menu",
            kToCharthub +
                "3<Enter><F4><F2><F2>9<Enter>2<Enter>3<Enter><F2>9<Enter>3<Enter>1<Enter><F2>" +
                kOut,
            {"afresh SPCHUB", "afresh CHARTHUB", St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB"),
             St("SPCHUB"), St("CHARTHUB"), St("SPCHUB"), St("MOVEHUB"), St("SPCHUB"),
             "afresh LAUNCHER"},
            {},
            [](const Walk& w) {
              std::vector<std::string> menus, forms;
              for (const Snapshot& snap : w.run.snapshots) {
                if (snap.text.find("9. RETURN TO SPC MAIN MENU") != std::string::npos)
                  menus.push_back(snap.text);
                if (snap.text.find("ONE CHARACTERISTIC FOR SPREADSTAT") != std::string::npos)
                  forms.push_back(snap.text);
              }
              ASSERT_FALSE(menus.empty());
              EXPECT_EQ(menus.front().find("LAST:"), std::string::npos) << "nothing chosen yet";
              EXPECT_NE(menus.back().find("LAST: CTL PRODUCT 1 STUDY 2"), std::string::npos)
                  << menus.back();
              int kept = 0;
              for (const std::string& m : menus)
                kept += m.find("LAST: CTL PRODUCT 1 STUDY 2") != std::string::npos;
              EXPECT_GE(kept, 3) << "CHARTHUB back from CHARTSUM, again from SPCHUB, MOVEHUB";
              ASSERT_GE(forms.size(), 3u);
              EXPECT_NE(forms[1].find("STUDY NO. (0 LATEST) : 2"), std::string::npos) << forms[1];
              EXPECT_NE(forms.back().find("STUDY NO. (0 LATEST) : 0"), std::string::npos)
                  << forms.back();
              EXPECT_EQ(w.Left().studyNo, 2);
            }},
        // GASKET 80 with the product's "E": a capability study has no subgroup ranges to estimate
        // from, so the summary asks for the actual standard deviation.
        PathCase{"charthub_capability_summary",
                 kToCharthub + "3<Enter>" +
                     FormKeys(testkit::kFormType, {{testkit::kFormType, "CAP"},
                                                   {testkit::kFormProduct, "2"},
                                                   {testkit::kFormSigma, "A"},
                                                   {testkit::kFormRun, "220"}}) +
                     kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTHUB"), St("SPREADSTAT"),
                                     St("CHARTHUB"), St("SPREADSTAT"), St("CHARTHUB")}),
                 {},
                 // The bead height reads the same every time: its line stops at column 47.
                 SummaryLines({false, true, true})},
        // ---- MOVEHUB and SPREADSTAT: MIXER BATCH M2 viscosity
        // MOVEHUB's control chart entry: MOVESUM for the moving-statistics study, F2 back.
        PathCase{"movehub_control_chart_movesum",
                 kToMovehub + "4<Enter><Enter><Enter><Enter><F2>" + kOut,
                 Starts("MOVEHUB", {St("MOVESUM"), St("MOVEHUB")}),
                 {},
                 [](const Walk& w) {
                   EXPECT_NE(FindSnapshotText(w, "MOVESUM  INDIVIDUALS AND MOVING RANGE CHART"),
                             "");
                 }},
        PathCase{"movehub_his_movesum",
                 kToMovehub + "1<Enter><F4><F2><F2>" + kOut,
                 Starts("MOVEHUB", {St("SPREADSTAT"), St("MOVESUM"), St("MOVEHUB")}),
                 {},
                 BackToTheReport},
        PathCase{"movehub_cap_movesum",
                 kToMovehub + "1<Enter>" +
                     FormKeys(testkit::kFormVolume, {{testkit::kFormAnalysis, "CAP"}}) + "<F1>P" +
                     "<F2>" + kOut,
                 Starts("MOVEHUB", {St("SPREADSTAT"), St("MOVESUM"), St("MOVEHUB")}),
                 {},
                 [](const Walk& w) {
                   BackToTheReport(w);
                   HardCopyPrinted(w);
                   EXPECT_NE(FindSnapshotText(w, "PDT: MIXER BATCH M2"), "");
                 }},
        PathCase{"movehub_norm_movesum",
                 kToMovehub + "1<Enter>" +
                     FormKeys(testkit::kFormVolume, {{testkit::kFormAnalysis, "NORM"}}) +
                     "<F2><F2>" + kOut,
                 Starts("MOVEHUB", {St("SPREADSTAT"), St("MOVESUM"), St("MOVEHUB")}),
                 {},
                 BackToTheReport},
        PathCase{"movehub_option_200",
                 kToMovehub + "1<Enter>" +
                     FormKeys(testkit::kFormVolume, {{testkit::kFormRun, "200"}}) + kOut,
                 Starts("MOVEHUB", {St("SPREADSTAT"), St("MOVEHUB")}),
                 {},
                 [](const Walk& w) {
                   EXPECT_EQ(w.Left().runOption, 200);
                   HardCopyPrinted(w);
                 }},
        PathCase{"movehub_option_210",
                 kToMovehub + "1<Enter>" +
                     FormKeys(testkit::kFormVolume, {{testkit::kFormRun, "210"}}) + "<F2>" + kOut,
                 Starts("MOVEHUB", {St("SPREADSTAT"), St("MOVESUM"), St("MOVEHUB")}),
                 {},
                 [](const Walk& w) {
                   BackToTheReport(w);
                   HardCopyPrinted(w);
                 }},
        PathCase{
            "movehub_option_220",
            kToMovehub + "1<Enter>" + FormKeys(testkit::kFormVolume, {{testkit::kFormRun, "220"}}) +
                kOut,
            Starts("MOVEHUB", {St("SPREADSTAT"), St("MOVEHUB"), St("SPREADSTAT"), St("MOVEHUB")}),
            {},
            SummaryLines({true, true})},
        // ---- TRANSLATE from the module menus and its two ways back
        PathCase{"charthub_translate_back",
                 kToCharthub + "4<Enter>5<Enter><Enter><Enter>" +
                     "5<Enter>LOT7.CSV<Enter><Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter><"
                     "Enter><F2>" +
                     kOut,
                 Starts("CHARTHUB", {St("TRANSLATE"), St("CHARTHUB")}),
                 [](testkit::WorkDir& dir) {
                   dir.Write("LOT7.CSV",
                             "\"03-16-1991\",\"08:00\",\"LOT 7\",22.01,21.99\r\n"
                             "\"03-16-1991\",\"09:00\",\"LOT 7\",22.02,22.00\r\n");
                 },
                 [](const Walk& w) {
                   EXPECT_EQ(w.Samples("CTL", 5, 1), 47);  // PISTON PIN 22: 45 and the two imported
                   EXPECT_NE(FindSnapshotText(w, "BACK FROM TRANSLATE"), "");
                 }},
        // After an analysis of SHAFT 40-118's study 2, PISTON PIN 22 is offered its own study.
        PathCase{"charthub_translate_after_an_analysis",
                 kToCharthub + "3<Enter><F4><F2><F2>4<Enter>5<Enter><Enter><Enter>" +
                     "5<Enter>LOT7.CSV<Enter><Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter><"
                     "Enter><F2>" +
                     kOut,
                 Starts("CHARTHUB", {St("SPREADSTAT"), St("CHARTSUM"), St("CHARTHUB"),
                                     St("TRANSLATE"), St("CHARTHUB")}),
                 [](testkit::WorkDir& dir) {
                   dir.Write("LOT7.CSV", "\"03-16-1991\",\"08:00\",\"LOT 7\",22.01,21.99\r\n");
                 },
                 [](const Walk& w) { EXPECT_EQ(w.Samples("CTL", 5, 1), 46); }},
        PathCase{
            "charthub_translate_quick_exit",
            kToCharthub +
                "5<Enter><Enter><Enter><Enter>3<Enter>CAP.CSV<Enter><Enter>1<Enter>2<Enter>3<Enter>"
                "<Enter><F10>9<Enter><Esc>",
            {"afresh SPCHUB", "afresh CHARTHUB", St("TRANSLATE"), "afresh SPCHUB",
             "afresh LAUNCHER"},
            [](testkit::WorkDir& dir) { dir.Write("CAP.CSV", "40.01,12.2,2.001\r\n"); },
            [](const Walk& w) { EXPECT_EQ(w.Samples("CAP", 1, 1), 51); }},
        PathCase{
            "movehub_translate_back",
            kToMovehub +
                "2<Enter><Enter><Enter><Enter>"
                "5<Enter>MVG.CSV<Enter><Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter><F10>5<Enter>"
                "<Enter><F2>" +
                kOut,
            Starts("MOVEHUB", {St("TRANSLATE"), St("MOVEHUB")}),
            [](testkit::WorkDir& dir) {
              dir.Write("MVG.CSV", "\"03-16-1991\",\"08:00\",\"\",1500,7.1\r\n");
            },
            [](const Walk& w) { EXPECT_EQ(w.Samples("MVG", 1, 1), 41); }},
        // ---- LOGGERIN with the logger simulator and the data-entry programs
        PathCase{
            "charthub_loggerin_keyinchart",
            kToCharthub + "1<Enter><Enter><Enter>1<Enter>2<Enter>3<Enter><Enter><Enter><F2>" + kOut,
            Starts("CHARTHUB", {St("LOGGERIN"), St("KEYINCHART"), St("CHARTHUB")}),
            {},
            [](const Walk& w) {
              EXPECT_EQ(w.Samples("CTL", 1, 2), 60 + kLoggerReadings / 5);
              EXPECT_EQ(w.Left().charNo, 4);
              EXPECT_NE(FindSnapshotText(w, "SAMPLES:    62"), "");
              EXPECT_NE(FindSnapshotText(w, "BACK FROM LOGGERIN"), "");
            }},
        PathCase{
            "charthub_loggerin_keyinspread",
            kToCharthub + "2<Enter><Enter><Enter>1<Enter>2<Enter>3<Enter><Enter><Enter><F2>" + kOut,
            Starts("CHARTHUB", {St("LOGGERIN"), St("KEYINSPREAD"), St("CHARTHUB")}),
            {},
            [](const Walk& w) {
              EXPECT_EQ(w.Samples("CAP", 1, 1), 50 + kLoggerReadings);
              EXPECT_EQ(Trim(w.Left().sampleComments[1]), "INCOMING INSPECTION");
              EXPECT_NE(FindSnapshotText(w, "KEYINSPREAD - DATA ENTRY"), "");
            }}),
    [](const auto& info) { return std::string(info.param.name); });

// A capability study of 150 parts goes to the summary line as the hubs hand every capability
// study over: countT 150, the first 100 parts in X, the rest kept in the measurement list. The
// line counts and summarises all 150, under a heading with the company, the date and the study.
TEST(Paths, SummaryOfACapabilityStudyOfMoreThanOneHundredParts) {
  testkit::WorkDir dir;
  testkit::WriteStandardSetup(dir);
  testkit::TestProduct product;
  product.partNo = "WASHER 8";
  product.subgroupSize = 1;
  product.chars = {{"THICKNESS"}};
  testkit::TestStudy study;
  // The first 100 parts within .02 of 10.5; the last 50 spread to 10.45 and 10.55.
  for (int k = 0; k < 150; ++k)
    study.samples.push_back({"T",
                             {k < 100 ? 10.5f + 0.01f * static_cast<float>(k * 7 % 5 - 2)
                                      : (k % 2 == 0 ? 10.45f : 10.55f)}});
  product.studies.push_back(study);
  testkit::WriteVolume(dir, "A", {product}, "CAP");
  const std::map<std::string, testkit::Program> programs = {{"CHARTHUB", standins::CharthubMain},
                                                            {"SPREADSTAT", spreadstat::Run}};
  const testkit::RunResult r = dir.RunChain(
      programs, "CHARTHUB",
      "3<Enter>" +
          FormKeys(testkit::kFormType, {{testkit::kFormType, "CAP"}, {testkit::kFormRun, "220"}}));
  ASSERT_EQ(r.ran, (std::vector<std::string>{"CHARTHUB", "SPREADSTAT", "CHARTHUB"}))
      << r.last_text();
  const SharedState handed = DecodeSharedState(dir.Read(kSharedStateFileName));
  EXPECT_EQ(handed.subgroupCount, 100);
  EXPECT_EQ(handed.countT, 150);
  EXPECT_EQ(handed.measurements[150], 10.55f);
  const std::string printed = dir.Read("PRINT/PRINTER.TXT");
  const std::size_t at = printed.find("\r\n  1  THICKNESS");
  ASSERT_NE(at, std::string::npos) << printed;
  const std::string line = printed.substr(at + 2, printed.find('\r', at + 2) - at - 2);
  EXPECT_EQ(line.substr(0, 47), "  1  THICKNESS                 150             ");
  ASSERT_GT(line.size(), 57u) << line;
  // The moving ranges of the first 100 (.02 and .03) are inside the individuals chart's limits.
  EXPECT_EQ(line.substr(47, 3), "   ") << line;
  // Over all 150 parts sigma is .031 (over the first 100 it would be .014): Cp = 3 / (6 x .031).
  EXPECT_EQ(line.substr(51, 6), "16.129") << line;
  std::vector<std::string> heading;
  for (std::size_t from = 0, end; (end = printed.find("\r\n", from)) <= at; from = end + 2)
    heading.push_back(printed.substr(from, end - from));
  ASSERT_GE(heading.size(), 4u) << printed;
  EXPECT_NE(heading[0].find("TOLVANE WORKS"), std::string::npos) << heading[0];
  EXPECT_EQ(heading[2].substr(0, 26), "SUMMARY REPORT  WASHER 8  ") << heading[2];
  EXPECT_EQ(heading[2].substr(62, 6), "DATE: ") << heading[2];
  EXPECT_EQ(heading[3].substr(0, 20), "CAPABILITY STUDY 1  ") << heading[3];
}

}  // namespace
}  // namespace tv
