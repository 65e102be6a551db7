// PNG output of the screen: the images are decoded again with libpng and compared pixel by pixel
// with the screen they were made from.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/png.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/png_read.h"

namespace tv {
namespace {

using testkit::Decoded;
using testkit::ReadPng;

// Draws screens or fills raw sample buffers, writes them through WriteScreenPng or WritePng, and
// checks size, bit depth, colour type and samples of what ReadPng returns. The remaining tests
// pass bad sizes or unwritable paths and check the exception. The fixture gives each test its own
// work folder; dir_ is built from work_, so work_ has to stay declared first.
class PngTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  testkit::WorkDir work_;
  std::filesystem::path dir_{work_.path()};
};

// A plot like the result screens draw: frame, dotted grid, bars, points and labels.
void DrawResultScreen(Screen& screen) {
  screen.Rect(31, 217, 355, 329);
  screen.SetDash(0x8888);
  screen.Line(100, 329, 100, 217);
  // A dash pattern stays in force until the next SetDash, so 0xFFFF has to come back before the
  // solid diagonal below.
  screen.SetDash(0xAAAA);
  screen.Line(31.5, 250.5, 355.5, 250.5);
  screen.SetDash(0xFFFF);
  screen.FillRect(200, 300, 220, 329);
  screen.Line(31, 217, 355, 329);
  screen.PSet(700, 10);
  screen.DrawText(1, 1, "\xC9\xCD\xCD HISTOGRAM \xCD\xCD\xBB");
  // The space after \xDB also ends the hex escape; without it the E would be read as another hex
  // digit.
  screen.DrawText(25, 70, "\xDB END");
}

TEST_F(PngTest, GraphicsScreensRoundTripAsOneBitGrey) {
  for (ScreenMode mode : {ScreenMode::kHercules, ScreenMode::kCga640}) {
    Screen screen;
    screen.SetMode(mode);
    DrawResultScreen(screen);
    std::string path = PathOf("graphics.png");
    // Both modes write the same path, so the second pass also needs the first image to be
    // replaced.
    WriteScreenPng(screen, path);
    Decoded png = ReadPng(path);
    ASSERT_EQ(png.width, screen.canvas().width());
    ASSERT_EQ(png.height, screen.canvas().height());
    EXPECT_EQ(png.bit_depth, 1);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_GRAY);
    // The decoded image has one byte per pixel even at bit depth 1; this size check guards the
    // indexing below.
    ASSERT_EQ(png.samples.size(), static_cast<std::size_t>(png.width) * png.height);
    int lit = 0, mismatches = 0;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) {
        std::uint8_t v = png.samples[static_cast<std::size_t>(y) * png.width + x];
        bool on = screen.canvas().Get(x, y);
        lit += on;
        if (v != (on ? 255 : 0)) ++mismatches;
      }
    // Two blank images would match as well, so enough lit pixels must exist for the comparison to
    // mean anything.
    EXPECT_GT(lit, 500);
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(PngTest, TextScreenIsRenderedInItsColours) {
  Screen screen;
  screen.SetColour(15, 9);
  // Clear fills the screen with background 9, the light blue expected in each cell not printed
  // afterwards.
  screen.Clear();
  screen.SetColour(14, 1);
  screen.PrintAt(1, 1, "A\xCD");
  screen.SetColour(0, 7);
  // This is the last cell of the screen; a scroll after printing it would move row 1 and fail the
  // comparison.
  screen.PrintAt(25, 80, "\xDB");
  std::string path = PathOf("text.png");
  WriteScreenPng(screen, path);
  Decoded png = ReadPng(path);
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 400);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
  ASSERT_EQ(png.samples.size(), 640u * 400u * 3u);

  const BitmapFont& font = ScreenFont(16);
  auto pixel = [&](int x, int y) {
    // Three bytes per pixel, row by row: pixel (8, 0) starts at byte 24.
    std::size_t at = (static_cast<std::size_t>(y) * 640 + x) * 3;
    return std::array<std::uint8_t, 3>{png.samples[at], png.samples[at + 1], png.samples[at + 2]};
  };
  const std::array<std::uint8_t, 3> yellow{0xFF, 0xFF, 0x55}, blue{0x00, 0x00, 0xAA},
      light_blue{0x55, 0x55, 0xFF}, black{0, 0, 0};
  int mismatches = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Cells are 8 by 16 pixels and counted from 1, so pixel (639, 399) belongs to row 25, column
      // 80.
      int row = y / 16 + 1, col = x / 8 + 1;
      std::array<std::uint8_t, 3> expected = light_blue;
      if (row == 1 && col <= 2)
        expected = font.PcPixel(col == 1 ? 'A' : 205, x % 8, y % 16) ? yellow : blue;
      else if (row == 25 && col == 80)
        expected = black;  // the full block in black on grey covers the cell
      if (pixel(x, y) != expected) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The letter and the double line really put foreground pixels into the image.
  int yellow_pixels = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) yellow_pixels += pixel(x, y) == yellow;
  // The expected pixels come from the same font, so empty glyphs would pass the comparison above;
  // this count catches them.
  EXPECT_GT(yellow_pixels, 30);
}

TEST_F(PngTest, OddWidthsPackTheLastByte) {
  // Eleven one-bit pixels take two bytes a row, with five bits of the second unused.
  PngImage image;
  image.width = 11;
  image.height = 3;
  image.format = PngFormat::kGrey1;
  image.samples.assign(33, 0);
  // A step of 4 against a width of 11 shifts the pattern: columns 0, 4, 8 in the first row, then
  // 1, 5, 9, then 2, 6, 10.
  for (int i = 0; i < 33; i += 4) image.samples[i] = 1;
  image.samples[10] = 7;  // any non-zero sample is white
  std::string path = PathOf("odd.png");
  WritePng(image, path);
  Decoded png = ReadPng(path);
  ASSERT_EQ(png.samples.size(), 33u);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(png.samples[i], image.samples[i] ? 255 : 0) << i;
}

TEST(PngEncoder, SamplesThatDoNotFitAreRejected) {
  PngImage image;
  image.width = 4;
  image.height = 2;
  image.format = PngFormat::kRgb8;
  image.samples.assign(8, 0);  // 8 bytes for 8 RGB pixels
  EXPECT_THROW(EncodePng(image), std::invalid_argument);
  // With width 0 the empty buffer has the matching size, so the dimension itself must be refused.
  image.width = 0;
  image.samples.clear();
  EXPECT_THROW(EncodePng(image), std::invalid_argument);
}

TEST_F(PngTest, WriteFailuresAreSystemErrors) {
  Screen screen;
  screen.SetMode(ScreenMode::kCga640);
  struct Case {
    std::string path;
    int number;
  };
  std::filesystem::create_directories(dir_ / "a_directory");
  // clang-format off
  const Case cases[] = {
      {PathOf("no_such_dir/screen.png"), err::kPathNotFound},
      {PathOf("a_directory"), err::kPathFileAccess},
  };
  // clang-format on
  for (const Case& c : cases) {
    try {
      WriteScreenPng(screen, c.path);
      // ADD_FAILURE does not return, so the next case still runs.
      ADD_FAILURE() << "no error writing " << c.path;
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), c.number) << c.path;
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
    }
  }
  // The failed write must not have removed or replaced the directory at its target.
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "a_directory"));
}

TEST_F(PngTest, FullDeviceIsDiskFullAndStaysInPlace) {
  // On Linux this device opens normally but fails writes with ENOSPC, which gives a full disk
  // without filling one.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  try {
    WriteScreenPng(screen, "/dev/full");
    FAIL() << "no error writing /dev/full";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kDiskFull);
  }
  // The device node must survive: output to it may not end in deleting it or renaming a regular
  // file over it.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

}  // namespace
}  // namespace tv
