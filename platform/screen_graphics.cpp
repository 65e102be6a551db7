// The drawing operations of the graphics modes: lines with a 16-bit dash pattern, rectangles,
// single pixels and characters drawn through the mode's bitmap font into the screen's PixelCanvas.
// The cell grid of a mode lays 80 x 25 cells over the pixels (Hercules 9 x 14, whose 25th row is
// cut to the 12 pixel lines left of the 348; 640 x 200 graphics 8 x 8). Drawing clips to the
// canvas. Pixel coordinates are limited to the 16-bit range of the PC graphics services; a
// coordinate outside it (or not a number) is an overflow error, as it was there.
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/font.h"
#include "platform/screen.h"
#include "platform/system_error.h"

namespace tv {

namespace {

// Rounds a real pixel coordinate, exact halves to the even integer.
int PixelCoordinate(double v) {
  double r = std::nearbyint(v);
  if (!(r >= -32768.0 && r <= 32767.0))
    throw SystemError(err::kOverflow, "graphics coordinate out of range: " + std::to_string(v));
  return static_cast<int>(r);
}

// The PC adapters repeat the 8th pixel column into the 9th for the line-drawing characters, so
// that frames join across cells; every other character leaves the 9th column blank.
bool RepeatsEighthColumn(std::uint8_t ch) { return ch >= 192 && ch <= 223; }

}  // namespace

int Screen::cell_width() const { return mode_ == ScreenMode::kHercules ? 9 : 8; }

int Screen::cell_height() const {
  switch (mode_) {
    case ScreenMode::kHercules:
      return 14;
    case ScreenMode::kCga640:
      return 8;
    case ScreenMode::kColourText:
      break;
  }
  return 16;
}

void Screen::PlotDashed(int x, int y, bool on) {
  bool bit = (dash_ >> (15 - dash_step_)) & 1;
  dash_step_ = (dash_step_ + 1) % 16;
  if (bit) canvas_.Set(x, y, on);
}

void Screen::SetDash(std::uint16_t pattern) {
  dash_ = pattern;
  dash_step_ = 0;
}

// Bresenham's line from the last point to (x, y), both ends plotted, the dash pattern running on
// from where the previous segment left it.
void Screen::LineTo(double x, double y, bool on) {
  if (!graphics()) return;
  int x0 = PixelCoordinate(last_x_);
  int y0 = PixelCoordinate(last_y_);
  int x1 = PixelCoordinate(x);
  int y1 = PixelCoordinate(y);
  last_x_ = x;
  last_y_ = y;
  int dx = std::abs(x1 - x0);
  int dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1;
  int sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    PlotDashed(x0, y0, on);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y0 += sy;
    }
  }
  ++revision_;
}

// A line starts the dash pattern afresh at its first end point.
void Screen::Line(double x1, double y1, double x2, double y2, bool on) {
  if (!graphics()) return;
  PixelCoordinate(x1);
  PixelCoordinate(y1);
  last_x_ = x1;
  last_y_ = y1;
  dash_step_ = 0;
  LineTo(x2, y2, on);
}

// Outline rectangles are drawn solid whatever the dash pattern, so that a pattern left set for a
// dotted line does not break the outlines drawn after it.
void Screen::Rect(double x1, double y1, double x2, double y2, bool on) {
  if (!graphics()) return;
  int left = PixelCoordinate(x1), top = PixelCoordinate(y1);
  int right = PixelCoordinate(x2), bottom = PixelCoordinate(y2);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  for (int x = left; x <= right; ++x) {
    canvas_.Set(x, top, on);
    canvas_.Set(x, bottom, on);
  }
  for (int y = top; y <= bottom; ++y) {
    canvas_.Set(left, y, on);
    canvas_.Set(right, y, on);
  }
  last_x_ = x2;
  last_y_ = y2;
  ++revision_;
}

void Screen::FillRect(double x1, double y1, double x2, double y2, bool on) {
  if (!graphics()) return;
  int left = PixelCoordinate(x1), top = PixelCoordinate(y1);
  int right = PixelCoordinate(x2), bottom = PixelCoordinate(y2);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, canvas_.width() - 1);
  bottom = std::min(bottom, canvas_.height() - 1);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) canvas_.Set(x, y, on);
  last_x_ = x2;
  last_y_ = y2;
  ++revision_;
}

void Screen::PSet(double x, double y, bool on) {
  if (!graphics()) return;
  canvas_.Set(PixelCoordinate(x), PixelCoordinate(y), on);
  last_x_ = x;
  last_y_ = y;
  ++revision_;
}

void Screen::DrawText(int row, int col, std::string_view pc_text) { PrintAt(row, col, pc_text); }

// Draws one character of the text layer into its cell: the cell is cleared, then the glyph's
// pixels are set.
void Screen::RenderGlyph(int row, int col, std::uint8_t ch) {
  if (!graphics()) return;
  const BitmapFont& font = ScreenFont(cell_height());
  const int cw = cell_width();
  const int chh = cell_height();
  const int x0 = (col - 1) * cw;
  const int y0 = (row - 1) * chh;
  const int glyph = font.PcGlyph(ch);
  const bool repeat = RepeatsEighthColumn(ch);
  for (int y = 0; y < chh; ++y) {
    for (int x = 0; x < cw; ++x) {
      bool on = x < font.width() ? font.Pixel(glyph, x, y)
                                 : repeat && font.Pixel(glyph, font.width() - 1, y);
      canvas_.Set(x0 + x, y0 + y, on);
    }
  }
  ++revision_;
}

}  // namespace tv
