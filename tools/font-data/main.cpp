// tv-font-data: writes the C++ source of the screen fonts built into the programs. For each glyph
// height of the screen modes (8, 14, 16) it loads the console font files of ScreenFontFiles, as
// the programs once did at every graphics start, and writes the bitmap of the glyph each PC byte
// resolves to, byte after byte.
//   tv-font-data OUTPUT.cpp
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/font.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tv-font-data OUTPUT.cpp\n");
    return 2;
  }
  std::ostringstream out;
  out << "// The screen fonts of the programs: the bitmap of each PC byte's glyph, 8 pixels wide.\n"
         "// Written at build time by tools/font-data from the console fonts of the Debian "
         "package\n"
         "// console-setup-linux:\n";
  for (int height : {8, 14, 16}) {
    for (const std::string& file : tv::ScreenFontFiles(height)) out << "//   " << file << "\n";
  }
  out << "#include \"platform/screen_font_data.h\"\n\nnamespace tv::screen_font_data {\n";
  try {
    for (int height : {8, 14, 16}) {
      const tv::BitmapFont font = tv::BitmapFont::Load(tv::ScreenFontFiles(height));
      if (font.width() != 8 || font.height() != height) {
        std::fprintf(stderr, "tv-font-data: the %d-line fonts are not 8 pixels wide\n", height);
        return 1;
      }
      out << "\nconst std::uint8_t kGlyphs" << height << "[256 * " << height << "] = {\n";
      for (int b = 0; b < 256; ++b) {
        out << "   ";
        for (int y = 0; y < height; ++y) {
          int row = 0;
          for (int x = 0; x < 8; ++x)
            row = row << 1 | (font.PcPixel(static_cast<std::uint8_t>(b), x, y) ? 1 : 0);
          out << " 0x"
              << "0123456789abcdef"[row >> 4] << "0123456789abcdef"[row & 15] << ",";
        }
        out << "  // " << b << "\n";
      }
      out << "};\n";
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tv-font-data: %s\n", e.what());
    return 1;
  }
  out << "\n}  // namespace tv::screen_font_data\n";
  std::ofstream file(argv[1], std::ios::binary);
  file << out.str();
  file.close();
  if (!file) {
    std::fprintf(stderr, "tv-font-data: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
