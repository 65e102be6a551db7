// The chart form: PLOT.PLT byte for byte against golden files (testkit::CompareGolden), the scale
// of the worked example, the printing through RZ and its failure lines, and every golden file
// rendered by hp2xx without complaint.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "formplot/formplot.h"
#include "formplot/tv_limt.h"
#include "formplot/tv_plot.h"
#include "foundation/database_records.h"
#include "tests/formplot/plot_labels.h"
#include "tests/formplot/worked_example.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"

namespace tv::formplot {
namespace {

using testkit::CapturingPrograms;
const auto& ReadFile = testkit::ReadHostFile;

/// The golden plot file of a case, below the golden folder.
std::string GoldenPlot(const std::string& name) { return "plots/" + name + ".plt"; }

using testing::Labels;
using testing::WorkedExample;

struct PlotCase {
  const char* name;
  LimitSet limits;
  ChartLabels labels;
  int n;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PlotCase& c, std::ostream* os) { *os << c.name; }

std::vector<PlotCase> Cases() {
  std::vector<PlotCase> cases;
  cases.push_back({"worked_example", WorkedExample(), Labels(), 5});

  // A span below 5 scaled units: the axis labels carry one more decimal.
  LimitSet narrow = WorkedExample();
  narrow.ucl = 10.1f;
  narrow.lcl = 9.9f;
  narrow.rangeUcl = 0.3f;
  narrow.centerLine = 10.0f;
  narrow.averageRange = 0.14f;
  narrow.specNominal = 10.0f;
  narrow.specUpper = 0.5f;
  narrow.specLower = 0.5f;
  narrow.decimals = 1;
  cases.push_back({"narrow_span", narrow, Labels(), 4});

  LimitSet max_only = WorkedExample();
  max_only.specNominal = NoValue;
  max_only.specUpper = 12.5f;
  max_only.specLower = NoValue;
  cases.push_back({"upper_limit_only", max_only, Labels(), 5});

  LimitSet min_only = WorkedExample();
  min_only.specNominal = NoValue;
  min_only.specUpper = NoValue;
  min_only.specLower = 9.5f;
  cases.push_back({"lower_limit_only", min_only, Labels(), 5});

  ChartLabels no_caption = Labels();
  no_caption(6) = "          ";
  cases.push_back({"empty_caption", WorkedExample(), no_caption, 5});

  // Stored limits 9.0 / 13.0 / 4.23 without any history: CntlLimit takes everything from them.
  LimitSet stored = WorkedExample();
  stored.lcl = 9.0f;
  stored.ucl = 13.0f;
  stored.rangeUcl = 4.23f;
  stored.centerLine = 0;
  stored.averageRange = 0;
  CntlLimit(stored, BuildFactorTable(), 5);
  cases.push_back({"stored_limits", stored, Labels(), 5});

  // A span beyond 32,767 scaled units (d = 3): the difference of the limits stays in 32 bits.
  LimitSet wide = WorkedExample();
  wide.ucl = 50.0f;
  wide.lcl = 10.0f;
  wide.rangeUcl = 20.0f;
  wide.centerLine = 30.0f;
  wide.averageRange = 9.4f;
  wide.specNominal = 30.0f;
  wide.specUpper = 25.0f;
  wide.specLower = 25.0f;
  wide.decimals = 3;
  cases.push_back({"wide_span", wide, Labels(), 5});
  return cases;
}

class PlotGolden : public ::testing::TestWithParam<PlotCase> {};

TEST_P(PlotGolden, CommunWritesTheGoldenFileAndPrintsIt) {
  const PlotCase& c = GetParam();
  testkit::WorkDir dir;
  auto programs = std::make_shared<CapturingPrograms>(dir.path());
  testkit::RunResult r = dir.Run(
      [&](Platform& p) {
        Formplot fp(p);
        fp.profile.DisplayType = "C";
        fp.profile.CompanyName = "TOLVANE WORKS";
        COMMUN(fp, c.limits, c.labels, c.n);
        return 0;
      },
      "", {}, [&](Platform& p) { p.programs = programs.get(); });
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_EQ(programs->starts, std::vector<std::string>{"child RZ PLOT.PLT PLOT.RZ"});
  EXPECT_FALSE(dir.Exists("PLOT.PLT")) << "PLOT.PLT is deleted once RZ has printed it";
  ASSERT_FALSE(programs->plots.empty());
  const std::string& plot = programs->plots.back();
  EXPECT_EQ(plot, PlotFileText(c.limits, c.labels, c.n, "TOLVANE WORKS"));

  EXPECT_EQ(testkit::CompareGolden(GoldenPlot(c.name), plot), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, PlotGolden, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

/// The number hp2xx reports after a caption of its summary, -1 when the caption is missing.
int CountAfter(const std::string& out, const std::string& caption) {
  const std::size_t at = out.find(caption);
  if (at == std::string::npos) return -1;
  return std::atoi(out.c_str() + at + caption.size());
}

// Every golden file is valid HP-GL for hp2xx: exit status 0, nothing ignored, nothing unexpected.
TEST(PlotGoldenRender, Hp2xxRendersEveryGoldenFileCleanly) {
  for (const PlotCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string golden = testkit::GoldenPath(GoldenPlot(c.name));
    ASSERT_FALSE(ReadFile(golden).empty());
    char dir_template[] = "/tmp/fp-hp2xx-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string log = dir + "/hp2xx.log";
    const std::string cmd = "hp2xx -m png -f " + dir + "/out.png " + golden + " >" + log + " 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string out = ReadFile(log);
    EXPECT_EQ(CountAfter(out, "HPGL command(s) ignored:"), 0) << out;
    EXPECT_EQ(CountAfter(out, "Unexpected event(s):"), 0) << out;
    EXPECT_GT(CountAfter(out, "HPGL commands read:"), 2000) << out;
    EXPECT_FALSE(ReadFile(dir + "/out.png").empty());
    std::system(("rm -rf " + dir).c_str());
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The worked example by hand: H 1215, L 985, span 299, step 65, base 950.
TEST(PlotScale, WorkedExampleTicks) {
  ChartScale s;
  ScaleAverageChart(s, 12.15f, 9.85f, 2);
  const float want[] = {885, 950, 1015, 1080, 1145, 1210, 1275};
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(s.avgTick[i], want[i]) << "tick " << i;
  EXPECT_FLOAT_EQ(s.avgSpan, 299.0f);
}

TEST(PlotScale, RulesOfTheStepAndTheBase) {
  struct Row {
    float ucl, lcl;
    int d;
    float tick0, tick1, span;
  };
  // clang-format off
  const Row rows[] = {
      // step 59.8 -> 60 -> 65; base 950.5 -> 950 (halves to even) -> 950
      {12.15f, 9.85f, 2, 885, 950, 299},
      // H 140, L 100: top 146, bottom 94, span 52, step 10.4 -> 10 -> 15; base 94 -> 90
      {14.0f, 10.0f, 1, 75, 90, 52},
      // span 5 <= 13 < 50: H 105, L 95: top 106.5, bottom 93.5, step 2.6 -> 3, base 93
      {10.5f, 9.5f, 1, 90, 93, 13},
      // span < 5: H 101, L 99: top 101.3, bottom 98.7, step .52 -> .6, base 98.7
      {10.1f, 9.9f, 1, 98.1f, 98.7f, 2.6f},
      // negative base: H -100, L -200: top -85, bottom -215, span 130, step 26: its last digit
      // is above 5, so 26 + 10 = 36 -> 30; base -215 -> "-215" ends in 5 -> "-210"
      {-1.0f, -2.0f, 2, -240, -210, 130},
      // d = 3, 50.000 / 10.000: the difference 40000 is kept in 32 bits
      {50.0f, 10.0f, 3, -6405, 4000, 52000},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.ucl) + " " + std::to_string(r.lcl));
    ChartScale s;
    ScaleAverageChart(s, r.ucl, r.lcl, r.d);
    EXPECT_FLOAT_EQ(s.avgTick[0], r.tick0);
    EXPECT_FLOAT_EQ(s.avgTick[1], r.tick1);
    EXPECT_NEAR(s.avgSpan, r.span, 1e-4);
  }
}

TEST(PlotScale, RangeChartStartsAtZero) {
  ChartScale s;
  // R 423: top 486.45, span 486.45, step 162.15 -> 162 -> 165
  ScaleRangeChart(s, 4.23f, 2);
  EXPECT_EQ(s.rngTick[1], 0);
  EXPECT_EQ(s.rngTick[2], 165);
  EXPECT_EQ(s.rngTick[4], 495);
}

// The labels and limit positions of the worked example, found in the file itself.
TEST(PlotFile, WorkedExampleLabelsAndLimitLines) {
  const std::vector<std::string> lines =
      Lines(PlotFileText(WorkedExample(), Labels(), 5, "TOLVANE WORKS"));
  std::vector<std::string> axis;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].rfind("PA 500 ", 0) == 0 && lines[i].find("PD") == std::string::npos)
      axis.push_back(lines[i + 1]);
  const std::vector<std::string> want = {"LB12.10\x03", "LB11.45\x03", "LB10.80\x03", "LB10.15\x03",
                                         "LB9.50\x03",  "LB4.95\x03",  "LB3.30\x03",  "LB1.65\x03"};
  // Average labels from the top major line down, then the range labels 4, 3, 2. The range picture
  // "LB##.##&" gives "LB 4.95": compare without the leading blanks of the number.
  ASSERT_EQ(axis.size(), 8u);
  for (std::size_t i = 0; i < axis.size(); ++i) {
    std::string got = axis[i];
    got.erase(std::remove(got.begin(), got.end(), ' '), got.end());
    EXPECT_EQ(got, want[i]) << i;
  }
  // The centre strokes (j = 0) of the two dashed limit lines and the solid centre line.
  auto has = [&](const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
  };
  // Upper limit 2990 + 265 / .1625 = 4620.769 (the single 4620.7695 prints as 4620.77), lower
  // 2990 + 35 / .1625 = 3205.385, centre line half-way at 3913.077; range limit 990 + 423 / .4125
  // = 2015.455, average range 990 + 200 / .4125 = 1474.849.
  EXPECT_TRUE(has("PA 1100        4620.77 PD 1300             4620.77 PU"));
  EXPECT_TRUE(has("PA 1100        3205.385 PD 1300            3205.385 PU"));
  EXPECT_TRUE(has("PA 1100        3913.077 PD 10095           3913.077 PU"));
  EXPECT_TRUE(has("PA 1100        2015.455 PD 1300            2015.455 PU"));
  EXPECT_TRUE(has("PA 1100        1474.849 PD 10095           1474.849 PU"));
  EXPECT_EQ(lines.front(), "IN");
  // "SP1;PU;PA 300 " fills exactly one zone of 14, so the separator adds a whole zone.
  EXPECT_EQ(lines[1], "SP1;PU;PA 300 " + std::string(14, ' ') + " 25 ");
}

TEST(PlotFile, ZeroSpanReachesTheErrorScheme) {
  LimitSet flat = WorkedExample();
  flat.ucl = flat.lcl = 10.0f;
  try {
    PlotFileText(flat, Labels(), 5, "X");
    FAIL() << "a zero span must raise";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kDivisionByZero);
  }
}

// The print utility failing: error 25 through FORMPLOT's scheme; F10 retries the print, and the
// file is deleted only once RZ has succeeded.
TEST(PlotPrint, FailedRzIsADeviceErrorThatF10Retries) {
  struct Row {
    int missing;
    int failures;
  };
  for (const Row& row : {Row{1, 0}, Row{0, 1}}) {
    SCOPED_TRACE(row.missing ? "RZ missing" : "RZ failing");
    testkit::WorkDir dir;
    auto programs = std::make_shared<CapturingPrograms>(dir.path());
    programs->missing = row.missing;
    programs->failures = row.failures;
    testkit::RunResult r = dir.Run(
        [&](Platform& p) {
          Formplot fp(p);
          fp.profile.DisplayType = "C";
          COMMUN(fp, WorkedExample(), Labels(), 5);
          return 0;
        },
        "<snap>x<F10>", {}, [&](Platform& p) { p.programs = programs.get(); });
    ASSERT_EQ(r.exit_code, 0);
    const Snapshot* s = testkit::FindSnapshot(r, "DEVICE ERROR,");
    ASSERT_NE(s, nullptr);
    const std::string row25 = testkit::RunResult::Row(*s, 25);
    EXPECT_EQ(row25.substr(0, 47), "DEVICE ERROR, <F10> CONTINUE, <esc> QUIT TO DOS");
    EXPECT_EQ(row25.substr(48, 26), "Mod TV-PLOT Rtn PRINTAPLOT");
    // The key "x" did nothing; F10 ran RZ a second time, which printed and let the file go.
    EXPECT_EQ(programs->starts.size(), 2u);
    EXPECT_EQ(r.keys_left, 0u);
    EXPECT_FALSE(dir.Exists("PLOT.PLT"));
  }
}

TEST(PlotPrint, EscOnAFailedPrintEndsTheProgramAndKeepsThePlot) {
  testkit::WorkDir dir;
  auto programs = std::make_shared<CapturingPrograms>(dir.path());
  programs->failures = 5;
  testkit::RunResult r = dir.Run(
      [&](Platform& p) {
        Formplot fp(p);
        fp.profile.DisplayType = "C";
        COMMUN(fp, WorkedExample(), Labels(), 5);
        return 0;
      },
      "<Esc>", {}, [&](Platform& p) { p.programs = programs.get(); });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(programs->starts.size(), 1u);
  EXPECT_TRUE(dir.Exists("PLOT.PLT"));
}

// PLOT.PLT's close failing (a network file system reports a lost write there): the error line
// under TV-PLOT / PRINTAPLOT before RZ runs; F10 on a device error writes the file again whole and
// RZ gets only that; a full disk offers only Esc and RZ never runs.
TEST(PlotPrint, FailedCloseOfThePlotFileIsAnErrorThatF10Retries) {
  struct Row {
    int errno_value;
    const char* keys;
    const char* line;  // row 25, columns 1 to 47
    int exit_code;
    bool printed;
  };
  // clang-format off
  const Row rows[] = {
      {EIO, "<snap><F10>", "DEVICE ERROR, <F10> CONTINUE, <esc> QUIT TO DOS", 0, true},
      {ENOSPC, "<snap>x", "System error 61 occured,    <esc> Quit to DOS  ", 1, false},
  };
  // clang-format on
  const std::string whole = PlotFileText(WorkedExample(), Labels(), 5, "");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    testkit::WorkDir dir;
    auto programs = std::make_shared<CapturingPrograms>(dir.path());
    bool failed = false;
    testkit::RunResult r = dir.Run(
        [&](Platform& p) {
          Formplot fp(p);
          fp.profile.DisplayType = "C";
          COMMUN(fp, WorkedExample(), Labels(), 5);
          return 0;
        },
        row.keys, {},
        [&](Platform& p) {
          p.programs = programs.get();
          p.files.SetFaultHook([&](FileOp op, const std::string& path) {
            if (op != FileOp::kClose || failed || path.find("PLOT.PLT") == std::string::npos)
              return 0;
            failed = true;
            return row.errno_value;
          });
        });
    ASSERT_TRUE(failed);
    EXPECT_EQ(r.exit_code, row.exit_code);
    ASSERT_FALSE(r.snapshots.empty());
    const std::string row25 = testkit::RunResult::Row(r.snapshots.front(), 25);
    EXPECT_EQ(row25.substr(0, 47), row.line);
    EXPECT_EQ(row25.substr(48, 26), "Mod TV-PLOT Rtn PRINTAPLOT");
    EXPECT_EQ(programs->plots,
              row.printed ? std::vector<std::string>{whole} : std::vector<std::string>{});
    EXPECT_EQ(r.keys_left, 0u);
  }
}

TEST(PlotPrint, HerculesStartsRzhercInPlaceOfFormplot) {
  testkit::WorkDir dir;
  auto programs = std::make_shared<CapturingPrograms>(dir.path());
  bool returned = false;
  testkit::RunResult r = dir.Run(
      [&](Platform& p) {
        Formplot fp(p);
        fp.profile.DisplayType = "H";
        p.screen.SetMode(ScreenMode::kHercules);
        COMMUN(fp, WorkedExample(), Labels(), 5);
        returned = true;
        return 0;
      },
      "", {}, [&](Platform& p) { p.programs = programs.get(); });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(returned);
  EXPECT_EQ(programs->starts, std::vector<std::string>{"afresh RZHERC"});
  EXPECT_EQ(dir.Read("PLOT.PLT"), PlotFileText(WorkedExample(), Labels(), 5, ""));
}

TEST(PlotScreen, InstructionWindowShowsProgress) {
  testkit::WorkDir dir;
  auto programs = std::make_shared<CapturingPrograms>(dir.path());
  testkit::RunResult r = dir.Run(
      [&](Platform& p) {
        Formplot fp(p);
        fp.profile.DisplayType = "C";
        COMMUN(fp, WorkedExample(), Labels(), 5);
        return 0;
      },
      "", {}, [&](Platform& p) { p.programs = programs.get(); });
  const Snapshot& s = r.final_screen;
  EXPECT_EQ(testkit::RunResult::Row(s, 12).substr(48, 17), "Please Wait......");
  EXPECT_EQ(testkit::RunResult::Row(s, 15).substr(48, 30), "Chart Being Generated         ");
  EXPECT_EQ(testkit::RunResult::Row(s, 17).substr(48, 25), "PART NO. SHAFT-100       ");
  EXPECT_EQ(testkit::RunResult::Row(s, 18).substr(48, 24), "CHARACT. DIAMETER       ");
  EXPECT_EQ(testkit::RunResult::Row(s, 20).substr(48, 15), "<F1> Stop Print");
}

}  // namespace
}  // namespace tv::formplot
