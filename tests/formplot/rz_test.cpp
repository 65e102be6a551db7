// The print utility stand-ins: RZ renders the HP-GL file it is given into a 300 dpi PNG or a
// vector PDF page of a landscape A4 or letter sheet, publishes it in the printer directory as the
// next CHART-NNNN of the folder's one number series and hands it to the printer. A page that
// cannot be written whole (a failing write, sync or rename, a full disk, a kill) leaves nothing
// under a final name; every failure gives a non-zero status and a line in RZ.LOG, never output on
// the screen, and FORMPLOT then keeps PLOT.PLT. RZHERC prints PLOT.PLT and starts SPCHUB afresh.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "formplot/formplot.h"
#include "formplot/tv_plot.h"
#include "platform/publish.h"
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

/// The names in a folder, sorted; temporaries of the I/O layer apart when asked.
std::vector<std::string> Names(const std::string& folder, bool temporaries = false) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (IsTemporaryName(name) == temporaries) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// The chart pages in the printer folder.
std::vector<std::string> Pages(const testkit::WorkDir& dir) {
  std::vector<std::string> pages;
  for (const std::string& name : Names(dir.path() + "/PRINT"))
    if (name.rfind("CHART-", 0) == 0) pages.push_back(name);
  return pages;
}

/// The ink of a decoded page: its box in pixels.
struct InkBox {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

InkBox InkBoxOf(const testkit::Decoded& image) {
  InkBox box{image.width, image.height, -1, -1};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.samples[(static_cast<std::size_t>(y) * image.width + x) * image.channels()] < 128) {
        box.x0 = std::min(box.x0, x);
        box.x1 = std::max(box.x1, x);
        box.y0 = std::min(box.y0, y);
        box.y1 = std::max(box.y1, y);
      }
  return box;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The chart keeps the plotter's true size (9,795 x 7,725 units of 0.025 mm: 694 x 548 points of
// frame; with the company name above it, the drawing is a little higher than A4 less two margins
// of 18 points, so there it is 0.4 % smaller) in the middle of a landscape sheet of the paper
// setting; poppler, rasterising the PDF, measures it.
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
    EXPECT_EQ(Pages(dir), std::vector<std::string>{"CHART-0001.pdf"});
    const std::string pdf = dir.Read("PRINT/CHART-0001.pdf");
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(pdf, m, std::regex(R"(/MediaBox\s*\[\s*0 0 ([0-9.]+) ([0-9.]+))")));
    EXPECT_EQ(std::stod(m[1]), c.width);
    EXPECT_EQ(std::stod(m[2]), c.height);
    EXPECT_EQ(pdf.find("/Font"), std::string::npos) << "labels are strokes, not text";
    ASSERT_EQ(Shell("pdftoppm -r 72 -png -gray -singlefile '" + dir.path() +
                    "/PRINT/CHART-0001.pdf' '" + dir.path() + "/page'"),
              0);
    const testkit::Decoded page = testkit::ReadPng(dir.path() + "/page.png");
    EXPECT_NEAR(page.width, c.width, 1);
    EXPECT_NEAR(page.height, c.height, 1);
    const InkBox box = InkBoxOf(page);
    const double frame_w = 9795 / 40.0 / 25.4 * 72, frame_h = 7725 / 40.0 / 25.4 * 72;
    EXPECT_NEAR(box.x1 - box.x0, frame_w, 4) << "true size across";
    EXPECT_GE(box.y1 - box.y0, frame_h - 2) << "true size up (the company name stands above)";
    EXPECT_NEAR(box.x0, page.width - 1 - box.x1, 2) << "centred across";
    EXPECT_NEAR(box.y0, page.height - 1 - box.y1, 2) << "centred up";
    EXPECT_GE(std::min(box.x0, box.y0), 17) << "margins of 18 points";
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
// gridline it lies on. The page is the A4 sheet at 300 dpi with the chart in its middle, as on
// the PDF page: the frame no longer starts at the first pixel.
TEST(Rz, PngPageAt300DpiShowsTheCentreLineOnAGridline) {
  testkit::WorkDir dir;
  const std::string plot = CentreOnGridPlot("TOLVANE WORKS");
  ASSERT_NE(plot.find("PA 1100        3786 PD 10095               3786 PU"), std::string::npos)
      << "the centre line's lowest stroke";
  dir.Write("PLOT.PLT", plot);
  testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
  ASSERT_EQ(r.exit_code, 0) << dir.Read("PRINT/RZ.LOG");
  const testkit::Decoded image = testkit::ReadPng(dir.path() + "/PRINT/CHART-0001.png");
  EXPECT_EQ(image.width, 3508);
  EXPECT_EQ(image.height, 2479);
  EXPECT_EQ(image.bit_depth, 1);
  const InkBox box = InkBoxOf(image);
  // The frame is 9,795 units of 0.025 mm across: 2,892 pixels at 300 dpi (scaled by 0.4 % to fit
  // the margins), the pen's width beside.
  EXPECT_NEAR(box.x1 - box.x0, 9795 * 300 / 1016.0, 16);
  EXPECT_NEAR(box.x0, image.width - 1 - box.x1, 2) << "centred across";
  EXPECT_GE(box.y0, 74) << "a margin above";
  EXPECT_GE(image.height - 1 - box.y1, 74) << "a margin below";
  const double per_unit = (box.x1 - box.x0) / 9795.0;
  // Rows counted from the bottom line of the frame (y 25) upwards; column x 1550 lies between
  // the sample lines 1460 and 1640.
  const int x = box.x0 + static_cast<int>((1550 - 300) * per_unit);
  auto row = [&](int y) { return box.y1 - static_cast<int>((y - 25) * per_unit + 0.5); };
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
    const char* plot;  // null: no plot file
    const char* logged;
  };
  const std::string golden = Golden();
  // clang-format off
  const Case cases[] = {
      {"missing plot file", nullptr, nullptr, nullptr, "plot file not found"},
      {"printer refuses", "printer_command", "false", golden.c_str(), "printer did not take"},
      {"unknown paper", "paper", "b5", golden.c_str(), "unknown paper \"b5\""},
      {"unknown format", "rz_format", "eps", golden.c_str(), "unknown rz_format \"eps\""},
      {"another program's HP-GL", nullptr, nullptr, "IN;SP1;PU0,0;PD100,100;CI50;\n",
       "PLOT.PLT is not a chart plot: line 1: PU takes no coordinates"},
      {"an instruction FORMPLOT never writes", nullptr, nullptr, "IN\r\nSP1;PU;PA 300 25\r\nCI 100\r\n",
       "PLOT.PLT is not a chart plot: line 3: instruction CI is not one FORMPLOT writes"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::WorkDir dir;
    if (c.setting != nullptr) dir.settings[c.setting] = c.value;
    if (c.setting != nullptr && std::string(c.setting) == "printer_command")
      dir.settings["rz_format"] = "png";
    if (c.plot != nullptr) dir.Write("PLOT.PLT", c.plot);
    testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(dir.Read("PRINT/RZ.LOG").find(c.logged), std::string::npos)
        << dir.Read("PRINT/RZ.LOG");
    EXPECT_TRUE(ScreenIsBlank(r));
    EXPECT_TRUE(Names(dir.path() + "/PRINT", true).empty()) << "no temporary left";
    if (std::string(c.name) != "printer refuses") {
      EXPECT_TRUE(Pages(dir).empty());
    }
  }
}

/// The writes, syncs and renames of the temporary pages of one print (counted with a hook that
/// fails nothing).
std::vector<std::pair<FileOp, int>> PageOperations(const std::string& format) {
  testkit::WorkDir dir;
  dir.settings["rz_format"] = format;
  dir.Write("PLOT.PLT", Golden());
  std::map<FileOp, int> seen;
  testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"}, [&](Platform& p) {
    p.files.SetFaultHook([&](FileOp op, const std::string& path) {
      if (path.find(kTemporaryPrefix) != std::string::npos ||
          path.find("/CHART-") != std::string::npos)
        ++seen[op];
      return 0;
    });
  });
  EXPECT_EQ(r.exit_code, 0) << dir.Read("PRINT/RZ.LOG");
  std::vector<std::pair<FileOp, int>> ops;
  for (const FileOp op : {FileOp::kCreate, FileOp::kWrite, FileOp::kSync, FileOp::kRename})
    for (int n = 1; n <= seen[op]; ++n) ops.push_back({op, n});
  return ops;
}

const char* OpName(FileOp op) {
  switch (op) {
    case FileOp::kCreate:
      return "create";
    case FileOp::kWrite:
      return "write";
    case FileOp::kSync:
      return "sync";
    case FileOp::kRename:
      return "rename";
    default:
      return "other";
  }
}

// Every step of writing a page failing in turn (the temporary's creation, each write, the sync,
// the rename that publishes it), with a full disk and with an I/O error, in both formats: RZ fails
// with its log line, and the printer folder holds neither a page nor a temporary; the next print
// takes CHART-0001.
TEST(Rz, APageThatCannotBeWrittenLeavesNothingUnderAFinalName) {
  for (const std::string format : {"png", "pdf"}) {
    const std::vector<std::pair<FileOp, int>> ops = PageOperations(format);
    ASSERT_GE(ops.size(), 4u) << format;
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(),
                            [](const auto& o) { return o.first == FileOp::kWrite; }) > 0,
              true);
    for (const auto& [op, nth] : ops) {
      for (const int error : {ENOSPC, EIO}) {
        SCOPED_TRACE(format + ": " + OpName(op) + " " + std::to_string(nth) + ", errno " +
                     std::to_string(error));
        testkit::WorkDir dir;
        dir.settings["rz_format"] = format;
        dir.Write("PLOT.PLT", Golden());
        int count = 0;
        testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"}, [&](Platform& p) {
          p.files.SetFaultHook(
              [&, op = op, nth = nth, error](FileOp seen, const std::string& path) {
                const bool page = path.find(kTemporaryPrefix) != std::string::npos ||
                                  path.find("/CHART-") != std::string::npos;
                return page && seen == op && ++count == nth ? error : 0;
              });
        });
        EXPECT_NE(r.exit_code, 0);
        const std::string log = dir.Read("PRINT/RZ.LOG");
        EXPECT_NE(log.find("RZ: the page could not be written (the disk may be full): "),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("RZ: printed"), std::string::npos) << log;
        EXPECT_TRUE(Pages(dir).empty());
        EXPECT_TRUE(Names(dir.path() + "/PRINT", true).empty()) << "the temporary is removed";
        EXPECT_TRUE(ScreenIsBlank(r));
        r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(Pages(dir), std::vector<std::string>{"CHART-000" + std::string("1.") + format});
      }
    }
  }
}

// RZ killed in the middle of a page (its process held before a write of the page, then killed):
// the printer folder holds no page under a final name, and the next print takes CHART-0001.
TEST(Rz, AKillMidPageLeavesNoPageUnderAFinalName) {
  for (const std::string format : {"png", "pdf"}) {
    const std::vector<std::pair<FileOp, int>> ops = PageOperations(format);
    for (const auto& [op, nth] : ops) {
      if (op == FileOp::kCreate) continue;
      SCOPED_TRACE(format + ": before " + OpName(op) + " " + std::to_string(nth));
      testkit::WorkDir dir;
      dir.settings["rz_format"] = format;
      dir.Write("PLOT.PLT", Golden());
      int reached[2], never[2];
      ASSERT_EQ(::pipe(reached), 0);
      ASSERT_EQ(::pipe(never), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(reached[0]);
        ::close(never[1]);
        int count = 0;
        dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"}, [&, op = op, nth = nth](Platform& p) {
          p.files.SetFaultHook([&, op, nth](FileOp seen, const std::string& path) {
            const bool page = path.find(kTemporaryPrefix) != std::string::npos ||
                              path.find("/CHART-") != std::string::npos;
            if (page && seen == op && ++count == nth) {
              // Tell the test, then wait for a byte that never comes: the test kills us here.
              (void)!::write(reached[1], "h", 1);
              char byte;
              (void)!::read(never[0], &byte, 1);
            }
            return 0;
          });
        });
        ::_exit(0);
      }
      ::close(reached[1]);
      ::close(never[0]);
      char byte = 0;
      ASSERT_EQ(::read(reached[0], &byte, 1), 1) << "RZ never reached the step";
      EXPECT_EQ(Names(dir.path() + "/PRINT", true).size(), 1u)
          << "the page is being written as a temporary";
      EXPECT_TRUE(Pages(dir).empty());
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status));
      ::close(reached[0]);
      ::close(never[1]);
      EXPECT_TRUE(Pages(dir).empty()) << "no page under a final name";
      testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(Pages(dir), std::vector<std::string>{"CHART-0001." + format});
    }
  }
}

// One number series for every chart page of a folder: a PNG form, then a PDF form, then a PNG
// form again take 1, 2 and 3, and a number some other file of the series has (a page of another
// extension) is not free.
TEST(Rz, ChartPagesOfEveryFormatShareOneNumberSeries) {
  testkit::WorkDir dir;
  dir.Write("PLOT.PLT", Golden());
  for (const char* format : {"png", "pdf", "png"}) {
    dir.settings["rz_format"] = format;
    const testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
    EXPECT_EQ(r.exit_code, 0) << dir.Read("PRINT/RZ.LOG");
  }
  dir.Write("PRINT/CHART-0004.eps", "a page of another kind");
  dir.settings["rz_format"] = "pdf";
  EXPECT_EQ(dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"}).exit_code, 0);
  EXPECT_EQ(Pages(dir),
            (std::vector<std::string>{"CHART-0001.png", "CHART-0002.pdf", "CHART-0003.png",
                                      "CHART-0004.eps", "CHART-0005.pdf"}));
  EXPECT_EQ(testkit::ReadPng(dir.path() + "/PRINT/CHART-0003.png").width, 3508);
  EXPECT_EQ(dir.Read("PRINT/CHART-0005.pdf").substr(0, 5), "%PDF-");
}

// A link planted under the next page's name (to a file outside the folder, or dangling) is never
// written through or replaced: the page takes the next number, the link's target is untouched and
// a dangling link's target is not created.
TEST(Rz, ALinkPlantedAtThePageNameIsNotWrittenThrough) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    testkit::WorkDir dir;
    dir.Write("PLOT.PLT", Golden());
    dir.Write("PRINT/RZ.LOG", "");
    const std::string target = dir.path() + (dangling ? "/not-there" : "/victim");
    if (!dangling) dir.Write("victim", "precious");
    std::filesystem::create_symlink(target, dir.path() + "/PRINT/CHART-0001.png");
    const testkit::RunResult r = dir.Run(RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
    EXPECT_EQ(r.exit_code, 0) << dir.Read("PRINT/RZ.LOG");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/PRINT/CHART-0001.png"));
    EXPECT_EQ(testkit::ReadPng(dir.path() + "/PRINT/CHART-0002.png").width, 3508);
    if (dangling)
      EXPECT_FALSE(std::filesystem::exists(target));
    else
      EXPECT_EQ(dir.Read("victim"), "precious");
  }
}

/// The soft file-size limit of this process, lowered for a scope (a disk that fills up under the
/// writer); the children started in the scope inherit it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
};

// RZ printing a PDF page does not load cairo at all: where libcairo.so.2 cannot be loaded (a file
// of that name that is no library comes first in the library path), the PDF page is printed all
// the same, while a PNG page fails with the library and the reason in RZ.LOG.
TEST(Rz, PdfPagesNeedNoCairo) {
  struct Case {
    const char* format;
    bool printed;
  };
  for (const Case& c : {Case{"pdf", true}, Case{"png", false}}) {
    SCOPED_TRACE(c.format);
    testkit::WorkDir dir;
    std::filesystem::create_symlink(std::string(TV_BINARY_DIR) + "/standins/tv-standin",
                                    dir.path() + "/RZ");
    std::filesystem::create_directories(dir.path() + "/lib");
    dir.Write("lib/libcairo.so.2", "no library\n");
    dir.Write("platform.conf", std::string("printer_dir = PRINT\nrz_format = ") + c.format + "\n");
    dir.Write("PLOT.PLT", Golden());
    const std::string command = "cd '" + dir.path() + "' && LD_LIBRARY_PATH='" + dir.path() +
                                "/lib' ./RZ PLOT.PLT PLOT.RZ 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const std::string log = dir.Read("PRINT/RZ.LOG");
    if (c.printed) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << log;
      EXPECT_EQ(Pages(dir), std::vector<std::string>{"CHART-0001.pdf"});
      EXPECT_EQ(dir.Read("PRINT/CHART-0001.pdf").substr(0, 9), "%PDF-1.4\n");
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 2);
      EXPECT_NE(log.find("libcairo.so.2 cannot be used"), std::string::npos) << log;
      EXPECT_TRUE(Pages(dir).empty());
    }
  }
}

// FORMPLOT running the real RZ program as its child while the disk is too full for a page (a
// file-size limit above the plot file's size and below the page's): the device error with F10,
// Esc keeps PLOT.PLT for a later print, and the printer folder holds neither a page nor a
// temporary.
TEST(Rz, FormplotKeepsThePlotWhenThePageCannotBeWritten) {
  testkit::WorkDir dir;
  std::filesystem::create_symlink(std::string(TV_BINARY_DIR) + "/standins/tv-standin",
                                  dir.path() + "/RZ");
  dir.Write("platform.conf", "printer_dir = PRINT\nrz_format = png\n");
  ExecProgramControl programs(dir.path());
  testkit::RunResult r;
  {
    const FileSizeLimit full(64 * 1024);
    r = dir.Run(
        [&](Platform& p) {
          formplot::Formplot fp(p);
          fp.profile.DisplayType = "C";
          formplot::COMMUN(fp, CentreOnGridLimits(), CentreOnGridLabels(), 5);
          return 0;
        },
        "<snap><Esc>", {}, [&](Platform& p) { p.programs = &programs; });
  }
  const Snapshot* s = testkit::FindSnapshot(r, "DEVICE ERROR,");
  ASSERT_NE(s, nullptr) << dir.Read("PRINT/RZ.LOG");
  EXPECT_NE(testkit::RunResult::Row(*s, 25).find("Mod TV-PLOT Rtn PRINTAPLOT"), std::string::npos);
  const std::string log = dir.Read("PRINT/RZ.LOG");
  EXPECT_NE(log.find("RZ: the page could not be written (the disk may be full): "),
            std::string::npos)
      << log;
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(dir.Read("PLOT.PLT"), CentreOnGridPlot()) << "the plot file is kept whole";
  EXPECT_TRUE(Pages(dir).empty());
  EXPECT_TRUE(Names(dir.path() + "/PRINT", true).empty());
}

// FORMPLOT with RZ as its child in process, the first page's write failing as a full disk does:
// the device error; F10 (the disk has room again) prints the chart and lets PLOT.PLT go.
TEST(Rz, FormplotPrintsThePlotOnF10AfterAFailedPage) {
  testkit::WorkDir dir;
  int failed = 0;
  testkit::RunResult r = dir.Run(
      [&](Platform& p) {
        testkit::InProcessPrograms programs(p, {{"RZ", RzMain}});
        p.programs = &programs;
        formplot::Formplot fp(p);
        fp.profile.DisplayType = "C";
        formplot::COMMUN(fp, CentreOnGridLimits(), CentreOnGridLabels(), 5);
        return 0;
      },
      "<snap><F10>", {},
      [&](Platform& p) {
        p.files.SetFaultHook([&](FileOp op, const std::string& path) {
          return op == FileOp::kWrite && path.find(kTemporaryPrefix) != std::string::npos &&
                         failed++ == 0
                     ? ENOSPC
                     : 0;
        });
      });
  ASSERT_NE(testkit::FindSnapshot(r, "DEVICE ERROR,"), nullptr) << dir.Read("PRINT/RZ.LOG");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(dir.Exists("PLOT.PLT")) << "printed on F10, then deleted";
  EXPECT_EQ(Pages(dir), std::vector<std::string>{"CHART-0001.png"});
  EXPECT_EQ(testkit::ReadPng(dir.path() + "/PRINT/CHART-0001.png").width, 3508);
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
