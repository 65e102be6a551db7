// The printer: the character stream, print-screen of text and graphics screens, a printer that
// cannot be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/printer.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/png_read.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

class PrinterTest : public ::testing::Test {
 protected:
  testkit::WorkDir dir;
  SpoolPrinter printer{Settings::FromValues({{"printer_dir", dir.path() + "/PRINT"}})};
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
  for (std::size_t p = out.find("\r\n"); p != std::string::npos; p = out.find("\r\n", p + 2)) ++lines;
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
      if ((pixels[static_cast<std::size_t>(y) * 720 + static_cast<std::size_t>(x)] > 127) != s.canvas().Get(x, y))
        ++differences;
  EXPECT_EQ(differences, 0);
  printer.PrintScreen(s);
  EXPECT_TRUE(fs::exists(dir.path() + "/PRINT/SCREEN-0002.png"));
}

TEST_F(PrinterTest, UnwritablePrinterIsADeviceFault) {
  dir.Write("NOTADIR", "x");
  SpoolPrinter broken(Settings::FromValues({{"printer_dir", dir.path() + "/NOTADIR"}}));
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
                                           {"printer_command", "cp -t " + dir.path() + "/PRINT"}}));
  fs::create_directories(dir.path() + "/PRINT");
  to_cp.PrintFile(dir.path() + "/page.png");
  EXPECT_EQ(dir.Read("PRINT/page.png"), "data");
  SpoolPrinter failing(Settings::FromValues({{"printer_command", "false"}}));
  EXPECT_THROW(failing.PrintFile(dir.path() + "/page.png"), SystemError);
}

}  // namespace
}  // namespace tv
