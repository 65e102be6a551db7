// The bitmap fonts that draw PC characters into the pixels of a graphics screen and into the
// images of text screens. A font is made of one or more PSF console font files (version 1 or 2,
// gzip-compressed or plain) of one glyph size, each with its Unicode table. Each of the 256 PC
// character-set bytes is resolved once, at load time, to the glyph of its Unicode equivalent:
// from the first file that draws it with a glyph of its own, else from the first file that has it
// at all (a file may map a character onto a look-alike, as Latin fonts draw the double-line frame
// characters with the single-line glyphs), else to the glyph of '?'.
//
// The screen fonts of the programs are not read at run time: the build resolves the 256 PC
// glyphs of each size from the console font package once (tools/font-data) and compiles them
// into the programs as data (ScreenFont).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tv {

/// A fixed-size bitmap font with the glyph of every PC character-set byte.
class BitmapFont {
 public:
  /// Reads PSF font files of one glyph size, the first taking precedence; raises
  /// std::runtime_error naming the file when one is missing or malformed or of another size.
  static BitmapFont Load(const std::vector<std::string>& paths);
  /// A font of 256 glyphs, one for each PC byte in order (the PC byte is the glyph index), from
  /// their bitmaps: rows of whole bytes, most significant bit leftmost, glyph after glyph.
  static BitmapFont FromPcGlyphs(int width, int height, const std::uint8_t* bitmaps);

  int width() const { return width_; }
  int height() const { return height_; }
  /// Number of glyphs in the font.
  int glyph_count() const { return glyph_count_; }
  /// The glyph index of a Unicode code point (first file first), or -1 when no file has it.
  int GlyphIndex(char32_t code_point) const;
  /// The glyph index used for a PC character-set byte (byte 0 and missing glyphs resolved).
  int PcGlyph(std::uint8_t pc_byte) const { return pc_glyphs_[pc_byte]; }
  /// Whether pixel (x, y) of a glyph is set; outside the glyph it is not.
  bool Pixel(int glyph, int x, int y) const;
  /// Whether pixel (x, y) of the glyph of a PC byte is set.
  bool PcPixel(std::uint8_t pc_byte, int x, int y) const { return Pixel(PcGlyph(pc_byte), x, y); }

 private:
  int width_ = 0;
  int height_ = 0;
  int glyph_count_ = 0;
  int row_bytes_ = 0;
  std::vector<std::uint8_t> bitmaps_;
  std::vector<std::pair<char32_t, int>> unicode_;  // sorted by code point
  std::array<int, 256> pc_glyphs_{};
};

/// Directory of the console fonts of the Debian package console-setup-linux.
inline constexpr const char* kConsoleFontDir = "/usr/share/consolefonts";

/// The console font files of a screen font of glyph height 8, 14 or 16, in order of precedence:
/// the VGA fonts in kConsoleFontDir, the Latin font Lat15, completed by FullCyrSlav for the frame
/// and block characters and by FullGreek for the Greek letters of the PC set.
std::vector<std::string> ScreenFontFiles(int height);

/// The font for a cell height of the screen modes: 8 (640 x 200 graphics), 14 (Hercules) or 16
/// (text screens rendered to images): the PC glyphs that BitmapFont::Load resolves from
/// ScreenFontFiles, built into the program at build time (no file is read).
const BitmapFont& ScreenFont(int cell_height);

}  // namespace tv
