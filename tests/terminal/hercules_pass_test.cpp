// Every program of the suite on a Hercules display: with SP.DAT's display type "H" each run from
// LAUNCHER on the demo database keeps every screen in the 720 x 348 graphics mode, with every
// character of the text layer drawn into the pixels (and nothing else on the screens that draw no
// graphics), the field editor's block where its cursor stands, FORMPLOT's chart handed to RZHERC,
// and the terminal's picture of each screen showing its text, white on black, without a cursor.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "formplot/formplot.h"
#include "launcher/launcher.h"
#include "loggerin/loggerin.h"
#include "platform/cp437.h"
#include "platform/terminal/terminal_frame.h"
#include "spreadstat/spreadstat.h"
#include "standins/standins.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/hub_form.h"
#include "tests/testkit/png_read.h"
#include "tests/testkit/served_logger.h"
#include "translate/translate.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// One snapshot as the run left it in its folder.
struct Shot {
  int number = 0;
  std::vector<std::string> rows;  // 25 rows of 80 PC bytes
  std::string cursor;             // the first line of the colours file
  testkit::Decoded png;
  std::uint8_t At(int row, int col) const {
    return static_cast<std::uint8_t>(
        rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)]);
  }
};

// Whether the snapshot's cursor is shown at a cell holding the full block, the field editor's
// cursor in its drawn phase.
bool BlockAtCursor(const Shot& s) {
  int row = 0, col = 0;
  char shown[8] = {};
  if (std::sscanf(s.cursor.c_str(), "cursor %d %d %7s", &row, &col, shown) != 3) return false;
  return std::string(shown) == "shown" && row >= 1 && row <= 25 && col >= 1 && col <= 80 &&
         s.At(row, col) == 219;
}

// The screen a snapshot stands for: its text layer in the Hercules mode (which draws each
// character into its cell), then the pixels of its picture.
Screen Rebuild(const Shot& s) {
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  for (int row = 1; row <= Screen::kRows; ++row)
    for (int col = 1; col <= Screen::kCols; ++col)
      if (s.At(row, col) != ' ')
        screen.PrintAt(row, col, std::string(1, static_cast<char>(s.At(row, col))));
  PixelCanvas& canvas = screen.canvas();
  for (int y = 0; y < s.png.height; ++y)
    for (int x = 0; x < s.png.width; ++x)
      canvas.Set(x, y, s.png.samples[static_cast<std::size_t>(y) * s.png.width + x] != 0);
  return screen;
}

// The first fault of a snapshot, empty when there is none: a mode other than Hercules, a picture
// that is not the 720 x 348 canvas, a character of the text layer whose cell does not hold its
// glyph, on a screen without graphics a lit pixel in a blank cell, and a terminal picture that
// does not show the text layer.
std::string FaultOf(const Shot& s, bool graphics) {
  if (s.cursor.find("mode hercules") == std::string::npos)
    return "not in the Hercules mode: " + s.cursor;
  if (s.png.width != 720 || s.png.height != 348 || s.png.channels() != 1)
    return "the picture is " + std::to_string(s.png.width) + " x " + std::to_string(s.png.height);
  Screen glyphs;
  glyphs.SetMode(ScreenMode::kHercules);
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      const std::uint8_t ch = s.At(row, col);
      if (ch == ' ' && graphics) continue;
      glyphs.PrintAt(row, col, std::string(1, static_cast<char>(ch)));
      for (int y = (row - 1) * 14; y < std::min(row * 14, 348); ++y) {
        for (int x = (col - 1) * 9; x < col * 9; ++x) {
          const bool lit = s.png.samples[static_cast<std::size_t>(y) * 720 + x] != 0;
          if (lit != glyphs.canvas().Get(x, y))
            return "row " + std::to_string(row) + " column " + std::to_string(col) + " (" +
                   CodePointToUtf8(Cp437ToUnicode(ch)) + "): pixel " + std::to_string(x) + "," +
                   std::to_string(y) + " is " + (lit ? "lit" : "dark");
        }
      }
    }
  }
  const Screen screen = Rebuild(s);
  const terminal::Frame frame = terminal::ComposeFrame(screen);
  if (frame.cursor != terminal::CursorLook::kHidden) return "the terminal shows a cursor";
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      const terminal::FrameCell& cell = frame.At(row, col);
      const std::uint8_t ch = s.At(row, col);
      const bool shown = ch == ' ' ? cell.ch == U' ' || (cell.ch >= 0x2800 && cell.ch <= 0x28FF)
                                   : cell.ch == Cp437ToUnicode(ch);
      if (!shown || cell.fg != terminal::kGraphicsFg || cell.bg != terminal::kGraphicsBg)
        return "the terminal shows row " + std::to_string(row) + " column " + std::to_string(col) +
               " as " + CodePointToUtf8(cell.ch);
    }
  }
  return "";
}

class HerculesPass : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::WriteDemoDatabase(dir);
    dir.WriteSetup({"", "H", "", "NORTHFIELD PRECISION PARTS", "1"});
    dir.settings["snapshots"] = dir.path() + "/snaps";
    for (const char* name : {"SPCHUB", "RZ", "RZHERC", "CHARTHUB", "MOVEHUB", "CHARTSUM", "MOVESUM",
                             "KEYINCHART", "KEYINSPREAD"})
      programs[name] = standins::FindStandin(name);
    programs["LAUNCHER"] = launcher::Run;
    programs["FORMPLOT"] = formplot::Run;
    programs["SPREADSTAT"] = spreadstat::Run;
    programs["TRANSLATE"] = translate::Run;
    programs["LOGGERIN"] = loggerin::Run;
  }

  // The chain from LAUNCHER with the logger simulator on COM1, and the snapshots it left.
  testkit::RunResult RunFromLauncher(const std::string& keys) {
    fs::remove_all(dir.path() + "/snaps");
    fs::remove_all(dir.path() + "/PRINT");
    fs::create_directory(dir.path() + "/PRINT");
    digimatic::SimulatorConfig logger;
    logger.readings = digimatic::GenerateReadings(1, 25);
    testkit::ServedLogger served(logger);
    dir.settings["serial_device"] = served.sim().device();
    return dir.RunChain(programs, "LAUNCHER", keys);
  }

  std::vector<Shot> Shots() const {
    std::vector<Shot> shots;
    for (int n = 1;; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "snaps/%04d", n);
      if (!dir.Exists(std::string(name) + ".txt")) break;
      Shot s;
      s.number = n;
      std::istringstream text(dir.Read(std::string(name) + ".txt"));
      for (std::string line; std::getline(text, line);) s.rows.push_back(Utf8ToCp437(line));
      const std::string colours = dir.Read(std::string(name) + ".colours");
      s.cursor = colours.substr(0, colours.find('\n'));
      s.png = testkit::ReadPng(dir.path() + "/" + name + ".png");
      shots.push_back(s);
    }
    return shots;
  }

  testkit::WorkDir dir;
  std::map<std::string, testkit::Program> programs;
};

bool Shows(const Shot& s, const std::string& text) {
  for (const std::string& row : s.rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

// The control charts of CHARTSUM and MOVESUM draw the line through their points in the pixels.
bool ControlChart(const Shot& s) {
  return Shows(s, "X-BAR AND R CHART") || Shows(s, "INDIVIDUALS AND MOVING RANGE CHART");
}

// Each row: a run from LAUNCHER through the program and back, the programs it passes, a text of
// the program's own screens, whether those screens draw graphics, and whether one of them waits in
// the field editor.
TEST_F(HerculesPass, EveryProgramRunsInTheGraphicsMode) {
  const std::string mapping =
      "1<Enter>2<Enter>3<Enter><F10>5<Enter>6<Enter>7<Enter>8<Enter>9<Enter><F10>11<Enter>12<Enter>"
      "13<Enter>14<Enter>15<Enter><F10>17<Enter>18<Enter>19<Enter>20<Enter>21<Enter>";
  const std::string capability =
      "1<Enter>3<Enter>1<Enter>" +
      testkit::FormKeys(testkit::kFormVolume, {{testkit::kFormAnalysis, "CAP"}});
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> ran;
    const char* screen;
    bool graphics;
    bool field_editor;
    const char* printed;  // the start of a file name the run prints to, or null
  };
  // clang-format off
  const Case cases[] = {
      {"LAUNCHER and SPCHUB", "1<Enter>9<Enter><Esc>", {"LAUNCHER", "SPCHUB", "LAUNCHER"},
       "SPC MAIN MENU", false, true, nullptr},
      {"FORMPLOT's products and characteristics, its chart printed by RZHERC",
       "1<Enter>1<Enter>1<Enter><F5><F2><F4>9<Enter><Esc>",
       {"LAUNCHER", "SPCHUB", "FORMPLOT", "RZHERC", "SPCHUB", "LAUNCHER"},
       "CHARACTERISTIC SELECTION", false, true, "CHART-"},
      {"SPREADSTAT's histogram, CHARTHUB and CHARTSUM",
       "1<Enter>2<Enter>3<Enter><F4><F2><F2>9<Enter>9<Enter><Esc>",
       {"LAUNCHER", "SPCHUB", "CHARTHUB", "SPREADSTAT", "CHARTSUM", "CHARTHUB", "SPCHUB", "LAUNCHER"},
       "SKEWNESS", true, false, nullptr},
      {"SPREADSTAT's capability screen and its hard copy, MOVEHUB and MOVESUM",
       capability + "<F1>P<F2>9<Enter>9<Enter><Esc>",
       {"LAUNCHER", "SPCHUB", "MOVEHUB", "SPREADSTAT", "MOVESUM", "MOVEHUB", "SPCHUB", "LAUNCHER"},
       "PROCESS CAPABILITY", true, false, "SCREEN-"},
      {"TRANSLATE: DIF export and import, the fixed-length layout printed and written",
       "1<Enter>2<Enter>4<Enter><Enter><Enter><Enter>2<Enter>OUT.DIF<Enter><Enter>1<Enter>OUT.DIF<Enter>"
       "<Enter><Enter>" + mapping + "<Enter>4<Enter>OUT.TXT<Enter><Enter>P<Enter><F1><F2>9<Enter>9<Enter><Esc>",
       {"LAUNCHER", "SPCHUB", "CHARTHUB", "TRANSLATE", "CHARTHUB", "SPCHUB", "LAUNCHER"},
       "ROUTINE SELECTION", false, true, "JOB-"},
      {"LOGGERIN for a control study and KEYINCHART",
       "1<Enter>2<Enter>1<Enter><Enter><Enter>1<Enter>2<Enter>0<Enter><Enter><Enter><F2>9<Enter>9<Enter><Esc>",
       {"LAUNCHER", "SPCHUB", "CHARTHUB", "LOGGERIN", "KEYINCHART", "CHARTHUB", "SPCHUB", "LAUNCHER"},
       "DIGIMATIC DATA TRANSMISSION", false, false, nullptr},
      {"LOGGERIN for a capability study and KEYINSPREAD",
       "1<Enter>2<Enter>2<Enter><Enter><Enter>1<Enter>2<Enter>3<Enter><Enter><Enter><F2>9<Enter>9<Enter><Esc>",
       {"LAUNCHER", "SPCHUB", "CHARTHUB", "LOGGERIN", "KEYINSPREAD", "CHARTHUB", "SPCHUB", "LAUNCHER"},
       "DIGIMATIC DATA TRANSMISSION", false, false, nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    const testkit::RunResult r = RunFromLauncher(c.keys);
    EXPECT_EQ(r.exit_code, kExitOk) << c.what << "\n" << r.last_text();
    EXPECT_EQ(r.keys_left, 0u) << c.what;
    EXPECT_EQ(r.ran, c.ran) << c.what << "\n" << r.last_text();
    const std::vector<Shot> shots = Shots();
    ASSERT_FALSE(shots.empty()) << c.what;
    int own = 0, blocks = 0;
    std::string fault;  // the first one
    const Shot* last_own = nullptr;
    for (const Shot& s : shots) {
      const bool mine = Shows(s, c.screen);
      own += mine ? 1 : 0;
      if (mine) last_own = &s;
      blocks += mine && BlockAtCursor(s) ? 1 : 0;
      if (fault.empty()) {
        fault = FaultOf(s, (mine && c.graphics) || ControlChart(s));
        if (!fault.empty()) fault = "snapshot " + std::to_string(s.number) + ": " + fault;
      }
    }
    EXPECT_EQ(fault, "") << c.what;
    EXPECT_GT(own, 0) << c.what << ": no screen shows " << c.screen;
    if (c.field_editor) {
      EXPECT_GT(blocks, 0) << c.what << ": no block at the field editor's cursor";
    }
    // On a Hercules display FORMPLOT runs no print child: RZHERC prints in its place.
    for (const std::string& start : r.starts)
      EXPECT_NE(start.rfind("child", 0), 0u) << c.what << ": " << start;
    std::string printed;
    for (const auto& entry : fs::directory_iterator(dir.path() + "/PRINT"))
      if (c.printed != nullptr && entry.path().filename().string().rfind(c.printed, 0) == 0)
        printed = entry.path().string();
    EXPECT_EQ(printed.empty(), c.printed == nullptr) << c.what;
    // A screen hard copy is the picture of the screen as it stands, its pixels.
    if (!printed.empty() && std::string(c.printed) == "SCREEN-" && last_own != nullptr) {
      EXPECT_EQ(testkit::ReadPng(printed).samples, last_own->png.samples) << c.what;
    }
  }
}

}  // namespace
}  // namespace tv
