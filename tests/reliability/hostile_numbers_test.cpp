// Numbers no single holds (1e39 and -1e39, which a single can only keep as an infinity) and no
// numbers at all (NaN) where the programs take readings and limits: readings from the data
// logger and its conversion factors, stored limits and readings in the database charted by
// FORMPLOT, nominal values, tolerances and measurements analysed by SPREADSTAT. Each ends in a
// message (or, where the value cannot matter, the normal screen), never in a crash or a wait, and
// nothing of it is saved. TRANSLATE's readings of the same kind are cases of
// hostile_files_test.cpp.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formplot/formplot.h"
#include "foundation/database_records.h"
#include "tests/loggerin/loggerin_run.h"
#include "tests/reliability/fault_sweep.h"
#include "tests/spreadstat/fixture.h"
#include "tests/testkit/database_fixture.h"

namespace tv {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(HostileNumbers, LoggerReadingsBeyondASingleFailTheTransferAndSaveNothing) {
  struct Case {
    const char* name;
    std::function<void(loggerin::test::LoggerinFixture&)> change;
  };
  // clang-format off
  const Case cases[] = {
      {"a reading of 1e39", [](auto& f) { f.logger.readings[1][2] = "+1.0E+39"; }},
      {"a reading of -1e39", [](auto& f) { f.logger.readings[2][0] = "-1.0E+39"; }},
      {"a conversion factor of 1e39 stored as infinity", [](auto& f) { f.study.chars[0].factor = kInf; }},
      {"a conversion offset of -1e39 stored as -infinity", [](auto& f) { f.study.chars[1].offset = -kInf; }},
      {"a conversion factor that is NaN", [](auto& f) { f.study.chars[1].factor = kNaN; }},
      {"a factor that takes a reading beyond a single", [](auto& f) { f.study.chars[0].factor = 3e38f; }},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loggerin::test::LoggerinFixture f;
    f.timeout_ms = 100;
    f.study.subgroupSize = 2;
    f.study.existingSamples = 4;
    f.logger.readings[1] = loggerin::test::Items(6, 1.0, 0.125);
    f.logger.readings[2] = loggerin::test::Items(6, 2.0, 0.25);
    c.change(f);
    f.WriteStudy();
    const std::string samples = f.dir.Read(f.SampleFilePath());
    const std::string companion = f.dir.Read(f.CompanionFilePath());
    // Channel 1 and 2 for the two characteristics, the transfer; Enter ends the failure screen
    // and F2 leaves for the data-entry program.
    const loggerin::test::LoggerRun r = f.Run("1<Enter>2<Enter><Enter><Enter><F2>");
    EXPECT_NE(testkit::FindSnapshot(r.run, "** TRANSFER FAILED **"), nullptr) << r.run.last_text();
    EXPECT_EQ(r.run.keys_left, 0u);
    EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
    EXPECT_EQ(f.dir.Read(f.SampleFilePath()), samples);
    EXPECT_EQ(f.dir.Read(f.CompanionFilePath()), companion);
  }
}

// FORMPLOT charting one characteristic whose stored limits or readings are not finite numbers.
// Limits worked out from such readings, or stored ones, overflow in the chart's arithmetic: the
// error line of FORMPLOT's scheme names the module, Esc ends the program, no chart goes to the
// print utility. A chart drawn from finite stored limits takes an infinite reading among its points
// and still writes only numbers the plotter reads.
TEST(HostileNumbers, FormplotChartsOnlyFiniteLimits) {
  struct Case {
    const char* name;
    float lcl, ucl, range_ucl;
    float reading;  // the first reading of sample 3
    bool charted;
  };
  // clang-format off
  const Case cases[] = {
      {"stored lower limit NaN", kNaN, 12, 3, 10, false},
      {"stored upper limit 1e39 (infinity)", 10, kInf, 3, 10, false},
      {"stored lower limit -1e39 (-infinity)", -kInf, 12, 3, 10, false},
      {"stored range limit 1e39 (infinity)", 10, 12, kInf, 10, false},
      {"stored limits at the largest single", -kMax, kMax, kMax, 10, false},
      {"a reading of 1e39 (infinity), no stored limits", NoValue, NoValue, NoValue, kInf, false},
      {"a reading NaN, no stored limits", NoValue, NoValue, NoValue, kNaN, false},
      {"the largest single as a reading, no stored limits", NoValue, NoValue, NoValue, kMax, false},
      {"a reading of -1e39 (-infinity) against stored limits", 10, 12, 3, -kInf, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::WorkDir dir;
    testkit::WriteStandardSetup(dir);
    testkit::TestProduct p = testkit::SimpleProduct("SHAFT");
    p.chars[0].storedLcl = c.lcl;
    p.chars[0].storedUcl = c.ucl;
    p.chars[0].storedRangeUcl = c.range_ucl;
    p.studies[0].samples[2].readings = {c.reading, 11.0f};
    testkit::WriteVolume(dir, "A", {p});
    const auto before = reliability::FileImage(dir.path());
    auto programs = std::make_shared<testkit::CapturingPrograms>(dir.path());
    // Product 1, chart it; Esc at the error line; after a chart F2 Y leaves.
    const testkit::RunResult r =
        dir.Run(formplot::Run, c.charted ? "1<Enter><F4><F2>Y" : "1<Enter><F4><Esc>", {},
                [&](Platform& pl) { pl.programs = programs.get(); });
    EXPECT_EQ(r.keys_left, 0u);
    if (c.charted) {
      EXPECT_EQ(r.exit_code, kExitOk);
      ASSERT_EQ(programs->plots.size(), 1u);
      std::string plot = programs->plots[0];
      for (char& ch : plot) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(plot.find("inf"), std::string::npos);
      EXPECT_EQ(plot.find("nan"), std::string::npos);
    } else {
      const Snapshot* s = testkit::FindSnapshot(r, "System error  6 occured");
      ASSERT_NE(s, nullptr) << r.last_text();
      EXPECT_NE(testkit::RunResult::Row(*s, 25).find("Mod TV-LIMT Rtn CnvrtFormat"),
                std::string::npos);
      EXPECT_EQ(r.exit_code, kExitError);
      EXPECT_TRUE(programs->plots.empty());
    }
    // The volume label file is set up at start; nothing else may change.
    std::map<std::string, std::string> after = reliability::FileImage(dir.path());
    after.erase("CTLDATA/Vol-LBL");
    EXPECT_TRUE(reliability::SameDatabase(before, after));
  }
}

// SPREADSTAT on a study whose nominal, tolerances or measurements are not finite numbers, as a hub
// hands them over from the database: a nominal or a tolerance is refused before anything is worked
// out; a measurement makes the figures overflow, which SPREADSTAT's own error case shows (the line
// of a division by zero: the two take one path), F10 handing back to the hub. Stored control limits
// play no part in a histogram or a capability analysis.
TEST(HostileNumbers, SpreadstatRefusesTolerancesAndMeasurementsThatAreNoNumbers) {
  using spreadstat::testing::CapSet;
  using spreadstat::testing::CapStudy;
  const std::string refused = "SPECIFICATION OUT OF RANGE.  CHECK DATA ENTERED.";
  const std::string overflow = "DIVISION BY ZERO.  CHECK DATA ENTERED.";
  struct Case {
    const char* name;
    const char* mode;  // "HIS" histogram, "CAP" capability
    std::function<void(SharedState&)> change;
    std::string message;  // row 22; empty: the analysis is shown
  };
  // clang-format off
  const Case cases[] = {
      {"nominal NaN", "HIS", [](SharedState& s) { s.specNominal = kNaN; }, refused},
      {"upper tolerance 1e39 (infinity)", "CAP", [](SharedState& s) { s.specUpper = kInf; }, refused},
      {"lower tolerance -1e39 (-infinity)", "CAP", [](SharedState& s) { s.specLower = -kInf; }, refused},
      {"a measurement of 1e39 (infinity)", "HIS", [](SharedState& s) { s.measurements[3] = kInf; }, overflow},
      {"a measurement of -1e39 (-infinity)", "CAP", [](SharedState& s) { s.measurements[3] = -kInf; }, overflow},
      {"a measurement NaN", "HIS", [](SharedState& s) { s.measurements[7] = kNaN; }, overflow},
      {"a measurement of the largest single", "CAP", [](SharedState& s) { s.measurements[1] = kMax; }, overflow},
      {"stored limits NaN and infinity", "HIS",
       [](SharedState& s) {
         s.storedLcl = kNaN;
         s.storedUcl = kInf;
         s.storedRangeUcl = -kInf;
       },
       ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedState s = CapStudy(CapSet(), c.mode);
    c.change(s);
    // F10 leaves the error screen, and the analysis screen too.
    const spreadstat::testing::Run r = spreadstat::testing::RunSpreadstat(s, "<F10>");
    ASSERT_FALSE(r.result.snapshots.empty());
    const std::string row22 = testkit::RunResult::Row(r.result.snapshots[0], 22);
    if (c.message.empty()) {
      EXPECT_EQ(row22.find("CHECK DATA ENTERED."), std::string::npos) << row22;
    } else {
      EXPECT_EQ(row22.substr(0, c.message.size()), c.message);
      EXPECT_EQ(r.result.starts, std::vector<std::string>{"state CHARTSUM TVSTATE.DAT"});
    }
    EXPECT_EQ(r.result.keys_left, 0u);
  }
}

// The one line of a summary report (run option 220) for a study whose stored control limits are
// no finite numbers: it ends at once after the caller's columns, as after a division by zero,
// where such limits once gave wrong signals (a lower limit NaN missed the subgroup below the
// limits, a range limit of -infinity signalled every range).
TEST(HostileNumbers, SummaryLineWithLimitsThatAreNoNumbersEndsAtOnce) {
  using spreadstat::testing::ControlStudy;
  struct Case {
    const char* name;
    float lcl, ucl, range_ucl;
  };
  // clang-format off
  const Case cases[] = {
      {"lower limit NaN", kNaN, 10.1f, 2},
      {"upper limit 1e39 (infinity)", 9.99f, kInf, 2},
      {"range limit -1e39 (-infinity)", 9.99f, 10.1f, -kInf},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::WorkDir dir;
    SharedState s = ControlStudy({{10.0f, 10.05f, 9.95f, 10.0f, 10.0f},
                                  {9.0f, 9.05f, 8.95f, 9.0f, 9.0f},
                                  {10.0f, 10.05f, 9.95f, 10.0f, 10.0f}});
    s.grandAverage = 9.67f;
    s.averageRange = 0.1f;
    s.specNominal = 10.0f;
    s.specUpper = 0.5f;
    s.specLower = 0.5f;
    s.storedLcl = c.lcl;
    s.storedUcl = c.ucl;
    s.storedRangeUcl = c.range_ucl;
    s.runOption = 220;
    const std::string caller(47, '.');
    const spreadstat::testing::Run r = spreadstat::testing::RunSpreadstat(
        s, "", &dir, [&](Platform& p) { p.printer->Write(caller); });
    EXPECT_EQ(r.result.starts, std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"});
    EXPECT_EQ(dir.Read("PRINT/PRINTER.TXT"), caller + "\r\n");
  }
}

}  // namespace
}  // namespace tv
