// The terminal platform on ncursesw. It owns the terminal while a program runs: curses mode (raw
// keys without echo, keypad decoding, no newline translation), the colour pairs made so far for
// the PC colours, the revision of the Screen last drawn, and the type-ahead queue of keys read
// from the terminal but not yet taken by the program. Before another program starts in place of
// this one the last screen is shown and the terminal modes are restored, without leaving the
// alternate screen (the next program takes it over). Curses mode is left, after the last screen
// is shown, when the program releases the terminal, when the host goes away and at exit; when
// the terminal input is gone; and (as far as a signal handler can) when the process dies on a
// fatal signal or is ended by one.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/io.h"
#include "platform/platform.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_input.h"

namespace tv {
namespace terminal {
namespace {

// How long to wait for the rest of an escape sequence (and the digit of Alt+digit) after Esc.
constexpr int kEscapeWaitMs = 25;
// A sequence longer than this is not waited for any further.
constexpr std::size_t kLongestSequence = 16;

// ---- restoring the terminal when the process dies -------------------------------------------

// The terminal modes found at start and the terminfo strings that undo curses mode, kept where a
// signal handler can reach them without allocating. The modes are those of the output, the
// terminal curses sets up (the input may be another file).
struct CrashRestore {
  bool armed = false;
  termios modes{};
  char undo[256] = {};
  std::size_t undo_length = 0;
};
CrashRestore g_crash;
bool g_curses_active = false;
bool g_handlers_installed = false;
// The signals that end the program: faults, and the ones sent to end it (curses itself looks after
// INT and TERM). A signal that was ignored when the program started stays ignored.
constexpr int kEndingSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGHUP,
                                  SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};
struct sigaction g_previous_actions[std::size(kEndingSignals)];

// Puts the terminal back into the modes it had before curses mode, on a signal that ends the
// program, then hands the signal to whoever handled it before (the default: the process ends).
void RestoreOnEndingSignal(int signal_number) {
  if (g_crash.armed && g_curses_active) {
    ::tcsetattr(STDOUT_FILENO, TCSAFLUSH, &g_crash.modes);
    // Best effort: a signal handler has nowhere to report a failed write, and the process ends.
    ssize_t ignored = ::write(STDOUT_FILENO, g_crash.undo, g_crash.undo_length);
    (void)ignored;
  }
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == signal_number)
      ::sigaction(signal_number, &g_previous_actions[i], nullptr);
  }
  ::raise(signal_number);
}

void InstallEndingSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = RestoreOnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction& previous = g_previous_actions[i];
    if (::sigaction(kEndingSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
      continue;
    ::sigaction(kEndingSignals[i], &action, nullptr);
  }
}

void AppendUndo(const char* capability) {
  char* text = tigetstr(const_cast<char*>(capability));
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return;
  const std::size_t n = std::strlen(text);
  if (g_crash.undo_length + n >= sizeof g_crash.undo) return;
  std::memcpy(g_crash.undo + g_crash.undo_length, text, n);
  g_crash.undo_length += n;
}

void EndCursesAtExit() {
  if (g_curses_active) {
    endwin();
    g_curses_active = false;
  }
}

// The character type of the locale decides how curses writes characters: without UTF-8 the box
// lines and braille could not be written at all, so a non-UTF-8 character type falls back to
// C.UTF-8. Only the character type is taken from the environment: number formats and the like
// stay those of the C locale, which the programs' files and screens rely on.
void ChooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr ||
      (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "utf8") != 0))
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

// ---- the terminal session: curses mode and presentation --------------------------------------

// The terminal in curses mode and what has been drawn on it.
class TerminalSession {
 public:
  explicit TerminalSession(const Screen& screen) : screen_(screen) {}
  ~TerminalSession() { Leave(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Sets the terminal up for the programs (once per session).
  void Enter() {
    if (started_) return;
    ChooseUtf8Locale();
    if (::tcgetattr(STDOUT_FILENO, &g_crash.modes) == 0) g_crash.armed = true;
    if (newterm(nullptr, stdout, stdin) == nullptr)
      throw std::runtime_error("the terminal cannot be used (check TERM)");
    started_ = true;
    g_crash.undo_length = 0;
    AppendUndo("sgr0");
    AppendUndo("rmcup");
    AppendUndo("cnorm");
    AppendUndo("Se");
    if (!g_handlers_installed) {
      std::atexit(EndCursesAtExit);
      InstallEndingSignalHandlers();
      g_handlers_installed = true;
    }
    set_escdelay(kEscapeWaitMs);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // A draw is never cut short because keys are waiting: long work presents without reading
    // the keys typed meanwhile, and its screen must still be drawn whole.
    typeahead(-1);
    keypad(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    if (has_colors()) {
      start_color();
      colours_ = ColourTable(DepthForColours(COLORS));
    } else {
      colours_ = ColourTable(ColourDepth::kNone);
    }
    pairs_.fill(-1);
    next_pair_ = 1;
    g_curses_active = true;
    Redraw();
  }

  // Shows the last screen and gives the terminal back in the modes it was found in.
  void Leave() {
    if (!g_curses_active) return;
    if (!shell_modes_) Present();
    endwin();
    g_curses_active = false;
    shell_modes_ = false;
    if (shape_sent_) {
      WriteCapability("Se");
      shape_sent_ = false;
    }
  }

  // Before another program starts in place of this one: shows the screen, then restores the
  // terminal modes found at start but stays on the alternate screen with the screen as it is, so
  // that the screen shows until the next program draws its own.
  void HandOver() {
    if (!g_curses_active || shell_modes_) return;
    Present();
    // The cursor goes to the start of the last line, hidden, as at the end of curses mode: the
    // next program's switch to the alternate screen keeps this position for the shell's prompt
    // when the last program of the run ends.
    curs_set(0);
    move(LINES - 1, 0);
    refresh();
    std::fflush(stdout);
    reset_shell_mode();
    shell_modes_ = true;
  }

  // Takes the terminal back after Leave or HandOver (a start failed) and draws the whole screen
  // afresh.
  void Resume() {
    if (!started_) {
      Enter();
      return;
    }
    if (shell_modes_) {
      reset_prog_mode();
      shell_modes_ = false;
    }
    // After endwin, the next refresh puts the terminal back into curses mode.
    g_curses_active = true;
    Redraw();
  }

  // Draws the screen when it changed since it was last drawn.
  void Present() {
    if (!g_curses_active || shell_modes_) Resume();
    if (drawn_ && screen_.revision() == drawn_revision_) return;
    Draw();
  }

  // Draws the screen during long work that reads no key: when it changed since it was last drawn
  // and kLivePresentIntervalMs have passed since then. Nothing happens while the terminal is
  // handed over to another program.
  void PresentIfChanged() {
    if (!active() || (drawn_ && screen_.revision() == drawn_revision_)) return;
    if (drawn_ && std::chrono::steady_clock::now() - drawn_at_ <
                      std::chrono::milliseconds(kLivePresentIntervalMs))
      return;
    Draw();
  }

  // Draws everything again (after a resize or a return to curses mode).
  void Redraw() {
    clearok(curscr, TRUE);
    shape_sent_ = false;
    Draw();
  }

  bool active() const { return g_curses_active && !shell_modes_; }
  // Whether the size message is shown in place of the screen.
  bool too_small() const { return too_small_; }

 private:
  void Draw() {
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    erase();
    CursorLook look = CursorLook::kHidden;
    too_small_ = !TerminalLargeEnough(cols, rows);
    if (too_small_) {
      DrawSizeMessage(cols, rows);
    } else {
      const Frame frame = ComposeFrame(screen_);
      DrawFrame(frame);
      look = frame.cursor;
    }
    refresh();
    SendCursorShape(look);
    drawn_ = true;
    drawn_revision_ = screen_.revision();
    drawn_at_ = std::chrono::steady_clock::now();
  }

  void DrawSizeMessage(int cols, int rows) {
    curs_set(0);
    const std::vector<std::string> lines = SizeMessage(cols, rows);
    for (int i = 0; i < static_cast<int>(lines.size()) && i < rows; ++i)
      mvaddnstr(i, 0, lines[static_cast<std::size_t>(i)].c_str(), cols);
  }

  void DrawFrame(const Frame& frame) {
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int col = 1; col <= Screen::kCols; ++col) {
        const FrameCell& cell = frame.At(row, col);
        const TerminalColour& colour = colours_(cell.fg, cell.bg);
        attr_t attrs = A_NORMAL;
        if (colour.bold) attrs |= A_BOLD;
        if (colour.reverse) attrs |= A_REVERSE;
        int pair = PairFor(cell.fg, cell.bg, colour);
        wchar_t text[2] = {static_cast<wchar_t>(cell.ch), L'\0'};
        cchar_t c;
        setcchar(&c, text, attrs, static_cast<short>(pair < 0x7FFF ? pair : 0), &pair);
        mvadd_wch(row - 1, col - 1, &c);
      }
    }
    // Visible is cnorm (curs_set(1)) for both shapes: the shape goes through the cursor-style
    // capability. cvvis ("very visible") does not show a hidden cursor on every terminal (tmux
    // sends only a blink change for it), so it is never used.
    curs_set(frame.cursor == CursorLook::kHidden ? 0 : 1);
    move(frame.cursor_row - 1, frame.cursor_col - 1);
  }

  // Block and underline through the terminal's cursor-style capability (a blinking block or
  // underline, as on the PC), where it has one; curs_set alone only tells visible from very
  // visible.
  void SendCursorShape(CursorLook look) {
    if (look == CursorLook::kHidden || (shape_sent_ && look == sent_look_)) return;
    char* style = tigetstr(const_cast<char*>("Ss"));
    if (style == nullptr || style == reinterpret_cast<char*>(-1)) return;
    std::fputs(tiparm(style, look == CursorLook::kBlock ? 1 : 3), stdout);
    std::fflush(stdout);
    sent_look_ = look;
    shape_sent_ = true;
  }

  static void WriteCapability(const char* name) {
    char* text = tigetstr(const_cast<char*>(name));
    if (text == nullptr || text == reinterpret_cast<char*>(-1)) return;
    std::fputs(text, stdout);
    std::fflush(stdout);
  }

  // The colour pair for a cell's PC colours, made on first use; pair 0 (the terminal's own
  // colours) when there are no colours or no pairs left.
  int PairFor(int pc_fg, int pc_bg, const TerminalColour& colour) {
    if (colours_.depth() == ColourDepth::kNone) return 0;
    int& pair = pairs_[static_cast<std::size_t>((pc_fg & 15) * 16 + (pc_bg & 15))];
    if (pair >= 0) return pair;
    pair = 0;
    if (next_pair_ < COLOR_PAIRS && init_extended_pair(next_pair_, colour.fg, colour.bg) != ERR)
      pair = next_pair_++;
    return pair;
  }

  const Screen& screen_;
  bool started_ = false;
  bool drawn_ = false;
  bool shape_sent_ = false;
  bool shell_modes_ = false;
  bool too_small_ = false;
  CursorLook sent_look_ = CursorLook::kHidden;
  std::uint64_t drawn_revision_ = 0;
  std::chrono::steady_clock::time_point drawn_at_{};
  ColourTable colours_{ColourDepth::kNone};
  std::array<int, 256> pairs_{};  // by PC foreground * 16 + background; -1: not made yet
  int next_pair_ = 1;
};

// ---- the keyboard ----------------------------------------------------------------------------

// The unit for a key that curses has recognised; 0 for keys the system has no code for.
char32_t CursesKeyUnit(wint_t key) {
  if (key >= static_cast<wint_t>(KEY_F(1)) && key <= static_cast<wint_t>(KEY_F(10)))
    return KeyUnit("F" + std::to_string(key - KEY_F0));
  switch (key) {
    case KEY_HOME:
    case KEY_A1:
      return KeyUnit("Home");
    case KEY_UP:
      return KeyUnit("Up");
    case KEY_PPAGE:
    case KEY_A3:
      return KeyUnit("PgUp");
    case KEY_LEFT:
      return KeyUnit("Left");
    case KEY_RIGHT:
      return KeyUnit("Right");
    case KEY_END:
    case KEY_C1:
      return KeyUnit("End");
    case KEY_DOWN:
      return KeyUnit("Down");
    case KEY_NPAGE:
    case KEY_C3:
      return KeyUnit("PgDn");
    case KEY_IC:
      return KeyUnit("Ins");
    case KEY_DC:
      return KeyUnit("Del");
    case KEY_BACKSPACE:
      return KeyUnit("Bksp");
    case KEY_ENTER:
      return KeyUnit("Enter");
    default:
      return 0;
  }
}

// The keyboard at the terminal: keys read from curses, decoded, and queued until taken.
class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(TerminalSession& session) : session_(session) {}

  std::string Poll() override {
    session_.Present();
    if (queue_.empty()) Collect(0);
    if (queue_.empty()) return "";
    std::string k = std::move(queue_.front());
    queue_.pop_front();
    return k;
  }

  bool WaitForKey(int timeout_ms) override {
    session_.Present();
    if (!queue_.empty()) return true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int wait_ms = -1;
      if (timeout_ms >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        wait_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
      }
      Collect(wait_ms);
      if (!queue_.empty()) return true;
      if (wait_ms == 0) return false;
    }
  }

  void Flush() override {
    if (session_.active()) flushinp();
    queue_.clear();
  }

  // A terminal keeps no lock states that a program could switch.
  void ResetLockStates() override {}
  // A terminal has no function-key label line; function keys always give their codes.
  void ClearFunctionKeyLabels() override {}

 private:
  enum class Got { kNothing, kUnit, kResize, kDropped };

  // Reads one unit, waiting up to wait_ms (negative: no limit). A resize redraws the screen; a
  // key that arrives while the size message is shown is dropped (the user cannot see the screen
  // it would act on).
  Got NextUnit(int wait_ms, char32_t& unit) {
    wint_t ch = 0;
    const int got = ReadTerminal(wait_ms, ch);
    if (got == ERR) return Got::kNothing;
    if (got == KEY_CODE_YES && ch == static_cast<wint_t>(KEY_RESIZE)) {
      session_.Redraw();
      return Got::kResize;
    }
    if (session_.too_small()) return Got::kDropped;
    unit = got == KEY_CODE_YES ? CursesKeyUnit(ch) : static_cast<char32_t>(ch);
    return Got::kUnit;
  }

  // get_wch with a wait. A read that gives nothing while the input is gone (end of file, a
  // hang-up) ends the program: no key can ever come.
  int ReadTerminal(int wait_ms, wint_t& ch) {
    timeout(wait_ms);
    const int got = get_wch(&ch);
    if (got == ERR && InputGone()) InputEnded();
    return got;
  }

  // Whether the terminal input has ended: it reads as ready while it holds nothing to read (end
  // of file, a hang-up), or it is not a terminal that can say how much it holds (/dev/null). A
  // terminal without input is simply not ready.
  static bool InputGone() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) <= 0) return false;
    if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
    int waiting = 0;
    return ::ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting == 0;
  }

  // Ends the program when the terminal input is gone: its files are closed as the program
  // unwinds, the terminal is restored and one line goes to the error output.
  [[noreturn]] void InputEnded() {
    session_.Leave();
    WriteErrorOutput(std::string(program_invocation_short_name) +
                     ": the terminal input has ended\n");
    throw ProgramEnd{kExitError};
  }

  // Reads what the terminal has sent into the queue, waiting up to first_wait_ms for the first
  // unit; an escape sequence that has begun is given a moment to arrive in full.
  void Collect(int first_wait_ms) {
    if (!session_.active()) session_.Resume();
    std::u32string pending;
    char32_t unit = 0;
    if (NextUnit(first_wait_ms, unit) != Got::kUnit) return;
    pending.push_back(unit);
    for (Got got; (got = NextUnit(0, unit)) != Got::kNothing;) {
      if (got == Got::kUnit) pending.push_back(unit);
    }
    for (;;) {
      DecodedInput decoded = DecodeTerminalInput(pending, false);
      for (std::string& k : decoded.keys) queue_.push_back(std::move(k));
      pending.erase(0, decoded.consumed);
      if (pending.empty()) return;
      if (pending.size() > kLongestSequence || NextUnit(kEscapeWaitMs, unit) != Got::kUnit) break;
      pending.push_back(unit);
    }
    for (std::string& k : DecodeTerminalInput(pending, true).keys) queue_.push_back(std::move(k));
  }

  TerminalSession& session_;
  std::deque<std::string> queue_;
};

// ---- the host --------------------------------------------------------------------------------

class TerminalHost : public PlatformHost {
 public:
  TerminalHost(Settings settings, std::vector<std::string> args) : session_(platform_.screen) {
    platform_.settings = settings;
    platform_.files = FileSystem(settings);
    platform_.args = std::move(args);
    clock_ = MakeClock(settings);
    programs_ = MakeProgramControl(settings);
    if (auto* exec = dynamic_cast<ExecProgramControl*>(programs_.get())) {
      exec->before_start = [this] { session_.HandOver(); };
      exec->after_start = [this] { session_.Resume(); };
      exec->before_child = [this] { session_.Present(); };
    }
    printer_ = std::make_unique<SpoolPrinter>(settings);
    keyboard_ = std::make_unique<TerminalKeyboard>(session_);
    platform_.clock = clock_.get();
    platform_.programs = programs_.get();
    platform_.printer = printer_.get();
    platform_.keyboard = keyboard_.get();
    platform_.snapshot = [] {};
    platform_.present = [this] { session_.PresentIfChanged(); };
    platform_.release_terminal = [this] { session_.Leave(); };
    session_.Enter();
  }
  ~TerminalHost() override { session_.Leave(); }

  Platform& platform() override { return platform_; }

 private:
  Platform platform_;
  TerminalSession session_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<ProgramControl> programs_;
  std::unique_ptr<SpoolPrinter> printer_;
  std::unique_ptr<TerminalKeyboard> keyboard_;
};

}  // namespace
}  // namespace terminal

std::unique_ptr<PlatformHost> CreateTerminalPlatform(Settings settings,
                                                     std::vector<std::string> args) {
  return std::make_unique<terminal::TerminalHost>(std::move(settings), std::move(args));
}

}  // namespace tv
