// The chart page renderer: it reads exactly the HP-GL FORMPLOT writes and refuses anything else by
// line; its PNG page draws what hp2xx, an independent HP-GL reader, draws from the same plots (the
// pixels compared within a tolerance, after placing both drawings at the frame's corner); its PDF,
// rasterised by poppler, draws the same as its PNG and as the page cairo's PDF surface made of it
// before; both sit on the sheet with the same margins.
#include "standins/hpgl_render.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "formplot/tv_plot.h"
#include "tests/formplot/plot_labels.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/png_read.h"

namespace tv::standins {
namespace {

const char* const kGoldenPlots[] = {"worked_example", "empty_caption", "lower_limit_only",
                                    "narrow_span",    "stored_limits", "upper_limit_only",
                                    "wide_span"};

std::string GoldenPlot(const std::string& name) {
  return testkit::ReadHostFile(testkit::GoldenPath("plots/" + name + ".plt"));
}

std::string PngOf(const std::string& plot, const ChartSheet& sheet = {}) {
  std::string png;
  WritePngPage(ReadHpgl(plot), sheet, [&png](std::string_view b) { png += b; });
  return png;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

/// The dark pixels of a decoded image and the box around them.
struct Ink {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> on;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  long count = 0;
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           on[static_cast<std::size_t>(y) * width + x] != 0;
  }
};

Ink InkOf(const testkit::Decoded& image) {
  Ink ink;
  ink.width = image.width;
  ink.height = image.height;
  ink.on.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  ink.x0 = image.width;
  ink.y0 = image.height;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * image.width + x;
      if (image.samples[i * image.channels()] >= 128) continue;
      ink.on[i] = 1;
      ++ink.count;
      ink.x0 = std::min(ink.x0, x);
      ink.x1 = std::max(ink.x1, x);
      ink.y0 = std::min(ink.y0, y);
      ink.y1 = std::max(ink.y1, y);
    }
  }
  return ink;
}

/// Along one line of n places: sets each place that lies within r places of an inked one.
template <typename Inked, typename Set>
void WidenLine(int n, int r, Inked inked, Set set) {
  int last = -1'000'000;
  std::vector<int> near(n, 1'000'000);
  for (int i = 0; i < n; ++i) {
    if (inked(i)) last = i;
    near[i] = i - last;
  }
  last = 1'000'000;
  for (int i = n - 1; i >= 0; --i) {
    if (inked(i)) last = i;
    set(i, std::min(near[i], last - i) <= r);
  }
}

/// Every pixel within r pixels (across and up, each) of ink.
Ink Widened(const Ink& ink, int r) {
  const auto place = [&](int x, int y) { return static_cast<std::size_t>(y) * ink.width + x; };
  Ink across = ink;
  for (int y = 0; y < ink.height; ++y)
    WidenLine(
        ink.width, r, [&](int x) { return ink.at(x, y); },
        [&](int x, bool on) { across.on[place(x, y)] = on; });
  Ink both = across;
  for (int x = 0; x < ink.width; ++x)
    WidenLine(
        ink.height, r, [&](int y) { return across.at(x, y); },
        [&](int y, bool on) { both.on[place(x, y)] = on; });
  return both;
}

/// The share of a's ink that lies within r pixels of b's ink once a's pixel (x, y) is taken as
/// b's (x - dx, y - dy); and the pieces of a's ink with none near, in cells of 100 pixels.
struct Cover {
  double share = 0;
  std::vector<std::string> bare_cells;
};

Cover Covered(const Ink& a, const Ink& b_widened, int dx, int dy) {
  long covered = 0;
  std::map<std::pair<int, int>, int> bare;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (!a.at(x, y)) continue;
      if (b_widened.at(x - dx, y - dy))
        ++covered;
      else
        ++bare[{x / 100, y / 100}];
    }
  Cover c;
  c.share = a.count == 0 ? 0 : static_cast<double>(covered) / a.count;
  for (const auto& [cell, n] : bare)
    if (n >= 150 && c.bare_cells.size() < 12)
      c.bare_cells.push_back("(" + std::to_string(cell.first * 100) + "," +
                             std::to_string(cell.second * 100) + "): " + std::to_string(n) + " px");
  return c;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : "; ") + i;
  return s;
}

/// A fresh folder under the test's temporary directory.
std::string ScratchDir(const std::string& name) {
  const std::string dir =
      testing::TempDir() + "hpgl-render-" + name + "-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same plots drawn by hp2xx at 300 dpi and true size: at least 99 % of each drawing's ink lies
// within 3 pixels (a quarter of a millimetre) of the other's, the ink spans the same width and
// height within 3 pixels (the labels' heights set the top edge), and no patch of ink of either
// (a gridline, a label, a limit line) is missing from the other. The stroke fonts differ in the
// shapes of their letters, which the tolerance takes in. hp2xx is a test dependency that
// tools/install-deps installs: without it this test fails.
TEST(HpglRender, DrawsWhatHp2xxDrawsFromTheSamePlots) {
  ASSERT_EQ(Shell("command -v hp2xx >/dev/null 2>&1"), 0)
      << "hp2xx is not installed: tools/install-deps installs it for this test";
  const std::string dir = ScratchDir("hp2xx");
  for (const char* name : kGoldenPlots) {
    SCOPED_TRACE(name);
    const std::string plot = GoldenPlot(name);
    WriteFile(dir + "/plot.plt", plot);
    ASSERT_EQ(Shell("hp2xx -q -m png -d 300 -t -f " + dir + "/hp2xx.png " + dir + "/plot.plt"), 0);
    // A sheet larger than A4, on which the drawing keeps its true size as hp2xx draws it.
    WriteFile(dir + "/ours.png", PngOf(plot, ChartSheet{1000, 800}));
    const Ink theirs = InkOf(testkit::ReadPng(dir + "/hp2xx.png"));
    const Ink ours = InkOf(testkit::ReadPng(dir + "/ours.png"));
    ASSERT_GT(theirs.count, 100000);
    ASSERT_GT(ours.count, 100000);
    EXPECT_NEAR(ours.x1 - ours.x0, theirs.x1 - theirs.x0, 3) << "width of the ink";
    EXPECT_NEAR(ours.y1 - ours.y0, theirs.y1 - theirs.y0, 3) << "height of the ink";
    // The frame's left and bottom edges are the ink's in both: the corner places one on the other.
    const int dx = ours.x0 - theirs.x0, dy = ours.y1 - theirs.y1;
    const Cover ours_in_theirs = Covered(ours, Widened(theirs, 3), dx, dy);
    const Cover theirs_in_ours = Covered(theirs, Widened(ours, 3), -dx, -dy);
    EXPECT_GE(ours_in_theirs.share, 0.99) << "our ink near hp2xx's";
    EXPECT_GE(theirs_in_ours.share, 0.99) << "hp2xx's ink near ours";
    EXPECT_TRUE(ours_in_theirs.bare_cells.empty())
        << "drawn only by us: " << Joined(ours_in_theirs.bare_cells);
    EXPECT_TRUE(theirs_in_ours.bare_cells.empty())
        << "drawn only by hp2xx: " << Joined(theirs_in_ours.bare_cells);
  }
  std::filesystem::remove_all(dir);
}

// Only FORMPLOT's instructions are read; anything else fails with the line it is on and what was
// found there, so that a plot of some other program is never printed half understood.
TEST(HpglRender, RefusesWhatFormplotDoesNotWrite) {
  struct Case {
    const char* plot;
    const char* why;
  };
  // clang-format off
  const Case cases[] = {
      {"IN\r\nSP1;PU;PA 300 25\r\nCI 100\r\n", "line 3: instruction CI is not one FORMPLOT writes"},
      {"IN;SP2;", "line 1: SP selects pen 1 and no other"},
      {"IN;SP;", "line 1: SP selects pen 1 and no other"},
      {"IN;PU 10 20;", "line 1: PU takes no coordinates"},
      {"IN;PA 10 20 30;", "line 1: PA with an odd number of coordinates"},
      {"IN;PD 10;", "line 1: PD with an odd number of coordinates"},
      {"IN;\nSI0.1;", "line 2: SI takes a width and a height"},
      {"IN;SI0.1,;", "line 1: a comma without a number after it"},
      {"IN;PA ,10 20;", "line 1: a comma without a number before it"},
      {"IN;SI-1,0.2;", "line 1: SI size out of range"},
      {"IN\r\nPA 1 2 LBNO END", "line 2: a label without the ETX that ends it"},
      {"IN;PA 1.2.3 4;", "line 1: \"1.2.3 4;\" is no number"},
      {"IN;PA 1e5 4;", "line 1: \"1e5 4;\" is no number"},
      {"IN;PA 300 99999999;", "lies off any sheet"},
      {"IN;pa 1 2;", "line 1: \"pa 1 2;\" is no instruction"},
      {"IN;\x01PA 1 2;", "line 1: \"?PA 1 2;\" is no instruction"},
      {"P", "line 1: \"P\" is no instruction"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plot);
    try {
      ReadHpgl(c.plot);
      ADD_FAILURE() << "read without complaint";
    } catch (const PlotError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

// What FORMPLOT writes is read in full: the pen follows PD and PA, labels advance the pen by their
// cells (a label that follows another without a PA goes on after it), an ETX between instructions
// and the zone blanks between numbers are passed over.
TEST(HpglRender, ReadsFormplotsInstructions) {
  const PlotDrawing d = ReadHpgl(
      "IN\r\nSP1;PU;PA 300                25 \r\n"
      "PD;PA 10095    25            10095         7750 PU\r\n"
      "PA 100        -50 PD 200           -50 PU\r\n"
      "SI0.1,0.15\x03\r\nPA 1000        1000 \x03\r\nLB-\x03\r\nLB-\x03\r\n");
  ASSERT_GE(d.ends.size(), 4u);
  // The frame: one stroke of three points; the short line: one of two.
  EXPECT_EQ(d.ends[0], 3u);
  EXPECT_EQ(d.points[0].x, 300);
  EXPECT_EQ(d.points[2].y, 7750);
  EXPECT_EQ(d.ends[1] - d.ends[0], 2u);
  EXPECT_EQ(d.points[3].y, -50);
  EXPECT_EQ(d.min_y, -50);
  // Two minus signs, each one stroke: the second one cell (1.5 x 40 units) right of the first.
  ASSERT_EQ(d.ends.size(), 4u);
  const PlotDrawing::Point& first = d.points[d.ends[1]];
  const PlotDrawing::Point& second = d.points[d.ends[2]];
  EXPECT_NEAR(second.x - first.x, 60, 1e-9);
  EXPECT_EQ(second.y, first.y);
  EXPECT_NEAR(first.x, 1000, 10) << "the label starts at the pen";
  for (const char* name : kGoldenPlots) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(ReadHpgl(GoldenPlot(name)));
  }
}

/// The sheet size in points given in a PDF's MediaBox, {} when none.
std::vector<double> MediaBox(const std::string& pdf) {
  std::smatch m;
  if (!std::regex_search(pdf, m, std::regex(R"(/MediaBox\s*\[\s*0 0 ([0-9.]+) ([0-9.]+))")))
    return {};
  return {std::stod(m[1]), std::stod(m[2])};
}

// Both pages are the sheet of the paper at 300 dpi (PNG) or in points (PDF), with the drawing in
// the middle: the margins left and right, and those above and below, are equal, and none is below
// 18 points (75 pixels). Poppler rasterising the PDF at 300 dpi draws the PNG's pixels.
TEST(HpglRender, PngAndPdfPagesAreTheSameSheetWithMargins) {
  ASSERT_EQ(Shell("command -v pdftoppm >/dev/null 2>&1"), 0)
      << "pdftoppm (poppler-utils) is not installed";
  struct Case {
    const char* name;
    ChartSheet sheet;
    int width_px;
    int height_px;
  };
  const std::string dir = ScratchDir("sheets");
  const std::string plot = GoldenPlot("worked_example");
  for (const Case& c :
       {Case{"A4", {842, 595}, 3508, 2479}, Case{"letter", {792, 612}, 3300, 2550}}) {
    SCOPED_TRACE(c.name);
    WriteFile(dir + "/page.png", PngOf(plot, c.sheet));
    std::string pdf;
    WritePdfPage(ReadHpgl(plot), c.sheet, [&pdf](std::string_view b) { pdf += b; });
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_EQ(MediaBox(pdf), (std::vector<double>{c.sheet.width_pt, c.sheet.height_pt}));
    WriteFile(dir + "/page.pdf", pdf);
    ASSERT_EQ(Shell("pdftoppm -r 300 -png -gray -singlefile " + dir + "/page.pdf " + dir + "/pdf"),
              0);
    const testkit::Decoded png = testkit::ReadPng(dir + "/page.png");
    EXPECT_EQ(png.width, c.width_px);
    EXPECT_EQ(png.height, c.height_px);
    EXPECT_EQ(png.bit_depth, 1);
    const Ink ours = InkOf(png);
    const Ink poppler = InkOf(testkit::ReadPng(dir + "/pdf.png"));
    for (const Ink* ink : {&ours, &poppler}) {
      const int left = ink->x0, right = ink->width - 1 - ink->x1;
      const int top = ink->y0, bottom = ink->height - 1 - ink->y1;
      EXPECT_NEAR(left, right, 3);
      EXPECT_NEAR(top, bottom, 3);
      EXPECT_GE(std::min({left, right, top, bottom}), 74);
    }
    const Cover pdf_in_png = Covered(poppler, Widened(ours, 2), 0, 0);
    const Cover png_in_pdf = Covered(ours, Widened(poppler, 2), 0, 0);
    EXPECT_GE(pdf_in_png.share, 0.995);
    EXPECT_GE(png_in_pdf.share, 0.995);
    EXPECT_TRUE(pdf_in_png.bare_cells.empty()) << Joined(pdf_in_png.bare_cells);
    EXPECT_TRUE(png_in_pdf.bare_cells.empty()) << Joined(png_in_pdf.bare_cells);
  }
  std::filesystem::remove_all(dir);
}

/// The whole output of a command (its standard output and error, in one file), and its status.
struct Ran {
  int status;
  std::string output;
};
Ran RunIn(const std::string& dir, const std::string& command) {
  const int status = Shell(command + " >" + dir + "/output.txt 2>&1");
  return {status, testkit::ReadHostFile(dir + "/output.txt")};
}

// The PDF page is drawn as cairo drew it before the page was written directly: the pages cairo
// made then of these plots (tests/golden/pages) and the pages of today, both rasterised by
// poppler at 300 dpi, have the same ink within a pixel, in the same place on the same sheet.
TEST(HpglRender, PdfPageDrawsWhatTheCairoPageDrew) {
  ASSERT_EQ(Shell("command -v pdftoppm >/dev/null 2>&1"), 0)
      << "pdftoppm (poppler-utils) is not installed";
  struct Case {
    const char* plot;
    ChartSheet sheet;
    const char* cairo_page;
  };
  const std::string dir = ScratchDir("cairo");
  for (const Case& c : {Case{"worked_example", {842, 595}, "worked_example-a4.pdf"},
                        Case{"wide_span", {792, 612}, "wide_span-letter.pdf"}}) {
    SCOPED_TRACE(c.cairo_page);
    std::string pdf;
    WritePdfPage(ReadHpgl(GoldenPlot(c.plot)), c.sheet, [&pdf](std::string_view b) { pdf += b; });
    WriteFile(dir + "/ours.pdf", pdf);
    ASSERT_EQ(Shell("pdftoppm -r 300 -png -gray -singlefile " + dir + "/ours.pdf " + dir + "/ours"),
              0);
    ASSERT_EQ(
        Shell("pdftoppm -r 300 -png -gray -singlefile " +
              testkit::GoldenPath(std::string("pages/") + c.cairo_page) + " " + dir + "/cairo"),
        0);
    const Ink ours = InkOf(testkit::ReadPng(dir + "/ours.png"));
    const Ink cairo = InkOf(testkit::ReadPng(dir + "/cairo.png"));
    ASSERT_EQ(ours.width, cairo.width);
    ASSERT_EQ(ours.height, cairo.height);
    ASSERT_GT(cairo.count, 100000);
    EXPECT_NEAR(ours.count, cairo.count, cairo.count / 200) << "the amount of ink";
    EXPECT_NEAR(ours.x0, cairo.x0, 1);
    EXPECT_NEAR(ours.x1, cairo.x1, 1);
    EXPECT_NEAR(ours.y0, cairo.y0, 1);
    EXPECT_NEAR(ours.y1, cairo.y1, 1);
    const Cover ours_in_cairo = Covered(ours, Widened(cairo, 1), 0, 0);
    const Cover cairo_in_ours = Covered(cairo, Widened(ours, 1), 0, 0);
    EXPECT_GE(ours_in_cairo.share, 0.999);
    EXPECT_GE(cairo_in_ours.share, 0.999);
    EXPECT_TRUE(ours_in_cairo.bare_cells.empty()) << Joined(ours_in_cairo.bare_cells);
    EXPECT_TRUE(cairo_in_ours.bare_cells.empty()) << Joined(cairo_in_ours.bare_cells);
  }
  std::filesystem::remove_all(dir);
}

// Every PDF page is a well-formed document whatever it draws (a chart, a single dot of the pen,
// nothing): each cross-reference entry gives the offset its object starts at, startxref the
// table's, the stream's length its bytes; poppler reads it without a complaint, and rasterised it
// draws what the PNG page draws (a dot too: a round pen end on a stroke of no length).
TEST(HpglRender, PdfPageIsAWellFormedDocument) {
  ASSERT_EQ(Shell("command -v pdfinfo >/dev/null 2>&1"), 0)
      << "pdfinfo (poppler-utils) is not installed";
  struct Case {
    const char* name;
    std::string plot;
    bool ink;
  };
  const std::string dir = ScratchDir("document");
  for (const Case& c :
       {Case{"chart", GoldenPlot("stored_limits"), true},
        Case{"dots", "IN;SP1;PU;PA 2000,1500;PD 2000,1500;PU;PA 2400,1700;PD 2400,1700;PU;", true},
        Case{"nothing", "IN;SP1;PU;", false}}) {
    SCOPED_TRACE(c.name);
    std::string pdf;
    WritePdfPage(ReadHpgl(c.plot), {}, [&pdf](std::string_view b) { pdf += b; });
    ASSERT_EQ(pdf.substr(0, 9), "%PDF-1.4\n");
    ASSERT_GE(pdf.size(), 6u);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex(R"(startxref\n(\d+)\n%%EOF\n$)")));
    const std::size_t xref = std::stoul(m[1]);
    ASSERT_EQ(pdf.compare(xref, 9, "xref\n0 5\n"), 0) << "startxref " << xref;
    std::size_t entry = xref + 9 + 20;  // past the free entry
    // clang-format off
    for (int object = 1; object <= 4; ++object, entry += 20) {
      ASSERT_LE(entry + 20, pdf.size());
      ASSERT_EQ(pdf.substr(entry + 10, 10), " 00000 n \n") << "entry " << object;
      const std::size_t at = std::stoul(pdf.substr(entry, 10));
      const std::string start = std::to_string(object) + " 0 obj\n";
      EXPECT_EQ(pdf.compare(at, start.size(), start), 0) << "object " << object << " at " << at;
    }
    // clang-format on
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex(R"(/Length (\d+) >>\nstream\n)")));
    const std::size_t data = static_cast<std::size_t>(m.position(0) + m.length(0));
    EXPECT_EQ(pdf.compare(data + std::stoul(m[1]), 11, "\nendstream\n"), 0)
        << "the stream's length";
    WriteFile(dir + "/page.pdf", pdf);
    const Ran info = RunIn(dir, "pdfinfo " + dir + "/page.pdf");
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.output.find("rror"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("842 x 595 pts"), std::string::npos) << info.output;
    const Ran raster =
        RunIn(dir, "pdftoppm -r 300 -png -gray -singlefile " + dir + "/page.pdf " + dir + "/pdf");
    ASSERT_EQ(raster.status, 0);
    EXPECT_EQ(raster.output, "");
    WriteFile(dir + "/page.png", PngOf(c.plot));
    const Ink png = InkOf(testkit::ReadPng(dir + "/page.png"));
    const Ink poppler = InkOf(testkit::ReadPng(dir + "/pdf.png"));
    EXPECT_EQ(png.count > 0, c.ink);
    EXPECT_EQ(poppler.count > 0, c.ink);
    if (c.ink) {
      EXPECT_GE(Covered(poppler, Widened(png, 2), 0, 0).share, 0.99);
      EXPECT_GE(Covered(png, Widened(poppler, 2), 0, 0).share, 0.99);
    }
  }
  std::filesystem::remove_all(dir);
}

// A failing sink stops the page: the first failed write of either format is raised as it is.
TEST(HpglRender, SinkFailuresAreRaised) {
  const PlotDrawing d = ReadHpgl(GoldenPlot("worked_example"));
  for (const bool pdf : {false, true}) {
    SCOPED_TRACE(pdf ? "pdf" : "png");
    int writes = 0;
    const auto count = [&writes](std::string_view) { ++writes; };
    pdf ? WritePdfPage(d, {}, count) : WritePngPage(d, {}, count);
    ASSERT_GT(writes, 3);
    for (const int fail_at : {1, writes / 2, writes}) {
      SCOPED_TRACE(fail_at);
      int n = 0;
      const auto failing = [&](std::string_view) {
        if (++n == fail_at) throw std::runtime_error("the sink is full");
      };
      try {
        pdf ? WritePdfPage(d, {}, failing) : WritePngPage(d, {}, failing);
        ADD_FAILURE() << "no failure raised";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the sink is full");
      }
    }
  }
}

}  // namespace
}  // namespace tv::standins
