// The terminal platform end to end: this test program, started with TV_TERMINAL_DRIVER set, runs a
// small driver on the real terminal platform instead of the tests; the smoke test runs that driver
// in a detached tmux pane of 80 x 25, types keys into it with send-keys and reads the screen back
// with capture-pane.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/system_error.h"
#include "platform/terminal/terminal_frame.h"

namespace tv {
namespace {

// ---- the driver ------------------------------------------------------------------------------

// The menu screen of the driver: a double-line frame in the frame colours and the menu texts in
// the text colours of a colour display.
void DrawDriverMenu(Screen& screen) {
  screen.SetMode(ScreenMode::kColourText);
  screen.SetColour(10, 0);
  screen.Clear();
  const std::string top = "\xC9" + std::string(78, '\xCD') + "\xBB";
  const std::string bottom = "\xC8" + std::string(78, '\xCD') + "\xBC";
  screen.PrintAt(1, 1, top);
  for (int row = 2; row <= 24; ++row) {
    screen.PrintAt(row, 1, "\xBA");
    screen.PrintAt(row, 80, "\xBA");
  }
  screen.PrintAt(25, 1, bottom);
  screen.SetColour(15, 9);
  screen.PrintAt(3, 25, "1. STATISTICAL PROCESS CONTROL");
  screen.PrintAt(5, 32, "OPTION SELECTION");
  screen.SetColour(7, 0);
  screen.SetCursorShape(0, 7);
  screen.Locate(7, 40);
}

// A graphics screen: a Hercules frame drawn in pixels around a text line.
void DrawDriverGraphics(Screen& screen) {
  screen.SetMode(ScreenMode::kHercules);
  screen.Rect(0, 0, 719, 347);
  screen.DrawText(3, 10, "GRAPHICS");
}

std::string Hex(const std::string& code) {
  std::string out;
  char buf[4];
  for (unsigned char c : code) {
    std::snprintf(buf, sizeof buf, " %02X", c);
    out += buf;
  }
  return out;
}

// Shows every key it receives by number, name and code; "g" shows a graphics screen, "t" the
// menu again, "w" works without reading keys (a counter) until the file work.go appears, "c" runs
// the program CHILD of the working directory as a child, "s" tries to start the missing program
// NOSUCH, "x" shows a loading message and starts NEXT in its place, "q" clears the screen and ends.
// It runs as a program does, through RunProgram, with the settings of its working directory.
int RunTerminalDriver(Platform& platform) {
  Screen& screen = platform.screen;
  DrawDriverMenu(screen);
  for (int count = 1;; ++count) {
    const std::string k = WaitKey(*platform.keyboard);
    if (k == "q") {
      screen.Clear();
      break;
    }
    if (k == "s" || k == "x") {
      if (k == "x") {
        screen.Clear();
        screen.PrintAt(13, 35, "PLEASE WAIT");
        screen.PrintAt(14, 28, "LOADING SELECTED OPTION");
      }
      try {
        platform.programs->StartAfresh(k == "x" ? "NEXT" : "NOSUCH");
      } catch (const SystemError& e) {
        screen.PrintAt(12, 3, "START ERROR " + std::to_string(e.number()));
      }
    }
    if (k == "w") {
      // Long work that reads no key: a counter shown through the live present until the test
      // lets the work end (the file work.go).
      for (long n = 1; !std::filesystem::exists("work.go"); ++n) {
        screen.PrintAt(12, 3, "WORKING " + std::to_string(n) + "   ");
        platform.PresentIfChanged();
      }
      screen.PrintAt(12, 3, std::string(30, ' '));
    }
    if (k == "g") DrawDriverGraphics(screen);
    if (k == "t") DrawDriverMenu(screen);
    if (k == "c") {
      std::string result;
      try {
        result = "CHILD STATUS " + std::to_string(platform.programs->RunChild({"CHILD"}));
      } catch (const SystemError& e) {
        result = "CHILD ERROR " + std::to_string(e.number());
      }
      screen.PrintAt(12, 3, result);
    }
    std::string name = KeyNameOf(k);
    if (name.size() == 1 && static_cast<unsigned char>(name[0]) < 32) name = "CTRL";
    std::string line = "KEY " + std::to_string(count) + ": " + name + Hex(k);
    line.resize(60, ' ');
    screen.PrintAt(10, 3, line);
  }
  return 0;
}

// Runs the driver in place of the tests when a test starts this program on a terminal.
const bool kDriverRan = [] {
  if (std::getenv("TV_TERMINAL_DRIVER") != nullptr)
    std::exit(RunProgram(0, nullptr, RunTerminalDriver));
  return false;
}();

// ---- the smoke test --------------------------------------------------------------------------

// The output of a shell command; empty when it fails.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  ::pclose(pipe);
  return out;
}

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string OwnPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// A private tmux server with one detached 80 x 25 session running the driver; the server is
// killed when the fixture goes.
class TmuxDriver {
 public:
  explicit TmuxDriver(const std::string& term = "tmux-256color") {
    const std::string id = "tv-term-" + std::to_string(::getpid());
    dir_ = ::testing::TempDir() + id;
    ::mkdir(dir_.c_str(), 0755);
    conf_ = dir_ + "/tmux.conf";
    if (FILE* f = std::fopen(conf_.c_str(), "w")) {
      std::fputs(("set -g default-terminal " + term + "\nset -g remain-on-exit on\n").c_str(), f);
      std::fclose(f);
    }
    // A child program that writes, tries to read a line, and waits until the test lets it end.
    WriteProgram("CHILD",
                 "#!/bin/sh\necho CHILD IS RUNNING\nread answer || echo READ FAILED\n"
                 "while [ ! -e child.go ]; do sleep 0.02; done\nexit 7\n");
    // The program started in place of the driver: it notes the terminal modes it was given, waits
    // until the test lets it go on, and runs the driver again, as one program starts the next.
    WriteProgram("NEXT",
                 "#!/bin/sh\nstty -a > next.modes\n"
                 "while [ ! -e next.go ]; do sleep 0.02; done\n"
                 "exec env TV_TERMINAL_DRIVER=1 " +
                     Quoted(OwnPath()) + "\n");
    tmux_ = "env -u TMUX LC_ALL=C.UTF-8 tmux -u -L " + id + " -f " + Quoted(conf_) + " ";
    // The shell reports how the driver ended once the terminal is back in its ordinary modes.
    const std::string program = "env TV_TERMINAL_DRIVER=1 LC_ALL=C.UTF-8 TERM=" + term + " " +
                                Quoted(OwnPath()) + "; echo \"DRIVER ENDED $?\"";
    started_ = std::system((tmux_ + "new-session -d -x 80 -y 25 -s driver -c " + Quoted(dir_) +
                            " " + Quoted(program) + " >/dev/null 2>&1")
                               .c_str()) == 0;
  }
  ~TmuxDriver() {
    std::system((tmux_ + "kill-server >/dev/null 2>&1").c_str());
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  const std::string& dir() const { return dir_; }
  std::string File(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Touch(const std::string& name) const { std::ofstream(dir_ + "/" + name).put('\n'); }
  std::string Display(const std::string& format) const {
    std::string out = Tmux("display -p -t driver " + Quoted(format));
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Waits until the driver has read everything typed into the pane (the pane's input queue is
  // empty), so that what follows happens after the driver took those keys.
  bool InputTaken() const {
    const std::string tty = Display("#{pane_tty}");
    const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool empty = false;
    for (int attempt = 0; attempt < 400 && !empty; ++attempt) {
      int waiting = 0;
      empty = ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
      if (!empty) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // readiness poll
    }
    ::close(fd);
    return empty;
  }

  // Waits until keys typed into the pane are waiting in its input queue, unread.
  bool InputWaiting() const {
    const std::string tty = Display("#{pane_tty}");
    const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool waiting = false;
    for (int attempt = 0; attempt < 400 && !waiting; ++attempt) {
      int bytes = 0;
      waiting = ::ioctl(fd, FIONREAD, &bytes) == 0 && bytes > 0;
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // readiness poll
    }
    ::close(fd);
    return waiting;
  }

  bool started() const { return started_; }
  std::string Tmux(const std::string& args) const { return Output(tmux_ + args + " 2>/dev/null"); }
  std::string Pane() const { return Tmux("capture-pane -p -t driver"); }
  std::string PaneWithColours() const { return Tmux("capture-pane -p -e -t driver"); }
  // The pane with the lines scrolled off its top (the shell's last line may scroll when the pane
  // ends).
  std::string PaneWithHistory() const { return Tmux("capture-pane -p -S - -t driver"); }
  void Keys(const std::string& tmux_keys) const { Tmux("send-keys -t driver " + tmux_keys); }

  // Polls the pane until it holds the text; the bound only keeps a broken run from hanging.
  bool WaitFor(const std::string& text, const std::function<std::string()>& read = nullptr) const {
    for (int attempt = 0; attempt < 400; ++attempt) {
      const std::string pane = read ? read() : Pane();
      if (pane.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));  // readiness poll
    }
    last_pane_ = read ? read() : Pane();
    return false;
  }
  const std::string& last_pane() const { return last_pane_; }

 private:
  void WriteProgram(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0755);
  }

  std::string dir_;
  std::string conf_;
  std::string tmux_;
  bool started_ = false;
  mutable std::string last_pane_;
};

std::string Line(const std::string& text, int row) {
  std::istringstream lines(text);
  std::string line;
  for (int i = 1; i <= row && std::getline(lines, line); ++i) {
  }
  return line;
}

// The keys as tmux names them and the driver's line for each, in the order typed.
struct TypedKey {
  const char* tmux_keys;
  const char* shown;
};
// clang-format off
constexpr TypedKey kTypedKeys[] = {
    {"F2", "<F2> 00 3C"},       {"M-1", "<F1> 00 3B"},     {"M-0", "<F10> 00 44"},
    {"M-5", "<F5> 00 3F"},      {"F1", "<F1> 00 3B"},      {"F10", "<F10> 00 44"},
    {"Escape", "<Esc> 1B"},     {"a", "a 61"},             {"BSpace", "<Bksp> 08"},
    {"Enter", "<Enter> 0D"},    {"Up", "<Up> 00 48"},      {"Down", "<Down> 00 50"},
    {"Left", "<Left> 00 4B"},   {"Right", "<Right> 00 4D"}, {"Home", "<Home> 00 47"},
    {"End", "<End> 00 4F"},     {"PageUp", "<PgUp> 00 49"}, {"PageDown", "<PgDn> 00 51"},
    {"IC", "<Ins> 00 52"},      {"DC", "<Del> 00 53"},     {"C-c", "CTRL 03"},
    {"-l \xC3\xA9", "\xC3\xA9 82"}, {"M-a", "<Alt+A> 00 1E"},  {"M-d", "<Alt+D> 00 20"},
    {"M-Q", "<Alt+Q> 00 10"},
};
// clang-format on

TEST(TerminalSmokeTest, DriverInTmuxShowsTheScreenAndReceivesTheKeys) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TmuxDriver tmux;
  ASSERT_TRUE(tmux.started());

  // The menu screen, with its frame characters and colours.
  ASSERT_TRUE(tmux.WaitFor("OPTION SELECTION")) << tmux.last_pane();
  const std::string pane = tmux.Pane();
  EXPECT_NE(pane.find("1. STATISTICAL PROCESS CONTROL"), std::string::npos) << pane;
  EXPECT_EQ(
      Line(pane, 1), "╔" + [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "═";
        return s;
      }() + "╗");
  EXPECT_EQ(Line(pane, 2).rfind("║", 0), 0u) << Line(pane, 2);
  EXPECT_EQ(Line(pane, 25).rfind("╚═", 0), 0u) << Line(pane, 25);
  const std::string coloured = tmux.PaneWithColours();
  const std::string light_blue =
      "48;5;" + std::to_string(terminal::NearestXterm256(terminal::PcColourRgb(9)));
  const std::string light_green =
      "38;5;" + std::to_string(terminal::NearestXterm256(terminal::PcColourRgb(10)));
  EXPECT_NE(Line(coloured, 5).find(light_blue), std::string::npos) << Line(coloured, 5);
  EXPECT_NE(Line(coloured, 1).find(light_green), std::string::npos) << Line(coloured, 1);
  EXPECT_EQ(tmux.Tmux("display -p -t driver '#{cursor_y} #{cursor_x}'"), "6 39\n");

  // Every key arrives with its code; Ctrl-C is a key like any other, not the end of the program.
  int count = 0;
  for (const TypedKey& k : kTypedKeys) {
    tmux.Keys(k.tmux_keys);
    const std::string expected = "KEY " + std::to_string(++count) + ": " + k.shown;
    EXPECT_TRUE(tmux.WaitFor(expected)) << k.tmux_keys << "\n" << tmux.last_pane();
  }

  // Long work shows its counter moving without reading a key: a key typed meanwhile waits for
  // the next prompt.
  tmux.Keys("w");
  ASSERT_TRUE(tmux.WaitFor("WORKING ")) << tmux.last_pane();
  tmux.Keys("z");
  EXPECT_TRUE(tmux.InputWaiting());  // the key is in the terminal, unread, while the count goes on
  const std::string seen = Line(tmux.Pane(), 12);
  EXPECT_TRUE(tmux.WaitFor("WORKING ", [&] {
    const std::string row = Line(tmux.Pane(), 12);
    return row != seen ? row : std::string();
  })) << seen;
  tmux.Touch("work.go");
  count += 2;  // "w", then "z" at once
  EXPECT_TRUE(tmux.WaitFor("KEY " + std::to_string(count) + ": z 7A")) << tmux.last_pane();
  EXPECT_EQ(Line(tmux.Pane(), 12).find("WORKING"), std::string::npos);

  // Too small a terminal shows the size message, and keys typed meanwhile are dropped; at the full
  // size the screen comes back with its cursor shown.
  tmux.Tmux("resize-window -t driver -x 79 -y 25");
  EXPECT_TRUE(tmux.WaitFor("it is 79 x 25")) << tmux.last_pane();
  EXPECT_EQ(tmux.Pane().find("OPTION SELECTION"), std::string::npos);
  tmux.Keys("a");
  EXPECT_TRUE(tmux.InputTaken());
  tmux.Tmux("resize-window -t driver -x 80 -y 25");
  EXPECT_TRUE(tmux.WaitFor("OPTION SELECTION")) << tmux.last_pane();
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1");
  tmux.Keys("b");
  EXPECT_TRUE(tmux.WaitFor("KEY " + std::to_string(++count) + ": b 62")) << tmux.last_pane();

  // A graphics screen: its text layer, and its pixel frame as braille (top edge: dots 1 and 4).
  tmux.Keys("g");
  EXPECT_TRUE(tmux.WaitFor("GRAPHICS")) << tmux.last_pane();
  EXPECT_TRUE(tmux.WaitFor("\u2809\u2809\u2809")) << tmux.last_pane();
  tmux.Keys("t");
  EXPECT_TRUE(tmux.WaitFor("OPTION SELECTION")) << tmux.last_pane();
  count += 2;

  // A child program leaves the screen as it is: its input is /dev/null, its output goes to its
  // log, and keys typed while it runs wait, unechoed, for the program.
  tmux.Keys("c");
  EXPECT_TRUE(tmux.WaitFor("CHILD IS RUNNING", [&] { return tmux.File("PRINT/CHILD.LOG"); }))
      << tmux.File("PRINT/CHILD.LOG");
  tmux.Keys("F1");
  EXPECT_NE(tmux.Pane().find("OPTION SELECTION"), std::string::npos) << tmux.Pane();
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "1");
  tmux.Touch("child.go");
  EXPECT_TRUE(tmux.WaitFor("CHILD STATUS 7")) << tmux.last_pane();
  EXPECT_TRUE(tmux.WaitFor("KEY " + std::to_string(count + 2) + ": <F1> 00 3B"))
      << tmux.last_pane();
  count += 2;
  EXPECT_NE(tmux.File("PRINT/CHILD.LOG").find("READ FAILED"), std::string::npos);
  EXPECT_EQ(tmux.Pane().find("^["), std::string::npos) << tmux.Pane();

  // A start that fails gives the error and the terminal back in the program's modes.
  tmux.Keys("s");
  EXPECT_TRUE(tmux.WaitFor("START ERROR 53")) << tmux.last_pane();
  tmux.Keys("k");
  count += 1;
  EXPECT_TRUE(tmux.WaitFor("KEY " + std::to_string(++count) + ": k 6B")) << tmux.last_pane();
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "1");

  // A program started in place of the driver finds the loading message on the screen, still on
  // the alternate screen, and the terminal in its ordinary modes.
  tmux.Keys("x");
  EXPECT_TRUE(tmux.WaitFor("icanon", [&] { return tmux.File("next.modes"); }));
  EXPECT_TRUE(tmux.WaitFor("LOADING SELECTED OPTION")) << tmux.last_pane();
  EXPECT_NE(tmux.Pane().find("PLEASE WAIT"), std::string::npos) << tmux.Pane();
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "1");
  const std::string modes = tmux.File("next.modes");
  EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
  tmux.Touch("next.go");

  // The driver started again by NEXT: "q" ends it, and the terminal is out of curses mode.
  EXPECT_TRUE(tmux.WaitFor("OPTION SELECTION")) << tmux.last_pane();
  tmux.Keys("q");
  EXPECT_TRUE(tmux.WaitFor("DRIVER ENDED 0", [&] { return tmux.PaneWithHistory(); }))
      << tmux.last_pane();
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "0");
}

// The Linux console has no alternate screen: what the program shows last is what stays there. The
// loading message is on it while the next program starts, and after the end the cleared screen
// (not the menu) is under the shell's prompt.
TEST(TerminalSmokeTest, WithoutAnAlternateScreenTheLastScreenIsWhatStays) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  if (std::system("infocmp linux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no terminfo for linux";
  TmuxDriver tmux("linux");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("OPTION SELECTION")) << tmux.last_pane();
  tmux.Keys("x");
  EXPECT_TRUE(tmux.WaitFor("icanon", [&] { return tmux.File("next.modes"); }));
  EXPECT_TRUE(tmux.WaitFor("LOADING SELECTED OPTION")) << tmux.last_pane();
  EXPECT_EQ(tmux.Pane().find("OPTION SELECTION"), std::string::npos) << tmux.Pane();
  tmux.Touch("next.go");
  EXPECT_TRUE(tmux.WaitFor("OPTION SELECTION")) << tmux.last_pane();
  tmux.Keys("q");
  EXPECT_TRUE(tmux.WaitFor("DRIVER ENDED 0")) << tmux.last_pane();
  const std::string pane = tmux.Pane();
  EXPECT_EQ(pane.find("OPTION SELECTION"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("PLEASE WAIT"), std::string::npos) << pane;
}

// ---- the driver on a pseudo-terminal ---------------------------------------------------------

// The driver on a pseudo-terminal of 80 x 25 with TERM=xterm-256color: the test reads what it
// writes and keeps the terminal's other end open, so the modes it leaves behind can be read after
// it ended. The driver is killed when the fixture goes.
class PtyDriver {
 public:
  // prepare runs in the child before the driver starts (signal dispositions, redirections).
  explicit PtyDriver(const std::function<void()>& prepare = {}) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master_, &terminal_, nullptr, nullptr, &size) != 0) return;
    ::tcgetattr(terminal_, &modes_at_start_);
    const std::string own = OwnPath();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(terminal_, TIOCSCTTY, 0);
      for (int fd : {0, 1, 2}) ::dup2(terminal_, fd);
      ::close(master_);
      ::close(terminal_);
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (prepare) prepare();
      ::setenv("TV_TERMINAL_DRIVER", "1", 1);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::execl(own.c_str(), own.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PtyDriver() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    CloseTerminal();
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }
  const termios& modes_at_start() const { return modes_at_start_; }
  termios Modes() const {
    termios now{};
    ::tcgetattr(terminal_, &now);
    return now;
  }
  void Type(const std::string& keys) const {
    const ssize_t n = ::write(master_, keys.data(), keys.size());
    EXPECT_EQ(n, static_cast<ssize_t>(keys.size()));
  }
  // Both ends closed: the driver's terminal hangs up.
  void CloseTerminal() {
    for (int* fd : {&terminal_, &master_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

  // Reads the driver's output until it holds text; the bound only keeps a broken run from hanging.
  bool ReadUntil(const std::string& text) {
    for (int attempt = 0; attempt < 400; ++attempt) {
      if (output_.find(text) != std::string::npos) return true;
      Drain(25);
    }
    return output_.find(text) != std::string::npos;
  }

  // Waits for the driver to end, reading its output meanwhile so that it never blocks writing;
  // the wait status, or -1 when it is still running after the bound (it is then killed).
  int Wait() {
    for (int attempt = 0; attempt < 400; ++attempt) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        Drain(0);
        return status;
      }
      if (master_ >= 0) {
        Drain(25);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));  // readiness poll
      }
    }
    return -1;
  }

 private:
  void Drain(int wait_ms) {
    if (master_ < 0) return;
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, wait_ms) <= 0) return;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
  }

  int master_ = -1;
  int terminal_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  termios modes_at_start_{};
  std::string output_;
};

// Whether the terminal is back in the line modes it had before the driver started.
::testing::AssertionResult InLineModes(const termios& now, const termios& before) {
  const tcflag_t line = ICANON | ECHO | ISIG;
  if ((now.c_lflag & line) != (before.c_lflag & line))
    return ::testing::AssertionFailure()
           << "local modes " << std::hex << now.c_lflag << " were " << before.c_lflag;
  return ::testing::AssertionSuccess();
}

const std::string kLeaveAlternateScreen = "\x1b[?1049l";

// Sends the signal to the driver and checks that it ends with the terminal as it was found: line
// modes and the ordinary screen.
void ExpectSignalRestoresTheTerminal(PtyDriver& driver, const std::string& name,
                                     int signal_number) {
  ASSERT_TRUE(driver.ReadUntil("OPTION SELECTION")) << name;
  ASSERT_FALSE(InLineModes(driver.Modes(), driver.modes_at_start())) << name << ": not raw";
  const std::size_t before_signal = driver.output().size();
  ::kill(driver.pid(), signal_number);
  const int status = driver.Wait();
  ASSERT_NE(status, -1) << name << ": still running";
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
  EXPECT_TRUE(InLineModes(driver.Modes(), driver.modes_at_start())) << name;
  EXPECT_NE(driver.output().find(kLeaveAlternateScreen, before_signal), std::string::npos) << name;
}

// A signal that ends the program leaves the terminal as it was found.
TEST(TerminalEndTest, EndingSignalsRestoreTheTerminal) {
  const struct {
    const char* name;
    int signal_number;
    // clang-format off
  } cases[] = {
      {"HUP", SIGHUP},   {"QUIT", SIGQUIT}, {"ALRM", SIGALRM},     {"USR1", SIGUSR1},
      {"USR2", SIGUSR2}, {"PROF", SIGPROF}, {"VTALRM", SIGVTALRM}, {"TERM", SIGTERM},
      {"INT", SIGINT},   {"SEGV", SIGSEGV},
  };
  // clang-format on
  for (const auto& c : cases) {
    PtyDriver driver;
    ASSERT_TRUE(driver.started());
    ExpectSignalRestoresTheTerminal(driver, c.name, c.signal_number);
  }
  // The terminal restored is the one curses set up, the output, even when the input is another
  // file (here a pipe that stays open and empty).
  PtyDriver driver([] {
    int input[2];
    if (::pipe(input) == 0) ::dup2(input[0], 0);
  });
  ASSERT_TRUE(driver.started());
  ExpectSignalRestoresTheTerminal(driver, "HUP with input from a pipe", SIGHUP);
}

// The signals a failing write raises do not end the program: the write reports the error.
TEST(TerminalEndTest, WriteSignalsDoNotEndTheProgram) {
  for (int signal_number : {SIGPIPE, SIGXFSZ}) {
    PtyDriver driver;
    ASSERT_TRUE(driver.started());
    ASSERT_TRUE(driver.ReadUntil("OPTION SELECTION"));
    ::kill(driver.pid(), signal_number);
    driver.Type("a");
    EXPECT_TRUE(driver.ReadUntil("KEY 1: a 61")) << signal_number;
    driver.Type("q");
    const int status = driver.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal_number << " " << status;
  }
}

// Without terminal input (end of file, a hang-up with HUP ignored) no key can ever come: the
// program restores the terminal, says so in one line and ends with 1 instead of waiting for ever.
TEST(TerminalEndTest, EndedInputEndsTheProgramWithOneLine) {
  const std::string errors = ::testing::TempDir() + "tv-input-ended-" + std::to_string(::getpid());
  const struct {
    const char* name;
    bool hang_up;
  } cases[] = {{"input from /dev/null", false}, {"hang-up with HUP ignored", true}};
  for (const auto& c : cases) {
    std::remove(errors.c_str());
    PtyDriver driver([&] {
      if (c.hang_up) {
        ::signal(SIGHUP, SIG_IGN);
      } else {
        ::dup2(::open("/dev/null", O_RDONLY), 0);
      }
      ::dup2(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    });
    ASSERT_TRUE(driver.started());
    ASSERT_TRUE(driver.ReadUntil("OPTION SELECTION")) << c.name;
    if (c.hang_up) driver.CloseTerminal();
    const int status = driver.Wait();
    ASSERT_NE(status, -1) << c.name << ": still running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << " " << status;
    std::ifstream in(errors);
    std::string first;
    std::string more;
    std::getline(in, first);
    EXPECT_NE(first.find("the terminal input has ended"), std::string::npos)
        << c.name << ": " << first;
    EXPECT_FALSE(std::getline(in, more)) << c.name << ": " << more;
    if (!c.hang_up) {
      EXPECT_TRUE(InLineModes(driver.Modes(), driver.modes_at_start())) << c.name;
      EXPECT_NE(driver.output().find(kLeaveAlternateScreen), std::string::npos) << c.name;
    }
  }
  std::remove(errors.c_str());
}

}  // namespace
}  // namespace tv
