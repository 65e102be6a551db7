// The printer: the character stream, print-screen of text and graphics screens, a printer that
// cannot be written; the print position with its column tab and line continuation, carried from
// one program to the next; each print job one PDF document with its text and pictures in order;
// printer failures through the row-25 scheme, and the job file that survives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "foundation/errors.h"
#include "platform/cairo_loader.h"
#include "platform/child_process.h"
#include "platform/print_document.h"
#include "platform/printer.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/pdf_read.h"
#include "tests/testkit/png_read.h"
#include "tests/testkit/program_controls.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

class PrinterTest : public ::testing::Test {
 protected:
  testkit::WorkDir dir;
  SpoolPrinter printer{
      Settings::FromValues({{"printer_dir", dir.path() + "/PRINT"}, {"work_dir", dir.path()}})};
};

TEST_F(PrinterTest, StreamKeepsTabsFormFeedAndByte18) {
  printer.Write("A\tB\r\n");
  printer.Write(std::string("\x12\x0c", 2));
  EXPECT_EQ(dir.Read("PRINT/PRINTER.TXT"), "A\tB\r\n\x12\x0c");
}

// The stream never writes through a link in its place: the link gives way to the printer's own
// file and the file it pointed to keeps its bytes.
TEST_F(PrinterTest, StreamReplacesASymlinkInsteadOfWritingThroughIt) {
  dir.Write("elsewhere.txt", "KEEP");
  fs::create_directories(dir.path() + "/PRINT");
  fs::create_symlink(dir.path() + "/elsewhere.txt", dir.path() + "/PRINT/PRINTER.TXT");
  printer.Write("A\r\n");
  printer.Write("B\r\n");
  EXPECT_EQ(dir.Read("elsewhere.txt"), "KEEP");
  EXPECT_FALSE(fs::is_symlink(dir.path() + "/PRINT/PRINTER.TXT"));
  EXPECT_EQ(dir.Read("PRINT/PRINTER.TXT"), "A\r\nB\r\n");
}

TEST_F(PrinterTest, TextScreenPrintsAsItsLines) {
  Screen s;
  s.PrintAt(1, 1, "\xC9\xCD\xBB");
  s.PrintAt(3, 5, "CP. INDEX :  1.333");
  printer.PrintScreen(s);
  std::string out = dir.Read("PRINT/PRINTER.TXT");
  // 25 lines ended by CR LF, trailing blanks dropped, PC bytes as they are.
  EXPECT_EQ(out.substr(0, 7), "\xC9\xCD\xBB\r\n\r\n");
  EXPECT_EQ(out.substr(7, 24), "    CP. INDEX :  1.333\r\n");
  std::size_t lines = 0;
  for (std::size_t p = out.find("\r\n"); p != std::string::npos; p = out.find("\r\n", p + 2))
    ++lines;
  EXPECT_EQ(lines, 25u);
}

TEST_F(PrinterTest, GraphicsScreenPrintsAsAPngOfItsPixels) {
  Screen s;
  s.SetMode(ScreenMode::kHercules);
  s.Line(0, 0, 719, 347);
  s.PrintAt(2, 2, "X");
  printer.PrintScreen(s);
  std::string path = dir.path() + "/PRINT/SCREEN-0001.png";
  ASSERT_TRUE(fs::exists(path));
  testkit::Decoded image = testkit::ReadPng(path);
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 348);
  ASSERT_EQ(image.channels(), 1);
  const std::vector<unsigned char>& pixels = image.samples;
  int differences = 0;
  for (int y = 0; y < 348; ++y)
    for (int x = 0; x < 720; ++x)
      if ((pixels[static_cast<std::size_t>(y) * 720 + static_cast<std::size_t>(x)] > 127) !=
          s.canvas().Get(x, y))
        ++differences;
  EXPECT_EQ(differences, 0);
  printer.PrintScreen(s);
  EXPECT_TRUE(fs::exists(dir.path() + "/PRINT/SCREEN-0002.png"));
}

TEST_F(PrinterTest, UnwritablePrinterIsADeviceFault) {
  dir.Write("NOTADIR", "x");
  SpoolPrinter broken(
      Settings::FromValues({{"printer_dir", dir.path() + "/NOTADIR"}, {"work_dir", dir.path()}}));
  try {
    broken.Write("X");
    FAIL() << "no error";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kDeviceFault);
  }
}

TEST_F(PrinterTest, FinishedFilesGoToThePrinterCommand) {
  dir.Write("page.png", "data");
  SpoolPrinter to_cp(Settings::FromValues({{"printer_dir", dir.path() + "/PRINT"},
                                           {"work_dir", dir.path()},
                                           {"printer_command", "cp -t " + dir.path() + "/PRINT"}}));
  fs::create_directories(dir.path() + "/PRINT");
  to_cp.PrintFile(dir.path() + "/page.png");
  EXPECT_EQ(dir.Read("PRINT/page.png"), "data");
  SpoolPrinter failing(
      Settings::FromValues({{"printer_command", "false"}, {"work_dir", dir.path()}}));
  EXPECT_THROW(failing.PrintFile(dir.path() + "/page.png"), SystemError);
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

namespace fs = std::filesystem;

Settings PrintSettings(const testkit::WorkDir& dir, std::map<std::string, std::string> more = {}) {
  more["printer_dir"] = dir.path() + "/PRINT";
  more["work_dir"] = dir.path();
  return Settings::FromValues(std::move(more));
}

// The documents of finished jobs in the printer folder, in name order.
std::vector<std::string> Documents(const testkit::WorkDir& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir.path() + "/PRINT")) return out;
  for (const auto& e : fs::directory_iterator(dir.path() + "/PRINT")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("JOB-", 0) == 0 && e.path().extension() == ".pdf")
      out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The sheet's layout: 80 columns and 66 lines inside half-inch margins of an A4 sheet.
constexpr double kMargin = 36;
constexpr double kAdvance = (595.276 - 2 * kMargin) / 80;
constexpr double kPitch = (841.890 - 2 * kMargin) / 66;

int ColumnOf(const testkit::PdfWord& w) {
  return static_cast<int>((w.x - kMargin) / kAdvance + 0.5) + 1;
}
int LineOf(const testkit::PdfWord& w) {
  return static_cast<int>(((w.y + w.y_end) / 2 - kMargin) / kPitch) + 1;
}

const testkit::PdfWord* FindWord(const std::vector<testkit::PdfWord>& words,
                                 const std::string& text) {
  for (const auto& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

// ---- the print position ---------------------------------------------------------------------

struct TabCase {
  const char* name;
  std::string before;  // sent first
  int tab;             // then tab to this column
  std::string sent;    // what the tab sends
  int column;          // the position afterwards
};

class TabRule : public ::testing::TestWithParam<TabCase> {};

TEST_P(TabRule, SendsWhatThePositionNeeds) {
  const TabCase& c = GetParam();
  testkit::WorkDir dir;
  SpoolPrinter printer(PrintSettings(dir));
  printer.Write(c.before);
  const std::string stream = dir.Read("PRINT/PRINTER.TXT");
  printer.Tab(c.tab);
  EXPECT_EQ(dir.Read("PRINT/PRINTER.TXT").substr(stream.size()), c.sent);
  EXPECT_EQ(printer.column(), c.column);
}

const std::string k80(80, 'x');

INSTANTIATE_TEST_SUITE_P(
    Printer, TabRule,
    ::testing::Values(TabCase{"left_of_the_column", "AB", 5, "  ", 5},
                      TabCase{"at_the_column", "ABCD", 5, "", 5},
                      TabCase{"right_of_the_column", "ABCDEF", 5, "\r\n    ", 5},
                      TabCase{"one_right_of_column_one", "A", 1, "\r\n", 1},
                      TabCase{"after_a_line_end", "ABCDEF\r\n", 3, "  ", 3},
                      TabCase{"after_a_form_feed", "ABCDEF\f", 3, "  ", 3},
                      TabCase{"byte_18_takes_no_column",
                              "\x12"
                              "AB",
                              3, "", 3},
                      TabCase{"printer_tab_stop_counts", "\tA", 10, "", 10},
                      TabCase{"full_line", k80, 48, "\r\n" + std::string(47, ' '), 48},
                      TabCase{"column_past_80_is_80", "AB", 200, std::string(77, ' '), 80},
                      TabCase{"column_below_1_is_1", "AB", 0, "\r\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineCase {
  const char* name;
  std::string sent;
  std::string printed;  // the stream as printed
  int column;
};

class LineContinuation : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineContinuation, LongerLinesGoOnTheNext) {
  const LineCase& c = GetParam();
  testkit::WorkDir dir;
  SpoolPrinter printer(PrintSettings(dir));
  printer.Write(c.sent);
  EXPECT_EQ(dir.Read("PRINT/PRINTER.TXT"), c.printed);
  EXPECT_EQ(printer.column(), c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Printer, LineContinuation,
    ::testing::Values(LineCase{"eighty_fill_the_line", k80, k80, 81},
                      LineCase{"eighty_then_line_end", k80 + "\r\n", k80 + "\r\n", 1},
                      LineCase{"the_81st_starts_the_next", k80 + "ABC", k80 + "\r\nABC", 4},
                      LineCase{"a_hundred_sixty_five", k80 + k80 + "Z",
                               k80 + "\r\n" + k80 + "\r\nZ", 2},
                      LineCase{"a_tab_of_the_full_line", k80 + "\tA", k80 + "\r\n\tA", 10},
                      LineCase{"control_bytes_take_no_column",
                               std::string(79, 'x') + "\x12\x0e"
                                                      "AB",
                               std::string(79, 'x') + "\x12\x0e"
                                                      "A\r\nB",
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

// A summary line: the calling program prints its columns and starts the next program, which
// tabs on from where the first one left the line.
TEST(PrintPosition, CarriesOverToTheNextProgram) {
  testkit::WorkDir dir;
  {
    SpoolPrinter caller(PrintSettings(dir));
    caller.Write("PART-1");
    caller.Tab(20);
    caller.Write("BORE");
  }
  SpoolPrinter next(PrintSettings(dir));
  EXPECT_EQ(next.column(), 24);
  next.Tab(48);
  next.Write("A R");
  next.Tab(52);
  next.Write(" 1.333\r\n");
  EXPECT_EQ(next.column(), 1);
  SpoolPrinter last(PrintSettings(dir));
  last.Write("PART-2\r\n\f");
  ASSERT_EQ(Documents(dir).size(), 1u);
  EXPECT_FALSE(dir.Exists("PRINT/OPENJOB.DAT"));
  const auto words = testkit::PdfWords(Documents(dir)[0]);
  EXPECT_EQ(testkit::PdfText(words), "PART-1 BORE A R 1.333\nPART-2\n");
  struct Place {
    const char* word;
    int line, column;
  };
  for (const Place& p : {Place{"PART-1", 1, 1}, Place{"BORE", 1, 20}, Place{"A", 1, 48},
                         Place{"R", 1, 50}, Place{"1.333", 1, 53}, Place{"PART-2", 2, 1}}) {
    const testkit::PdfWord* w = FindWord(words, p.word);
    ASSERT_NE(w, nullptr) << p.word;
    EXPECT_EQ(LineOf(*w), p.line) << p.word;
    EXPECT_EQ(ColumnOf(*w), p.column) << p.word;
  }
}

// Printers that take turns on one open job, each keeping its files open, see each other's lines,
// and one whose job file was replaced under it (the same bytes in a new file) writes on into the
// file the name gives, not into the one it held.
TEST(PrintPosition, PrintersTakingTurnsAndAReplacedJobFile) {
  testkit::WorkDir dir;
  SpoolPrinter a(PrintSettings(dir));
  SpoolPrinter b(PrintSettings(dir));
  a.Write("A1");
  b.Tab(10);
  b.Write("B1");
  EXPECT_EQ(a.column(), 12);
  a.Write(" A2");
  b.Write(" B2");
  const std::string job = dir.path() + "/PRINT/OPENJOB.DAT";
  fs::copy_file(job, job + ".copy");
  fs::rename(job + ".copy", job);
  a.Write(" A3");
  a.Write(" A4\r\n\f");
  ASSERT_EQ(Documents(dir).size(), 1u);
  EXPECT_EQ(testkit::PdfText(testkit::PdfWords(Documents(dir)[0])), "A1 B1 A2 B2 A3 A4\n");
  EXPECT_EQ(dir.Read("PRINT/PRINTER.TXT"), "A1       B1 A2 B2 A3 A4\r\n\f");
}

// ---- documents ------------------------------------------------------------------------------

TEST(PrintJob, LongLineAndByte18InTheDocument) {
  testkit::WorkDir dir;
  SpoolPrinter printer(PrintSettings(dir));
  printer.Write("\x12" + std::string(78, '-') +
                "ABCD\r\n\x12"
                "END\f");
  ASSERT_EQ(Documents(dir).size(), 1u);
  const auto words = testkit::PdfWords(Documents(dir)[0]);
  EXPECT_EQ(testkit::PdfText(words), std::string(78, '-') + "AB\nCD\nEND\n");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(ColumnOf(words[0]), 1);
  EXPECT_EQ(ColumnOf(words[1]), 1);
  EXPECT_EQ(LineOf(words[1]), 2);
  EXPECT_EQ(LineOf(words[2]), 3);
}

Screen FilledHercules() {
  Screen s;
  s.SetMode(ScreenMode::kHercules);
  s.FillRect(0, 0, 719, 347);
  return s;
}

// Rows of a sheet (72 dpi) whose middle pixel is black.
std::pair<int, int> BlackBand(const testkit::Decoded& sheet) {
  int first = -1, last = -1;
  for (int y = 0; y < sheet.height; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * sheet.width + sheet.width / 2;
    if (sheet.samples[at * static_cast<std::size_t>(sheet.channels())] < 64) {
      if (first < 0) first = y;
      last = y;
    }
  }
  return {first, last};
}

// A report's text, its plot and the text after it: one document, in that order, the plot on lines
// of its own, although the job was begun by one program and finished by the next.
TEST(PrintJob, TextAndHardCopyInOrderAcrossProgramStarts) {
  testkit::WorkDir dir;
  {
    SpoolPrinter report(PrintSettings(dir));
    report.Write("HEADING\r\nBEFORE");
    report.PrintScreen(FilledHercules());
    EXPECT_EQ(report.column(), 1);
    EXPECT_TRUE(Documents(dir).empty()) << "the job is still open";
  }
  SpoolPrinter next(PrintSettings(dir));
  next.Write("AFTER\r\n\f");
  const std::vector<std::string> docs = Documents(dir);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(dir.Read("PRINT/PRINTER.TXT"), "HEADING\r\nBEFORE\r\nAFTER\r\n\f");
  EXPECT_EQ(testkit::PdfPages(docs[0]), 1);
  const std::vector<testkit::PdfImage> images = testkit::PdfImages(docs[0]);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 720);
  EXPECT_EQ(images[0].height, 348);
  const auto words = testkit::PdfWords(docs[0]);
  EXPECT_EQ(testkit::PdfText(words), "HEADING\nBEFORE\nAFTER\n");
  const testkit::PdfWord* before = FindWord(words, "BEFORE");
  const testkit::PdfWord* after = FindWord(words, "AFTER");
  ASSERT_TRUE(before != nullptr && after != nullptr);
  const auto [top, bottom] = BlackBand(testkit::PdfPageGrey(docs[0], 1, dir.path()));
  ASSERT_GE(top, 0) << "no picture on the sheet";
  EXPECT_LT(before->y_end, top + 1);
  EXPECT_GT(after->y, bottom);
  // 720 pixels at 150 dpi across and as high as a 4:3 screen, on the lines below BEFORE.
  EXPECT_NEAR(bottom - top + 1, 720 * 72 / 150.0 * 0.75, 2);
  EXPECT_NEAR(top, kMargin + 2 * kPitch, 1.5);
  EXPECT_EQ(LineOf(*after), 2 + 23 + 1);
}

// On paper the lit pixels of the screen are black dots and the dark ones the white of the paper.
TEST(PrintJob, HardCopyIsTheScreenInInk) {
  testkit::WorkDir dir;
  Screen s;
  s.SetMode(ScreenMode::kHercules);
  s.Line(0, 0, 719, 347);
  s.PrintAt(2, 2, "X");
  SpoolPrinter printer(PrintSettings(dir));
  printer.PrintScreen(s);
  printer.Write("\f");
  ASSERT_EQ(Documents(dir).size(), 1u);
  const testkit::Decoded image = testkit::PdfFirstImage(Documents(dir)[0], dir.path());
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 348);
  const std::size_t step = image.samples.size() / (720u * 348u);
  int differences = 0;
  for (int y = 0; y < 348; ++y)
    for (int x = 0; x < 720; ++x)
      if ((image.samples[(static_cast<std::size_t>(y) * 720 + x) * step] < 128) !=
          s.canvas().Get(x, y))
        ++differences;
  EXPECT_EQ(differences, 0);
}

struct SheetCase {
  const char* name;
  int lines_before;  // lines of text, then a hard copy, then one line
  int pages;
  int picture_page;
};

class Sheets : public ::testing::TestWithParam<SheetCase> {};

TEST_P(Sheets, SixtySixLinesAndAPictureThatFits) {
  const SheetCase& c = GetParam();
  testkit::WorkDir dir;
  SpoolPrinter printer(PrintSettings(dir));
  std::string text;
  for (int i = 1; i <= c.lines_before; ++i) text += "LINE" + std::to_string(i) + "\r\n";
  printer.Write(text);
  if (c.picture_page > 0) printer.PrintScreen(FilledHercules());
  printer.Write("LAST\f");
  ASSERT_EQ(Documents(dir).size(), 1u);
  const std::string doc = Documents(dir)[0];
  EXPECT_EQ(testkit::PdfPages(doc), c.pages);
  const auto images = testkit::PdfImages(doc);
  if (c.picture_page > 0) {
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].page, c.picture_page);
  }
  const auto words = testkit::PdfWords(doc);
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.back().text, "LAST");
  EXPECT_EQ(words.back().page, c.pages);
}

INSTANTIATE_TEST_SUITE_P(Printer, Sheets,
                         ::testing::Values(SheetCase{"sixty_six_lines_fill_a_sheet", 66, 2, 0},
                                           SheetCase{"sixty_five_and_one", 65, 1, 0},
                                           SheetCase{"picture_fits_below_the_text", 42, 1, 1},
                                           SheetCase{"picture_goes_to_the_next_sheet", 44, 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A text screen's hard copy is its lines of text, on lines of their own, and searchable in the
// document.
TEST(PrintJob, TextScreenHardCopyStartsOnItsOwnLine) {
  testkit::WorkDir dir;
  Screen s;
  s.PrintAt(1, 3, "FILE STRUCTURE");
  s.PrintAt(25, 1, "\xC8\xCD\xBC");
  SpoolPrinter printer(PrintSettings(dir));
  printer.Write("TITLE");
  printer.PrintScreen(s);
  printer.Write("\f");
  const std::string stream = dir.Read("PRINT/PRINTER.TXT");
  EXPECT_EQ(stream.substr(0, 25), "TITLE\r\n  FILE STRUCTURE\r\n");
  EXPECT_EQ(stream.substr(stream.size() - 6), "\xC8\xCD\xBC\r\n\f");
  ASSERT_EQ(Documents(dir).size(), 1u);
  const auto words = testkit::PdfWords(Documents(dir)[0]);
  EXPECT_EQ(testkit::PdfText(words), "TITLE\nFILE STRUCTURE\n\u255A\u2550\u255D\n");
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(ColumnOf(words[1]), 3);
  EXPECT_EQ(LineOf(words[3]), 26);
  EXPECT_TRUE(testkit::PdfImages(Documents(dir)[0]).empty());
}

TEST(PrintJob, NothingOnPaperMakesNoDocument) {
  testkit::WorkDir dir;
  SpoolPrinter printer(PrintSettings(dir));
  printer.Write("\f");
  printer.Write("   \r\n\x12\f");
  EXPECT_TRUE(Documents(dir).empty());
  EXPECT_FALSE(dir.Exists("PRINT/OPENJOB.DAT"));
  printer.Write("X\f\f");
  EXPECT_EQ(Documents(dir).size(), 1u);
}

TEST(PrintJob, DocumentGoesToThePrinterCommand) {
  testkit::WorkDir dir;
  fs::create_directories(dir.path() + "/TAKEN");
  SpoolPrinter printer(PrintSettings(dir, {{"printer_command", "cp -t " + dir.path() + "/TAKEN"}}));
  printer.Write("REPORT\r\n");
  EXPECT_TRUE(fs::is_empty(dir.path() + "/TAKEN")) << "handed over before its form feed";
  printer.Write("\f");
  ASSERT_EQ(Documents(dir).size(), 1u);
  EXPECT_EQ(dir.Read("TAKEN/JOB-0001.pdf"), dir.Read("PRINT/JOB-0001.pdf"));
}

// The text is set in DejaVu Sans Mono, embedded, its 80 columns filling the line between the
// margins; the PC characters outside ASCII (box lines, shades, the pound sign, mu) come from the
// same font. The font is read from its file: a fontconfig configuration that knows no font at all
// changes nothing.
TEST(PrintJob, TextIsSetInTheEmbeddedMonospacedFontAcrossTheLine) {
  testkit::WorkDir dir;
  dir.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  ::setenv("FONTCONFIG_FILE", (dir.path() + "/fonts.conf").c_str(), 1);
  SpoolPrinter printer(PrintSettings(dir));
  printer.Write(std::string(80, 'M') + "\r\n\xc9\xcd\xbb \xb0\xb1\xb2 \x9c\xe6\f");
  ::unsetenv("FONTCONFIG_FILE");
  ASSERT_EQ(Documents(dir).size(), 1u);
  const std::string pdf = Documents(dir)[0];
  const std::string listing = dir.path() + "/fonts.txt";
  ASSERT_EQ(RunTool({"pdffonts", pdf}, listing), 0);
  std::istringstream lines(testkit::ReadHostFile(listing));
  std::string line;
  std::vector<std::string> fonts;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, rest;
    fields >> name;
    const std::size_t tag = name.find('+');
    if (tag == std::string::npos) continue;  // the heading
    fonts.push_back(name.substr(tag + 1));
    EXPECT_NE(line.find(" yes yes "), std::string::npos) << "not embedded as a subset: " << line;
  }
  ASSERT_FALSE(fonts.empty());
  for (const std::string& font : fonts) EXPECT_EQ(font, "DejaVuSansMono");
  const auto words = testkit::PdfWords(pdf);
  ASSERT_EQ(words.size(), 4u);
  EXPECT_NEAR(words[0].x, kMargin, 0.5);
  EXPECT_NEAR(words[0].x_end, 595.276 - kMargin, 0.5);
  EXPECT_EQ(words[1].text, "\u2554\u2550\u2557");
  EXPECT_EQ(words[3].text, "\u00a3\u00b5");
}

TEST(PrintJob, LetterPaper) {
  testkit::WorkDir dir;
  SpoolPrinter printer(PrintSettings(dir, {{"paper", "Letter"}}));
  printer.Write("X\f");
  ASSERT_EQ(Documents(dir).size(), 1u);
  const testkit::Decoded sheet = testkit::PdfPageGrey(Documents(dir)[0], 1, dir.path());
  EXPECT_EQ(sheet.width, 612);
  EXPECT_EQ(sheet.height, 792);
}

// ---- the job file ---------------------------------------------------------------------------

struct JobFileCase {
  const char* name;
  std::string content;   // OPENJOB.DAT before the printer is used
  int column;            // the position it gives
  bool set_aside;        // kept as OPENJOB-DAMAGED-0001.DAT
  std::string document;  // the text of the document after "END\f"
};

class JobFile : public ::testing::TestWithParam<JobFileCase> {};

TEST_P(JobFile, IsReadAsFarAsItIsWhole) {
  const JobFileCase& c = GetParam();
  testkit::WorkDir dir;
  dir.Write("PRINT/OPENJOB.DAT", c.content);
  SpoolPrinter printer(PrintSettings(dir));
  EXPECT_EQ(printer.column(), c.column);
  EXPECT_EQ(dir.Exists("PRINT/OPENJOB-DAMAGED-0001.DAT"), c.set_aside);
  if (c.set_aside) {
    EXPECT_EQ(dir.Read("PRINT/OPENJOB-DAMAGED-0001.DAT"), c.content);
  }
  printer.Write("END\f");
  ASSERT_EQ(Documents(dir).size(), 1u);
  EXPECT_EQ(testkit::PdfText(testkit::PdfWords(Documents(dir)[0])), c.document);
}

const std::string kHead(kPrintJobHeader);

INSTANTIATE_TEST_SUITE_P(
    Printer, JobFile,
    ::testing::Values(
        JobFileCase{"whole", kHead + "T5:ABC\r\n\nT2:DE\n", 3, false, "ABC\nDEEND\n"},
        JobFileCase{"last_record_cut_short", kHead + "T2:AB\nT9:CD", 3, false, "ABEND\n"},
        JobFileCase{"cut_in_a_length", kHead + "T2:AB\nT1", 3, false, "ABEND\n"},
        JobFileCase{"header_cut_short", kHead.substr(0, 4), 1, false, "END\n"},
        JobFileCase{"not_a_job_file", "hello\r\n", 1, true, "END\n"},
        JobFileCase{"record_without_its_end", kHead + "T2:ABXT1:C\n", 1, true, "END\n"},
        JobFileCase{"unknown_record", kHead + "Q1:A\n", 1, true, "END\n"},
        JobFileCase{"length_with_a_leading_zero", kHead + "T02:AB\n", 1, true, "END\n"},
        JobFileCase{"empty_text", kHead + "T0:\nT2:AB\n", 3, false, "ABEND\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The job file is never read or written through a link put in its place.
TEST(JobFileLink, IsSetAsideNotFollowed) {
  testkit::WorkDir dir;
  dir.Write("secret.txt", kHead + "T6:SECRET\n");
  fs::create_directories(dir.path() + "/PRINT");
  fs::create_symlink(dir.path() + "/secret.txt", dir.path() + "/PRINT/OPENJOB.DAT");
  SpoolPrinter printer(PrintSettings(dir));
  printer.Write("MINE\f");
  EXPECT_EQ(dir.Read("secret.txt"), kHead + "T6:SECRET\n");
  ASSERT_EQ(Documents(dir).size(), 1u);
  EXPECT_EQ(testkit::PdfText(testkit::PdfWords(Documents(dir)[0])), "MINE\n");
}

// ---- printer failures -----------------------------------------------------------------------

// Fails the operations of one kind, `failures` times, with an error number.
struct PrinterInjector {
  PrintOp op;
  int number;
  int failures;
  int calls = 0;
  PrinterFaultHook hook() {
    return [this](PrintOp o) {
      if (o != op) return 0;
      ++calls;
      return failures-- > 0 ? number : 0;
    };
  }
};

struct FailureCase {
  const char* name;
  PrintOp op;
  int number;
  const char* message;  // row 25
  int asked;            // how often the hook is asked about the operation's kind
};

class PrinterFailure : public ::testing::TestWithParam<FailureCase> {};

// A hard copy and its form feed as a program prints them, each step guarded by the row-25 trap:
// the failure shows its message, F10 retries, and the report comes out once.
TEST_P(PrinterFailure, ShowsRow25AndRetriesWithF10) {
  const FailureCase& c = GetParam();
  testkit::WorkDir dir;
  PrinterInjector inj{c.op, c.number, 1};
  Profile profile;
  profile.DisplayType = "C";
  const testkit::RunResult r = dir.Run(
      [&](Platform& p) {
        p.printer->SetFaultHook(inj.hook());
        Row25Trap trap(p, profile);
        TrapSlot slot;
        slot.Install(&trap);
        Guard(slot, 1, [&] { p.printer->Write("REPORT"); });
        Guard(slot, 2, [&] { p.printer->PrintScreen(FilledHercules()); });
        Guard(slot, 3, [&] { p.printer->Write("\f"); });
        return 0;
      },
      "x<F10>");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(testkit::RunResult::Row(r.snapshots[0], 25).substr(0, std::string(c.message).size()),
            c.message);
  EXPECT_EQ(inj.calls, c.asked);
  ASSERT_EQ(Documents(dir).size(), 1u);
  EXPECT_EQ(testkit::PdfImages(Documents(dir)[0]).size(), 1u);
  EXPECT_EQ(testkit::PdfText(testkit::PdfWords(Documents(dir)[0])), "REPORT\n");
  EXPECT_EQ(dir.Read("PRINT/PRINTER.TXT"), "REPORT\r\n\f");
}

INSTANTIATE_TEST_SUITE_P(
    Printer, PrinterFailure,
    ::testing::Values(FailureCase{"off_line_at_the_text", PrintOp::kWrite, err::kDeviceFault,
                                  "DEVICE ERROR, CORRECT AND PRESS <F10>", 3},
                      FailureCase{"out_of_paper_at_the_hard_copy", PrintOp::kHardCopy,
                                  err::kOutOfPaper, "OUT OF PAPER, CORRECT AND PRESS <F10>", 2},
                      FailureCase{"off_line_at_the_form_feed", PrintOp::kHandOver,
                                  err::kDeviceFault, "DEVICE ERROR, CORRECT AND PRESS <F10>", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A printer command that refuses the document: the job stays open, whole, and no document is left
// behind, until the form feed is sent again to a printer that takes it.
TEST(PrinterFailure, RefusedDocumentKeepsTheJobOpen) {
  testkit::WorkDir dir;
  SpoolPrinter refusing(PrintSettings(dir, {{"printer_command", "false"}}));
  refusing.Write("REPORT\r\n");
  const std::string job = dir.Read("PRINT/OPENJOB.DAT");
  try {
    refusing.Write("MORE\f");
    FAIL() << "no error";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kDeviceFault);
  }
  EXPECT_TRUE(Documents(dir).empty());
  EXPECT_EQ(dir.Read("PRINT/OPENJOB.DAT"), job);
  EXPECT_EQ(refusing.column(), 1);
  SpoolPrinter taking(PrintSettings(dir, {{"printer_command", "true"}}));
  taking.Write("MORE\f");
  ASSERT_EQ(Documents(dir).size(), 1u);
  EXPECT_EQ(testkit::PdfText(testkit::PdfWords(Documents(dir)[0])), "REPORT\nMORE\n");
  EXPECT_FALSE(dir.Exists("PRINT/OPENJOB.DAT"));
}

// cairo is taken at the first print job: a library that is not there, or is not cairo, is a device
// fault that says which library and why, the same at a second try.
struct CairoCase {
  const char* name;
  const char* library;
  const char* why;  // in the message after the library's name
};
class CairoLibrary : public ::testing::TestWithParam<CairoCase> {};

TEST_P(CairoLibrary, ThatCannotBeUsedIsADeviceFault) {
  // clang-format off
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      LoadCairo(GetParam().library);
      FAIL() << "no error";
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), err::kDeviceFault);
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("Device fault: print job document: " + std::string(GetParam().library) +
                                  " cannot be used: ", 0), 0u) << message;
      EXPECT_NE(message.find(GetParam().why), std::string::npos) << message;
    }
  }
  // clang-format on
}

INSTANTIATE_TEST_SUITE_P(
    Printer, CairoLibrary,
    ::testing::Values(CairoCase{"missing", "libtv-no-such-library.so.0", "No such file"},
                      CairoCase{"not_cairo", "libz.so.1", "it lacks cairo_create"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CairoLibrary, IsLoadedOnceWithEveryFunction) {
  const CairoFunctions& cairo = Cairo();
  EXPECT_EQ(&Cairo(), &cairo);
  EXPECT_NE(cairo.pdf_surface_set_metadata, nullptr);
  EXPECT_STREQ(cairo.status_to_string(CAIRO_STATUS_NO_MEMORY), "out of memory");
}

}  // namespace
}  // namespace tv
