// The terminal platform end to end: this test program, started with TV_TERMINAL_DRIVER set, runs a
// small driver on the real terminal platform instead of the tests; the smoke test runs that driver
// in a detached tmux pane of 80 x 25, types keys into it with send-keys and reads the screen back
// with capture-pane.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
// menu again, "c" runs the program CHILD of the working directory, "q" ends.
int RunTerminalDriver() {
  std::unique_ptr<PlatformHost> host = CreateTerminalPlatform(Settings::FromValues({}));
  Platform& platform = host->platform();
  Screen& screen = platform.screen;
  DrawDriverMenu(screen);
  for (int count = 1;; ++count) {
    const std::string k = WaitKey(*platform.keyboard);
    if (k == "q") break;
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
  platform.release_terminal();
  return 0;
}

// Runs the driver in place of the tests when the smoke test starts this program in tmux.
const bool kDriverRan = [] {
  if (std::getenv("TV_TERMINAL_DRIVER") != nullptr) std::exit(RunTerminalDriver());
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
  TmuxDriver() {
    const std::string id = "tv-term-" + std::to_string(::getpid());
    dir_ = ::testing::TempDir() + id;
    ::mkdir(dir_.c_str(), 0755);
    conf_ = dir_ + "/tmux.conf";
    if (FILE* f = std::fopen(conf_.c_str(), "w")) {
      std::fputs("set -g default-terminal tmux-256color\nset -g remain-on-exit on\n", f);
      std::fclose(f);
    }
    // A child program that writes to the terminal and reads a line from it in its ordinary modes.
    child_ = dir_ + "/CHILD";
    if (FILE* f = std::fopen(child_.c_str(), "w")) {
      std::fputs("#!/bin/sh\necho CHILD IS RUNNING\nread answer\necho \"GOT $answer\"\nexit 7\n", f);
      std::fclose(f);
      ::chmod(child_.c_str(), 0755);
    }
    tmux_ = "env -u TMUX LC_ALL=C.UTF-8 tmux -u -L " + id + " -f " + Quoted(conf_) + " ";
    // The shell reports how the driver ended once the terminal is back in its ordinary modes.
    const std::string program = "env TV_TERMINAL_DRIVER=1 LC_ALL=C.UTF-8 " + Quoted(OwnPath()) +
                                "; echo \"DRIVER ENDED $?\"";
    started_ = std::system((tmux_ + "new-session -d -x 80 -y 25 -s driver -c " + Quoted(dir_) +
                            " " + Quoted(program) +
                            " >/dev/null 2>&1").c_str()) == 0;
  }
  ~TmuxDriver() {
    std::system((tmux_ + "kill-server >/dev/null 2>&1").c_str());
    std::remove(child_.c_str());
    std::remove(conf_.c_str());
    ::rmdir(dir_.c_str());
  }

  bool started() const { return started_; }
  std::string Tmux(const std::string& args) const { return Output(tmux_ + args + " 2>/dev/null"); }
  std::string Pane() const { return Tmux("capture-pane -p -t driver"); }
  std::string PaneWithColours() const { return Tmux("capture-pane -p -e -t driver"); }
  void Keys(const std::string& tmux_keys) const { Tmux("send-keys -t driver " + tmux_keys); }

  // Polls the pane until it holds the text; the bound only keeps a broken run from hanging.
  bool WaitFor(const std::string& text,
               const std::function<std::string()>& read = nullptr) const {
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
  std::string dir_;
  std::string conf_;
  std::string child_;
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
constexpr TypedKey kTypedKeys[] = {
    {"F2", "<F2> 00 3C"},       {"M-1", "<F1> 00 3B"},     {"M-0", "<F10> 00 44"},
    {"M-5", "<F5> 00 3F"},      {"F1", "<F1> 00 3B"},      {"F10", "<F10> 00 44"},
    {"Escape", "<Esc> 1B"},     {"a", "a 61"},             {"BSpace", "<Bksp> 08"},
    {"Enter", "<Enter> 0D"},    {"Up", "<Up> 00 48"},      {"Down", "<Down> 00 50"},
    {"Left", "<Left> 00 4B"},   {"Right", "<Right> 00 4D"}, {"Home", "<Home> 00 47"},
    {"End", "<End> 00 4F"},     {"PageUp", "<PgUp> 00 49"}, {"PageDown", "<PgDn> 00 51"},
    {"IC", "<Ins> 00 52"},      {"DC", "<Del> 00 53"},     {"C-c", "CTRL 03"},
    {"-l \xC3\xA9", "\xC3\xA9 82"},
};

TEST(TerminalSmokeTest, DriverInTmuxShowsTheScreenAndReceivesTheKeys) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TmuxDriver tmux;
  ASSERT_TRUE(tmux.started());

  // The menu screen, with its frame characters and colours.
  ASSERT_TRUE(tmux.WaitFor("OPTION SELECTION")) << tmux.last_pane();
  const std::string pane = tmux.Pane();
  EXPECT_NE(pane.find("1. STATISTICAL PROCESS CONTROL"), std::string::npos) << pane;
  EXPECT_EQ(Line(pane, 1), "╔" + [] {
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

  // Too small a terminal shows the size message; the screen comes back at the full size.
  tmux.Tmux("resize-window -t driver -x 60 -y 20");
  EXPECT_TRUE(tmux.WaitFor("The terminal must be at least 80 x 25")) << tmux.last_pane();
  EXPECT_EQ(tmux.Pane().find("OPTION SELECTION"), std::string::npos);
  tmux.Tmux("resize-window -t driver -x 80 -y 25");
  EXPECT_TRUE(tmux.WaitFor("OPTION SELECTION")) << tmux.last_pane();

  // A graphics screen: its text layer, and its pixel frame as braille (top edge: dots 1 and 4).
  tmux.Keys("g");
  EXPECT_TRUE(tmux.WaitFor("GRAPHICS")) << tmux.last_pane();
  EXPECT_TRUE(tmux.WaitFor("\u2809\u2809\u2809")) << tmux.last_pane();
  tmux.Keys("t");
  EXPECT_TRUE(tmux.WaitFor("OPTION SELECTION")) << tmux.last_pane();

  // A child program gets the terminal in its ordinary modes (its line input echoes), and the
  // screen comes back when it returns.
  tmux.Keys("c");
  EXPECT_TRUE(tmux.WaitFor("CHILD IS RUNNING")) << tmux.last_pane();
  EXPECT_EQ(tmux.Tmux("display -p -t driver '#{alternate_on}'"), "0\n");
  tmux.Keys("-l yes");
  EXPECT_TRUE(tmux.WaitFor("yes")) << tmux.last_pane();
  tmux.Keys("Enter");
  EXPECT_TRUE(tmux.WaitFor("CHILD STATUS 7")) << tmux.last_pane();
  EXPECT_NE(tmux.Pane().find("OPTION SELECTION"), std::string::npos);
  EXPECT_EQ(tmux.Tmux("display -p -t driver '#{alternate_on}'"), "1\n");

  // "q" ends the driver normally, and the terminal is out of curses mode.
  tmux.Keys("q");
  EXPECT_TRUE(tmux.WaitFor("DRIVER ENDED 0")) << tmux.last_pane();
  EXPECT_EQ(tmux.Tmux("display -p -t driver '#{alternate_on}'"), "0\n");
}

}  // namespace
}  // namespace tv
