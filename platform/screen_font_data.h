// The bitmaps of the screen fonts built into the programs (generated at build time by
// tools/font-data): 256 glyphs of 8 pixels by the height, one byte a row, most significant bit
// leftmost, in the order of the PC bytes.
#pragma once

#include <cstdint>

namespace tv::screen_font_data {

extern const std::uint8_t kGlyphs8[256 * 8];
extern const std::uint8_t kGlyphs14[256 * 14];
extern const std::uint8_t kGlyphs16[256 * 16];

}  // namespace tv::screen_font_data
