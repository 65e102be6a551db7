// The terminal's picture of a Screen: for every one of the 80 x 25 cells a Unicode character and
// two colours of the PC palette, plus the look of the cursor. Text screens show their PC
// characters; graphics screens show their text layer, and every blank cell of it shows its block
// of pixels as one braille character. Also the mapping of the 16 PC colours onto what the terminal
// offers, and the message shown while the terminal is too small. Nothing here talks to the
// terminal, so the presentation rules are testable alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace tv::terminal {

/// One cell as the terminal shows it.
struct FrameCell {
  char32_t ch = U' ';
  std::uint8_t fg = 7;  ///< PC palette 0..15
  std::uint8_t bg = 0;  ///< PC palette 0..15
  bool operator==(const FrameCell&) const = default;
};

/// How the terminal shows the cursor.
enum class CursorLook { kHidden, kUnderline, kBlock };

/// The whole picture of one Screen.
struct Frame {
  std::array<FrameCell, Screen::kRows * Screen::kCols> cells;
  CursorLook cursor = CursorLook::kHidden;
  int cursor_row = 1;  ///< 1-based
  int cursor_col = 1;  ///< 1-based
  const FrameCell& At(int row, int col) const { return cells[(row - 1) * Screen::kCols + col - 1]; }
  bool operator==(const Frame&) const = default;
};

/// The least time between two draws of a present during long work (Platform::PresentIfChanged):
/// a loop that changes a counter at every record draws 25 times a second at most, which the eye
/// takes as live and the terminal takes without falling behind.
constexpr int kLivePresentIntervalMs = 40;

/// Foreground and background of graphics screens (monochrome modes): white on black.
constexpr std::uint8_t kGraphicsFg = 15;
constexpr std::uint8_t kGraphicsBg = 0;

/// The braille dot bits (0 = no dot, U+2800 + bits is the character) for the block of pixels
/// whose top left is (x0, y0), width x height pixels. The block is split into 2 columns and 4 rows
/// of parts (the left column gets the smaller half of an odd width); a dot is on when any pixel
/// of its part is on.
std::uint8_t BrailleDots(const PixelCanvas& canvas, int x0, int y0, int width, int height);

/// Builds the terminal's picture of a screen (see the file comment). Graphics screens are shown
/// in kGraphicsFg on kGraphicsBg; blank cells of their text layer without a pixel on stay blank.
Frame ComposeFrame(const Screen& screen);

/// The look of the cursor: hidden when switched off or in a graphics mode; a block when its scan
/// lines cover more than half of the character cell, an underline otherwise.
CursorLook CursorLookOf(const Screen& screen);

/// The colour capabilities of a terminal, best first.
enum class ColourDepth {
  kDirect,  ///< 24-bit colour numbers (0xRRGGBB)
  k256,     ///< the xterm 256-colour palette
  k16,      ///< 8 colours and their 8 bright forms (colour numbers 0..15)
  k8,       ///< 8 colours; bright foregrounds by bold
  kNone,    ///< no colours: bold and reverse only
};

/// The depth for a terminal that reports `colours` colours (0 or less: none).
ColourDepth DepthForColours(int colours);

/// The red, green and blue of a PC palette colour (0x000000 .. 0xFFFFFF).
std::uint32_t PcColourRgb(int pc_colour);

/// A terminal colour choice for one cell: colour numbers of the depth (-1 with kNone) and
/// attributes.
struct TerminalColour {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const TerminalColour&) const = default;
};

/// Maps a PC foreground and background (0..15) onto a terminal of the given depth. With 256
/// colours the nearest colours of the fixed 6 x 6 x 6 cube and grey ramp are used (16..255: the
/// first 16 are themed by the terminal and may not be the PC colours).
TerminalColour MapColour(ColourDepth depth, int pc_fg, int pc_bg);

/// MapColour for every pair of PC colours, worked out once for a terminal: a redraw then looks
/// each cell's colours up instead of searching the palette.
class ColourTable {
 public:
  explicit ColourTable(ColourDepth depth);
  ColourDepth depth() const { return depth_; }
  const TerminalColour& operator()(int pc_fg, int pc_bg) const {
    return table_[static_cast<std::size_t>((pc_fg & 15) * 16 + (pc_bg & 15))];
  }

 private:
  ColourDepth depth_;
  std::array<TerminalColour, 256> table_;
};

/// The nearest colour of the xterm 256-colour palette in 16..255 to an RGB value.
int NearestXterm256(std::uint32_t rgb);

/// The lines of the message shown instead of the screen while the terminal has fewer than 80
/// columns or 25 rows, each at most `columns` characters wide (words are wrapped).
std::vector<std::string> SizeMessage(int columns, int rows);

/// Whether a terminal of this size can show the screen.
inline bool TerminalLargeEnough(int columns, int rows) {
  return columns >= Screen::kCols && rows >= Screen::kRows;
}

}  // namespace tv::terminal
