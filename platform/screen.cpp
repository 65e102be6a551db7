/*
 * Handles the text layer and the state it shares with the drawing operations. Print sends bytes
 * one at a time through PutCell, which stores the cell and in a graphics mode also draws its
 * glyph. A mode change replaces the canvas and resets the dash before clearing. Cell and cursor
 * changes advance the revision; choosing colours does not, as they show only in later writes.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tv {

Screen::Screen() { Clear(); }

void Screen::SetMode(ScreenMode mode) {
  mode_ = mode;
  switch (mode) {
    case ScreenMode::kColourText:
      canvas_ = PixelCanvas();
      break;
    case ScreenMode::kHercules:
      canvas_ = PixelCanvas(720, 348);
      break;
    case ScreenMode::kCga640:
      canvas_ = PixelCanvas(640, 200);
      break;
  }
  dash_ = 0xFFFF;
  dash_step_ = 0;
  Clear();
}

void Screen::Clear() {
  for (Cell& c : cells_)
    c = Cell{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  canvas_.Clear();
  cursor_row_ = 1;
  cursor_col_ = 1;
  last_x_ = 0;
  last_y_ = 0;
  ++revision_;
}

void Screen::SetColour(int fg, int bg) {
  // The remainder keeps the sign of its operand, so 16 is added and the remainder taken again: -1
  // gives 15, and 17 gives 1.
  fg_ = ((fg % 16) + 16) % 16;
  bg_ = ((bg % 16) + 16) % 16;
}

void Screen::Locate(int row, int col) {
  cursor_row_ = std::clamp(row, 1, kRows);
  // Column 81 is allowed as the place just past a full row; Print there writes nothing, where
  // clamping to 80 would overwrite the last cell.
  cursor_col_ = std::clamp(col, 1, kCols + 1);
  ++revision_;
}

void Screen::SetCursorShape(int start_line, int stop_line) {
  cursor_start_ = start_line;
  cursor_stop_ = stop_line;
  cursor_visible_ = true;
  ++revision_;
}

void Screen::ShowCursor(bool visible) {
  cursor_visible_ = visible;
  ++revision_;
}

// A fault of the caller, not of the input: the screen's own operations keep inside the grid
// (Locate clamps, Print cuts at column 80), so only an index worked out wrongly gets here.
void Screen::CellOutOfGrid(int row, int col) {
  std::fprintf(stderr, "screen: cell row %d column %d is outside the 25 x 80 grid\n", row, col);
  std::abort();
}

void Screen::PutCell(int row, int col, std::uint8_t ch) {
  Cell& c = cells_[CellIndex(row, col)];
  c.ch = ch;
  c.fg = static_cast<std::uint8_t>(fg_);
  c.bg = static_cast<std::uint8_t>(bg_);
  if (graphics()) RenderGlyph(row, col, ch);
}

void Screen::Print(std::string_view pc_text) {
  for (char ch : pc_text) {
    if (cursor_col_ > kCols) break;
    PutCell(cursor_row_, cursor_col_, static_cast<std::uint8_t>(ch));
    ++cursor_col_;
  }
  ++revision_;
}

void Screen::PrintAt(int row, int col, std::string_view pc_text) {
  Locate(row, col);
  Print(pc_text);
}

std::string Screen::RowBytes(int row) const {
  std::string out;
  out.reserve(kCols);
  for (int col = 1; col <= kCols; ++col) out.push_back(static_cast<char>(At(row, col).ch));
  return out;
}

}  // namespace tv
