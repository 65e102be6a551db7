// FORMPLOT end to end on the headless platform: the product screen, the characteristic screen,
// chart runs over a small database, and the return to SPCHUB. Every chart RZ is asked to print is
// kept, so a test reads which product and characteristic it shows and with which limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "formplot/formplot.h"
#include "formplot/tv_rept.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "tests/formplot/plot_labels.h"
#include "tests/testkit/database_fixture.h"

namespace tv::formplot {
namespace {

using testing::ChartName;
using testkit::CapturingPrograms;
using testkit::SimpleProduct;
using testkit::SimpleStudy;
using testkit::TestProduct;
using testkit::TestStudy;

struct Outcome {
  testkit::RunResult run;
  std::vector<std::string> charts;  ///< "PART/CHARACTERISTIC" per printed chart
  std::vector<std::string> plots;
  std::vector<std::string> starts;
};

class FormplotRun : public ::testing::Test {
 protected:
  void SetUp() override { testkit::WriteStandardSetup(dir); }

  Outcome Run(const std::string& keys) {
    auto programs = std::make_shared<CapturingPrograms>(dir.path());
    programs->failures = rz_failures;
    Outcome o;
    o.run = dir.Run(formplot::Run, keys, {}, [&](Platform& p) {
      p.programs = programs.get();
      if (fault_hook) p.files.SetFaultHook(fault_hook);
    });
    o.plots = programs->plots;
    for (const std::string& plot : programs->plots) o.charts.push_back(ChartName(plot));
    o.starts = programs->starts;
    return o;
  }

  /// A script that ends the program: F2 and the confirmation.
  static std::string Leave() { return "<F2>Y"; }

  testkit::WorkDir dir;
  int rz_failures = 0;
  FaultHook fault_hook;
};

TEST_F(FormplotRun, StartUpShowsTheProductScreenAndF2ReturnsToSpchub) {
  testkit::WriteVolume(dir, "A", {SimpleProduct("SHAFT"), SimpleProduct("GEAR")});
  Outcome o = Run("<snap>" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  EXPECT_EQ(o.starts, std::vector<std::string>{"afresh SPCHUB"});
  const Snapshot& s = o.run.snapshots.front();
  EXPECT_NE(s.text.find("PRODUCT SELECTION"), std::string::npos);
  EXPECT_NE(s.text.find("VOL: A"), std::string::npos);
  EXPECT_NE(testkit::RunResult::Row(s, 4).find("  1    SHAFT"), std::string::npos);
  EXPECT_NE(s.text.find("ALL PRODUCTS LISTED"), std::string::npos);
  EXPECT_GE(o.run.lock_resets, 1);
  EXPECT_TRUE(dir.Exists("CTLDATA/Vol-LBL"));
}

// Whole screens against their golden snapshots: the product list and the selected entries in their
// columns, the key help, the characteristic list with its flags. The script runs out while the
// screen waits for the next key.
TEST_F(FormplotRun, ScreensMatchTheirGoldenSnapshots) {
  testkit::WriteVolume(dir, "A",
                       {SimpleProduct("SHAFT", {"DIA", "LENGTH", "BORE"}),
                        SimpleProduct("GEAR", {"TOOTH"}), SimpleProduct("HOUSING")});
  struct Case {
    const char* golden;
    const char* keys;
  };
  // clang-format off
  const Case cases[] = {
      {"formplot/products", ""},
      {"formplot/products_selected", "1<Enter>3<Enter>"},
      {"formplot/products_enter_volume", "<F7>Y"},
      {"formplot/characteristics", "1<Enter>2<Enter><F5>"},
      {"formplot/characteristics_altered", "1<Enter><F5><F1><Del>N<Enter>"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const Outcome o = Run(c.keys);
    EXPECT_EQ(o.run.exit_code, kExitScriptEnded);
    EXPECT_EQ(testkit::CompareGolden(std::string(c.golden) + ".txt", o.run.final_screen.text), "");
    EXPECT_EQ(
        testkit::CompareGolden(std::string(c.golden) + ".colours", o.run.final_screen.colours), "");
  }
}

TEST_F(FormplotRun, EmptyLibraryListsNothingAndEveryItemReprompts) {
  Outcome o = Run("1<Enter><snap><F4>" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  const Snapshot& s = o.run.snapshots.front();
  EXPECT_NE(s.text.find("ALL PRODUCTS LISTED"), std::string::npos);
  EXPECT_EQ(s.text.find("SELECTED PRODUCTS"), std::string::npos);
  EXPECT_TRUE(o.charts.empty());
  EXPECT_EQ(o.starts, std::vector<std::string>{"afresh SPCHUB"});
}

TEST_F(FormplotRun, ProductListPagesByTwenty) {
  for (int size : {20, 21}) {
    SCOPED_TRACE(size);
    std::vector<TestProduct> products;
    for (int i = 1; i <= size; ++i) products.push_back(SimpleProduct("P" + std::to_string(i)));
    testkit::WriteVolume(dir, "A", products);
    // A snapshot at every key wait: [0] the first page, [1] after F1, [2] after F3.
    Outcome o = Run("<F1><F3>" + Leave());
    ASSERT_EQ(o.run.exit_code, 0);
    ASSERT_GE(o.run.snapshots.size(), 3u);
    const Snapshot& after_f1 = o.run.snapshots[1];
    if (size == 20) {
      // One page: F1 shows nothing new.
      EXPECT_NE(o.run.snapshots[0].text.find("ALL PRODUCTS LISTED"), std::string::npos);
      EXPECT_NE(testkit::RunResult::Row(after_f1, 4).find("P1 "), std::string::npos);
      EXPECT_NE(testkit::RunResult::Row(after_f1, 23).find("P20"), std::string::npos);
    } else {
      EXPECT_EQ(o.run.snapshots[0].text.find("ALL PRODUCTS LISTED"), std::string::npos);
      EXPECT_NE(testkit::RunResult::Row(after_f1, 4).find("21    P21"), std::string::npos);
      EXPECT_EQ(testkit::RunResult::Row(after_f1, 5).find('P'), std::string::npos);
      EXPECT_NE(after_f1.text.find("ALL PRODUCTS LISTED"), std::string::npos);
      // F3 returns to the first page.
      EXPECT_NE(testkit::RunResult::Row(o.run.snapshots[2], 4).find("1    P1 "), std::string::npos);
    }
  }
}

TEST_F(FormplotRun, TheSameItemTwiceAndTheTwentyFirstIgnored) {
  testkit::WriteVolume(dir, "A", {SimpleProduct("SHAFT"), SimpleProduct("GEAR")});
  std::string keys = "1<Enter>1<Enter>";
  for (int i = 3; i <= 20; ++i) keys += "2<Enter>";
  keys += "1<Enter><snap><F4>" + Leave();
  Outcome o = Run(keys);
  ASSERT_EQ(o.run.exit_code, 0);
  ASSERT_EQ(o.charts.size(), 20u);
  EXPECT_EQ(o.charts[0], "SHAFT/DIA");
  EXPECT_EQ(o.charts[1], "SHAFT/DIA");
  for (int i = 2; i < 20; ++i) EXPECT_EQ(o.charts[i], "GEAR/DIA") << i;
  // Before the run the selected-products window showed a later page: five GEAR entries.
  bool later_page = false;
  for (const Snapshot& snap : o.run.snapshots) {
    bool all_gear = true;
    for (int row = 4; row <= 8; ++row)
      all_gear =
          all_gear && testkit::RunResult::Row(snap, row).find("  2 GEAR") != std::string::npos;
    later_page = later_page || all_gear;
  }
  EXPECT_TRUE(later_page);
}

TEST_F(FormplotRun, AnsweringNoKeepsEverything) {
  testkit::WriteVolume(dir, "A", {SimpleProduct("SHAFT")});
  Outcome o = Run("1<Enter><F2>N<F9>N<F6>N<F7>N<snap><F4>" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  EXPECT_EQ(o.charts, std::vector<std::string>{"SHAFT/DIA"});
  EXPECT_EQ(o.starts.back(), "afresh SPCHUB");
}

TEST_F(FormplotRun, F9ClearsTheSelection) {
  testkit::WriteVolume(dir, "A", {SimpleProduct("SHAFT")});
  Outcome o = Run("1<Enter><F9>Y<F4>" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  EXPECT_TRUE(o.charts.empty());
}

TEST_F(FormplotRun, ChangeVolume) {
  testkit::WriteVolume(dir, "A", {SimpleProduct("ON-A")});
  testkit::WriteVolume(dir, "B", {SimpleProduct("ON-B")});
  struct Case {
    std::string key;
    std::string volume;
    std::string chart;
  };
  for (const Case& c :
       {Case{"B", "B", "ON-B/DIA"}, Case{"Z", "A", "ON-A/DIA"}, Case{"1", "A", "ON-A/DIA"}}) {
    SCOPED_TRACE(c.key);
    // The selection made before F7 is dropped.
    Outcome o = Run("1<Enter><F7>Y" + c.key + "<snap>1<Enter><F4>" + Leave());
    ASSERT_EQ(o.run.exit_code, 0);
    const Snapshot* s = testkit::FindSnapshot(o.run, "VOL: " + c.volume);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(o.charts, std::vector<std::string>{c.chart});
  }
}

TEST_F(FormplotRun, DeletedLatestStudyFallsBack) {
  TestProduct p = SimpleProduct("SHAFT");
  p.studies.clear();
  TestStudy first = SimpleStudy(5);
  first.header1 = "STUDY ONE";
  TestStudy second = SimpleStudy(5);
  second.header1 = "STUDY TWO";
  second.deleted = true;
  p.studies = {first, second};
  TestProduct gone = SimpleProduct("GONE");
  TestStudy deleted = SimpleStudy(5);
  deleted.deleted = true;
  gone.studies = {deleted};
  testkit::WriteVolume(dir, "A", {p, gone});
  Outcome o = Run("1<Enter>2<Enter><F4>" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  ASSERT_EQ(o.charts, std::vector<std::string>{"SHAFT/DIA"});
  EXPECT_NE(o.plots[0].find("LBMACHINE    STUDY ONE"), std::string::npos);
}

TEST_F(FormplotRun, DisabledCharacteristicIsNeverCharted) {
  testkit::WriteVolume(dir, "A", {SimpleProduct("SHAFT", {"DIA", "LENGTH", "BORE"})});
  // F5, F1 alters the three flags: N, Y, a refused "X" then Y; F4 charts.
  Outcome o = Run("1<Enter><F5><snap><F1><Del>N<Enter><Enter><Del>X<Enter><Del>Y<Enter><snap><F4>" +
                  Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  const Snapshot* s = testkit::FindSnapshot(o.run, "CHARACTERISTIC SELECTION");
  ASSERT_NE(s, nullptr);
  EXPECT_NE(testkit::RunResult::Row(*s, 6).find("1         DIA"), std::string::npos);
  EXPECT_EQ(o.charts, (std::vector<std::string>{"SHAFT/LENGTH", "SHAFT/BORE"}));
}

TEST_F(FormplotRun, CharacteristicScreenWalksTheSelection) {
  testkit::WriteVolume(dir, "A",
                       {SimpleProduct("SHAFT", {"DIA"}), SimpleProduct("GEAR", {"TOOTH"})});
  // F6 twice: the second product stays current past the end; F7 returns to the first; there F1
  // disables DIA, and F4 charts what is left.
  Outcome o = Run("1<Enter>2<Enter><F5><F6><F6><snap><F7><snap><F1>N<Enter><F4>" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  std::vector<const Snapshot*> shown;
  for (const Snapshot& snap : o.run.snapshots)
    if (snap.text.find("CHARACTERISTIC SELECTION") != std::string::npos) shown.push_back(&snap);
  ASSERT_GE(shown.size(), 4u);
  EXPECT_NE(testkit::RunResult::Row(*shown[0], 6).find("DIA"), std::string::npos);
  EXPECT_NE(testkit::RunResult::Row(*shown[1], 6).find("TOOTH"), std::string::npos);
  EXPECT_NE(testkit::RunResult::Row(*shown[2], 6).find("TOOTH"), std::string::npos);
  EXPECT_NE(testkit::RunResult::Row(*shown.back(), 6).find("DIA"), std::string::npos);
  EXPECT_EQ(o.charts, std::vector<std::string>{"GEAR/TOOTH"});
}

TEST_F(FormplotRun, HistoryWindowAndTheTwoSampleMinimum) {
  TestProduct w0 = SimpleProduct("WINDOW-0");
  w0.historyWindow = 0;
  TestProduct two = SimpleProduct("TWO-T");
  two.studies = {SimpleStudy(2)};
  TestProduct one = SimpleProduct("ONE-T");
  one.studies = {SimpleStudy(1)};
  TestProduct one_stored = SimpleProduct("ONE-STORED");
  one_stored.studies = {SimpleStudy(1)};
  one_stored.chars[0].storedLcl = 9.0f;
  one_stored.chars[0].storedUcl = 13.0f;
  one_stored.chars[0].storedRangeUcl = 4.23f;
  TestProduct mixed = SimpleProduct("MIXED", {"NONE", "GOOD"});
  mixed.studies = {SimpleStudy(3, "ST")};
  testkit::WriteVolume(dir, "A", {w0, two, one, one_stored, mixed});
  Outcome o = Run("1<Enter>2<Enter>3<Enter>4<Enter>5<Enter><F4>" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  EXPECT_EQ(o.charts, (std::vector<std::string>{"TWO-T/DIA", "ONE-STORED/DIA", "MIXED/GOOD"}));
  // Two samples of 10 / 12: centre 11, average range 2, n = 2: UCL 11 + 1.88 x 2 = 14.76.
  EXPECT_NE(o.plots[0].find("LB11.000\x03"), std::string::npos);
  EXPECT_NE(o.plots[0].find("LB14.76\x03"), std::string::npos);
  // Stored limits: 9.00 / 13.00, centre line 11.000.
  EXPECT_NE(o.plots[1].find("LB13.00\x03"), std::string::npos);
  EXPECT_NE(o.plots[1].find("LB11.000\x03"), std::string::npos);
}

TEST_F(FormplotRun, F1WaitingAtTheStartChartsNothingAndEmptiesTheSelection) {
  testkit::WriteVolume(dir, "A", {SimpleProduct("SHAFT")});
  Outcome o = Run("1<Enter><F4><ahead><F1><F4>" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  EXPECT_TRUE(o.charts.empty());
}

TEST_F(FormplotRun, F1DuringARunStopsBeforeTheNextProductAndKeepsTheSelection) {
  testkit::WriteVolume(dir, "A", {SimpleProduct("SHAFT"), SimpleProduct("GEAR")});
  // Keys waiting in the buffer: the look at the start of the run takes "x", the look before the
  // first product "y", the look before the second product finds F1. The selection stays, so F4
  // charts both products again.
  Outcome o = Run("1<Enter>2<Enter><F4><ahead>x<ahead>y<ahead><F1><F4>" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  EXPECT_EQ(o.charts, (std::vector<std::string>{"SHAFT/DIA", "SHAFT/DIA", "GEAR/DIA"}));
}

TEST_F(FormplotRun, AllProductsRunThenASelectionRun) {
  TestProduct empty;
  empty.partNo = "FREE";
  empty.recordType = "DLT";
  testkit::WriteVolume(dir, "A",
                       {SimpleProduct("SHAFT", {"DIA", "LENGTH"}), empty, SimpleProduct("GEAR")});
  Outcome o = Run("<F6>Y<snap>3<Enter><F4>" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  EXPECT_EQ(o.charts,
            (std::vector<std::string>{"SHAFT/DIA", "SHAFT/LENGTH", "GEAR/DIA", "GEAR/DIA"}));
}

TEST_F(FormplotRun, DataBeyondTheWorkingArraysIsBoundedOrSkippedWithANote) {
  TestProduct long_history = SimpleProduct("LONG");
  long_history.historyWindow = 150;
  long_history.studies = {SimpleStudy(150)};
  TestProduct big_n = SimpleProduct("BIG-N");
  big_n.subgroupSize = 7;
  TestProduct one_n = SimpleProduct("ONE-N");
  one_n.subgroupSize = 1;
  std::vector<std::string> names;
  for (int c = 1; c <= 12; ++c) names.push_back("C" + std::to_string(c));
  TestProduct twelve = SimpleProduct("TWELVE", names);
  testkit::WriteVolume(dir, "A", {long_history, big_n, one_n, twelve});
  Outcome o = Run("1<Enter><F4><snap>2<Enter>3<Enter><F4><snap><F6>Y" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  ASSERT_GE(o.run.snapshots.size(), 2u);
  const Snapshot* cut = testkit::FindSnapshot(o.run, kNoteHistoryCut);
  ASSERT_NE(cut, nullptr);
  const Snapshot* skipped = testkit::FindSnapshot(o.run, kNoteSubgroupSize);
  ASSERT_NE(skipped, nullptr);
  // LONG alone; then the kept selection LONG, BIG-N, ONE-N (the last two skipped); then the
  // all-products run: LONG and the first ten of TWELVE.
  std::vector<std::string> want = {"LONG/DIA", "LONG/DIA", "LONG/DIA"};
  for (int c = 1; c <= 10; ++c) want.push_back("TWELVE/C" + std::to_string(c));
  EXPECT_EQ(o.charts, want);
}

// A characteristic whose display format is wider than a chart holds (more than 7 integer digits
// or more than 6 decimals, as an intDigits of 32767 in a damaged record) is skipped with a note;
// the product's other characteristics and formats at the bounds are charted.
TEST_F(FormplotRun, FormatBeyondSevenDigitsOrSixDecimalsIsSkippedWithANote) {
  TestProduct wide = SimpleProduct("WIDE", {"AT", "INT8", "DEC7", "HUGE", "LAST"});
  wide.chars[0].intDigits = 7;
  wide.chars[0].decimals = 6;
  wide.chars[1].intDigits = 8;
  wide.chars[2].decimals = 7;
  wide.chars[3].intDigits = 32767;
  testkit::WriteVolume(dir, "A", {wide});
  Outcome o = Run("1<Enter><F4><snap>" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  EXPECT_EQ(o.charts, (std::vector<std::string>{"WIDE/AT", "WIDE/LAST"}));
  EXPECT_NE(testkit::FindSnapshot(o.run, kNoteFormat), nullptr);
}

// A damaged charCount in the product record: 0 or below forms no sample record length and stops
// the run with error 59 on the error line; above 10 it is cut to 10, and the run charts.
TEST_F(FormplotRun, DamagedCharCountIsError59OrCutToTen) {
  struct Case {
    int charCount;
    bool refused;
  };
  for (const Case& c : {Case{-3, true}, Case{0, true}, Case{-32768, true}, Case{32767, false}}) {
    SCOPED_TRACE(c.charCount);
    TestProduct p = SimpleProduct("SHAFT");
    if (c.charCount >= 0) p.charCountOverride = c.charCount;
    testkit::WriteVolume(dir, "A", {p});
    if (c.charCount < 0) {  // as a damaged library holds it
      std::string library = dir.Read("CTLDATA/CTL-LIB.A");
      ProductRecord r = DecodeProductRecord(library.substr(0, kProductRecordLength));
      r.charCount = static_cast<std::int16_t>(c.charCount);
      library.replace(0, kProductRecordLength, EncodeProductRecord(r));
      dir.Write("CTLDATA/CTL-LIB.A", library);
    }
    Outcome o = Run("1<Enter><F4>" + std::string(c.refused ? "<Esc>" : "") + Leave());
    const Snapshot* error = testkit::FindSnapshot(o.run, "System error 59 occured");
    if (c.refused) {
      ASSERT_NE(error, nullptr);
      const std::string row = testkit::RunResult::Row(*error, 25);
      EXPECT_EQ(row.rfind("System error 59 occured,    <esc> Quit to DOS", 0), 0u) << row;
      EXPECT_NE(row.find("Mod TV-REPT"), std::string::npos) << row;
      EXPECT_EQ(o.run.exit_code, kExitError);
      EXPECT_TRUE(o.charts.empty());
    } else {
      EXPECT_EQ(error, nullptr);
      EXPECT_EQ(o.run.exit_code, 0);
      EXPECT_EQ(o.charts, std::vector<std::string>{"SHAFT/DIA"});
    }
  }
}

// Record counts are 64-bit: a sample file of more than 2^31 records (sparse, with its last five
// samples written) charts those samples like the same five in a short file.
TEST_F(FormplotRun, SampleFileBeyond2To31RecordsChartsItsLastSamples) {
  TestProduct p = SimpleProduct("SHAFT");
  p.historyWindow = 5;
  testkit::WriteVolume(dir, "A", {p});
  Outcome short_file = Run("1<Enter><F4>" + Leave());
  ASSERT_EQ(short_file.charts, std::vector<std::string>{"SHAFT/DIA"});

  const std::string name = dir.path() + "/CTLDATA/A/CTL-1.1";
  const std::string bytes = testkit::ReadHostFile(name);
  const std::size_t length = 75;  // one characteristic
  ASSERT_EQ(bytes.size(), 6 * length);
  const std::int64_t records = (std::int64_t{1} << 31) + 6;
  std::error_code ec;
  std::filesystem::resize_file(name, static_cast<std::uintmax_t>(records) * length, ec);
  if (ec) GTEST_SKIP() << "no sparse file of " << records << " records here: " << ec.message();
  {
    std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>((records - 5) * static_cast<std::int64_t>(length)));
    f.write(bytes.data() + length, static_cast<std::streamsize>(5 * length));
    ASSERT_TRUE(f.good());
  }
  Outcome huge_file = Run("1<Enter><F4>" + Leave());
  EXPECT_EQ(huge_file.run.exit_code, 0);
  ASSERT_EQ(huge_file.charts, std::vector<std::string>{"SHAFT/DIA"});
  EXPECT_TRUE(huge_file.plots[0] == short_file.plots[0]) << "the chart differs";
}

TEST_F(FormplotRun, FailedRzShowsTheDeviceErrorAndF10RetriesThePrint) {
  testkit::WriteVolume(dir, "A", {SimpleProduct("SHAFT")});
  rz_failures = 1;
  Outcome o = Run("1<Enter><F4><snap><F10>" + Leave());
  ASSERT_EQ(o.run.exit_code, 0);
  const Snapshot* s = testkit::FindSnapshot(o.run, "DEVICE ERROR,");
  ASSERT_NE(s, nullptr);
  const std::string row = testkit::RunResult::Row(*s, 25);
  EXPECT_NE(row.find("DEVICE ERROR, <F10> CONTINUE, <esc> QUIT TO DOS"), std::string::npos);
  EXPECT_NE(row.find("Mod TV-PLOT Rtn PRINTAPLOT"), std::string::npos);
  EXPECT_EQ(o.charts.size(), 2u) << "the print ran again after F10";
  EXPECT_FALSE(dir.Exists("PLOT.PLT"));
}

// A database that may only be read (shared read-only, a write-protected copy): below CTLDATA every
// write, and every file or folder that would be made, fails as on a write-protected disk; a
// folder that exists is found as it is. With Vol-LBL holding its records FORMPLOT charts from it.
// A volume without a library, which opening must create, is error 70 with F10; once the
// protection is lifted, F10 goes on.
TEST_F(FormplotRun, ReadOnlyDatabaseChartsAndAMissingLibraryIsWriteProtect) {
  const std::string database = dir.path() + "/CTLDATA";
  bool protect = true;
  int refused = 0;
  fault_hook = [&](FileOp op, const std::string& path) {
    if (!protect || path.compare(0, database.size(), database) != 0) return 0;
    const bool exists = ::access(path.c_str(), F_OK) == 0;
    if (op == FileOp::kOpen || op == FileOp::kRead || op == FileOp::kLock ||
        (op == FileOp::kMakeDir && exists))
      return 0;
    ++refused;
    return EROFS;
  };
  struct Case {
    const char* what;
    bool library;
    const char* keys;
  };
  // clang-format off
  const Case cases[] = {
      {"library present", true, "1<Enter><F4>"},
      {"library missing", false, "<F10>"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(database);
    if (c.library) testkit::WriteVolume(dir, "A", {SimpleProduct("SHAFT")});
    dir.Write("CTLDATA/Vol-LBL", PadRight("PLANT 1", 20) + std::string(180, ' '));
    protect = true;
    refused = 0;
    if (!c.library) {
      // The library's creation fails; the protection is lifted while the error line is shown.
      fault_hook = [&, inner = fault_hook](FileOp op, const std::string& path) {
        const int e = inner(op, path);
        if (e != 0 && op == FileOp::kCreate) protect = false;
        return e;
      };
    }
    Outcome o = Run(std::string(c.keys) + Leave());
    EXPECT_EQ(o.run.exit_code, 0);
    const Snapshot* error = testkit::FindSnapshot(o.run, "DISK WRITE PROTECT");
    if (c.library) {
      EXPECT_EQ(error, nullptr) << "a database that is only read was written";
      EXPECT_EQ(refused, 0);
      EXPECT_EQ(o.charts, std::vector<std::string>{"SHAFT/DIA"});
    } else {
      ASSERT_NE(error, nullptr);
      const std::string row = testkit::RunResult::Row(*error, 25);
      EXPECT_EQ(
          row.rfind("DISK WRITE PROTECT, <F10> CONTINUE, <esc> QUIT TMod TV=SPRT Rtn PartSel", 0),
          0u)
          << row;
      EXPECT_TRUE(dir.Exists("CTLDATA/CTL-LIB.A")) << "the retry creates the library";
      EXPECT_NE(testkit::FindSnapshot(o.run, "PRODUCT SELECTION"), nullptr);
    }
    EXPECT_EQ(testkit::ReadHostFile(database + "/Vol-LBL").substr(0, 7), "PLANT 1");
  }
}

TEST_F(FormplotRun, MissingSetupFileIsTheSetupError) {
  testkit::WorkDir bare;
  auto programs = std::make_shared<CapturingPrograms>(bare.path());
  testkit::RunResult r =
      bare.Run(formplot::Run, "<snap><Esc>", {}, [&](Platform& p) { p.programs = programs.get(); });
  EXPECT_NE(r.exit_code, 0);
  const Snapshot* s = testkit::FindSnapshot(r, "Set up file not found or invalid.");
  ASSERT_NE(s, nullptr);
  EXPECT_NE(testkit::RunResult::Row(*s, 25).find("Mod FORMPLOT Rtn Setup"), std::string::npos);
}

}  // namespace
}  // namespace tv::formplot
