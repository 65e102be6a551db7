// The terminal's picture of a screen: PC characters as Unicode, braille for graphics, the cursor
// look, the PC colours on terminals of every depth, and the size message.
#include "platform/terminal/terminal_frame.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/cp437.h"

namespace tv::terminal {
namespace {

// ---- braille reduction -----------------------------------------------------------------------

struct DotCase {
  int cell_width;
  int cell_height;
  int x;
  int y;
  // Unicode braille bits: 0x01, 0x02, 0x04 and 0x40 run down the left column, 0x08, 0x10, 0x20 and
  // 0x80 down the right. The low byte added to U+2800 gives the character.
  std::uint8_t dots;
};

class BrailleDotTest : public ::testing::TestWithParam<DotCase> {};

// One pixel lit in a cell lights exactly the dot of its part of the cell.
TEST_P(BrailleDotTest, OnePixelLightsTheDotOfItsPart) {
  const DotCase& c = GetParam();
  // The cell under test is the second one across and down, so that offsets are exercised.
  PixelCanvas canvas(3 * c.cell_width, 3 * c.cell_height);
  // Top left pixel of the middle cell of a 3 x 3 block, so the cell has neighbours on all sides.
  // For DotCase{9, 14, 5, 9, 0x20} the pixel lit is (14, 23).
  const int x0 = c.cell_width;
  const int y0 = c.cell_height;
  canvas.Set(x0 + c.x, y0 + c.y, true);
  EXPECT_EQ(BrailleDots(canvas, x0, y0, c.cell_width, c.cell_height), c.dots)
      << "pixel " << c.x << "," << c.y << " of a " << c.cell_width << "x" << c.cell_height
      << " cell";
}

INSTANTIATE_TEST_SUITE_P(Hercules, BrailleDotTest,
                         ::testing::Values(DotCase{9, 14, 0, 0, 0x01}, DotCase{9, 14, 3, 2, 0x01},
                                           DotCase{9, 14, 4, 0, 0x08}, DotCase{9, 14, 8, 2, 0x08},
                                           DotCase{9, 14, 0, 3, 0x02}, DotCase{9, 14, 3, 6, 0x02},
                                           DotCase{9, 14, 8, 3, 0x10}, DotCase{9, 14, 0, 7, 0x04},
                                           DotCase{9, 14, 5, 9, 0x20}, DotCase{9, 14, 0, 10, 0x40},
                                           DotCase{9, 14, 2, 13, 0x40},
                                           DotCase{9, 14, 8, 13, 0x80}));

// An 8 x 8 cell divides evenly: each dot stands for 4 x 2 pixels. Pixel (6, 5) is in the right
// half and in the third pair of lines, hence 0x20.
INSTANTIATE_TEST_SUITE_P(Cga, BrailleDotTest,
                         ::testing::Values(DotCase{8, 8, 0, 0, 0x01}, DotCase{8, 8, 3, 1, 0x01},
                                           DotCase{8, 8, 4, 1, 0x08}, DotCase{8, 8, 1, 2, 0x02},
                                           DotCase{8, 8, 6, 5, 0x20}, DotCase{8, 8, 0, 7, 0x40},
                                           DotCase{8, 8, 7, 6, 0x80}));

TEST(BrailleTest, EmptyAndFullCells) {
  PixelCanvas canvas(18, 14);
  EXPECT_EQ(BrailleDots(canvas, 0, 0, 9, 14), 0);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 9; ++x) canvas.Set(x, y, true);
  // All eight dots are lit, so no part of the cell is left without a dot of its own.
  EXPECT_EQ(BrailleDots(canvas, 0, 0, 9, 14), 0xFF);
  // The neighbouring cell shares no pixel with it.
  EXPECT_EQ(BrailleDots(canvas, 9, 0, 9, 14), 0);
}

TEST(BrailleTest, CellsBeyondTheCanvasReadAsOff) {
  // The last Hercules row of cells reaches past the 348 pixel lines.
  PixelCanvas canvas(720, 348);
  canvas.Set(0, 347, true);
  EXPECT_EQ(BrailleDots(canvas, 0, 24 * 14, 9, 14), 0x40);
}

// ---- composing the frame ---------------------------------------------------------------------

TEST(ComposeFrameTest, TextModeShowsPcCharactersAsUnicodeInTheirColours) {
  Screen screen;
  screen.SetColour(10, 0);
  // Given as single bytes in the PC character set. The last four are below 0x20, where ASCII has
  // control codes but the PC set has arrows, so they must reach the frame as pictures and not as
  // controls.
  const std::string frame_chars = {'\xC9', '\xCD', '\xBB', '\xBA', '\xDA', '\xC4', '\xB3',
                                   '\xDB', '\xFE', '\x1A', '\x18', '\x19', '\x1B'};
  screen.PrintAt(1, 1, frame_chars);
  screen.SetColour(15, 9);
  screen.PrintAt(2, 79, "AB");  // cut at column 80

  // The frame is taken after both prints, so each cell must keep the colours that were set when it
  // was printed, not the latest ones.
  const Frame frame = ComposeFrame(screen);
  const std::u32string expected = U"╔═╗║┌─│█■→↑↓←";
  // clang-format off
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Screen rows and columns count from 1, the string index from 0.
    const FrameCell& cell = frame.At(1, static_cast<int>(i) + 1);
    EXPECT_EQ(cell.ch, expected[i]) << "column " << i + 1;
    EXPECT_EQ(cell.fg, 10);
    EXPECT_EQ(cell.bg, 0);
  }
  // clang-format on
  EXPECT_EQ(frame.At(2, 79), (FrameCell{U'A', 15, 9}));
  // Column 80 is the last one of the row and still belongs to the picture.
  EXPECT_EQ(frame.At(2, 80), (FrameCell{U'B', 15, 9}));
  // A cell never printed to is a blank, not a zero character.
  EXPECT_EQ(frame.At(25, 80).ch, U' ');
}

TEST(ComposeFrameTest, ZeroByteShowsAsBlank) {
  Screen screen;
  // The length is given because a zero byte in a plain literal would end the string and print
  // nothing.
  screen.PrintAt(3, 3, std::string(1, '\0'));
  EXPECT_EQ(ComposeFrame(screen).At(3, 3).ch, U' ');
}

TEST(ComposeFrameTest, HerculesShowsTextLayerAndBrailleInBlankCells) {
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  // DrawText takes a text row and column counted from 1, while Line takes pixels counted from 0.
  screen.DrawText(1, 1, "OK");
  // A horizontal line through the middle of row 3 (pixel lines 28..41), columns 2..4.
  screen.Line(9, 35, 9 * 4 - 1, 35);

  // With 9 pixels to a cell, the line from x = 9 to x = 35 covers columns 2 to 4 exactly and
  // touches neither neighbour.
  const Frame frame = ComposeFrame(screen);
  EXPECT_EQ(frame.At(1, 1), (FrameCell{U'O', kGraphicsFg, kGraphicsBg}));
  EXPECT_EQ(frame.At(1, 2).ch, U'K');
  // Pixel line 35 is line 7 of the cell: the third row of dots, both columns.
  for (int col = 2; col <= 4; ++col) {
    // 0x24 is 0x04 + 0x20, the third dot of the left and of the right column.
    EXPECT_EQ(frame.At(3, col), (FrameCell{char32_t{0x2800 + 0x24}, kGraphicsFg, kGraphicsBg}))
        << "column " << col;
  }
  // A cell with neither text nor pixels is an ordinary space, not the empty braille pattern
  // U+2800.
  EXPECT_EQ(frame.At(3, 1).ch, U' ');
  EXPECT_EQ(frame.At(3, 5).ch, U' ');
  EXPECT_EQ(frame.cursor, CursorLook::kHidden);
}

TEST(ComposeFrameTest, TextOverPixelsWins) {
  Screen screen;
  screen.SetMode(ScreenMode::kCga640);
  // Every pixel is lit, so a cell can only show something other than full braille because of its
  // text.
  screen.FillRect(0, 0, 639, 199);
  screen.DrawText(5, 10, "X");
  const Frame frame = ComposeFrame(screen);
  // One cell holds one character, so text and dots cannot be mixed: the letter replaces the dots
  // under it, and the next cell keeps all eight.
  EXPECT_EQ(frame.At(5, 10).ch, U'X');
  EXPECT_EQ(frame.At(5, 11).ch, char32_t{0x28FF});
}

// First and last scan line of the cursor as a program sets them, whether it is switched on, and
// the look expected on the terminal.
struct CursorCase {
  int start;
  int stop;
  bool visible;
  CursorLook look;
};

class CursorLookTest : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorLookTest, ShapeFromScanLines) {
  const CursorCase& c = GetParam();
  Screen screen;
  screen.SetCursorShape(c.start, c.stop);
  screen.ShowCursor(c.visible);
  screen.Locate(7, 12);
  // The look is asked for directly and then read from the composed frame, so the two cannot drift
  // apart.
  EXPECT_EQ(CursorLookOf(screen), c.look);
  const Frame frame = ComposeFrame(screen);
  EXPECT_EQ(frame.cursor, c.look);
  // The position is filled in for hidden cursors too, as the hidden cases run through these same
  // checks.
  EXPECT_EQ(frame.cursor_row, 7);
  EXPECT_EQ(frame.cursor_col, 12);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CursorLookTest,
                         ::testing::Values(CursorCase{6, 7, true, CursorLook::kUnderline},
                                           CursorCase{0, 7, true, CursorLook::kBlock},
                                           CursorCase{0, 13, true, CursorLook::kBlock},
                                           CursorCase{12, 13, true, CursorLook::kUnderline},
                                           CursorCase{4, 7, true, CursorLook::kUnderline},
                                           CursorCase{3, 7, true, CursorLook::kBlock},
                                           CursorCase{0, 7, false, CursorLook::kHidden},
                                           CursorCase{7, 6, true, CursorLook::kHidden}));

TEST(CursorLookTest, HiddenInGraphicsModes) {
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  // In text mode this shape, switched on, is a block, so only the graphics mode can be what hides
  // it.
  screen.SetCursorShape(0, 13);
  screen.ShowCursor(true);
  EXPECT_EQ(CursorLookOf(screen), CursorLook::kHidden);
}

// ---- colours ---------------------------------------------------------------------------------

TEST(ColourTest, DepthFromTheNumberOfColours) {
  EXPECT_EQ(DepthForColours(0x1000000), ColourDepth::kDirect);
  EXPECT_EQ(DepthForColours(256), ColourDepth::k256);
  // A count between two depths takes the lower one: 88 colours are used as 16.
  EXPECT_EQ(DepthForColours(88), ColourDepth::k16);
  EXPECT_EQ(DepthForColours(16), ColourDepth::k16);
  EXPECT_EQ(DepthForColours(8), ColourDepth::k8);
  EXPECT_EQ(DepthForColours(2), ColourDepth::kNone);
  // terminfo reports -1 for a number the terminal does not define; it counts as no colours.
  EXPECT_EQ(DepthForColours(-1), ColourDepth::kNone);
}

TEST(ColourTest, DirectColourIsThePcPalette) {
  // A direct colour is one number, 0xRRGGBB, in place of a palette entry.
  const TerminalColour c = MapColour(ColourDepth::kDirect, 15, 9);
  EXPECT_EQ(c.fg, 0xFFFFFF);
  EXPECT_EQ(c.bg, 0x5555FF);
  EXPECT_EQ(MapColour(ColourDepth::kDirect, 6, 1), (TerminalColour{0xAA5500, 0x0000AA}));
}

// The nearest 256-colour palette entry of each PC colour, and the same entries whether the PC
// colour is a foreground or a background.
TEST(ColourTest, Palette256KeepsAllSixteenColoursApart) {
  // A set drops duplicates, so two PC colours that share an entry leave it with fewer than 16
  // members.
  std::set<int> entries;
  // clang-format off
  for (int pc = 0; pc < 16; ++pc) {
    const TerminalColour c = MapColour(ColourDepth::k256, pc, pc);
    EXPECT_EQ(c.fg, c.bg);
    EXPECT_GE(c.fg, 16) << "entries 0..15 follow the terminal's theme";
    EXPECT_LE(c.fg, 255);
    EXPECT_FALSE(c.bold);
    entries.insert(c.fg);
  }
  // clang-format on
  EXPECT_EQ(entries.size(), 16u);
  // Entries from 16 form a 6 x 6 x 6 cube, 16 + 36r + 6g + b, with levels 0, 95, 135, 175, 215 and
  // 255. Light blue (85, 85, 255) is nearest to levels 1, 1, 5: 16 + 36 + 6 + 5 = 63.
  EXPECT_EQ(NearestXterm256(0x5555FF), 63);   // light blue: (95, 95, 255)
  EXPECT_EQ(NearestXterm256(0x0000AA), 19);   // blue: (0, 0, 175)
  EXPECT_EQ(NearestXterm256(0xAA5500), 130);  // brown: (175, 95, 0)
  // 170 is 2 away from the ramp's 168 but 5 away from the cube's 175, so the grey ramp wins: 232 +
  // 16 = 248.
  EXPECT_EQ(NearestXterm256(0xAAAAAA), 248);  // light grey: grey ramp 168
  EXPECT_EQ(NearestXterm256(0xFFFFFF), 231);
  EXPECT_EQ(NearestXterm256(0x000000), 16);
}

struct AnsiCase {
  int pc;
  int ansi;  // colour number of the 16-colour terminal
};

class AnsiColourTest : public ::testing::TestWithParam<AnsiCase> {};

// The PC order (blue, green, red) becomes the terminal order (red, green, blue); bright colours
// are the bright terminal colours on 16-colour terminals (background too: 9 is light blue), and
// bold on 8-colour terminals.
TEST_P(AnsiColourTest, SixteenAndEightColourTerminals) {
  const AnsiCase& c = GetParam();
  EXPECT_EQ(MapColour(ColourDepth::k16, c.pc, 0), (TerminalColour{c.ansi, 0, false, false}));
  EXPECT_EQ(MapColour(ColourDepth::k16, 0, c.pc), (TerminalColour{0, c.ansi, false, false}));
  // Eight colours leave only the low three bits of the number. PC colour 9 is terminal colour 12,
  // which becomes 4 with bold.
  EXPECT_EQ(MapColour(ColourDepth::k8, c.pc, 0), (TerminalColour{c.ansi & 7, 0, c.pc >= 8, false}));
  // Bold acts on the foreground only, so a bright background loses its brightness: 9 gives the
  // same background as 1.
  EXPECT_EQ(MapColour(ColourDepth::k8, 7, c.pc).bg, c.ansi & 7);
}

// The numbers differ by swapping bit 0 with bit 2; bit 1 (green) and bit 3 (bright) stay. So 6,
// binary 0110, becomes 3, and 9, binary 1001, becomes 12, while 5 and 10 keep their numbers.
INSTANTIATE_TEST_SUITE_P(Palette, AnsiColourTest,
                         ::testing::Values(AnsiCase{0, 0}, AnsiCase{1, 4}, AnsiCase{2, 2},
                                           AnsiCase{3, 6}, AnsiCase{4, 1}, AnsiCase{5, 5},
                                           AnsiCase{6, 3}, AnsiCase{7, 7}, AnsiCase{8, 8},
                                           AnsiCase{9, 12}, AnsiCase{10, 10}, AnsiCase{11, 14},
                                           AnsiCase{12, 9}, AnsiCase{13, 13}, AnsiCase{14, 11},
                                           AnsiCase{15, 15}));

TEST(ColourTest, NoColoursUsesBoldAndReverse) {
  // -1 stands for no colour number in either place; only the two attributes can tell the pairs
  // apart.
  EXPECT_EQ(MapColour(ColourDepth::kNone, 7, 0), (TerminalColour{-1, -1, false, false}));
  EXPECT_EQ(MapColour(ColourDepth::kNone, 15, 0), (TerminalColour{-1, -1, true, false}));
  EXPECT_EQ(MapColour(ColourDepth::kNone, 0, 7), (TerminalColour{-1, -1, false, true}));
  // A coloured background alone does not reverse the cell: 15 on 9 is bold like 15 on 0, while
  // dark on light, 0 on 7, is reversed.
  EXPECT_EQ(MapColour(ColourDepth::kNone, 15, 9), (TerminalColour{-1, -1, true, false}));
}

TEST(ColourTest, OutOfRangeColoursWrapToThePalette) {
  // Numbers wrap modulo 16, so 25 on 17 is the same as 9 on 1.
  EXPECT_EQ(MapColour(ColourDepth::k16, 16 + 9, 16 + 1), MapColour(ColourDepth::k16, 9, 1));
}

// The table made once for a terminal gives every pair of colours as MapColour does, colours
// beyond 15 wrapping as there.
TEST(ColourTest, TableHoldsTheMappingOfEveryPair) {
  for (ColourDepth depth : {ColourDepth::kDirect, ColourDepth::k256, ColourDepth::k16,
                            ColourDepth::k8, ColourDepth::kNone}) {
    const ColourTable table(depth);
    EXPECT_EQ(table.depth(), depth);
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 16; ++bg) {
        EXPECT_EQ(table(fg, bg), MapColour(depth, fg, bg))
            << static_cast<int>(depth) << " " << fg << "/" << bg;
      }
    }
    // 25 and 17 lie outside a 16 x 16 table, so the lookup has to wrap them before it indexes.
    EXPECT_EQ(table(16 + 9, 16 + 1), MapColour(depth, 9, 1)) << static_cast<int>(depth);
  }
}

// ---- size message ----------------------------------------------------------------------------

TEST(SizeMessageTest, NamesTheNeededAndTheActualSize) {
  const std::vector<std::string> lines = SizeMessage(60, 20);
  ASSERT_FALSE(lines.empty());
  std::string all;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 60u) << line;
    // Joined with a blank, so that a phrase broken over two lines is still found as one.
    all += line + " ";
  }
  // rfind from position 0 matches only at the start of the text.
  EXPECT_EQ(all.rfind("The terminal must be at least 80 x 25", 0), 0u) << all;
  EXPECT_NE(all.find("it is 60 x 20"), std::string::npos) << all;
}

TEST(SizeMessageTest, WrapsToNarrowTerminalsWithoutLosingText) {
  ASSERT_EQ(SizeMessage(200, 10).size(), 1u);
  // Widths 1 and 7 are shorter than the word "terminal", so words themselves have to be split; 79
  // is the widest terminal that is still too narrow.
  for (int width : {1, 7, 12, 25, 79}) {
    std::string joined;
    for (const std::string& line : SizeMessage(width, 5)) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(width));
      EXPECT_FALSE(line.empty());
      joined += line;
    }
    // Blanks may vanish or stay where a line is broken, so the text is compared without them.
    std::erase(joined, ' ');
    EXPECT_EQ(joined.rfind("Theterminalmustbeatleast80x25", 0), 0u) << joined;
    EXPECT_NE(joined.find("itis" + std::to_string(width) + "x5."), std::string::npos) << joined;
    // The final full stop shows that the end of the message was not cut off.
    EXPECT_EQ(joined.back(), '.') << joined;
  }
}

TEST(SizeMessageTest, LargeEnoughFromEightyByTwentyFive) {
  // Both limits are inclusive, and each has to hold by itself: one column or one line less is too
  // small.
  EXPECT_TRUE(TerminalLargeEnough(80, 25));
  EXPECT_TRUE(TerminalLargeEnough(132, 50));
  EXPECT_FALSE(TerminalLargeEnough(79, 25));
  EXPECT_FALSE(TerminalLargeEnough(80, 24));
}

}  // namespace
}  // namespace tv::terminal
