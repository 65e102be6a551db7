// Terminal redraw benchmark: composing the frame of a full screen of coloured text and finding the
// terminal colours of every cell, as a redraw does, for a 256-colour terminal. The colours are
// looked up in the table made once for the terminal (ColourTable) and, for comparison, worked out
// per cell (MapColour, a palette search for each colour). Reports microseconds per redraw and the
// ratio.
//
// Then the present of long work (Platform::PresentIfChanged): the terminal platform runs on a
// pseudo-terminal whose output a thread reads and discards, and a loop that writes a counter on
// the screen at every step, as a transfer or an export does at every record, is timed with the
// present at every step and without it. Reports the time per step both ways, the cost of the call
// per step and per second of work, and the draws the terminal received. No assertions on time.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/platform.h"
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

constexpr long kWorkSteps = 2000000;

// A pseudo-terminal of 80 x 25 standing in for the user's terminal: the program's input and
// output are its other side while the terminal platform runs; a thread reads what is drawn.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name == nullptr) return;
    const int follower = ::open(name, O_RDWR | O_NOCTTY);
    if (follower < 0) return;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(follower, TIOCSWINSZ, &size);
    std::fflush(stdout);
    saved_in_ = ::dup(STDIN_FILENO);
    saved_out_ = ::dup(STDOUT_FILENO);
    ::dup2(follower, STDIN_FILENO);
    ::dup2(follower, STDOUT_FILENO);
    ::close(follower);
    reader_ = std::thread([this] {
      char buf[65536];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) bytes_ += n;
      }
    });
    ok_ = true;
  }
  // Gives the program its own input and output back.
  void Restore() {
    if (!ok_) return;
    std::fflush(stdout);
    ::dup2(saved_in_, STDIN_FILENO);
    ::dup2(saved_out_, STDOUT_FILENO);
    ::close(saved_in_);
    ::close(saved_out_);
    stop_ = true;
    reader_.join();
    ok_ = false;
  }
  ~PseudoTerminal() {
    Restore();
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return ok_; }
  long long bytes() const { return bytes_; }

 private:
  int master_ = -1;
  int saved_in_ = -1;
  int saved_out_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<long long> bytes_{0};
  std::thread reader_;
};

// Seconds for kWorkSteps steps of work that each write the counter, presenting at every step
// when present is set.
double TimeWork(tv::Platform& platform, bool present) {
  char text[32];
  const auto t0 = std::chrono::steady_clock::now();
  for (long step = 1; step <= kWorkSteps; ++step) {
    std::snprintf(text, sizeof text, "RECORD %8ld", step);
    platform.screen.PrintAt(12, 30, text);
    if (present) platform.PresentIfChanged();
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count();
}

struct LiveResult {
  bool ran = false;
  double with_present = 0;
  double without = 0;
  double draw_seconds = 0;  // one full draw of a changed screen
  long long bytes = 0;
};

LiveResult MeasureLivePresent() {
  LiveResult r;
  ::setenv("TERM", "xterm-256color", 1);
  PseudoTerminal pty;
  if (!pty.ok()) return r;
  {
    auto host = tv::CreateTerminalPlatform(tv::Settings::FromValues({}));
    tv::Platform& platform = host->platform();
    FillScreen(platform.screen);
    platform.keyboard->Poll();  // the first draw
    r.without = TimeWork(platform, false);
    const long long before = pty.bytes();
    r.with_present = TimeWork(platform, true);
    r.bytes = pty.bytes() - before;
    // A draw of a screen whose every cell changed, through the key poll's present.
    constexpr int kDraws = 200;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kDraws; ++i) {
      FillScreen(platform.screen);
      platform.screen.PrintAt(1, 1, std::string(80, static_cast<char>('a' + i % 26)));
      platform.keyboard->Poll();
    }
    r.draw_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kDraws;
  }
  pty.Restore();
  r.ran = true;
  return r;
}

}  // namespace

int main() {
  tv::Screen screen;
  FillScreen(screen);
  long long checksum = 0;
  const tv::terminal::ColourTable table(ColourDepth::k256);
  const double per_cell = TimeRedraws(
      screen, [](int fg, int bg) { return tv::terminal::MapColour(ColourDepth::k256, fg, bg); },
      checksum);
  const double looked_up = TimeRedraws(
      screen, [&](int fg, int bg) { return table(fg, bg); }, checksum);
  std::printf("terminal redraw, 80 x 25 coloured cells, 256 colours, %d redraws\n", kRedraws);
  std::printf("colours worked out per cell   %10.1f us per redraw\n", per_cell * 1e6);
  std::printf("colours from the table        %10.1f us per redraw\n", looked_up * 1e6);
  std::printf("ratio                         %10.1f\n", per_cell / looked_up);
  std::printf("(checksum %lld)\n", checksum);

  const LiveResult live = MeasureLivePresent();
  if (!live.ran) {
    std::printf("present of long work: no pseudo-terminal, not measured\n");
    return 0;
  }
  const double per_step_with = live.with_present / kWorkSteps;
  const double per_step_without = live.without / kWorkSteps;
  const double draws_per_second = 1000.0 / tv::terminal::kLivePresentIntervalMs;
  std::printf("present of long work, %ld steps that change a counter, on a pseudo-terminal\n",
              kWorkSteps);
  std::printf("step without the present      %10.3f us\n", per_step_without * 1e6);
  std::printf("step with the present         %10.3f us\n", per_step_with * 1e6);
  std::printf("the present's cost per step   %10.3f us\n",
              (per_step_with - per_step_without) * 1e6);
  std::printf("draws at most                 %10.0f per second (every %d ms)\n", draws_per_second,
              tv::terminal::kLivePresentIntervalMs);
  std::printf("one draw of a changed screen  %10.1f us\n", live.draw_seconds * 1e6);
  std::printf("draw time per second of work  %10.2f %%\n",
              live.draw_seconds * draws_per_second * 100);
  std::printf("sent to the terminal          %10lld bytes in %.2f s of work\n", live.bytes,
              live.with_present);
  return 0;
}
