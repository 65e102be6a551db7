// What SPREADSTAT prints: the hard copy of a result screen, the unattended runs 200 and 210 (the
// capability screen printed) and 220 (one summary line continuing its caller's line), each ending
// in the program it goes back to, and printer failures taking the row-25 message with F10.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/database_records.h"
#include "tests/spreadstat/fixture.h"
#include "tests/testkit/pdf_read.h"
#include "tests/testkit/png_read.h"

namespace tv::spreadstat {
namespace {

using testing::CapSet;
using testing::CapStudy;
using testing::ControlStudy;
using testing::RunSpreadstat;

int Images(const std::string& pdf) {
  const std::vector<testkit::PdfImage> images = testkit::PdfImages(pdf);
  return static_cast<int>(std::count_if(
      images.begin(), images.end(), [](const testkit::PdfImage& i) { return i.type == "image"; }));
}

TEST(HardCopy, POnTheHistogramPrintsOneCopyAndOneFormFeedThenReturns) {
  for (const char* type : {"CAP", "MVG"}) {
    testkit::WorkDir dir;
    SharedState s = CapStudy(CapSet(), "HIS");
    if (std::string(type) == "MVG")
      s = ControlStudy({{5.0f}, {5.4f}, {5.1f}, {5.9f}, {5.5f}}, {}, "MVG");
    const testing::Run r = RunSpreadstat(s, "p", &dir);
    EXPECT_EQ(r.result.starts,
              std::vector<std::string>{std::string("state ") +
                                       (std::string(type) == "MVG" ? "MOVESUM" : "CHARTSUM") +
                                       " TVSTATE.DAT"});
    const std::string stream = dir.Read("PRINT/PRINTER.TXT");
    EXPECT_EQ(std::count(stream.begin(), stream.end(), '\x0c'), 1) << type;
    ASSERT_TRUE(dir.Exists("PRINT/JOB-0001.pdf")) << type;
    EXPECT_FALSE(dir.Exists("PRINT/JOB-0002.pdf")) << type;
    EXPECT_EQ(Images(dir.path() + "/PRINT/JOB-0001.pdf"), 1) << type;
    EXPECT_NE(r.result.final_screen.text.find("LOADING MAIN PROGRAM"), std::string::npos);
  }
}

TEST(HardCopy, PrinterOutOfPaperTakesTheRow25MessageAndF10PrintsAgain) {
  testkit::WorkDir dir;
  // The hook holds this counter by reference, so it has to outlive the run. It lets exactly one
  // hard copy fail; at zero the hook reports no fault and the copy asked for by F10 goes through.
  int failures = 1;
  const testing::Run r = RunSpreadstat(CapStudy(CapSet(), "HIS"), "p<F10>", &dir, [&](Platform& p) {
    p.printer->SetFaultHook([&](PrintOp op) {
      // Zero means no fault, so other printer operations go on undisturbed.
      if (op != PrintOp::kHardCopy || failures == 0) return 0;
      --failures;
      return err::kOutOfPaper;
    });
  });
  const Snapshot* message = testkit::FindSnapshot(r.result, "OUT OF PAPER");
  ASSERT_NE(message, nullptr) << r.result.final_screen.text;
  EXPECT_NE(testkit::RunResult::Row(*message, 25).find("OUT OF PAPER"), std::string::npos);
  // The repeated copy is the one found here: the failed attempt has not used up the first job
  // number.
  EXPECT_EQ(Images(dir.path() + "/PRINT/JOB-0001.pdf"), 1);
  EXPECT_EQ(r.result.starts, std::vector<std::string>{"state CHARTSUM TVSTATE.DAT"});
}

// The screen print of a result screen is the screen as the 4:3 display shows it (the 640 x 200
// mode with every row twice, the Hercules mode as it is), and the report page places it at
// 150 pixels per inch across, 4:3, between the margins of the sheet.
TEST(HardCopy, ReportPagePlacesTheScreenAtOneHundredFiftyDpi) {
  const struct {
    const char* mode;
    const char* keys;
    const char* display;
    int width, height;  // of the screen print
    const char* shown;  // the snapshot of the screen printed
  } cases[] = {{"HIS", "p", "C", 640, 400, "snaps/0001.png"},
               {"CAP", "<F1>p", "C", 640, 400, "snaps/0002.png"},
               {"HIS", "p", "H", 720, 348, "snaps/0001.png"}};
  for (const auto& c : cases) {
    const std::string name = std::string(c.mode) + " " + c.display;
    testkit::WorkDir dir;
    SharedState s = CapStudy(CapSet(), c.mode);
    s.DisplayType = c.display;
    RunSpreadstat(s, c.keys, &dir);
    const testkit::Decoded print = testkit::ReadPng(dir.path() + "/PRINT/SCREEN-0001.png");
    ASSERT_EQ(print.width, c.width) << name;
    ASSERT_EQ(print.height, c.height) << name;
    // clang-format off
    if (c.height == 400) {
      // Rows in pairs, the pixels of the screen that was shown.
      const testkit::Decoded screen = testkit::ReadPng(dir.path() + "/" + c.shown);
      ASSERT_EQ(screen.height, 200) << name;
      int wrong = 0;
      for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
          wrong += print.samples[static_cast<std::size_t>(y * 640 + x)] !=
                   screen.samples[static_cast<std::size_t>(y / 2 * 640 + x)];
      EXPECT_EQ(wrong, 0) << name;
    }
    // clang-format on
    const std::vector<testkit::PdfImage> images =
        testkit::PdfImages(dir.path() + "/PRINT/JOB-0001.pdf");
    ASSERT_EQ(images.size(), 1u) << name;
    EXPECT_GE(images[0].x_ppi, 150) << name;
    // Shown 4:3: width / x_ppi against height / y_ppi.
    const double across = static_cast<double>(images[0].width) / images[0].x_ppi;
    const double down = static_cast<double>(images[0].height) / images[0].y_ppi;
    EXPECT_NEAR(across / down, 4.0 / 3.0, 0.02) << name;
    // Between the margins of half an inch: the ink of the sheet within them.
    const testkit::Decoded sheet =
        testkit::PdfPageGrey(dir.path() + "/PRINT/JOB-0001.pdf", 1, dir.path());
    int left = sheet.width, right = -1;
    for (int y = 0; y < sheet.height; ++y)
      for (int x = 0; x < sheet.width; ++x)
        if (sheet.samples[static_cast<std::size_t>(y * sheet.width + x) * sheet.channels()] < 128) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    EXPECT_GE(left, 36) << name;
    EXPECT_LE(right, sheet.width - 36) << name;
    EXPECT_LE(right - left, across * 72 + 1) << name;
  }
}

// F10 after a printer error clears the message from row 25, where the result screens keep their
// cell numbers, scale values and "AVERAGE =": the copy printed after the retry is the screen as it
// was shown, and the screen gets its row 25 back. The probability report's heading goes to the
// printer before the plot, so an error there takes row 25 before the hard copy.
TEST(HardCopy, CopyAfterAPrinterErrorIsTheScreenAsShown) {
  const struct {
    const char* name;
    const char* mode;
    const char* keys;
    PrintOp failing;
    const char* row25;  // what row 25 starts with as shown
    // clang-format off
  } cases[] = {
      {"histogram, hard copy fails", "HIS", "p", PrintOp::kHardCopy, "        1   2   3"},
      {"capability chart, hard copy fails", "CAP", "<F1>p", PrintOp::kHardCopy,
       "    9.80                  A                 10.30     X   AVERAGE = 10.041"},
      {"probability report, heading fails", "NORM", "p", PrintOp::kWrite, "         A  B"},
  };
  // clang-format on
  for (const auto& c : cases) {
    testkit::WorkDir clean;
    const testing::Run shown = RunSpreadstat(CapStudy(CapSet(), c.mode), c.keys, &clean);
    const std::string want = clean.Read("PRINT/SCREEN-0001.png");
    ASSERT_FALSE(want.empty()) << c.name;
    const Snapshot& before = shown.result.snapshots.back();
    EXPECT_EQ(testkit::RunResult::Row(before, 25).substr(0, std::string(c.row25).size()), c.row25)
        << c.name << testkit::RunResult::Row(before, 25);

    testkit::WorkDir dir;
    int failures = 1;
    const testing::Run r = RunSpreadstat(CapStudy(CapSet(), c.mode), std::string(c.keys) + "<F10>",
                                         &dir, [&](Platform& p) {
                                           p.printer->SetFaultHook([&, op = c.failing](PrintOp o) {
                                             if (o != op || failures == 0) return 0;
                                             --failures;
                                             return err::kDeviceFault;
                                           });
                                         });
    EXPECT_EQ(failures, 0) << c.name;
    ASSERT_NE(testkit::FindSnapshot(r.result, "CORRECT AND PRESS <F10>"), nullptr) << c.name;
    EXPECT_TRUE(dir.Read("PRINT/SCREEN-0001.png") == want)
        << c.name << ": the copy differs from the screen shown";
    EXPECT_FALSE(dir.Exists("PRINT/SCREEN-0002.png")) << c.name;
  }
}

// ---- run options 200 and 210 ------------------------------------------------------------------

TEST(PrintedCapability, ScreenPrintedThenTheCallerOrTheMainProgram) {
  struct Case {
    int option;
    const char* type;
    const char* start;
    int runOption;  // handed on
  };
  const Case cases[] = {{210, "CAP", "state CHARTSUM TVSTATE.DAT", 4},
                        {200, "CAP", "state CHARTHUB TVSTATE.DAT", 200},
                        {200, "MVG", "state MOVEHUB TVSTATE.DAT", 200}};
  for (const Case& c : cases) {
    testkit::WorkDir dir;
    SharedState s = CapStudy(CapSet(), "HIS");
    if (std::string(c.type) == "MVG")
      s = ControlStudy({{5.0f}, {5.4f}, {5.1f}, {5.9f}, {5.5f}, {5.2f}}, {}, "MVG");
    s.runOption = static_cast<std::int16_t>(c.option);
    s.cellSpec = "2/9.9/.05/1/9/11/";  // replaced by automatic cells
    const testing::Run r = RunSpreadstat(s, "", &dir);
    EXPECT_EQ(r.result.exit_code, kExitOk) << c.option << " waited for a key";
    EXPECT_EQ(r.result.starts, std::vector<std::string>{c.start}) << c.option;
    EXPECT_EQ(r.state.runOption, c.runOption) << c.option;
    EXPECT_EQ(r.state.analysisMode, "CAP") << c.option;
    EXPECT_EQ(r.state.cellSpec, c.option == 200 ? "A" : "") << c.option;
    const bool loading =
        r.result.final_screen.text.find("LOADING MAIN PROGRAM") != std::string::npos;
    EXPECT_EQ(loading, c.option == 210) << c.option;
    EXPECT_EQ(Images(dir.path() + "/PRINT/JOB-0001.pdf"), 1) << c.option;
    const std::string stream = dir.Read("PRINT/PRINTER.TXT");
    EXPECT_EQ(stream.back(), '\x0c') << c.option;
  }
}

TEST(PrintedCapability, DivisionByZeroPrintsOnlyTheFormFeed) {
  testkit::WorkDir dir;
  SharedState s = CapStudy(CapSet(), "CAP");
  // Readings are numbered from 1. Twenty-five equal values have no spread, which makes the divisor
  // zero.
  for (int i = 1; i <= 25; ++i) s.measurements[i] = 10.0f;
  s.runOption = 200;
  const testing::Run r = RunSpreadstat(s, "", &dir);
  EXPECT_EQ(r.result.starts, std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"});
  // The whole stream is compared, so a single stray byte before or after the form feed fails the
  // test. The return to the hub takes place all the same.
  EXPECT_EQ(dir.Read("PRINT/PRINTER.TXT"), "\x0c");
  EXPECT_FALSE(dir.Exists("PRINT/JOB-0001.pdf"));
}

// ---- run option 220 ---------------------------------------------------------------------------

// Five subgroups of five averaging 10.00; the fifth has a range of 1 against R-bar .28 (D4 x R-bar
// = .592).
SharedState Summary() {
  SharedState s = ControlStudy({{10.0f, 10.05f, 9.95f, 10.0f, 10.0f},
                                {10.0f, 10.05f, 9.95f, 10.0f, 10.0f},
                                {10.0f, 10.05f, 9.95f, 10.0f, 10.0f},
                                {10.0f, 10.05f, 9.95f, 10.0f, 10.0f},
                                {9.5f, 10.5f, 10.0f, 10.0f, 10.0f}});
  s.grandAverage = 10.0f;
  // The mean of the five ranges: (4 x .1 + 1) / 5 = .28.
  s.averageRange = 0.28f;
  // With a nominal the two limits are distances from it, so the specification runs from 9.5 to
  // 10.5.
  s.specNominal = 10.0f;
  s.specUpper = 0.5f;
  s.specLower = 0.5f;
  s.runOption = 220;
  return s;
}

TEST(SummaryLine, ContinuesTheCallersLineFromColumn48) {
  struct Case {
    const char* name;
    std::function<void(SharedState&)> change;
    const char* from48;  // the line from column 48
  };
  // clang-format off
  const Case cases[] = {
      // sigma .147 (squares .52 over 24): Cp and Cpk 1.134, z 3.40: .03 % on each side.
      {"range signal", [](SharedState&) {}, "  R  1.134  1.134  0.03   0.03"},
      // A subgroup average below the stored limits 9.99 ... 10.1; the range limit 2 not reached.
      {"stored limits",
       [](SharedState& s) {
         s.storedLcl = 9.99f;
         s.storedUcl = 10.1f;
         s.storedRangeUcl = 2;
         s.subgroupAverage[2] = 9.98f;
       },
       "A    1.134  1.134  0.03   0.03"},
      // The data lie 4 sigma above the upper limit: 100 % above, printed as 99.99.
      {"all above",
       [](SharedState& s) {
         s.specNominal = 5;
       },
       "  R  1.134  0.000 99.99   0.00"},
      // Only a lower limit: the line ends with the lower percentage in columns 73 to 77.
      {"lower limit only",
       [](SharedState& s) {
         s.specNominal = NoValue;
         s.specUpper = NoValue;
         s.specLower = 9.5f;
       },
       "  R  0.000  1.134         0.03"},
      // All readings equal: the division by zero ends the line at once.
      {"division by zero",
       [](SharedState& s) {
         for (int a = 1; a <= 5; ++a)
           for (int j = 1; j <= 5; ++j) s.X[a][j] = 10;
       },
       ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    testkit::WorkDir dir;
    SharedState s = Summary();
    c.change(s);
    const std::string caller(47, '.');
    const testing::Run r =
        RunSpreadstat(s, "", &dir, [&](Platform& p) { p.printer->Write(caller); });
    EXPECT_EQ(r.result.exit_code, kExitOk) << c.name;
    EXPECT_EQ(r.result.starts, std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"}) << c.name;
    EXPECT_EQ(r.state.runOption, 220) << c.name;
    EXPECT_EQ(dir.Read("PRINT/PRINTER.TXT"), caller + c.from48 + "\r\n") << c.name;
    EXPECT_EQ(testkit::RunResult::Row(r.result.final_screen, 12).substr(27, 23),
              "Performing Calculations")
        << c.name;
  }
}

// A capability study of 150 parts handed over as the hubs do: countT 150, the first 100 in X, the
// rest only in the measurement list. The line has the figures of all 150: the first 100 lie within
// .01 of 10, the last 50 at 9.7 and 10.3, sigma .174 over all of them (.010 over the first 100).
TEST(SummaryLine, CapabilityStudyOfMoreThanOneHundredParts) {
  std::vector<float> readings;
  for (int i = 0; i < 150; ++i)
    readings.push_back(i < 100 ? (i % 2 == 0 ? 9.99f : 10.01f) : (i % 2 == 0 ? 9.7f : 10.3f));
  SharedState s = CapStudy(readings, "HIS");
  s.specNominal = 10;
  s.specUpper = s.specLower = 0.5f;
  s.runOption = 220;
  ASSERT_EQ(s.countT, 150);
  ASSERT_EQ(s.subgroupCount, 100);
  testkit::WorkDir dir;
  const std::string caller(47, '.');
  const testing::Run r = RunSpreadstat(s, "", &dir, [&](Platform& p) { p.printer->Write(caller); });
  EXPECT_EQ(r.result.starts, std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"});
  const std::string stream = dir.Read("PRINT/PRINTER.TXT");
  ASSERT_GT(stream.size(), 47u + 17u) << stream;
  // Cp = 1 / (6 x .174) = .958, the average on the nominal: Cpk the same.
  EXPECT_EQ(stream.substr(47, 17), "     0.958  0.958") << stream;
}

TEST(SummaryLine, FactorTableBySubgroupSize) {
  // A moving-statistics study without stored limits: A2 2.66 and D4 3.27 of row 1.
  SharedState s = ControlStudy({{5.0f}, {5.4f}, {5.1f}, {5.9f}, {5.5f}, {5.2f}}, {}, "MVG");
  // The mean of the six readings; their moving ranges .4, .3, .8, .4 and .3 average .44.
  s.grandAverage = 5.35f;
  s.averageRange = 0.44f;
  // Clearing the ranges leaves subgroup 4 as the only one that can raise the range signal.
  s.subgroupRange = {};
  s.subgroupRange[4] = 1.44f;  // just above 3.27 x .44 = 1.4388
  s.specNominal = 5.5f;
  s.specUpper = 1;
  s.specLower = 1;
  s.runOption = 220;
  testkit::WorkDir dir;
  const testing::Run r = RunSpreadstat(s, "", &dir);
  EXPECT_EQ(r.result.starts, std::vector<std::string>{"state MOVEHUB TVSTATE.DAT"});
  const std::string stream = dir.Read("PRINT/PRINTER.TXT");
  // Makes sure that columns 48 to 50 exist before they are cut out. No caller has printed here,
  // yet the signals keep their columns.
  ASSERT_GE(stream.size(), 50u);
  EXPECT_EQ(stream.substr(47, 3), "  R");
  s.subgroupRange[4] = 1.43f;
  // The range is now below its limit, and the average lies .01 above 5.35 + 2.66 x .44 = 6.5204,
  // so the signal changes from R to A.
  s.subgroupAverage[2] = 5.35f + 2.66f * 0.44f + 0.01f;
  testkit::WorkDir again;
  RunSpreadstat(s, "", &again);
  EXPECT_EQ(again.Read("PRINT/PRINTER.TXT").substr(47, 3), "A  ");
}

}  // namespace
}  // namespace tv::spreadstat
