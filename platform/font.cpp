// Loading of PSF console fonts. The file holds a header, the glyph bitmaps (rows of whole bytes,
// most significant bit leftmost) and a Unicode table that lists, glyph by glyph, the code points
// the glyph stands for. Version 1 stores the table as 16-bit little-endian values (0xFFFF ends a
// glyph's list, 0xFFFE starts combining sequences), version 2 as UTF-8 (0xFF ends, 0xFE starts
// sequences). Sequences are not needed for the PC character set and are skipped.
#include "platform/font.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/cp437.h"

namespace tv {

namespace {

// Turns one or more PSF files into a single glyph store and answers pixel queries from it. Load
// passes each path through ParseFontFile, which reads the bytes, checks the header and builds a
// sorted code point list, then appends the glyphs of that file to the merged font. Glyph numbers
// are local to a file until Load adds the file's base. The per-file lists are kept until the PC
// bytes are resolved, because that choice is made file by file. FromPcGlyphs skips parsing and
// fills the same members from ready bitmaps. Lookups by code point rely on the lists being sorted
// first.
constexpr const char* kFontPackage = "console-setup-linux";

std::runtime_error FontError(const std::string& path, const std::string& problem) {
  return std::runtime_error("console font " + path + ": " + problem +
                            " (the fonts come from the Debian package " + kFontPackage + ")");
}

// Reads the whole file; gzread passes plain files through unchanged.
std::vector<std::uint8_t> ReadFontFile(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    // Saved before the message is built, since the string work may overwrite errno.
    int e = errno;
    throw FontError(
        path, e == ENOENT ? "file not found" : std::string("cannot open: ") + std::strerror(e));
  }
  std::vector<std::uint8_t> data;
  std::uint8_t buffer[8192];
  for (;;) {
    int n = gzread(file, buffer, sizeof buffer);
    if (n < 0) {
      // The handle has no owner that closes it, so each way out after the open must call gzclose
      // itself.
      gzclose(file);
      throw FontError(path, "cannot read the compressed data");
    }
    if (n == 0) break;
    data.insert(data.end(), buffer, buffer + n);
    // Bounds the unpacked size at 16 MiB, so a small compressed file cannot grow without limit in
    // memory. The test follows the append, so data may pass the limit by less than one buffer
    // before the throw.
    if (data.size() > (1u << 24)) {
      gzclose(file);
      throw FontError(path, "file too large for a console font");
    }
  }
  gzclose(file);
  return data;
}

// Little-endian 32-bit value at offset `at`; the caller must ensure that four bytes exist there.
// The top byte is widened to unsigned first because shifting it as an int could reach the sign
// bit.
std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
         (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

// Decodes one UTF-8 code point of a version 2 Unicode table; advances pos. Malformed bytes yield
// U+FFFD so that a damaged entry maps nothing useful rather than stopping the load.
char32_t NextUtf8(const std::vector<std::uint8_t>& d, std::size_t& pos, std::size_t end) {
  // Needs pos < end on entry. The lead byte gives the number of continuation bytes, each adding
  // six bits: E2 95 90 starts as 0x2, becomes 0x95, then 0x2550.
  std::uint8_t b = d[pos++];
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (b >= 0x80 && extra == 0) return 0xFFFD;
  char32_t cp = extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : extra == 1 ? (b & 0x1F) : b;
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so a 0xFF that cuts a character short is still seen by
    // the caller as the end of the glyph's list.
    if (pos >= end || (d[pos] & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (d[pos++] & 0x3F);
  }
  return cp;
}

// One parsed font file: its glyph bitmaps and its Unicode table.
struct FontFile {
  int width = 0;
  int height = 0;
  int row_bytes = 0;
  int glyph_count = 0;
  std::vector<std::uint8_t> bitmaps;
  std::vector<std::pair<char32_t, int>> unicode;  // sorted by code point, first listing first

  // Returns the glyph number within this file, or -1. When several glyphs list the same code
  // point, lower_bound lands on the first one listed.
  int Find(char32_t cp) const {
    auto it = std::lower_bound(unicode.begin(), unicode.end(), cp,
                               [](const auto& entry, char32_t c) { return entry.first < c; });
    return it != unicode.end() && it->first == cp ? it->second : -1;
  }
};

FontFile ParseFontFile(const std::string& path) {
  std::vector<std::uint8_t> d = ReadFontFile(path);
  FontFile font;
  std::size_t bitmap_start = 0;
  std::size_t glyph_bytes = 0;
  bool has_table = false;
  bool version1 = false;

  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    version1 = true;
    font.glyph_count = (d[2] & 0x01) ? 512 : 256;
    has_table = (d[2] & 0x06) != 0;
    font.width = 8;
    font.height = d[3];
    font.row_bytes = 1;
    bitmap_start = 4;
    // Version 1 glyphs are 8 pixels wide, one byte per row, so the height is also the glyph size
    // in bytes.
    glyph_bytes = d[3];
  } else if (d.size() >= 32 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86) {
    std::uint32_t header_size = Le32(d, 8);
    std::uint32_t flags = Le32(d, 12);
    std::uint32_t count = Le32(d, 16);
    std::uint32_t char_size = Le32(d, 20);
    std::uint32_t height = Le32(d, 24);
    std::uint32_t width = Le32(d, 28);
    // The ranges are tested before the size product, so neither width + 7 nor the multiplication
    // can wrap. A 9 x 16 glyph needs two bytes per row, so char_size must be 32.
    if (header_size < 32 || count == 0 || count > 65536 || width == 0 || width > 64 ||
        height == 0 || height > 64 || char_size != height * ((width + 7) / 8))
      throw FontError(path, "bad font header");
    font.glyph_count = static_cast<int>(count);
    has_table = (flags & 0x01) != 0;
    font.width = static_cast<int>(width);
    font.height = static_cast<int>(height);
    font.row_bytes = static_cast<int>((width + 7) / 8);
    // Taken from the header rather than fixed at 32, so a longer header is skipped whole.
    bitmap_start = header_size;
    glyph_bytes = char_size;
  } else {
    throw FontError(path, "not a PSF font");
  }
  // Only version 1 can get here with height 0; the version 2 branch has already refused it.
  if (font.height == 0) throw FontError(path, "bad font header");

  std::size_t bitmap_end = bitmap_start + glyph_bytes * static_cast<std::size_t>(font.glyph_count);
  if (bitmap_start > d.size() || bitmap_end > d.size()) throw FontError(path, "file is truncated");
  font.bitmaps.assign(d.begin() + static_cast<std::ptrdiff_t>(bitmap_start),
                      d.begin() + static_cast<std::ptrdiff_t>(bitmap_end));

  if (has_table) {
    std::size_t pos = bitmap_end;
    // A table that ends early is accepted: the remaining glyphs just get no code points.
    for (int glyph = 0; glyph < font.glyph_count && pos < d.size(); ++glyph) {
      bool in_sequence = false;
      // Once a sequence starts, everything up to the glyph's end mark is skipped. The values 0041
      // FFFE 0065 0301 FFFF map only U+0041 to the glyph.
      if (version1) {
        for (; pos + 1 < d.size(); pos += 2) {
          std::uint16_t v = static_cast<std::uint16_t>(d[pos] | (d[pos + 1] << 8));
          if (v == 0xFFFF) break;
          if (v == 0xFFFE)
            in_sequence = true;
          else if (!in_sequence)
            font.unicode.emplace_back(v, glyph);
        }
        pos += 2;
      } else {
        while (pos < d.size() && d[pos] != 0xFF) {
          if (d[pos] == 0xFE) {
            in_sequence = true;
            ++pos;
            continue;
          }
          char32_t cp = NextUtf8(d, pos, d.size());
          if (!in_sequence) font.unicode.emplace_back(cp, glyph);
        }
        ++pos;
      }
    }
  } else {
    // Without a table the glyph number itself serves as the code point.
    for (int glyph = 0; glyph < font.glyph_count; ++glyph)
      font.unicode.emplace_back(static_cast<char32_t>(glyph), glyph);
  }
  // Stability matters: equal code points stay in glyph order, which is what makes Find return the
  // first listing.
  std::stable_sort(font.unicode.begin(), font.unicode.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  return font;
}

// Byte 0 is drawn as a space, so it shares its code point with byte 32.
char32_t PcCodePoint(int byte) {
  return byte == 0 ? U' ' : Cp437ToUnicode(static_cast<std::uint8_t>(byte));
}

}  // namespace

BitmapFont BitmapFont::Load(const std::vector<std::string>& paths) {
  if (paths.empty()) throw std::invalid_argument("BitmapFont::Load without font files");
  std::vector<FontFile> files;
  std::vector<int> bases;
  BitmapFont font;
  for (const std::string& path : paths) {
    files.push_back(ParseFontFile(path));
    const FontFile& f = files.back();
    if (files.size() == 1) {
      font.width_ = f.width;
      font.height_ = f.height;
      font.row_bytes_ = f.row_bytes;
    } else if (f.width != font.width_ || f.height != font.height_) {
      throw FontError(path, "glyph size differs from " + paths.front());
    }
    // The base is the glyph count before this file is added. After a first file of 512 glyphs,
    // glyph 10 of the second becomes 522.
    bases.push_back(font.glyph_count_);
    font.glyph_count_ += f.glyph_count;
    font.bitmaps_.insert(font.bitmaps_.end(), f.bitmaps.begin(), f.bitmaps.end());
    for (const auto& [cp, glyph] : f.unicode) font.unicode_.emplace_back(cp, glyph + bases.back());
  }
  // Entries were appended in file order, so the stable sort leaves the earliest file first among
  // equal code points, and GlyphIndex honours that precedence.
  std::stable_sort(font.unicode_.begin(), font.unicode_.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });

  // A file draws a PC character with a glyph of its own when no other character of the set maps
  // to the same glyph in that file.
  const int question = font.GlyphIndex(U'?');
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = PcCodePoint(b);
    int chosen = -1;
    for (std::size_t i = 0; i < files.size() && chosen < 0; ++i) {
      int glyph = files[i].Find(cp);
      if (glyph < 0) continue;
      bool own = true;
      for (int other = 1; other < 256 && own; ++other) {
        char32_t other_cp = PcCodePoint(other);
        // Bytes with the same code point do not count as rivals; otherwise bytes 0 and 32 would
        // deny each other the space glyph.
        if (other_cp != cp && files[i].Find(other_cp) == glyph) own = false;
      }
      if (own) chosen = glyph + bases[i];
    }
    // No file has a glyph of its own for this character, so a shared look-alike is accepted. If
    // '?' is missing too, -1 is stored and Pixel draws it blank.
    if (chosen < 0) chosen = font.GlyphIndex(cp);
    font.pc_glyphs_[b] = chosen >= 0 ? chosen : question;
  }
  return font;
}

// The caller must supply 256 * row bytes * height bytes, 4096 for an 8 x 16 font; they are copied.
BitmapFont BitmapFont::FromPcGlyphs(int width, int height, const std::uint8_t* bitmaps) {
  BitmapFont font;
  font.width_ = width;
  font.height_ = height;
  font.row_bytes_ = (width + 7) / 8;
  font.glyph_count_ = 256;
  font.bitmaps_.assign(bitmaps, bitmaps + static_cast<std::size_t>(256) * font.row_bytes_ * height);
  for (int b = 0; b < 256; ++b) {
    // Bytes 0 and 32 both enter as a space, and GlyphIndex(U' ') finds glyph 0, while PcGlyph(32)
    // still gives 32.
    font.unicode_.emplace_back(PcCodePoint(b), b);
    font.pc_glyphs_[b] = b;
  }
  std::stable_sort(font.unicode_.begin(), font.unicode_.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  return font;
}

int BitmapFont::GlyphIndex(char32_t code_point) const {
  auto it = std::lower_bound(unicode_.begin(), unicode_.end(), code_point,
                             [](const auto& entry, char32_t cp) { return entry.first < cp; });
  return it != unicode_.end() && it->first == code_point ? it->second : -1;
}

bool BitmapFont::Pixel(int glyph, int x, int y) const {
  if (glyph < 0 || glyph >= glyph_count_ || x < 0 || y < 0 || x >= width_ || y >= height_)
    return false;
  // Skips whole glyphs, then rows, then bytes. In an 8 x 16 font, glyph 2 at x = 5, y = 3 is bit 2
  // of byte 35.
  std::size_t at = static_cast<std::size_t>(glyph) * row_bytes_ * height_ +
                   static_cast<std::size_t>(y) * row_bytes_ + x / 8;
  return (bitmaps_[at] >> (7 - x % 8)) & 1;
}

std::vector<std::string> ScreenFontFiles(int height) {
  const std::string dir = kConsoleFontDir;
  const std::string size = std::to_string(height) + ".psf.gz";
  return {dir + "/Lat15-VGA" + size, dir + "/FullCyrSlav-VGA" + size,
          dir + "/FullGreek-VGA" + size};
}

}  // namespace tv
