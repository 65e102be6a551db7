// Terminal redraw benchmark: composing the frame of a full screen of coloured text and finding the
// terminal colours of every cell, as a redraw does, for a 256-colour terminal. The colours are
// looked up in the table made once for the terminal (ColourTable) and, for comparison, worked out
// per cell (MapColour, a palette search for each colour). Reports microseconds per redraw and the
// ratio. No assertions on time.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/screen.h"
#include "platform/terminal/terminal_frame.h"

namespace {

using tv::terminal::ColourDepth;
using tv::terminal::TerminalColour;

constexpr int kRedraws = 300;

// Every cell with text, in colours that change along each row.
void FillScreen(tv::Screen& screen) {
  screen.SetMode(tv::ScreenMode::kColourText);
  for (int row = 1; row <= tv::Screen::kRows; ++row) {
    for (int col = 1; col <= tv::Screen::kCols; ++col) {
      screen.SetColour((row + col) % 16, (row * 3 + col / 8) % 16);
      screen.PrintAt(row, col, std::string(1, static_cast<char>('A' + (row + col) % 26)));
    }
  }
}

// Redraws kRedraws times with colour_of for the cells; seconds per redraw. The sum of the colours
// keeps the work from being optimised away.
template <class ColourOf>
double TimeRedraws(const tv::Screen& screen, ColourOf colour_of, long long& checksum) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRedraws; ++i) {
    const tv::terminal::Frame frame = tv::terminal::ComposeFrame(screen);
    for (const tv::terminal::FrameCell& cell : frame.cells) {
      const TerminalColour c = colour_of(cell.fg, cell.bg);
      checksum += c.fg + c.bg;
    }
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count() / kRedraws;
}

}  // namespace

int main() {
  tv::Screen screen;
  FillScreen(screen);
  long long checksum = 0;
  const tv::terminal::ColourTable table(ColourDepth::k256);
  const double per_cell = TimeRedraws(
      screen, [](int fg, int bg) { return tv::terminal::MapColour(ColourDepth::k256, fg, bg); }, checksum);
  const double looked_up = TimeRedraws(screen, [&](int fg, int bg) { return table(fg, bg); }, checksum);
  std::printf("terminal redraw, 80 x 25 coloured cells, 256 colours, %d redraws\n", kRedraws);
  std::printf("colours worked out per cell   %10.1f us per redraw\n", per_cell * 1e6);
  std::printf("colours from the table        %10.1f us per redraw\n", looked_up * 1e6);
  std::printf("ratio                         %10.1f\n", per_cell / looked_up);
  std::printf("(checksum %lld)\n", checksum);
  return 0;
}
