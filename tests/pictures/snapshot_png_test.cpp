// snapshot-png, the tool that draws the user guide's pictures from headless snapshots: a text
// snapshot comes out as the very picture the platform draws of that screen, a graphics snapshot as
// its pixels with each row repeated for a 4:3 display, and a damaged snapshot as an error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/cp437.h"
#include "platform/headless/headless.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/png_read.h"

namespace tv {
namespace {

// Runs snapshot-png on dir/0001 and returns its exit status.
int DrawSnapshot(const testkit::WorkDir& dir, const std::string& out) {
  const std::string command = std::string(TV_BINARY_DIR) + "/tools/snapshot-png '" + dir.path() +
                              "/0001' '" + dir.path() + "/" + out + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SnapshotPng, TextSnapshotIsThePictureOfItsScreen) {
  Screen screen;
  screen.SetColour(15, 9);
  screen.Clear();
  screen.SetColour(10, 0);
  screen.PrintAt(1, 1, Utf8ToCp437("╔════TITLE════╗"));
  screen.SetColour(14, 1);
  screen.PrintAt(12, 30, Utf8ToCp437("ENTER: ■■■ → é"));
  screen.SetColour(0, 7);
  screen.PrintAt(25, 75, "LAST!");  // the last cell of the last row too
  testkit::WorkDir dir;
  SnapshotWriter(screen, dir.path()).Take();
  ASSERT_EQ(DrawSnapshot(dir, "out.png"), 0);
  EXPECT_TRUE(dir.Read("out.png") == ScreenPngBytes(screen))
      << "the picture differs from the screen's own";
}

TEST(SnapshotPng, GraphicsRowsAreRepeatedForAFourByThreeDisplay) {
  struct Case {
    ScreenMode mode;
    int width, height, repeat;
  };
  for (const Case& c :
       {Case{ScreenMode::kCga640, 640, 200, 2}, Case{ScreenMode::kHercules, 720, 348, 1}}) {
    Screen screen;
    screen.SetMode(c.mode);
    screen.Line(0, 0, c.width - 1, c.height - 1);
    screen.Rect(10, 20, 300, 150);
    screen.PrintAt(3, 5, "CP. INDEX");
    testkit::WorkDir dir;
    SnapshotWriter(screen, dir.path()).Take();
    ASSERT_EQ(DrawSnapshot(dir, "out.png"), 0) << c.width;
    const testkit::Decoded png = testkit::ReadPng(dir.path() + "/out.png");
    ASSERT_EQ(png.width, c.width);
    ASSERT_EQ(png.height, c.height * c.repeat);
    int wrong = 0;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x)
        wrong += (png.samples[static_cast<std::size_t>(y) * png.width + x] != 0) !=
                 screen.canvas().Get(x, y / c.repeat);
    EXPECT_EQ(wrong, 0) << c.width << " x " << c.height;
  }
}

// Colours of 25 rows, the first with a letter that is no hex digit.
std::string BadColours() {
  std::string colours = "cursor 1 1 shown 0-7 mode text\n";
  for (int row = 1; row <= 25; ++row)
    colours += std::string(80, row == 1 ? 'Z' : 'f') + " " + std::string(80, '0') + "\n";
  return colours;
}

TEST(SnapshotPng, DamagedSnapshotsAreRefused) {
  Screen screen;
  screen.PrintAt(1, 1, "X");
  struct Case {
    const char* what;
    const char* file;
    std::string content;  // empty: the file is removed
  };
  // clang-format off
  const Case cases[] = {
      {"no colours", "0001.colours", ""},
      {"no text", "0001.txt", ""},
      {"a short row", "0001.txt", std::string("X\n")},
      {"a bad colour digit", "0001.colours", BadColours()},
  };
  // clang-format on
  for (const Case& c : cases) {
    testkit::WorkDir dir;
    SnapshotWriter(screen, dir.path()).Take();
    if (c.content.empty()) {
      std::remove((dir.path() + "/" + c.file).c_str());
    } else {
      dir.Write(c.file, c.content);
    }
    EXPECT_EQ(DrawSnapshot(dir, "out.png"), 1) << c.what;
  }
}

}  // namespace
}  // namespace tv
