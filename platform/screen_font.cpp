// The screen fonts of the programs, from the glyph bitmaps compiled into them.
#include "platform/font.h"
#include "platform/screen_font_data.h"

namespace tv {

const BitmapFont& ScreenFont(int cell_height) {
  if (cell_height <= 8) {
    static const BitmapFont font8 = BitmapFont::FromPcGlyphs(8, 8, screen_font_data::kGlyphs8);
    return font8;
  }
  if (cell_height <= 14) {
    static const BitmapFont font14 = BitmapFont::FromPcGlyphs(8, 14, screen_font_data::kGlyphs14);
    return font14;
  }
  static const BitmapFont font16 = BitmapFont::FromPcGlyphs(8, 16, screen_font_data::kGlyphs16);
  return font16;
}

}  // namespace tv
