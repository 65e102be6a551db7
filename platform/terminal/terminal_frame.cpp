// The terminal's picture of a Screen, the PC palette on the terminal's colours, and the size
// message. The PC palette is the one table of the 16 colours' red, green and blue.
#include "platform/terminal/terminal_frame.h"

#include <algorithm>
#include <sstream>

#include "platform/cp437.h"

namespace tv::terminal {

namespace {

// The 16 colours of the PC text palette.
constexpr std::uint32_t kPcPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// PC colour order (blue, green, red bits) to the terminal's ANSI order (red, green, blue bits).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The braille dot bit for each of the 2 x 4 parts of a cell, [row][column].
constexpr std::uint8_t kBrailleBits[4][2] = {
    {0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// The six intensities of the xterm colour cube.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// Colours are packed as 0xRRGGBB: 0xAA5500 unpacks to 170, 85 and 0.
int Red(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
int Green(std::uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
int Blue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

// The squared distance is enough because results are only compared with each other; the largest, 3
// * 255 * 255 = 195075, fits an int.
int Distance(std::uint32_t a, std::uint32_t b) {
  const int dr = Red(a) - Red(b);
  const int dg = Green(a) - Green(b);
  const int db = Blue(a) - Blue(b);
  return dr * dr + dg * dg + db * db;
}

// Takes 16 to 255 only; a lower index would make the cube arithmetic negative. From 232 on come
// the greys, 8 to 238 in steps of 10. Below that the offset is a base-6 number: index 130 gives
// 114, digits 3, 1, 0, and so levels 175, 95, 0.
std::uint32_t Xterm256Rgb(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  const int i = index - 16;
  return static_cast<std::uint32_t>(kCubeLevels[i / 36]) << 16 |
         static_cast<std::uint32_t>(kCubeLevels[i / 6 % 6]) << 8 |
         static_cast<std::uint32_t>(kCubeLevels[i % 6]);
}

// Weighted brightness in thousandths, from 0 to 255000, which keeps the comparison in MapColour in
// integers.
int Luminance(int pc_colour) {
  const std::uint32_t rgb = PcColourRgb(pc_colour);
  return 299 * Red(rgb) + 587 * Green(rgb) + 114 * Blue(rgb);
}

// Byte 255 is the no-break space of code page 437, so it looks as empty as a space or a zero byte.
bool BlankText(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

// The character a text cell shows; the zero byte shows as a blank.
char32_t TextChar(std::uint8_t ch) { return ch == 0 ? U' ' : Cp437ToUnicode(ch); }

}  // namespace

// Each dot is on when at least one pixel in its part is set, so thin lines survive the reduction.
// Multiplying before dividing makes neighbouring parts share their bounds with no gap: a height of
// 14 splits at 0, 3, 7, 10 and 14.
std::uint8_t BrailleDots(const PixelCanvas& canvas, int x0, int y0, int width, int height) {
  std::uint8_t dots = 0;
  for (int row = 0; row < 4; ++row) {
    const int top = y0 + row * height / 4;
    const int bottom = y0 + (row + 1) * height / 4;
    for (int col = 0; col < 2; ++col) {
      const int left = x0 + col * width / 2;
      const int right = x0 + (col + 1) * width / 2;
      bool on = false;
      for (int y = top; y < bottom && !on; ++y) {
        for (int x = left; x < right && !on; ++x) on = canvas.Get(x, y);
      }
      if (on) dots |= kBrailleBits[row][col];
    }
  }
  return dots;
}

CursorLook CursorLookOf(const Screen& screen) {
  if (!screen.cursor_visible() || screen.graphics()) return CursorLook::kHidden;
  const int start = screen.cursor_start();
  const int stop = screen.cursor_stop();
  if (start > stop) return CursorLook::kHidden;
  // Scan lines are counted in the 8-line cell of colour text, or the 14-line cell when the shape
  // reaches beyond it.
  const int cell_lines = stop > 7 ? 14 : 8;
  return 2 * (stop - start + 1) > cell_lines ? CursorLook::kBlock : CursorLook::kUnderline;
}

Frame ComposeFrame(const Screen& screen) {
  Frame frame;
  const bool graphics = screen.graphics();
  const int cw = screen.cell_width();
  const int ch = screen.cell_height();
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      const Cell& cell = screen.At(row, col);
      // Rows and columns count from 1 but the frame's array from 0, so row 2, column 1 lands at
      // index kCols.
      FrameCell& out = frame.cells[(row - 1) * Screen::kCols + col - 1];
      if (!graphics) {
        out = FrameCell{TextChar(cell.ch), static_cast<std::uint8_t>(cell.fg & 15),
                        static_cast<std::uint8_t>(cell.bg & 15)};
        continue;
      }
      const int x0 = (col - 1) * cw;
      const int y0 = (row - 1) * ch;
      out.fg = kGraphicsFg;
      out.bg = kGraphicsBg;
      // One terminal cell cannot show both a character and dots, so the pixels are looked at only
      // where the text is blank; elsewhere the character hides them.
      if (BlankText(cell.ch)) {
        const std::uint8_t dots = BrailleDots(screen.canvas(), x0, y0, cw, ch);
        // A cell without dots becomes an ordinary space and not the empty braille pattern U+2800.
        out.ch = dots == 0 ? U' ' : static_cast<char32_t>(0x2800 + dots);
        continue;
      }
      out.ch = TextChar(cell.ch);
    }
  }
  frame.cursor = CursorLookOf(screen);
  frame.cursor_row = screen.cursor_row();
  frame.cursor_col = screen.cursor_col();
  return frame;
}

// Counts between two steps fall to the lower one, so 88 colours are treated as 16.
ColourDepth DepthForColours(int colours) {
  if (colours >= 0x1000000) return ColourDepth::kDirect;
  if (colours >= 256) return ColourDepth::k256;
  if (colours >= 16) return ColourDepth::k16;
  if (colours >= 8) return ColourDepth::k8;
  return ColourDepth::kNone;
}

std::uint32_t PcColourRgb(int pc_colour) { return kPcPalette[pc_colour & 15]; }

// The search starts at 16 because terminals commonly let users redefine the first 16 colours. On a
// tie the lowest index stays. For 0xAAAAAA grey 248 (168 each, distance 12) beats cube entry 145
// (175 each, distance 75).
int NearestXterm256(std::uint32_t rgb) {
  int best = 16;
  int best_distance = Distance(rgb, Xterm256Rgb(16));
  for (int i = 17; i < 256; ++i) {
    const int d = Distance(rgb, Xterm256Rgb(i));
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

TerminalColour MapColour(ColourDepth depth, int pc_fg, int pc_bg) {
  pc_fg &= 15;
  pc_bg &= 15;
  switch (depth) {
    case ColourDepth::kDirect:
      return {static_cast<int>(PcColourRgb(pc_fg)), static_cast<int>(PcColourRgb(pc_bg))};
    case ColourDepth::k256:
      return {NearestXterm256(PcColourRgb(pc_fg)), NearestXterm256(PcColourRgb(pc_bg))};
    case ColourDepth::k16:
      // The low three bits are reordered and the bright bit is kept: PC blue 1 becomes 4, and
      // bright blue 9 becomes 12.
      return {kPcToAnsi[pc_fg & 7] + (pc_fg & 8), kPcToAnsi[pc_bg & 7] + (pc_bg & 8)};
    case ColourDepth::k8:
      // With eight colours the foreground's bright bit travels as a separate flag, and the
      // background's is dropped: foreground 12 becomes 1 with the flag set.
      return {kPcToAnsi[pc_fg & 7], kPcToAnsi[pc_bg & 7], (pc_fg & 8) != 0};
    case ColourDepth::kNone:
      break;
  }
  TerminalColour mono;
  mono.bold = (pc_fg & 8) != 0;
  // Without colours, reverse video stands for a background lighter than its text: black on 7 is
  // reversed, while 7 on blue is not.
  mono.reverse = pc_bg != 0 && Luminance(pc_bg) > Luminance(pc_fg);
  return mono;
}

// All 256 pairs are worked out once, since at k256 each MapColour call runs two full palette
// searches. The index is fg * 16 + bg, so 7 on 1 sits at 113.
ColourTable::ColourTable(ColourDepth depth) : depth_(depth) {
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; ++bg)
      table_[static_cast<std::size_t>(fg * 16 + bg)] = MapColour(depth, fg, bg);
  }
}

std::vector<std::string> SizeMessage(int columns, int rows) {
  std::ostringstream text;
  text << "The terminal must be at least " << Screen::kCols << " x " << Screen::kRows
       << " characters; it is " << columns << " x " << rows
       << ". Please make it larger (the screen comes back at once).";
  // At least 1, so that each pass of the splitting loop below removes a character and the loop
  // ends even for a reported width of 0.
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<std::string> lines;
  std::istringstream words(text.str());
  std::string word;
  std::string line;
  while (words >> word) {
    while (word.size() > width) {
      // The pending line goes out before the pieces of an overlong word to keep the words in
      // order. At width 4, "terminal" is pushed as "term", and "inal" goes on as a normal word.
      if (!line.empty()) lines.push_back(std::move(line));
      // A moved-from string has unspecified content, so it is cleared before it is tested and
      // filled again.
      line.clear();
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (line.empty()) {
      // The extra 1 in the fit test below is the joining space, so a line may fill the width
      // exactly.
      line = word;
    } else if (line.size() + 1 + word.size() <= width) {
      line += ' ' + word;
    } else {
      lines.push_back(std::move(line));
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace tv::terminal
