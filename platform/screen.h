// The screen as data. A program writes into one Screen: an 80 x 25 grid of cells, each a PC
// character-set byte with a foreground and a background colour of the 16-colour palette, plus the
// cursor, the current colours and the screen mode. In the two graphics modes the screen also holds
// a PixelCanvas; text written in a graphics mode goes both into the cell grid (its text layer,
// which tests and the terminal read) and, through the mode's bitmap font, into the pixels. Backends
// only present this model; nothing here talks to a terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

/// The screen modes of the system.
enum class ScreenMode {
  kColourText,  ///< 80 x 25 colour text
  kHercules,    ///< 720 x 348 monochrome graphics, 9 x 14 cells
  kCga640,      ///< 640 x 200 two-colour graphics, 8 x 8 cells
};

/// One character cell: a PC character-set byte and its colours.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool operator==(const Cell&) const = default;
};

/// A monochrome pixel plane, (0, 0) at the top left.
class PixelCanvas {
 public:
  PixelCanvas() = default;
  PixelCanvas(int width, int height) : width_(width), height_(height), pixels_(width * height, 0) {}
  int width() const { return width_; }
  int height() const { return height_; }
  /// Pixels outside the canvas read as off.
  bool Get(int x, int y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && pixels_[y * width_ + x] != 0;
  }
  /// Pixels outside the canvas are ignored.
  void Set(int x, int y, bool on) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[y * width_ + x] = on ? 1 : 0;
  }
  void Clear() { std::fill(pixels_.begin(), pixels_.end(), 0); }
  bool operator==(const PixelCanvas&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

/// The screen model every program draws into.
class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();

  // --- mode and text ---------------------------------------------------------------------------
  /// Selects a mode; the screen is cleared (pixels and text layer).
  void SetMode(ScreenMode mode);
  ScreenMode mode() const { return mode_; }
  bool graphics() const { return mode_ != ScreenMode::kColourText; }

  /// Clears every cell to a blank in the current colours, clears the pixels, cursor to 1,1.
  void Clear();
  /// Sets the current foreground and background (0..15; out-of-range values are taken modulo 16).
  void SetColour(int fg, int bg);
  int fg() const { return fg_; }
  int bg() const { return bg_; }

  /// Moves the cursor to a 1-based position (clamped to the screen).
  void Locate(int row, int col);
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  /// Cursor shape as scan lines; ShowCursor(false) hides it.
  void SetCursorShape(int start_line, int stop_line);
  void ShowCursor(bool visible);
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_start() const { return cursor_start_; }
  int cursor_stop() const { return cursor_stop_; }

  /// Writes PC character-set bytes at the cursor in the current colours and advances it. Text
  /// never scrolls and never wraps: what would pass column 80 is cut.
  void Print(std::string_view pc_text);
  /// Locate + Print.
  void PrintAt(int row, int col, std::string_view pc_text);

  /// The cell at a 1-based row and column; one outside the 80 x 25 grid stops the program
  /// (CellOutOfGrid), never giving a cell of another row or a byte past the grid.
  const Cell& At(int row, int col) const { return cells_[CellIndex(row, col)]; }
  /// The 80 PC bytes of a row.
  std::string RowBytes(int row) const;

  // --- graphics (no effect in text mode) -------------------------------------------------------
  PixelCanvas& canvas() { return canvas_; }
  const PixelCanvas& canvas() const { return canvas_; }
  /// Cell size in pixels of the current mode (text mode: 8 x 16, for rendering only).
  int cell_width() const;
  int cell_height() const;

  /// Line between two points, drawn with the current dash pattern; the end point becomes the last
  /// point. Real coordinates are rounded halves to even.
  void Line(double x1, double y1, double x2, double y2, bool on = true);
  /// Line from the last point.
  void LineTo(double x, double y, bool on = true);
  /// 16-bit dash pattern: bit 15 first; 0xFFFF is solid (the default after SetMode).
  void SetDash(std::uint16_t pattern);
  void Rect(double x1, double y1, double x2, double y2, bool on = true);
  void FillRect(double x1, double y1, double x2, double y2, bool on = true);
  void PSet(double x, double y, bool on = true);
  /// Draws text into the pixels (and the text layer) at a 1-based row and column of the mode's cell
  /// grid, with the mode's bitmap font; in text mode this is Print at that position.
  void DrawText(int row, int col, std::string_view pc_text);

  /// Increases on every change; presenters redraw when it moves.
  std::uint64_t revision() const { return revision_; }

 private:
  /// The place of a cell in cells_, checked against the grid: the row and column come from callers.
  static std::size_t CellIndex(int row, int col) {
    if (row < 1 || row > kRows || col < 1 || col > kCols) CellOutOfGrid(row, col);
    return static_cast<std::size_t>((row - 1) * kCols + (col - 1));
  }
  [[noreturn]] static void CellOutOfGrid(int row, int col);
  void PutCell(int row, int col, std::uint8_t ch);
  void RenderGlyph(int row, int col, std::uint8_t ch);
  void PlotDashed(int x, int y, bool on);

  ScreenMode mode_ = ScreenMode::kColourText;
  std::array<Cell, kRows * kCols> cells_;
  PixelCanvas canvas_;
  int fg_ = 7;
  int bg_ = 0;
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  int cursor_start_ = 6;
  int cursor_stop_ = 7;
  bool cursor_visible_ = true;
  std::uint16_t dash_ = 0xFFFF;
  int dash_step_ = 0;
  double last_x_ = 0;
  double last_y_ = 0;
  std::uint64_t revision_ = 0;
};

}  // namespace tv
