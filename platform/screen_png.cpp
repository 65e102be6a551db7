// The screen as a PNG picture, as it looks on the display: a graphics screen is its pixels, lit
// pixels white on black (a 1-bit grey image at the canvas size); a text screen is rendered cell by
// cell with the 8 x 16 font in the cells' colours of the PC palette (an RGB image of 640 x 400).
// The screen print repeats each row of a graphics screen as often as the 4:3 display stretches
// it: the 640 x 200 mode prints at 640 x 400, the 720 x 348 mode as it is.
#include <algorithm>
#include <string>

#include "platform/font.h"
#include "platform/png.h"
#include "platform/printer.h"

namespace tv {

namespace {

PngImage GraphicsImage(const PixelCanvas& canvas, int repeat = 1) {
  PngImage image;
  image.width = canvas.width();
  image.height = canvas.height() * repeat;
  image.format = PngFormat::kGrey1;
  image.samples.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.samples[static_cast<std::size_t>(y) * image.width + x] =
          canvas.Get(x, y / repeat) ? 1 : 0;
  return image;
}

// How often each row is repeated so that the picture is about 4:3.
int FourByThreeRepeat(const PixelCanvas& canvas) {
  return canvas.height() > 0 ? std::max(1, canvas.width() * 3 / 4 / canvas.height()) : 1;
}

PngImage TextImage(const Screen& screen) {
  const BitmapFont& font = ScreenFont(16);
  constexpr int kCellWidth = 8;
  constexpr int kCellHeight = 16;
  PngImage image;
  image.width = Screen::kCols * kCellWidth;
  image.height = Screen::kRows * kCellHeight;
  image.format = PngFormat::kRgb8;
  image.samples.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      const Cell& cell = screen.At(row, col);
      const auto fg = PcColourRgb(cell.fg);
      const auto bg = PcColourRgb(cell.bg);
      for (int y = 0; y < kCellHeight; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
          const auto& rgb = font.PcPixel(cell.ch, x, y) ? fg : bg;
          std::size_t at = (static_cast<std::size_t>((row - 1) * kCellHeight + y) * image.width +
                            static_cast<std::size_t>((col - 1) * kCellWidth + x)) *
                           3;
          image.samples[at] = rgb[0];
          image.samples[at + 1] = rgb[1];
          image.samples[at + 2] = rgb[2];
        }
      }
    }
  }
  return image;
}

}  // namespace

void WriteScreenPng(const Screen& screen, const std::string& host_path) {
  WritePng(screen.graphics() ? GraphicsImage(screen.canvas()) : TextImage(screen), host_path);
}

std::string ScreenPngBytes(const Screen& screen) {
  const std::vector<std::uint8_t> png = EncodePng(
      screen.graphics() ? GraphicsImage(screen.canvas(), FourByThreeRepeat(screen.canvas()))
                        : TextImage(screen));
  return std::string(png.begin(), png.end());
}

}  // namespace tv
