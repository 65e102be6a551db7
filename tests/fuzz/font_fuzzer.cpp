// Console font files are read at start-up: any bytes, plain or gzip-compressed, either load as a
// font or are refused with std::runtime_error, never a read outside the file. A font that loads
// gives every PC character a glyph of the font or none, and draws only inside its glyph size;
// loaded twice (the second file behind the first) it resolves every character the same way, and
// its PC glyphs made a font again (as the build makes the programs' screen fonts) draw the same.
// max_len: 16384
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/font.h"

namespace {

// The font file of the run; removed at the end.
char g_font[] = "/tmp/tv-font-fuzz-XXXXXX";

void RemoveFont() { std::remove(g_font); }

std::string FontPath() {
  static const bool made = [] {
    const int fd = mkstemp(g_font);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit(RemoveFont);
    return true;
  }();
  (void)made;
  return g_font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(FontPath().c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  tv::BitmapFont font;
  try {
    font = tv::BitmapFont::Load({FontPath()});
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (font.width() < 1 || font.height() < 1 || font.glyph_count() < 1) __builtin_trap();
  for (int b = 0; b < 256; ++b) {
    const int glyph = font.PcGlyph(static_cast<std::uint8_t>(b));
    if (glyph < -1 || glyph >= font.glyph_count()) __builtin_trap();
    // Nothing is drawn beside or below the glyph.
    for (int y = -1; y <= font.height(); ++y) {
      if (font.Pixel(glyph, -1, y) || font.Pixel(glyph, font.width(), y)) __builtin_trap();
    }
    for (int x = -1; x <= font.width(); ++x) {
      if (font.Pixel(glyph, x, -1) || font.Pixel(glyph, x, font.height())) __builtin_trap();
    }
  }
  // Every pixel of the first and the last glyph reads from the bitmaps.
  for (const int glyph : {0, font.glyph_count() - 1}) {
    for (int y = 0; y < font.height(); ++y) {
      for (int x = 0; x < font.width(); ++x) font.Pixel(glyph, x, y);
    }
  }
  const tv::BitmapFont twice = tv::BitmapFont::Load({FontPath(), FontPath()});
  if (twice.glyph_count() != 2 * font.glyph_count()) __builtin_trap();
  for (int b = 0; b < 256; ++b) {
    if (twice.PcGlyph(static_cast<std::uint8_t>(b)) != font.PcGlyph(static_cast<std::uint8_t>(b)))
      __builtin_trap();
  }
  // The programs' screen fonts are the PC glyphs of loaded fonts, taken out at build time
  // (tools/font-data) and made a font again: that font draws every PC byte as the loaded one.
  std::vector<std::uint8_t> glyphs;
  const int row_bytes = (font.width() + 7) / 8;
  for (int b = 0; b < 256; ++b) {
    for (int y = 0; y < font.height(); ++y) {
      for (int k = 0; k < row_bytes; ++k) {
        int row = 0;
        for (int x = 8 * k; x < 8 * k + 8; ++x)
          row = row << 1 | (font.PcPixel(static_cast<std::uint8_t>(b), x, y) ? 1 : 0);
        glyphs.push_back(static_cast<std::uint8_t>(row));
      }
    }
  }
  const tv::BitmapFont built =
      tv::BitmapFont::FromPcGlyphs(font.width(), font.height(), glyphs.data());
  for (int b = 0; b < 256; ++b) {
    const auto pc = static_cast<std::uint8_t>(b);
    for (int y = -1; y <= font.height(); ++y) {
      for (int x = -1; x <= font.width(); ++x) {
        if (built.PcPixel(pc, x, y) != font.PcPixel(pc, x, y)) __builtin_trap();
      }
    }
  }
  return 0;
}
