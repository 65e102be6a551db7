// SPREADSTAT reached as the suite reaches it: the control-chart and moving-statistics hubs fill the
// shared state from the demo database, SPREADSTAT shows the analysis and returns through the
// report program to the hub. The figures on the screens are checked against the readings of the
// sample files, computed here in double precision from the definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/database_files.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "foundation/shared_state.h"
#include "launcher/launcher.h"
#include "spreadstat/spreadstat.h"
#include "standins/hubs.h"
#include "standins/standins.h"
#include "tests/spreadstat/fixture.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/hub_form.h"
#include "tests/testkit/pdf_read.h"

namespace tv::spreadstat {
namespace {

using standins::AnalysisRequest;
using standins::FillAnalysisState;
using namespace testkit;  // FormKeys and the form fields

// A work directory holding the demo database (with its SP.DAT: the database in the directory,
// a colour display) and placeholders of the programs the runs start.
class DemoDir : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::WriteDemoDatabase(dir_);
    for (const char* program :
         {"SPREADSTAT", "CHARTHUB", "MOVEHUB", "CHARTSUM", "MOVESUM", "SPCHUB"})
      dir_.MakeProgram(program);
    profile_.DataPath = dir_.path() + "/";
    profile_.DisplayType = "C";
    profile_.CompanyName = "NORTHFIELD PRECISION PARTS";
  }

  // The readings of characteristic c in samples first ... last (all when last is 0) of a study,
  // each sample's flag and its `size` readings.
  struct Sample {
    char flag;
    std::vector<double> readings;
    std::string date;
  };
  std::vector<Sample> Readings(const std::string& type, int p, int s, int c, int size,
                               int first = 1, int last = 0) {
    ProductLibrary lib = ProductLibrary::Open(files_, profile_.DataPath, type, "A");
    const ProductRecord prod = lib.Read(p);
    SampleFile f = SampleFile::Open(files_, profile_.DataPath, type, "A", p, s, prod.charCount);
    if (last == 0) last = f.SampleCount();
    std::vector<Sample> out;
    for (int k = first; k <= last; ++k) {
      const SampleRecord r = f.ReadSample(k);
      const CharBlock& b = r.blocks.at(static_cast<std::size_t>(c - 1));
      Sample x{b.charFlag, {}, Trim(r.sampleDate)};
      for (int j = 0; j < size; ++j) x.readings.push_back(b.reading[static_cast<std::size_t>(j)]);
      out.push_back(x);
    }
    return out;
  }

  SharedState Fill(const AnalysisRequest& r, std::string* message = nullptr) {
    SharedState st;
    const std::string m = FillAnalysisState(files_, profile_, r, st);
    if (message != nullptr)
      *message = m;
    else
      EXPECT_EQ(m, "");
    return st;
  }

  testkit::WorkDir dir_;
  FileSystem files_{Settings::FromValues({})};
  Profile profile_;
};

double HalfEven(double x, int d) {
  const double scale = std::pow(10.0, d);
  return std::nearbyint(x * scale) / scale;
}

struct Moments2 {
  double mean, sd;
};
Moments2 MeanAndSd(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  const double mean = sum / static_cast<double>(v.size());
  double q = 0;
  for (double x : v) q += (x - mean) * (x - mean);
  return {mean, std::sqrt(q / static_cast<double>(v.size() - 1))};
}

// ---- what the hubs hand over ------------------------------------------------------------------

TEST_F(DemoDir, ControlStudyHandsOverTheHistoryWindow) {
  AnalysisRequest r;  // CTL, volume A, product 1 (SHAFT 40-118, n = 5, window 25), latest study
  r.charNo = 2;
  const SharedState st = Fill(r);
  EXPECT_EQ(st.studyNo, 2);  // the latest study, 60 samples
  EXPECT_EQ(st.subgroupSize, 5);
  EXPECT_EQ(st.subgroupCount, 25);
  EXPECT_EQ(st.firstSampleNo, 36);
  EXPECT_EQ(st.lastSampleNo, 60);
  const std::vector<Sample> window = Readings("CTL", 1, 2, 2, 5, 36, 60);
  double sum_ranges = 0, sum_averages = 0;
  // clang-format off
  for (int a = 1; a <= 25; ++a) {
    const Sample& s = window[static_cast<std::size_t>(a - 1)];
    ASSERT_EQ(st.status[a], std::string(1, s.flag)) << a;
    for (int j = 1; j <= 5; ++j) ASSERT_EQ(st.X[a][j], static_cast<float>(s.readings[j - 1])) << a;
    const auto [lo, hi] = std::minmax_element(s.readings.begin(), s.readings.end());
    EXPECT_NEAR(st.subgroupRange[a], *hi - *lo, 1e-4) << a;
    sum_ranges += *hi - *lo;
    double sum = 0;
    for (double x : s.readings) sum += x;
    EXPECT_NEAR(st.subgroupAverage[a], sum / 5, 1e-4) << a;
    sum_averages += sum / 5;
  }
  // clang-format on
  EXPECT_EQ(st.countT, 25);
  EXPECT_NEAR(st.averageRange, sum_ranges / 25, 1e-4);
  EXPECT_NEAR(st.grandAverage, sum_averages / 25, 1e-4);
  EXPECT_EQ(st.periodFrom, window.front().date);
  EXPECT_EQ(st.periodTo, window.back().date);
  EXPECT_EQ(st.sampleDates[25], window.back().date);
  EXPECT_EQ(Trim(st.partNo), "SHAFT 40-118");
  EXPECT_EQ(Trim(st.charName), "LENGTH");
  EXPECT_EQ(st.specNominal, 118.0f);
  EXPECT_EQ(st.decimals, 2);
  EXPECT_EQ(st.intDigits, 3);
  EXPECT_TRUE(IsNoValue(st.storedLcl));
  EXPECT_EQ(st.factorTable(5, 2), 2.326f);  // addressed by the subgroup size
  EXPECT_EQ(st.sigmaMethod, "E");           // the product record's
  EXPECT_EQ(st.cellSpec, "1/0/0/0/0/0/");
  EXPECT_EQ(st.analysisMode, "HIS");
  EXPECT_LT(st.runOption, 200);
  EXPECT_EQ(Trim(st.headerValue2), "K. MERTEN");
}

TEST_F(DemoDir, StatusesAndStoredLimitsComeWithTheSubgroups) {
  AnalysisRequest r;
  r.productNo = 2;  // BRACKET 7731: study 3 is deleted, study 2 has 75 samples, some flagged "F"
  r.studyNo = 2;
  r.charNo = 2;
  const SharedState st = Fill(r);
  EXPECT_EQ(st.subgroupCount, 50);  // the window: samples 26 ... 75
  EXPECT_EQ(st.firstSampleNo, 26);
  int f = 0, t = 0;
  for (int a = 1; a <= st.subgroupCount; ++a) {
    f += st.status[a] == "F";
    t += st.status[a] == "T";
  }
  EXPECT_EQ(f, 5);  // samples 31, 47, 58, 66 and 70 stay in with their flag
  EXPECT_EQ(st.countT, t);
  EXPECT_EQ(st.countT, 45);
  EXPECT_EQ(st.storedLcl, 36.46f);
  EXPECT_EQ(st.storedUcl, 36.54f);
  EXPECT_EQ(st.storedRangeUcl, 0.10f);
  EXPECT_EQ(st.exclusionSwitch, "F");
}

TEST_F(DemoDir, MovingStudyHandsOverSingleReadingsAndMovingRanges) {
  AnalysisRequest r;
  r.studyType = "MVG";  // MIXER BATCH M2: 40 samples, window 30
  const SharedState st = Fill(r);
  EXPECT_EQ(st.subgroupSize, 1);
  EXPECT_EQ(st.subgroupCount, 30);
  EXPECT_EQ(st.firstSampleNo, 11);
  const std::vector<Sample> v = Readings("MVG", 1, 1, 1, 1, 11, 40);
  double sum = 0;
  for (int b = 2; b <= 30; ++b) {
    const double mr = std::fabs(v[b - 1].readings[0] - v[b - 2].readings[0]);
    EXPECT_NEAR(st.subgroupRange[b], mr, 1e-3) << b;
    sum += mr;
  }
  EXPECT_NEAR(st.averageRange, sum / 29, 1e-3);
}

TEST_F(DemoDir, CapabilityStudyHandsOverTheReadings) {
  AnalysisRequest r;
  r.studyType = "CAP";  // SPRING 12X40: 50 parts
  r.analysisMode = "CAP";
  r.cellMode = 2;
  r.cellStart = 39.8f;
  r.cellWidth = 0.05f;
  r.rangeGiven = true;
  r.rangeLow = 39.5f;
  r.rangeHigh = 40.5f;
  const SharedState st = Fill(r);
  const std::vector<Sample> v = Readings("CAP", 1, 1, 1, 1);
  ASSERT_EQ(v.size(), 50u);
  EXPECT_EQ(st.subgroupSize, 1);
  EXPECT_EQ(st.countT, 50);
  EXPECT_EQ(st.subgroupCount, 50);
  // clang-format off
  for (int i = 1; i <= 50; ++i) {
    ASSERT_EQ(st.measurements[i], static_cast<float>(v[i - 1].readings[0])) << i;
    ASSERT_EQ(st.X[i][1], st.measurements[i]) << i;
    ASSERT_EQ(st.status[i], "T") << i;
  }
  // clang-format on
  // The study's date and comment, cut to the line's 28 characters.
  EXPECT_EQ(CapStudyText(st), "04-02-1991 INCOMING INSPECTI");
  EXPECT_EQ(st.lastSampleNo, 50);
  EXPECT_EQ(st.cellSpec, "2/39.8/.05/1/39.5/40.5/");
  EXPECT_EQ(DecodeCellSpec(st.cellSpec).cellWidthGiven, 0.05f);
}

TEST_F(DemoDir, RequestsForNothingAreRefused) {
  // clang-format off
  // clang-format off
  struct Case {
    const char* name;
    std::function<void(AnalysisRequest&)> change;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"free slot", [](AnalysisRequest& r) { r.productNo = 3; }, "NO SUCH PRODUCT."},
      {"beyond the library", [](AnalysisRequest& r) { r.productNo = 7; }, "NO SUCH PRODUCT."},
      {"deleted latest study", [](AnalysisRequest& r) { r.productNo = 2; }, "THE STUDY IS DELETED."},
      {"study beyond the count", [](AnalysisRequest& r) { r.studyNo = 3; }, "NO SUCH STUDY."},
      {"characteristic 4 of 3", [](AnalysisRequest& r) { r.charNo = 4; }, "NO SUCH CHARACTERISTIC."},
      {"volume K", [](AnalysisRequest& r) { r.volumeLetter = "K"; }, "VOLUME MUST BE A TO J."},
      {"empty volume", [](AnalysisRequest& r) { r.volumeLetter = "C"; },
       "NO CTL PRODUCTS ON VOLUME C."},
  };
  // clang-format on
  for (const Case& c : cases) {
    AnalysisRequest r;
    c.change(r);
    std::string message;
    Fill(r, &message);
    EXPECT_EQ(message, c.message) << c.name;
  }
  EXPECT_FALSE(dir_.Exists("CTLDATA/CTL-LIB.C")) << "a refused request created a file";
}

// ---- the runs through the hubs ------------------------------------------------------------------

std::string Row(const testkit::RunResult& r, int row) {
  return testkit::RunResult::Row(r.snapshots.back(), row);
}

struct HubCase {
  const char* name;
  const char* hub;
  std::vector<std::pair<int, std::string>> form;
  const char* type;
  int product, study, charNo, size;
  bool estimated;  // the standard deviation shown is the estimate
  const char* report;
};

void PrintTo(const HubCase& c, std::ostream* os) { *os << c.name; }

// Whether the case asks for the capability screen (its curve choice takes F1 first).
bool Capability(const HubCase& c) {
  for (const auto& [field, text] : c.form)
    if (field == kFormAnalysis && text == "CAP") return true;
  return false;
}

class HubRuns : public DemoDir, public ::testing::WithParamInterface<HubCase> {};

TEST_P(HubRuns, TheScreenShowsTheFiguresOfTheReadingsAndTheRunComesBack) {
  const HubCase& c = GetParam();
  const bool chart = std::string(c.hub) == "CHARTHUB";
  // One script from LAUNCHER: SPC, the hub, its option 1 and the form, F4; F2 on SPREADSTAT's
  // screen; F2 on the control chart program's; back in the hub the form again (it holds the last
  // choice), F2, then back to SPCHUB and LAUNCHER.
  const std::string option = chart ? "3" : "1";
  const std::string script = std::string("1<Enter>") + (chart ? "2" : "3") + "<Enter>" + option +
                             "<Enter>" + FormKeys(chart ? kFormType : kFormVolume, c.form) +
                             (Capability(c) ? "<F1>" : "") + "<F2><F2>" + option +
                             "<Enter><F2>9<Enter>9<Enter><Esc>";
  const std::map<std::string, testkit::Program> programs = {
      {"LAUNCHER", launcher::Run},          {"SPCHUB", standins::SpchubMain},
      {"CHARTHUB", standins::CharthubMain}, {"MOVEHUB", standins::MovehubMain},
      {"SPREADSTAT", spreadstat::Run},      {"CHARTSUM", standins::ChartsumMain},
      {"MOVESUM", standins::MovesumMain}};
  const testkit::RunResult r = dir_.RunChain(programs, "LAUNCHER", script);
  EXPECT_EQ(r.exit_code, kExitOk) << r.last_text();
  EXPECT_EQ(r.keys_left, 0u);
  ASSERT_EQ(r.ran, (std::vector<std::string>{"LAUNCHER", "SPCHUB", c.hub, "SPREADSTAT", c.report,
                                             c.hub, "SPCHUB", "LAUNCHER"}))
      << r.last_text();
  // The state as SPREADSTAT left it (the report program and the hub hand it on unchanged).
  const SharedState handed = DecodeSharedState(dir_.Read("TVSTATE.DAT"));
  EXPECT_EQ(handed.runOption, 4);
  EXPECT_EQ(handed.cellSpec, "");
  const Snapshot* result = testkit::FindSnapshot(r, "DATE: 03-15-1991");
  ASSERT_NE(result, nullptr);
  const Snapshot& screen = *result;
  auto row = [&](int r) { return testkit::RunResult::Row(screen, r); };

  // The figures from the readings: the history window for CTL and MVG, every reading for CAP.
  std::vector<double> values;
  std::vector<std::vector<double>> groups;
  for (const Sample& x : Readings(c.type, c.product, c.study, c.charNo, c.size,
                                  handed.firstSampleNo, handed.lastSampleNo)) {
    if (x.flag == 'F' || x.flag == 'S') continue;
    values.insert(values.end(), x.readings.begin(), x.readings.end());
    groups.push_back(x.readings);
  }
  ASSERT_EQ(static_cast<int>(values.size()), handed.subgroupSize * handed.countT);
  const int d = handed.decimals;
  const Moments2 m = MeanAndSd(values);
  double sigma = HalfEven(m.sd, d + 1);
  if (c.estimated) {
    double sum = 0;
    if (handed.studyType == "MVG") {
      for (std::size_t b = 1; b < values.size(); ++b) sum += std::fabs(values[b] - values[b - 1]);
      sigma = HalfEven(sum / static_cast<double>(values.size() - 1) * 0.887, d + 1);
    } else {
      const double d2[] = {0, 1.128, 1.128, 1.693, 2.059, 2.326, 2.534};
      for (const auto& g : groups)
        sum += *std::max_element(g.begin(), g.end()) - *std::min_element(g.begin(), g.end());
      sigma = HalfEven(sum / static_cast<double>(groups.size()) / d2[c.size], d + 1);
    }
  }
  const double mean = HalfEven(m.mean, d + 1);
  const std::string stat_format = StatFormat(handed.intDigits, handed.decimals);
  const std::string label = c.estimated ? "STD DEV EST.: " : "STD DEV ACT.: ";
  const std::string sigma_line = FormatUsing(label + stat_format, {sigma});
  const std::string mean_text = FormatUsing(stat_format, {mean});

  if (handed.analysisMode == "HIS") {
    EXPECT_EQ(row(6), "AVERAGE   : " + mean_text + row(6).substr(12 + mean_text.size())) << c.name;
    EXPECT_EQ(row(7).substr(0, sigma_line.size()), sigma_line) << c.name;
  } else {
    EXPECT_EQ(row(6).substr(0, sigma_line.size()), sigma_line) << c.name;
    EXPECT_EQ(row(25).substr(58, 10 + mean_text.size()), "AVERAGE = " + mean_text) << c.name;
    // Cp and Cpk of a two-sided tolerance from the shown mean and sigma.
    const double upper = handed.specNominal + handed.specUpper;
    const double lower = handed.specNominal - handed.specLower;
    const double cp = (handed.specUpper + handed.specLower) / (6 * sigma);
    const double cpk = std::min(upper - mean, mean - lower) / (3 * sigma);
    char text[64];
    std::snprintf(text, sizeof text, "CP. INDEX : %6.3f", cp);
    EXPECT_EQ(row(4).substr(0, 18), text) << c.name;
    std::snprintf(text, sizeof text, "CPK       : %6.3f", cpk);
    EXPECT_EQ(row(5).substr(0, 18), text) << c.name;
    auto Phi = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
    const double below = 100 * (Phi((lower - mean) / sigma) - Phi(-4));
    std::snprintf(text, sizeof text, "%% < SPEC. : %5.2f  EST.", std::max(below, 0.0));
    EXPECT_EQ(row(8).substr(0, 23), text) << c.name;
  }

  // The control chart program was reached with run option 4 and no cellSpec (the
  // state it handed on unchanged is the one the hub left); the hub's form holds the last choice.
  const Snapshot* report = testkit::FindSnapshot(r, std::string(c.report) + "  ");
  ASSERT_NE(report, nullptr) << r.last_text();
  const SharedState left = DecodeSharedState(dir_.Read("TVSTATE.DAT"));
  EXPECT_EQ(left.cellSpec, "") << c.name;
  const Snapshot* form = nullptr;
  for (const Snapshot& snap : r.snapshots)
    if (snap.text.find("ONE CHARACTERISTIC FOR SPREADSTAT") != std::string::npos) form = &snap;
  ASSERT_NE(form, nullptr);
  EXPECT_NE(form->text.find(std::string("PRODUCT NO.          : ") + std::to_string(c.product)),
            std::string::npos);
  EXPECT_NE(form->text.find(std::string("CHARACTERISTIC NO.   : ") + std::to_string(c.charNo)),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Demo, HubRuns,
    ::testing::Values(
        // SHAFT 40-118 outer diameter: the product's "E", and "A" typed over it.
        HubCase{"ctl_his_estimated", "CHARTHUB", {}, "CTL", 1, 2, 1, 5, true, "CHARTSUM"},
        HubCase{"ctl_cap_actual",
                "CHARTHUB",
                {{kFormAnalysis, "CAP"}, {kFormSigma, "A"}},
                "CTL",
                1,
                2,
                1,
                5,
                false,
                "CHARTSUM"},
        // GEAR BLANK G-58 tooth blank diameter, subgroups of six.
        HubCase{"ctl_six_estimated",
                "CHARTHUB",
                {{kFormProduct, "6"}, {kFormChar, "10"}, {kFormAnalysis, "CAP"}},
                "CTL",
                6,
                1,
                10,
                6,
                true,
                "CHARTSUM"},
        // MIXER BATCH M2 pH: moving ranges.
        HubCase{"mvg_cap_estimated",
                "MOVEHUB",
                {{kFormChar, "2"}, {kFormAnalysis, "CAP"}},
                "MVG",
                1,
                1,
                2,
                1,
                true,
                "MOVESUM"},
        HubCase{
            "mvg_his_actual", "MOVEHUB", {{kFormSigma, "A"}}, "MVG", 1, 1, 1, 1, false, "MOVESUM"},
        // SPRING 12X40: the product's "E" does not apply to a capability study.
        HubCase{"cap_cap_e_shows_actual",
                "CHARTHUB",
                {{kFormType, "CAP"}, {kFormAnalysis, "CAP"}},
                "CAP",
                1,
                1,
                1,
                1,
                false,
                "CHARTSUM"},
        HubCase{"cap_his_midvalues",
                "CHARTHUB",
                {{kFormType, "CAP"},
                 {kFormChar, "2"},
                 {kFormMode, "M"},
                 {kFormStart, "12"},
                 {kFormWidth, ".1"},
                 {kFormSigma, "A"}},
                "CAP",
                1,
                1,
                2,
                1,
                false,
                "CHARTSUM"}),
    [](const auto& info) { return std::string(info.param.name); });

// The capability study's sigma method comes back as "A"; the rest of the demo's odd cases.
TEST_F(DemoDir, DemoCharacteristicsForTheAnalysisEdgeCases) {
  auto run = [&](int charNo, const char* mode, const char* keys = "<F10><F2>") {
    AnalysisRequest r;
    r.studyType = "CAP";
    r.productNo = 2;  // GASKET 80
    r.charNo = charNo;
    r.analysisMode = mode;
    WriteSharedStateFile(files_, dir_.path() + "/TVSTATE.DAT", Fill(r));
    return dir_.Run(spreadstat::Run, keys, {"TVSTATE.DAT"});
  };
  // Bead height: every reading the same, the division-by-zero screen, then back to CHARTSUM.
  const testkit::RunResult equal = run(1, "HIS");
  EXPECT_EQ(Row(equal, 22).substr(0, 38), "DIVISION BY ZERO.  CHECK DATA ENTERED.");
  EXPECT_EQ(equal.starts, std::vector<std::string>{"state CHARTSUM TVSTATE.DAT"});
  // Surface roughness: a skewness of 1.25 or more, not normal.
  const testkit::RunResult skewed = run(2, "HIS");
  const std::string skew = testkit::RunResult::Row(skewed.snapshots.at(0), 11).substr(9, 15);
  EXPECT_EQ(skew.substr(0, 10), "SKEWNESS: ");
  EXPECT_GE(std::fabs(ReadNumber(skew.substr(10))), 1.25) << skew;
  EXPECT_NE(skewed.snapshots.at(0).text.find("*** DISTRIBUTION NOT NORMAL ***"), std::string::npos);
  // Inner diameter 80.00 +0.30: one-sided, no CAP.RATIO and CP. INDEX lines, no lower rows.
  const testkit::RunResult one = run(3, "CAP", "<F1><F2>");
  const Snapshot& panel = one.snapshots.at(1);
  EXPECT_EQ(testkit::RunResult::Row(panel, 3).substr(0, 26), std::string(26, ' '));
  EXPECT_EQ(testkit::RunResult::Row(panel, 4).substr(0, 26), std::string(26, ' '));
  EXPECT_EQ(testkit::RunResult::Row(panel, 5).substr(0, 12), "CPK       : ");
  EXPECT_EQ(testkit::RunResult::Row(panel, 8).substr(0, 26), std::string(26, ' '));
  EXPECT_EQ(testkit::RunResult::Row(panel, 9).substr(0, 12), "% > SPEC. : ");
}

// A summary report of GASKET 80's three characteristics through CHARTHUB: the hub prints columns 1
// to 47, SPREADSTAT the rest of each line and starts the hub again, which goes on with the next
// characteristic and ends the report with a form feed.
TEST_F(DemoDir, SummaryReportOfThreeCharacteristicsThroughTheHub) {
  const std::map<std::string, testkit::Program> programs = {{"CHARTHUB", standins::CharthubMain},
                                                            {"SPREADSTAT", spreadstat::Run}};
  const std::string script =
      "3<Enter>" +
      FormKeys(kFormType,
               {{kFormType, "CAP"}, {kFormProduct, "2"}, {kFormSigma, "A"}, {kFormRun, "220"}});
  const testkit::RunResult r = dir_.RunChain(programs, "CHARTHUB", script);
  ASSERT_EQ(r.ran, (std::vector<std::string>{"CHARTHUB", "SPREADSTAT", "CHARTHUB", "SPREADSTAT",
                                             "CHARTHUB", "SPREADSTAT", "CHARTHUB"}))
      << r.last_text();
  EXPECT_NE(r.final_screen.text.find("SUMMARY REPORT PRINTED"), std::string::npos);
  const std::string stream = dir_.Read("PRINT/PRINTER.TXT");
  ASSERT_FALSE(stream.empty());
  EXPECT_EQ(stream.back(), '\x0c');
  const std::vector<std::string> lines = spreadstat::testing::PrintedLines(stream);
  ASSERT_EQ(lines.size(), 9u) << stream;
  // The heading a quality record needs: the company centred, the product with the date of the
  // report, the study with its date and comment, then the column heads.
  const std::string company = "NORTHFIELD PRECISION PARTS";
  EXPECT_EQ(lines[0], std::string((78 - company.size()) / 2, ' ') + company);
  EXPECT_EQ(lines[2].substr(0, 24), "SUMMARY REPORT  GASKET 8");
  EXPECT_EQ(lines[2].substr(61), " DATE: 03-15-1991") << lines[2];  // the test platform's date
  EXPECT_EQ(lines[3].substr(0, 20), "CAPABILITY STUDY 1  ") << lines[3];
  EXPECT_GT(lines[3].size(), 20u) << "no date or comment of the study: " << lines[3];
  EXPECT_EQ(lines[5].substr(47, 3), "A R") << lines[5];
  // The bead height reads the same every time: the division by zero ends its line at column 48.
  EXPECT_EQ(lines[6].size(), 47u) << lines[6];
  EXPECT_EQ(lines[6].substr(0, 3), "  1");
  // The roughness and the inner diameter have an upper limit only: Cp 0.000 from column 52, Cpk
  // from 58, the percentage above at 66 and nothing at 73.
  // clang-format off
  for (int i = 7; i <= 8; ++i) {
    EXPECT_EQ(lines[i].substr(0, 3), i == 7 ? "  2" : "  3");
    ASSERT_EQ(lines[i].size(), 70u) << lines[i];
    EXPECT_EQ(lines[i].substr(48, 1), " ") << lines[i];
    EXPECT_EQ(lines[i].substr(50, 7), "  0.000") << lines[i];
    EXPECT_EQ(lines[i][60], '.') << lines[i];
    EXPECT_EQ(lines[i][64], ' ') << lines[i];
    EXPECT_EQ(lines[i][67], '.') << lines[i];
  }
  // clang-format on
  // One document of the whole report.
  ASSERT_TRUE(dir_.Exists("PRINT/JOB-0001.pdf"));
  EXPECT_FALSE(dir_.Exists("PRINT/JOB-0002.pdf"));
  EXPECT_NE(testkit::PdfText(testkit::PdfWords(dir_.path() + "/PRINT/JOB-0001.pdf"))
                .find("SUMMARY REPORT"),
            std::string::npos);
}

// A summary report's progress as the hub reads it back from the state: numbers beyond the
// product's characteristics end the report at once (the form feed and the hub's note) or are cut
// to its last characteristic, instead of every number up to them being tried.
TEST_F(DemoDir, SummaryProgressIsBoundByTheCharacteristicCount) {
  AnalysisRequest r;
  r.studyType = "CAP";
  r.productNo = 2;  // GASKET 80, three characteristics
  r.runOption = 220;
  SharedState st = Fill(r);
  ASSERT_EQ(st.charCount, 3);
  const struct {
    const char* further;
    std::vector<std::string> starts;
    const char* left;  // the progress handed to SPREADSTAT
  } cases[] = {
      {"TV-SUMMARY 100,2000000000,", {}, ""},
      {"TV-SUMMARY 1E+30,-1E+30,", {}, ""},
      {"TV-SUMMARY 3,2000000000,A", {"state SPREADSTAT TVSTATE.DAT"}, "TV-SUMMARY 4,3,A"},
  };
  // clang-format on
  for (const auto& c : cases) {
    testkit::WorkDir dir;
    testkit::WriteDemoDatabase(dir);
    dir.MakeProgram("SPREADSTAT");
    st.further = c.further;
    WriteSharedStateFile(files_, dir.path() + "/" + kSharedStateFileName, st);
    const testkit::RunResult run = dir.Run(standins::CharthubMain, "", {kSharedStateFileName});
    EXPECT_EQ(run.starts, c.starts) << c.further;
    if (c.starts.empty()) {
      EXPECT_EQ(dir.Read("PRINT/PRINTER.TXT"), "\x0c") << c.further;
      EXPECT_NE(run.last_text().find("SUMMARY REPORT PRINTED"), std::string::npos) << c.further;
    } else {
      EXPECT_EQ(DecodeSharedState(dir.Read(kSharedStateFileName)).further, c.left) << c.further;
      EXPECT_EQ(DecodeSharedState(dir.Read(kSharedStateFileName)).charNo, 3) << c.further;
    }
  }
  // SPREADSTAT missing in the middle of a report: the open line and the report end there, once.
  testkit::WorkDir dir;
  testkit::WriteDemoDatabase(dir);
  st.further = "TV-SUMMARY 2,3,A";
  WriteSharedStateFile(files_, dir.path() + "/" + kSharedStateFileName, st);
  const testkit::RunResult run = dir.Run(standins::CharthubMain, "", {kSharedStateFileName});
  EXPECT_TRUE(run.starts.empty());
  const std::string printed = dir.Read("PRINT/PRINTER.TXT");
  EXPECT_EQ(printed.substr(0, 5), "  2  ") << printed;
  EXPECT_EQ(printed.substr(47), "\r\n\x0c") << printed;
  EXPECT_NE(run.last_text().find("SPREADSTAT IS NOT INSTALLED."), std::string::npos)
      << run.last_text();
}

// A capability study of more than 100 parts is handed over whole whatever the run option: every
// reading in the measurement list and in countT, the first 100 parts also as subgroups of one.
TEST_F(DemoDir, CapabilityStudyOfMoreThanOneHundredPartsIsHandedOverWhole) {
  testkit::WorkDir dir;
  testkit::WriteStandardSetup(dir);
  testkit::TestProduct product;
  product.partNo = "WASHER 8";
  product.subgroupSize = 1;
  product.chars = {{"THICKNESS"}};
  testkit::TestStudy study;
  for (int k = 0; k < 240; ++k)
    study.samples.push_back({k == 7 ? "F" : "T", {10.0f + 0.001f * static_cast<float>(k)}});
  product.studies.push_back(study);
  testkit::WriteVolume(dir, "A", {product}, "CAP");
  Profile profile = profile_;
  profile.DataPath = dir.path() + "/";
  for (int option : {1, 210, 220}) {
    AnalysisRequest r;
    r.studyType = "CAP";
    r.runOption = option;
    SharedState st;
    ASSERT_EQ(FillAnalysisState(files_, profile, r, st), "") << option;
    EXPECT_EQ(st.countT, 239) << option;  // sample 8 is flagged "F"
    EXPECT_EQ(st.subgroupCount, 100) << option;
    EXPECT_EQ(st.status[8], "F") << option;
    EXPECT_EQ(st.X[100][1], 10.099f) << option;
    EXPECT_EQ(st.measurements[8], 10.008f) << option;  // the flagged part is left out
    EXPECT_EQ(st.measurements[239], 10.239f) << option;
  }
}

// The form's fields are typed over character by character: "HIS" over "NORM" leaves "HISM". F4
// refuses an analysis SPREADSTAT does not know, with a message, and keeps the form with the
// cursor in the field; a known one starts SPREADSTAT.
TEST_F(DemoDir, UnknownAnalysisIsRefusedOnF4) {
  const std::map<std::string, testkit::Program> programs = {{"CHARTHUB", standins::CharthubMain},
                                                            {"SPREADSTAT", spreadstat::Run}};
  const std::string to_analysis = "3<Enter><Enter><Enter><Enter><Enter><Enter><Home>";
  const std::string clear = "<Del><Del><Del><Del>";
  const struct {
    const char* name;
    std::string keys;  // typed in the analysis field
    bool starts;
    const char* field;  // the field as the form shows it after its label
  } cases[] = {
      {"HIS over NORM", clear + "NORM<Home>HIS", false, "HISM"},
      {"unknown", clear + "XYZ", false, "XYZ"},
      {"blank", clear, false, ""},
      {"NORM", clear + "NORM", true, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    const testkit::RunResult r = dir_.RunChain(programs, "CHARTHUB", to_analysis + c.keys + "<F4>");
    if (c.starts) {
      ASSERT_GE(r.ran.size(), 2u) << c.name << r.last_text();
      EXPECT_EQ(r.ran[1], "SPREADSTAT") << c.name;
      continue;
    }
    EXPECT_EQ(r.ran, std::vector<std::string>{"CHARTHUB"}) << c.name << r.last_text();
    const Snapshot& form = r.snapshots.back();
    EXPECT_NE(testkit::RunResult::Row(form, 21).find("ANALYSIS MUST BE HIS, CAP OR"),
              std::string::npos)
        << c.name << form.text;
    // The field as typed, on row 10 after its label.
    EXPECT_NE(
        testkit::RunResult::Row(form, 10).find(std::string("ANALYSIS HIS/CAP/NORM: ") + c.field),
        std::string::npos)
        << c.name << testkit::RunResult::Row(form, 10);
    int cursor_row = 0, cursor_col = 0;
    std::sscanf(form.colours.c_str(), "cursor %d %d", &cursor_row, &cursor_col);
    EXPECT_EQ(cursor_row, 10) << c.name << form.colours.substr(0, 30);
  }
}

// The probability plot and the printed capability screen (run option 200) reached from the hub.
TEST_F(DemoDir, ProbabilityPlotAndPrintedCapabilityFromTheHub) {
  const std::map<std::string, testkit::Program> programs = {{"CHARTHUB", standins::CharthubMain},
                                                            {"SPREADSTAT", spreadstat::Run},
                                                            {"CHARTSUM", standins::ChartsumMain}};
  const testkit::RunResult plot =
      dir_.RunChain(programs, "CHARTHUB",
                    "3<Enter>" + FormKeys(kFormType, {{kFormAnalysis, "NORM"}}) + "<F2><F2>");
  ASSERT_EQ(plot.ran, (std::vector<std::string>{"CHARTHUB", "SPREADSTAT", "CHARTSUM", "CHARTHUB"}))
      << plot.last_text();
  const Snapshot* grid = testkit::FindSnapshot(plot, "99.99%");
  ASSERT_NE(grid, nullptr);
  EXPECT_NE(grid->text.find(" AVERAGE"), std::string::npos);
  EXPECT_EQ(DecodeSharedState(dir_.Read("TVSTATE.DAT")).analysisMode, "NORM");

  const testkit::RunResult printed =
      dir_.RunChain(programs, "CHARTHUB",
                    "3<Enter>" + FormKeys(kFormType, {{kFormAnalysis, "CAP"}, {kFormRun, "200"}}));
  ASSERT_EQ(printed.ran, (std::vector<std::string>{"CHARTHUB", "SPREADSTAT", "CHARTHUB"}))
      << printed.last_text();
  EXPECT_EQ(DecodeSharedState(dir_.Read("TVSTATE.DAT")).runOption, 200);
  const std::vector<testkit::PdfImage> images =
      testkit::PdfImages(dir_.path() + "/PRINT/JOB-0001.pdf");
  EXPECT_EQ(images.size() >= 1 ? images[0].type : "", "image");
}

}  // namespace
}  // namespace tv::spreadstat
