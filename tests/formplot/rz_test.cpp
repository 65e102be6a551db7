// The print utility stand-ins: RZ renders the HP-GL file it is given into a 300 dpi PNG or a
// landscape A4 or letter PDF page in the printer directory and hands it to the printer; an
// incomplete page (a full disk) and every other failure give a non-zero status and a line in
// RZ.LOG, never output on the screen, and FORMPLOT then keeps PLOT.PLT. RZHERC prints PLOT.PLT and
// starts SPCHUB afresh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "formplot/formplot.h"
#include "formplot/tv_plot.h"
#include "standins/standins.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/png_read.h"

namespace tv::standins {
namespace {

std::string Golden() {
  return testkit::ReadHostFile(testkit::GoldenPath("plots/worked_example.plt"));
}

bool ScreenIsBlank(const testkit::RunResult& r) {
  for (int row = 1; row <= 25; ++row)
    if (testkit::RunResult::Row(r.final_screen, row).find_first_not_of(' ') != std::string::npos)
      return false;
  return true;
}

TEST(Rz, RendersAPngPageIntoThePrinterDirectory) {
  testkit::WorkDir dir;
  dir.Write("PLOT.PLT", Golden());
  testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
  EXPECT_EQ(r.exit_code, 0) << dir.Read("PRINT/RZ.LOG");
  const std::string png = dir.Read("PRINT/CHART-0001.png");
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_TRUE(dir.Exists("PLOT.PLT")) << "RZ leaves the plot file to its caller";
  EXPECT_TRUE(ScreenIsBlank(r));
  // A second print takes the next number.
  r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(dir.Exists("PRINT/CHART-0002.png"));
}

/// The bounding box of what is drawn on a PDF page, in points, as ghostscript measures it.
std::vector<double> DrawnBox(const std::string& pdf) {
  const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + pdf + "' 2>&1";
  FILE* f = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  while (f != nullptr && std::fgets(buf, sizeof buf, f) != nullptr) out += buf;
  if (f != nullptr) ::pclose(f);
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(R"(%%HiResBoundingBox: ([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+))")))
    return {};
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

// The chart keeps the plotter's true size (9,795 x 7,725 units of 0.025 mm: 694 x 548 points of
// frame) in the middle of a landscape sheet of the paper setting.
TEST(Rz, PdfPageIsALandscapeSheetOfThePaperSetting) {
  struct Case {
    const char* paper;
    double width;
    double height;
  };
  for (const Case& c : {Case{nullptr, 842, 595}, Case{"a4", 842, 595}, Case{"letter", 792, 612},
                        Case{"LETTER", 792, 612}}) {
    SCOPED_TRACE(c.paper == nullptr ? "default" : c.paper);
    testkit::WorkDir dir;
    dir.settings["rz_format"] = "pdf";
    if (c.paper != nullptr) dir.settings["paper"] = c.paper;
    dir.Write("PLOT.PLT", Golden());
    testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
    EXPECT_EQ(r.exit_code, 0) << dir.Read("PRINT/RZ.LOG");
    const std::string pdf = dir.Read("PRINT/CHART-0001.pdf");
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex(R"(/MediaBox\s*\[\s*0 0 ([0-9.]+) ([0-9.]+))")));
    EXPECT_EQ(std::stod(m[1]), c.width);
    EXPECT_EQ(std::stod(m[2]), c.height);
    EXPECT_FALSE(dir.Exists("PRINT/CHART-0001.eps")) << "the intermediate EPS is removed";
    const std::vector<double> box = DrawnBox(dir.path() + "/PRINT/CHART-0001.pdf");
    ASSERT_EQ(box.size(), 4u);
    const double frame_w = 9795 / 40.0 / 25.4 * 72, frame_h = 7725 / 40.0 / 25.4 * 72;
    EXPECT_NEAR(box[2] - box[0], frame_w, 4) << "true size across";
    EXPECT_GE(box[3] - box[1], frame_h - 2) << "true size up (the company name stands above)";
    EXPECT_NEAR(box[0], c.width - box[2], 2) << "centred across";
    EXPECT_NEAR(box[1], c.height - box[3], 2) << "centred up";
  }
}

/// A chart whose X-bar centre line falls on a major gridline: limits 0 and 100 (d = 0) give the
/// ticks -10, 20, 50, ...; the centre line 50 lies on the gridline at y 3790.
formplot::LimitSet CentreOnGridLimits() {
  formplot::LimitSet ls;
  ls.ucl = 100;
  ls.lcl = 0;
  ls.rangeUcl = 40;
  ls.centerLine = 50;
  ls.averageRange = 20;
  ls.specNominal = 50;
  ls.specUpper = 60;
  ls.specLower = 40;
  ls.intDigits = 3;
  ls.decimals = 0;
  return ls;
}

formplot::ChartLabels CentreOnGridLabels() {
  formplot::ChartLabels labels;
  for (int i = 1; i <= 10; ++i) labels(i) = "X";
  return labels;
}

std::string CentreOnGridPlot(const std::string& company = "") {
  return formplot::PlotFileText(CentreOnGridLimits(), CentreOnGridLabels(), 5, company);
}

/// The length of the run of dark pixels in column x that covers row (or lies within 3 rows of
/// it), 0 when there is none.
int DarkRunAt(const testkit::Decoded& image, int x, int row) {
  auto dark = [&](int y) {
    return y >= 0 && y < image.height &&
           image.samples[(static_cast<std::size_t>(y) * image.width + x) * image.channels()] < 128;
  };
  for (int d = 0; d <= 3; ++d) {
    for (int y : {row - d, row + d}) {
      if (!dark(y)) continue;
      int top = y, bottom = y;
      while (dark(top - 1)) --top;
      while (dark(bottom + 1)) ++bottom;
      return bottom - top + 1;
    }
  }
  return 0;
}

// The centre line is nine strokes one plotter unit apart; at 300 dpi it stands out from the
// gridline it lies on.
TEST(Rz, PngPageAt300DpiShowsTheCentreLineOnAGridline) {
  testkit::WorkDir dir;
  const std::string plot = CentreOnGridPlot("TOLVANE WORKS");
  ASSERT_NE(plot.find("PA 1100        3786 PD 10095               3786 PU"), std::string::npos)
      << "the centre line's lowest stroke";
  dir.Write("PLOT.PLT", plot);
  testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
  ASSERT_EQ(r.exit_code, 0) << dir.Read("PRINT/RZ.LOG");
  const testkit::Decoded image = testkit::ReadPng(dir.path() + "/PRINT/CHART-0001.png");
  // The frame is 9,795 units of 0.025 mm across: 2,892 pixels at 300 dpi.
  EXPECT_NEAR(image.width, 9795 * 300 / 1016.0, 12);
  ASSERT_GT(image.width, 0);
  const double per_unit = image.width / 9795.0;
  // Rows counted from the bottom line of the frame (y 25) upwards; column x 1550 lies between
  // the sample lines 1460 and 1640.
  const int x = static_cast<int>((1550 - 300) * per_unit);
  auto row = [&](int y) { return image.height - 1 - static_cast<int>((y - 25) * per_unit + 0.5); };
  const int centre = DarkRunAt(image, x, row(3790));
  for (int grid : {3710, 3870, 4190}) {
    SCOPED_TRACE("gridline at y " + std::to_string(grid));
    const int line = DarkRunAt(image, x, row(grid));
    ASSERT_GT(line, 0);
    EXPECT_GE(centre, line + 2) << "centre line " << centre << " px, gridline " << line << " px";
  }
}

TEST(Rz, FailuresGiveANonZeroStatusAndALogLine) {
  struct Case {
    const char* name;
    const char* setting;
    const char* value;
    bool write_plot;
    const char* logged;
  };
  const Case cases[] = {
      {"missing plot file", nullptr, nullptr, false, "plot file not found"},
      {"hp2xx fails", "rz_hp2xx", "false", true, "hp2xx failed"},
      {"hp2xx missing", "rz_hp2xx", "/nonexistent/hp2xx", true, "hp2xx failed"},
      {"printer refuses", "printer_command", "false", true, "printer did not take"},
      {"unknown paper", "paper", "b5", true, "unknown paper \"b5\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::WorkDir dir;
    if (c.setting != nullptr) dir.settings[c.setting] = c.value;
    if (c.setting != nullptr && std::string(c.setting) == "printer_command")
      dir.settings["rz_format"] = "png";
    if (c.write_plot) dir.Write("PLOT.PLT", Golden());
    testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(dir.Read("PRINT/RZ.LOG").find(c.logged), std::string::npos)
        << dir.Read("PRINT/RZ.LOG");
    EXPECT_TRUE(ScreenIsBlank(r));
  }
}

/// A wrapper in the working directory that runs the real tool and then leaves its output as a
/// full disk does: cut to size bytes (or replaced by text), while the tool's status stays 0.
void WriteSpoilingTool(const testkit::WorkDir& dir, const std::string& name, const std::string& real,
                       const std::string& spoil) {
  dir.Write(name, "#!/bin/sh\n" + real + " \"$@\" || exit $?\n" +
                      "out=\n"
                      "for a; do\n"
                      "  [ -n \"$out\" ] && break\n"
                      "  case \"$prev\" in -f) out=$a ;; esac\n"
                      "  case \"$a\" in -sOutputFile=*) out=${a#-sOutputFile=} ;; esac\n"
                      "  prev=$a\n"
                      "done\n" +
                      spoil + "\n");
  std::filesystem::permissions(dir.path() + "/" + name, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
}

// hp2xx ends with status 0 when its page could not be written (libpng's "Write Error"); RZ looks
// at the page itself, so a cut or empty page is a failure and leaves no page behind.
TEST(Rz, IncompletePageFailsWithItsLogLine) {
  struct Case {
    const char* name;
    const char* format;
    const char* tool;  // the setting of the spoilt tool
    const char* spoil;
    const char* logged;
  };
  const Case cases[] = {
      {"empty png", "png", "rz_hp2xx", "truncate -s 0 \"$out\"", "it is empty"},
      {"png cut in its data", "png", "rz_hp2xx", "truncate -s 3000 \"$out\"", "does not end with IEND"},
      {"png cut after its signature", "png", "rz_hp2xx", "truncate -s 8 \"$out\"", "no IHDR"},
      {"no png", "png", "rz_hp2xx", "echo '<html>' > \"$out\"", "no PNG signature"},
      {"eps cut", "pdf", "rz_hp2xx", "truncate -s 3000 \"$out\"", "does not end with %%EOF"},
      {"empty pdf", "pdf", "rz_gs", "truncate -s 0 \"$out\"", "it is empty"},
      {"pdf cut", "pdf", "rz_gs", "truncate -s 3000 \"$out\"", "does not end with %%EOF"},
      {"no pdf", "pdf", "rz_gs", "echo '%%EOF' > \"$out\"", "does not start with %PDF-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::WorkDir dir;
    dir.settings["rz_format"] = c.format;
    const bool hp2xx = std::string(c.tool) == "rz_hp2xx";
    WriteSpoilingTool(dir, "spoiling-tool", hp2xx ? "hp2xx" : "gs", c.spoil);
    dir.settings[c.tool] = dir.path() + "/spoiling-tool";
    dir.Write("PLOT.PLT", Golden());
    testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
    EXPECT_NE(r.exit_code, 0);
    const std::string log = dir.Read("PRINT/RZ.LOG");
    EXPECT_NE(log.find("incomplete (the disk may be full): "), std::string::npos) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find("RZ: printed"), std::string::npos) << log;
    for (const char* left : {"PRINT/CHART-0001.png", "PRINT/CHART-0001.pdf", "PRINT/CHART-0001.eps"})
      EXPECT_FALSE(dir.Exists(left)) << left;
    EXPECT_TRUE(ScreenIsBlank(r));
  }
}

// FORMPLOT running the real RZ program as its child: a page cut short by a full disk is the
// device error with F10; Esc leaves PLOT.PLT for a later print, F10 (once the disk has room)
// prints it and lets it go.
TEST(Rz, FormplotKeepsThePlotWhenThePageIsCutShort) {
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "F10 once the disk has room" : "Esc");
    testkit::WorkDir dir;
    std::filesystem::create_symlink(std::string(TV_BINARY_DIR) + "/standins/tv-standin",
                                    dir.path() + "/RZ");
    // The first page is cut; the next one is whole, as after the disk got room.
    WriteSpoilingTool(dir, "hp2xx-full", "hp2xx",
                      "[ -e full-once ] || { touch full-once; truncate -s 3000 \"$out\"; }");
    dir.Write("platform.conf", "printer_dir = PRINT\nrz_format = png\nrz_hp2xx = ./hp2xx-full\n");
    ExecProgramControl programs(dir.path());
    testkit::RunResult r = dir.Run(
        [&](Platform& p) {
          formplot::Formplot fp(p);
          fp.profile.DisplayType = "C";
          formplot::COMMUN(fp, CentreOnGridLimits(), CentreOnGridLabels(), 5);
          return 0;
        },
        retry ? "<snap><F10>" : "<snap><Esc>", {}, [&](Platform& p) { p.programs = &programs; });
    const Snapshot* s = testkit::FindSnapshot(r, "DEVICE ERROR,");
    ASSERT_NE(s, nullptr) << dir.Read("PRINT/RZ.LOG");
    EXPECT_NE(testkit::RunResult::Row(*s, 25).find("Mod TV-PLOT Rtn PRINTAPLOT"), std::string::npos);
    const std::string log = dir.Read("PRINT/RZ.LOG");
    EXPECT_NE(log.find("does not end with IEND"), std::string::npos) << log;
    if (retry) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_FALSE(dir.Exists("PLOT.PLT")) << "printed on F10, then deleted";
      EXPECT_GT(testkit::ReadPng(dir.path() + "/PRINT/CHART-0001.png").width, 0);
    } else {
      EXPECT_NE(r.exit_code, 0);
      EXPECT_EQ(dir.Read("PLOT.PLT"), CentreOnGridPlot()) << "the plot file is kept whole";
      EXPECT_FALSE(dir.Exists("PRINT/CHART-0001.png"));
    }
  }
}

TEST(Rzherc, PrintsPlotPltAndStartsSpchubAfresh) {
  testkit::WorkDir dir;
  dir.MakeProgram("SPCHUB");
  dir.Write("PLOT.PLT", Golden());
  testkit::RunResult r = dir.Run(RzhercMain, "");
  EXPECT_EQ(r.exit_code, 0) << dir.Read("PRINT/RZ.LOG");
  EXPECT_TRUE(dir.Exists("PRINT/CHART-0001.png"));
  EXPECT_EQ(r.starts, std::vector<std::string>{"afresh SPCHUB"});
  EXPECT_FALSE(dir.Exists("PLOT.PLT"));
}

TEST(Rzherc, StartsSpchubEvenWhenThePrintFails) {
  testkit::WorkDir dir;
  dir.MakeProgram("SPCHUB");
  testkit::RunResult r = dir.Run(RzhercMain, "");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(r.starts, std::vector<std::string>{"afresh SPCHUB"});
}

}  // namespace
}  // namespace tv::standins
