// The screen's cell grid against indices from callers: a cell outside 25 x 80 stops the program
// instead of giving a cell of another row (or memory past the grid); the screen's own writes at
// the edges stay inside it.
#include <gtest/gtest.h>

#include "platform/screen.h"

namespace tv {
namespace {

TEST(ScreenGrid, CellOutsideTheGridStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int row, col;
  };
  const Case outside[] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {2, 0}, {-1, 40}, {25, 81}};
  Screen screen;
  for (const Case& c : outside) {
    EXPECT_DEATH((void)screen.At(c.row, c.col), "outside the 25 x 80 grid")
        << "row " << c.row << " column " << c.col;
  }
}

TEST(ScreenGrid, WritesAtTheEdgesStayInsideTheGrid) {
  Screen screen;
  // Locate clamps and Print cuts at column 80; the graphics mode draws the same cells.
  for (ScreenMode mode : {ScreenMode::kColourText, ScreenMode::kHercules}) {
    screen.SetMode(mode);
    screen.PrintAt(25, 79, "XYZ");
    screen.PrintAt(30, 90, "Q");
    screen.PrintAt(0, 0, "A");
    EXPECT_EQ(screen.At(25, 79).ch, 'X');
    EXPECT_EQ(screen.At(25, 80).ch, 'Y');  // Z cut; Q's place past column 80 writes nothing
    EXPECT_EQ(screen.At(1, 1).ch, 'A');
    EXPECT_EQ(screen.At(24, 80).ch, ' ');  // nothing ran on into another row
    EXPECT_EQ(screen.RowBytes(25).substr(78), "XY");
  }
}

}  // namespace
}  // namespace tv
