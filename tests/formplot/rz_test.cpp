// The print utility stand-ins: RZ renders the HP-GL file it is given into a PNG or a landscape PDF
// page in the printer directory and hands it to the printer; failures give a non-zero status and a
// line in RZ.LOG, never output on the screen. RZHERC prints PLOT.PLT and starts SPCHUB afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "standins/standins.h"
#include "tests/testkit/headless_run.h"

namespace tv::standins {
namespace {

std::string Golden() {
  std::ifstream in(std::string(TV_SOURCE_DIR) + "/tests/formplot/golden/worked_example.plt",
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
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

TEST(Rz, RendersALandscapePdfThroughEpsAndGhostscript) {
  testkit::WorkDir dir;
  dir.settings["rz_format"] = "pdf";
  dir.Write("PLOT.PLT", Golden());
  testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
  EXPECT_EQ(r.exit_code, 0) << dir.Read("PRINT/RZ.LOG");
  const std::string pdf = dir.Read("PRINT/CHART-0001.pdf");
  ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pdf, m, std::regex(R"(/MediaBox\s*\[\s*0 0 ([0-9.]+) ([0-9.]+))")));
  EXPECT_GT(std::stod(m[1]), std::stod(m[2])) << "the page is landscape";
  EXPECT_FALSE(dir.Exists("PRINT/CHART-0001.eps")) << "the intermediate EPS is removed";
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
