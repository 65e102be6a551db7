// Drawing into the graphics screen: lines, dash patterns, rectangles, pixels and text drawn with
// the console fonts, compared with expected pixel grids ('#' lit, '.' dark) of a canvas region.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/screen.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

// The pixels of a canvas region as text, one line per pixel row.
std::string Region(const PixelCanvas& canvas, int x, int y, int width, int height) {
  std::string out;
  for (int row = y; row < y + height; ++row) {
    for (int col = x; col < x + width; ++col) out += canvas.Get(col, row) ? '#' : '.';
    out += '\n';
  }
  return out;
}

// Builds the same form as Region(): each row, the last included, ends in a newline. Rows must
// share one length, because DrawingTest takes the width from the first row alone.
std::string Grid(std::initializer_list<const char*> rows) {
  std::string out;
  for (const char* row : rows) out += std::string(row) + '\n';
  return out;
}

// Counts over the whole canvas, which finds stray pixels that a comparison of one region would
// miss.
int LitPixels(const PixelCanvas& canvas) {
  int n = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) n += canvas.Get(x, y);
  return n;
}

// One drawing and the picture it must leave. The shape of expected also sets the size of the
// region read back, so dark rows and columns around a figure show that it doesn't run too far.
struct DrawingCase {
  const char* name;
  std::function<void(Screen&)> draw;
  int x, y;  // top left of the region compared
  std::string expected;
};

void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

class DrawingTest : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(DrawingTest, DrawsExpectedPixels) {
  const DrawingCase& c = GetParam();
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  c.draw(screen);
  // The region's size is read off the expected text: Grid({"...", "..#"}) has its first newline at
  // index 3 and two newlines in all, so it is 3 wide and 2 high. A grid needs at least one row.
  int width = static_cast<int>(c.expected.find('\n'));
  int height = static_cast<int>(std::count(c.expected.begin(), c.expected.end(), '\n'));
  EXPECT_EQ(Region(screen.canvas(), c.x, c.y, width, height), c.expected);
}

// clang-format off
const DrawingCase kDrawingCases[] = {
    {"HorizontalIncludesBothEnds", [](Screen& s) { s.Line(1, 1, 5, 1); }, 0, 0,
     Grid({".......", ".#####.", "......."})},
    {"VerticalDrawnUpwards", [](Screen& s) { s.Line(1, 3, 1, 0); }, 0, 0,
     Grid({".#.", ".#.", ".#.", ".#.", "..."})},
    {"ShallowDiagonal", [](Screen& s) { s.Line(0, 0, 6, 2); }, 0, 0,
     Grid({"##.....", "..###..", ".....##"})},
    {"SteepDiagonal", [](Screen& s) { s.Line(0, 0, 2, 6); }, 0, 0,
     Grid({"#..", "#..", ".#.", ".#.", ".#.", "..#", "..#"})},
    {"FortyFiveDegreesRightToLeft", [](Screen& s) { s.Line(3, 0, 0, 3); }, 0, 0,
     Grid({"...#", "..#.", ".#..", "#..."})},
    {"SinglePointLine", [](Screen& s) { s.Line(2, 1, 2, 1); }, 0, 0, Grid({"...", "..#"})},
    // 0.5 -> 0, 1.5 -> 2, 4.5 -> 4, 2.5 -> 2: exact halves go to the even pixel.
    {"RealCoordinatesRoundHalvesToEven", [](Screen& s) { s.Line(0.5, 1.5, 4.5, 1.5); }, 0, 0,
     Grid({"......", "......", "#####.", "......"})},
    {"RealCoordinatesRoundToNearest", [](Screen& s) { s.Line(0.6, 0.4, 3.4, 0.4); }, 0, 0,
     Grid({".###.", "....."})},
    {"PSetRoundsHalvesToEven",
     [](Screen& s) {
       // The three points become (2, 0), (4, 2) and (0, 2). The last stays on the canvas only
       // because -0.5 goes to 0, not to -1.
       s.PSet(2.5, 0.5);
       s.PSet(3.5, 2.5);
       s.PSet(-0.5, 1.5);
     },
     0, 0, Grid({"..#..", ".....", "#...#"})},
    {"DashOneInFour",
     [](Screen& s) {
       // In binary 0x8888 is 1000 four times over. The top bit belongs to the first pixel and a
       // set bit lights it, so x = 0, 4 and 8 are lit.
       s.SetDash(0x8888);
       s.Line(0, 0, 11, 0);
     },
     0, 0, Grid({"#...#...#..."})},
    {"DashStartsAtFirstEndPoint",
     [](Screen& s) {
       s.SetDash(0x8888);
       s.Line(0, 10, 0, 0);
     },
     0, 0, Grid({"..", "..", "#.", "..", "..", "..", "#.", "..", "..", "..", "#."})},
    {"DashEveryOther",
     [](Screen& s) {
       s.SetDash(0xAAAA);
       s.Line(0, 0, 11, 0);
     },
     0, 0, Grid({"#.#.#.#.#.#."})},
    {"DashLongerThanSixteenPixels",
     [](Screen& s) {
       // Four set bits, then twelve clear ones: x = 0 to 3 are lit, 4 to 15 dark, and at x = 16
       // the pattern starts over.
       s.SetDash(0xF000);
       s.Line(0, 0, 19, 0);
     },
     0, 0, Grid({"####............####"})},
    {"DashContinuesAcrossLineTo",
     [](Screen& s) {
       // The first line uses six bits, for x = 0 to 5. LineTo draws x = 5 again with the seventh
       // bit, so the ninth bit, the next one set, falls on x = 7 and the thirteenth on x = 11. One
       // line over the same pixels would light x = 8 instead.
       s.SetDash(0x8888);
       s.Line(0, 0, 5, 0);
       s.LineTo(11, 0);
     },
     0, 0, Grid({"#...#..#...#"})},
    {"EachLineRestartsTheDash",
     [](Screen& s) {
       // Line goes back to the top bit each time, unlike LineTo. Carried on from the first line,
       // the pattern would light x = 2 on the second.
       s.SetDash(0x8888);
       s.Line(0, 0, 5, 0);
       s.Line(0, 1, 5, 1);
     },
     0, 0, Grid({"#...#.", "#...#."})},
    {"LineOffClears",
     [](Screen& s) {
       s.FillRect(0, 0, 7, 2);
       s.Line(1, 1, 6, 1, false);
     },
     0, 0, Grid({"########", "#......#", "########"})},
    {"DashedClearLeavesGapsLit",
     [](Screen& s) {
       s.FillRect(0, 0, 7, 0);
       s.SetDash(0x8888);
       // When clearing, set bits of the dash darken a pixel and clear bits leave it as it was, so
       // only x = 0 and 4 go dark.
       s.Line(0, 0, 7, 0, false);
     },
     0, 0, Grid({".###.###"})},
    {"LineToFromPSet",
     [](Screen& s) {
       s.PSet(1, 1);
       s.LineTo(4, 1);
       s.LineTo(4, 3);
     },
     0, 0, Grid({"......", ".####.", "....#.", "....#."})},
    {"LineToFromRectSecondCorner",
     [](Screen& s) {
       // The current point ends at the second corner as passed, (0, 0), so LineTo runs straight
       // down column 0. From the first corner, (3, 2), it would have been a diagonal.
       s.Rect(3, 2, 0, 0);
       s.LineTo(0, 4);
     },
     0, 0, Grid({"####", "#..#", "####", "#...", "#..."})},
    {"RectOutlineAnyCornerOrder", [](Screen& s) { s.Rect(5, 3, 1, 0); }, 0, 0,
     Grid({".#####.", ".#...#.", ".#...#.", ".#####.", "......."})},
    {"RectIgnoresDash",
     [](Screen& s) {
       s.SetDash(0x8888);
       s.Rect(0, 0, 3, 2);
     },
     0, 0, Grid({"####", "#..#", "####"})},
    {"FillRectRealCorners", [](Screen& s) { s.FillRect(4.5, 2.5, 1.4, 0.6); }, 0, 0,
     Grid({".....", ".####", ".####", "....."})},
    {"FillRectOffClears",
     [](Screen& s) {
       s.FillRect(0, 0, 4, 3);
       s.FillRect(1, 1, 3, 2, false);
     },
     0, 0, Grid({"#####", "#...#", "#...#", "#####"})},
    {"LineClippedAtTopLeft", [](Screen& s) { s.Line(-3, -3, 2, 2); }, 0, 0,
     Grid({"#...", ".#..", "..#.", "...."})},
    {"LineClippedAtRightEdge", [](Screen& s) { s.Line(716, 1, 730, 1); }, 714, 0,
     Grid({"......", "..####", "......"})},
    {"FillRectClippedAtBottom", [](Screen& s) { s.FillRect(1, 346, 2, 400); }, 0, 344,
     Grid({"....", "....", ".##.", ".##."})},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Hercules, DrawingTest, ::testing::ValuesIn(kDrawingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Drawing, DashDefaultsToSolidAfterSetMode) {
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  screen.SetDash(0x8888);
  // A leftover dash would show: with 0x8888 still set, only x = 0 and 4 of the eight pixels would
  // be lit.
  screen.SetMode(ScreenMode::kCga640);
  screen.Line(0, 0, 7, 0);
  EXPECT_EQ(Region(screen.canvas(), 0, 0, 8, 1), "########\n");
}

TEST(Drawing, LinesOutsideTheCanvasDrawNothing) {
  Screen screen;
  screen.SetMode(ScreenMode::kCga640);
  // These miss the 640 x 200 canvas above, to the right, one line below the last (199), one column
  // past the last (639) and off the top left corner. A pixel that wrapped round would land
  // elsewhere, hence the count over the whole canvas.
  screen.Line(-100, -5, 900, -5);
  screen.Line(700, 0, 800, 300);
  screen.Line(0, 200, 639, 200);
  screen.PSet(640, 0);
  screen.Rect(-10, -10, -1, -1);
  EXPECT_EQ(LitPixels(screen.canvas()), 0);
}

// Coordinates beyond the 16-bit range of the graphics services are an overflow, as they were on
// the PC, rather than a line of millions of pixels or an undefined conversion.
TEST(Drawing, CoordinateOutOfRangeIsOverflow) {
  // The finite values lie outside -32768 to 32767. NaN compares false with everything, so a test
  // for v < min or v > max alone would let it through to the conversion.
  const double bad[] = {1e9, -40000.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()};
  for (double v : bad) {
    Screen screen;
    screen.SetMode(ScreenMode::kHercules);
    try {
      screen.Line(0, 0, v, 10);
      ADD_FAILURE() << "no error for " << v;
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), err::kOverflow) << v;
    }
    EXPECT_THROW(screen.PSet(5, v), SystemError) << v;
    EXPECT_THROW(screen.FillRect(v, 0, 5, 5), SystemError) << v;
    // The error must come before any drawing: even the valid start point (0, 0) of the line stays
    // dark.
    EXPECT_EQ(LitPixels(screen.canvas()), 0) << v;
  }
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  screen.Line(0, 0, 32767, 0);  // the edge of the range is fine
  EXPECT_EQ(LitPixels(screen.canvas()), 720);
}

TEST(Drawing, EveryOperationMovesTheRevision) {
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  const std::function<void(Screen&)> ops[] = {
      [](Screen& s) { s.Line(0, 0, 5, 5); },  [](Screen& s) { s.LineTo(9, 0); },
      [](Screen& s) { s.Rect(1, 1, 4, 4); },  [](Screen& s) { s.FillRect(1, 1, 4, 4); },
      [](Screen& s) { s.PSet(3, 3); },        [](Screen& s) { s.DrawText(2, 2, "X"); },
      [](Screen& s) { s.PSet(3, 3, false); },
  };
  for (const auto& op : ops) {
    std::uint64_t before = screen.revision();
    op(screen);
    EXPECT_GT(screen.revision(), before);
  }
}

TEST(Drawing, GraphicsOperationsDoNothingInTextMode) {
  Screen screen;
  screen.SetMode(ScreenMode::kColourText);
  std::uint64_t before = screen.revision();
  screen.Line(0, 0, 10, 10);
  screen.LineTo(20, 0);
  screen.Rect(0, 0, 5, 5);
  screen.FillRect(0, 0, 5, 5);
  screen.PSet(1, 1);
  screen.Line(0, 0, 1e12, 0);  // not even checked: nothing is drawn
  EXPECT_EQ(screen.revision(), before);
  EXPECT_EQ(screen.canvas().width(), 0);
  EXPECT_EQ(screen.cell_width(), 8);
  EXPECT_EQ(screen.cell_height(), 16);

  // DrawText does work in text mode, where it stores characters in the cells. Rows and columns
  // count from 1 and the string index from 0, so column 5 is index 4.
  screen.DrawText(3, 5, "OK");
  EXPECT_EQ(screen.RowBytes(3).substr(4, 2), "OK");
  EXPECT_GT(screen.revision(), before);
}

// --- text in pixels ----------------------------------------------------------------------------

TEST(TextInPixels, HerculesLetterInItsNineByFourteenCell) {
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  EXPECT_EQ(screen.cell_width(), 9);
  EXPECT_EQ(screen.cell_height(), 14);
  screen.DrawText(2, 3, "A");
  EXPECT_EQ(screen.At(2, 3).ch, 'A');
  // Cell (2, 3) starts at pixel (18, 14); the 9th column stays dark for a letter.
  EXPECT_EQ(Region(screen.canvas(), 18, 14, 9, 14),
            Grid({".........", ".........", "..###....", ".##.##...", "##...##..", "##...##..",
                  "##...##..", "#######..", "##...##..", "##...##..", "##...##..", ".........",
                  ".........", "........."}));
  // The grid above holds 38 lit pixels; the same count for the whole canvas shows that nothing was
  // drawn outside the cell.
  EXPECT_EQ(LitPixels(screen.canvas()), 38);
}

TEST(TextInPixels, CgaLetterInItsEightByEightCell) {
  Screen screen;
  screen.SetMode(ScreenMode::kCga640);
  EXPECT_EQ(screen.cell_width(), 8);
  EXPECT_EQ(screen.cell_height(), 8);
  screen.DrawText(2, 3, "A");
  EXPECT_EQ(Region(screen.canvas(), 16, 8, 8, 8),
            Grid({"..###...", ".##.##..", "##...##.", "#######.", "##...##.", "##...##.",
                  "##...##.", "........"}));
}

TEST(TextInPixels, PrintInGraphicsModeDrawsAtTheCursor) {
  Screen screen;
  screen.SetMode(ScreenMode::kCga640);
  screen.Locate(1, 80);
  screen.Print("\xDB\xDB");  // the second block would pass column 80 and is cut
  EXPECT_EQ(Region(screen.canvas(), 628, 0, 12, 2), Grid({"....########", "....########"}));
  EXPECT_EQ(LitPixels(screen.canvas()), 64);
}

TEST(TextInPixels, GlyphFirstClearsItsCell) {
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  screen.FillRect(0, 0, 26, 13);
  screen.DrawText(1, 2, "_");
  // Cell 2 covers x 9..17: dark but for the underscore on line 12; cells 1 and 3 stay lit.
  std::string lit(9, '#'), dark(9, '.');
  for (int y = 0; y < 14; ++y) {
    // The underscore fills the eight font columns, but the ninth is dark: it is cleared with the
    // cell and not extended as for frame characters.
    std::string expected = lit + (y == 12 ? std::string(8, '#') + "." : dark) + lit + "\n";
    EXPECT_EQ(Region(screen.canvas(), 0, y, 27, 1), expected) << "line " << y;
  }
}

struct GlyphCase {
  const char* name;
  std::uint8_t ch;
  std::string expected;  // the 9 x 14 Hercules cell
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }

class HerculesGlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(HerculesGlyphTest, DrawsTheCell) {
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  // Row 5, column 10 puts the cell at x = 9 * 9 = 81 and y = 4 * 14 = 56.
  screen.DrawText(5, 10, std::string(1, static_cast<char>(GetParam().ch)));
  EXPECT_EQ(Region(screen.canvas(), 81, 56, 9, 14), GetParam().expected);
}

// clang-format off
const GlyphCase kGlyphCases[] = {
    {"FullBlockFillsNineColumns", 219, Grid({"#########", "#########", "#########", "#########",
                                             "#########", "#########", "#########", "#########",
                                             "#########", "#########", "#########", "#########",
                                             "#########", "#########"})},
    {"DoubleHorizontalIsTwoLines", 205, Grid({".........", ".........", ".........", ".........",
                                              ".........", "#########", ".........", "#########",
                                              ".........", ".........", ".........", ".........",
                                              ".........", "........."})},
    {"SingleHorizontalIsOneLine", 196, Grid({".........", ".........", ".........", ".........",
                                             ".........", ".........", ".........", "#########",
                                             ".........", ".........", ".........", ".........",
                                             ".........", "........."})},
    {"DoubleCornerJoinsRightward", 201, Grid({".........", ".........", ".........", ".........",
                                              ".........", "..#######", "..##.....", "..##.####",
                                              "..##.##..", "..##.##..", "..##.##..", "..##.##..",
                                              "..##.##..", "..##.##.."})},
    {"DoubleVertical", 186, Grid({"..##.##..", "..##.##..", "..##.##..", "..##.##..",
                                  "..##.##..", "..##.##..", "..##.##..", "..##.##..",
                                  "..##.##..", "..##.##..", "..##.##..", "..##.##..",
                                  "..##.##..", "..##.##.."})},
    {"LowerHalfBlock", 220, Grid({".........", ".........", ".........", ".........",
                                  ".........", ".........", ".........", "#########",
                                  "#########", "#########", "#########", "#########",
                                  "#########", "#########"})},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(BoxAndBlock, HerculesGlyphTest, ::testing::ValuesIn(kGlyphCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextInPixels, DoubleFrameLineIsContinuousAcrossCells) {
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  // Cell 1 gives x = 2 to 8 and the two ═ cells x = 9 to 26, 25 columns in all. A ninth column
  // left dark would break the lines at x = 8, 17 and 26.
  screen.DrawText(1, 1, "\xC9\xCD\xCD\xBB");  // ╔══╗
  // From the corner's own lines on through the repeated 9th column into the two ═ cells.
  EXPECT_EQ(Region(screen.canvas(), 2, 5, 25, 3),
            Grid({"#########################", "##.......................",
                  "##.######################"}));
}

TEST(TextInPixels, HerculesRowTwentyFiveIsCutToTwelveLines) {
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  ASSERT_EQ(screen.canvas().height(), 348);
  screen.DrawText(25, 79, "\xDB\xDB");
  EXPECT_EQ(screen.At(25, 80).ch, 219);
  // Row 25 starts at pixel line 336; lines 336..347 are lit, the rest of the cell is cut.
  std::string expected;
  for (int y = 330; y < 348; ++y)
    expected += y < 336 ? std::string(18, '.') + "\n" : std::string(18, '#') + "\n";
  EXPECT_EQ(Region(screen.canvas(), 702, 330, 18, 18), expected);
  EXPECT_EQ(LitPixels(screen.canvas()), 18 * 12);
}

TEST(TextInPixels, CgaRowTwentyFiveIsTheBottomEightLines) {
  Screen screen;
  screen.SetMode(ScreenMode::kCga640);
  // The cell starts at x = 79 * 8 = 632 and y = 24 * 8 = 192. The region starts one pixel before
  // both, so its dark first row and column prove the edges.
  screen.DrawText(25, 80, "\xDB");
  EXPECT_EQ(Region(screen.canvas(), 631, 191, 9, 9),
            Grid({".........", ".########", ".########", ".########", ".########", ".########",
                  ".########", ".########", ".########"}));
}

TEST(TextInPixels, ClearAndSetModeDarkenThePixels) {
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  screen.DrawText(1, 1, "\xDB\xDB\xDB");
  screen.Clear();
  EXPECT_EQ(LitPixels(screen.canvas()), 0);
  // Lights pixels again, so that the next check tests SetMode and not the Clear above. Setting the
  // mode that is already on must still darken the screen.
  screen.DrawText(1, 1, "\xDB");
  screen.SetMode(ScreenMode::kHercules);
  EXPECT_EQ(LitPixels(screen.canvas()), 0);
}

// --- the console fonts ------------------------------------------------------------------------

// Every frame character of the PC set must have a glyph of its own in every screen font, or frames
// lose their double lines.
TEST(ScreenFonts, FrameAndBlockCharactersHaveDistinctGlyphs) {
  for (int height : {8, 14, 16}) {
    const BitmapFont& font = ScreenFont(height);
    EXPECT_EQ(font.width(), 8);
    EXPECT_EQ(font.height(), height);
    auto bitmap = [&](int ch) {
      std::string b;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < 8; ++x)
          b += font.PcPixel(static_cast<std::uint8_t>(ch), x, y) ? '#' : '.';
      return b;
    };
    for (int a = 176; a <= 223; ++a)
      for (int b = a + 1; b <= 223; ++b)
        EXPECT_NE(bitmap(a), bitmap(b)) << "height " << height << ": " << a << " and " << b;
  }
}

// The fonts built into the programs are the glyphs the console font files give each PC byte,
// pixel for pixel, in every size.
TEST(ScreenFonts, BuiltInFontsAreTheGlyphsOfTheConsoleFonts) {
  for (int height : {8, 14, 16}) {
    const BitmapFont files = BitmapFont::Load(ScreenFontFiles(height));
    const BitmapFont& built_in = ScreenFont(height);
    ASSERT_EQ(built_in.width(), files.width());
    ASSERT_EQ(built_in.height(), files.height());
    int differing = 0;
    for (int b = 0; b < 256; ++b) {
      const auto pc = static_cast<std::uint8_t>(b);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < 8; ++x)
          differing += built_in.PcPixel(pc, x, y) != files.PcPixel(pc, x, y);
      // Byte 0 and the blank share U+0020, which finds byte 0's glyph.
      if (b != 0 && b != ' ') {
        EXPECT_EQ(built_in.GlyphIndex(Cp437ToUnicode(pc)), b) << b;
      }
    }
    EXPECT_EQ(differing, 0) << "height " << height;
  }
}

// How the console font files resolve the PC bytes: letters to their own glyphs, the Greek
// letters, arrows and squares from the files that have them, not to the '?' of a missing glyph.
TEST(ScreenFonts, PcBytesFindTheirLetters) {
  const BitmapFont font = BitmapFont::Load(ScreenFontFiles(14));
  EXPECT_EQ(font.PcGlyph('A'), font.GlyphIndex(U'A'));
  EXPECT_EQ(font.PcGlyph(130), font.GlyphIndex(U'\u00E9'));  // é
  EXPECT_EQ(font.PcGlyph(225), font.GlyphIndex(U'\u00DF'));  // ß
  EXPECT_NE(font.PcGlyph(224), font.PcGlyph('?'));           // α from the Greek set
  EXPECT_NE(font.PcGlyph(26), font.PcGlyph('?'));            // →
  EXPECT_NE(font.PcGlyph(254), font.PcGlyph('?'));           // ■
  // Byte 0 is a blank.
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_FALSE(font.PcPixel(0, x, y));
}

// A small PSF font file written by the tests: 8 x 4 glyphs, each glyph's first row holding its
// number so that the chosen glyph can be told apart.
class FontFileTest : public ::testing::Test {
 protected:
  // PSF2 bytes; table[i] is the UTF-8 list of code points of glyph i (0xFE sequences allowed).
  static std::string Psf2(const std::vector<std::string>& table, std::uint8_t marker) {
    auto le32 = [](std::string& s, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string s = "\x72\xB5\x4A\x86";
    // Seven numbers follow the four magic bytes, which makes the 32-byte header that the second
    // number states. After it come flag 1 for a Unicode table, the glyph count, bytes per glyph,
    // height and width. A row of 8 pixels is one byte, so bytes per glyph equals the height.
    le32(s, 0);
    le32(s, 32);
    le32(s, 1);
    le32(s, static_cast<std::uint32_t>(table.size()));
    le32(s, 4);
    le32(s, 4);
    le32(s, 8);
    for (std::size_t g = 0; g < table.size(); ++g) {
      // The first row holds marker plus the glyph's number, and the other three rows are blank.
      // The sum must stay below 256 to fit the row.
      s += static_cast<char>(marker + g);
      s += std::string(3, '\0');
    }
    for (const std::string& entry : table) s += entry + "\xFF";
    return s;
  }
  std::string WritePlain(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  std::string WriteGz(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    gzFile f = gzopen(path.c_str(), "wb");
    gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
    return path;
  }
  // The first bitmap row of the glyph used for a PC byte.
  static int Marker(const BitmapFont& font, std::uint8_t pc) {
    // Undoes Psf2(): the leftmost pixel is the highest bit, so a row of ...#.... reads as 0x10.
    int v = 0;
    for (int x = 0; x < 8; ++x) v = (v << 1) | font.PcPixel(pc, x, 0);
    return v;
  }

  // Must be declared before dir_, which is initialised from its path.
  testkit::WorkDir work_;
  std::filesystem::path dir_{work_.path()};
};

TEST_F(FontFileTest, FirstFileWinsUnlessItSharesAGlyph) {
  // File one draws ─ and ═ with one glyph (as Latin fonts do); file two has a ═ of its own.
  std::string one = WriteGz("one.psf.gz", Psf2({"?", "\xE2\x94\x80\xE2\x95\x90", "A",
                                                "B\xFE"
                                                "B\xCC\x81"},
                                               0x10));
  std::string two = WritePlain("two.psf", Psf2({"\xE2\x95\x90", "A", "C"}, 0x40));
  BitmapFont font = BitmapFont::Load({one, two});
  EXPECT_EQ(font.glyph_count(), 7);
  EXPECT_EQ(Marker(font, 205), 0x40);  // ═ from file two, where it is its own glyph
  EXPECT_EQ(Marker(font, 196), 0x11);  // ─ only in file one: its shared glyph is used
  EXPECT_EQ(Marker(font, 'A'), 0x12);  // both have A: file one first
  EXPECT_EQ(Marker(font, 'B'), 0x13);  // the combining sequence after 0xFE is not a second entry
  EXPECT_EQ(Marker(font, 'C'), 0x42);
  EXPECT_EQ(Marker(font, 'D'), 0x10);  // missing everywhere: '?'
  EXPECT_EQ(font.GlyphIndex(U'\u0301'), -1);
}

TEST_F(FontFileTest, ReadsVersionOneFonts) {
  // PSF1, 256 glyphs of 4 lines with a 16-bit table: glyph 65 is 'A', glyph 63 '?'.
  std::string s = "\x36\x04\x02\x04";
  for (int g = 0; g < 256; ++g) s += std::string(1, static_cast<char>(g)) + std::string(3, '\0');
  // Each glyph has a list of 16-bit code points, low byte first, ended by FFFF; most lists are
  // empty. Glyph 200 is listed as ═ (0x2550), so byte 205 finds it only through the table and not
  // by using the byte as glyph number.
  for (int g = 0; g < 256; ++g) {
    if (g == 65 || g == 63 || g == 200) {
      int cp = g == 200 ? 0x2550 : g;
      s += static_cast<char>(cp & 0xFF);
      s += static_cast<char>(cp >> 8);
    }
    s += "\xFF\xFF";
  }
  BitmapFont font = BitmapFont::Load({WriteGz("v1.psf.gz", s)});
  EXPECT_EQ(font.height(), 4);
  EXPECT_EQ(Marker(font, 'A'), 65);
  EXPECT_EQ(Marker(font, 205), 200);
  EXPECT_EQ(Marker(font, 'Z'), 63);
}

TEST_F(FontFileTest, BadFilesAreReportedWithTheirName) {
  struct Bad {
    const char* name;
    std::string bytes;
  };
  std::string good = Psf2({"?", "A"}, 1);
  // clang-format off
  const Bad bad[] = {
      {"empty.psf", ""},
      {"text.psf", "not a font at all, just some text"},
      {"truncated.psf", good.substr(0, 36)},
      {"zero_height.psf", std::string("\x36\x04\x00\x00", 4) + "xxxx"},
  };
  // clang-format on
  for (const Bad& b : bad) {
    std::string path = WritePlain(b.name, b.bytes);
    try {
      BitmapFont::Load({path});
      ADD_FAILURE() << b.name << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TEST_F(FontFileTest, MissingFileNamesThePackage) {
  std::string path = (dir_ / "Lat15-VGA14.psf.gz").string();
  try {
    BitmapFont::Load({path});
    FAIL() << "missing font accepted";
  } catch (const std::runtime_error& e) {
    std::string what = e.what();
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_NE(what.find("console-setup-linux"), std::string::npos) << what;
  }
}

TEST_F(FontFileTest, FilesOfDifferentSizesDoNotMix) {
  std::string four = WritePlain("four.psf", Psf2({"?"}, 1));
  std::string s = "\x36\x04\x00\x08" + std::string(256 * 8, '\0');
  std::string eight = WritePlain("eight.psf", s);
  EXPECT_THROW(BitmapFont::Load({four, eight}), std::runtime_error);
}

}  // namespace
}  // namespace tv
