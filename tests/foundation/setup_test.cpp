// The setup file and the display profile.
#include <gtest/gtest.h>

#include "foundation/setup.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

// Checks how the setup file is read into a Profile, which colours and display answers follow from
// it, and how directory names and volume letters are formed. ReadSetup needs the platform's files
// and so runs inside a headless run, while the other functions are called directly. The tests
// share no state.
TEST(Setup, ReadsValuesFromDosAndLinuxLineEnds) {
  for (const std::string eol : {"\r\n", "\n"}) {
    testkit::WorkDir dir;
    dir.Write("SP.DAT",
              "C:\\SPC\\" + eol + "C" + eol + "M" + eol + "\"QUILLFIELD, INC.\"" + eol + "5" + eol);
    Profile p;
    testkit::RunResult r = dir.Run(
        [&](Platform& platform) {
          ReadSetup(platform.files, p, 5);
          return 0;
        },
        "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(p.DataPath, "C:\\SPC\\");
    EXPECT_EQ(p.DisplayType, "C");
    EXPECT_EQ(p.MonoFlag, "M");
    EXPECT_EQ(p.CompanyName, "QUILLFIELD, INC.");
    EXPECT_EQ(p.FifthValue, "5");
  }
}

TEST(Setup, FourValuesAreEnoughForFourButNotForFive) {
  testkit::WorkDir dir;
  // Four values are written, so a request for a fifth runs into the end of the file.
  dir.WriteSetup({"", "H", "", "ACME"});
  Profile four, five;
  int five_error = 0;
  dir.Run(
      [&](Platform& p) {
        ReadSetup(p.files, four, 4);
        // Caught inside the run, so the lambda still returns normally and the error number can be
        // checked afterwards.
        try {
          ReadSetup(p.files, five, 5);
        } catch (const SystemError& e) {
          five_error = e.number();
        }
        return 0;
      },
      "");
  EXPECT_EQ(four.DisplayType, "H");
  EXPECT_EQ(four.CompanyName, "ACME");
  EXPECT_EQ(five_error, err::kInputPastEnd);
  EXPECT_EQ(five.DisplayType, "");  // nothing half read
}

TEST(Setup, ProfileColoursAndDisplayComparisonsAreExact) {
  Profile p;
  p.MonoFlag = "M";
  SetProfileColours(p);
  EXPECT_EQ((std::vector<int>{p.TextFg, p.TextBg, p.FrameFg, p.FrameBg}),
            (std::vector<int>{7, 0, 7, 0}));
  p.MonoFlag = "m";
  SetProfileColours(p);
  EXPECT_EQ((std::vector<int>{p.TextFg, p.TextBg, p.FrameFg, p.FrameBg}),
            (std::vector<int>{15, 9, 10, 0}));
  // A lower-case letter is neither display type, so "not Hercules" must not be taken to mean
  // colour.
  p.DisplayType = "c";
  EXPECT_FALSE(p.colour());
  EXPECT_FALSE(p.hercules());
}

TEST(Setup, DirectoriesAreBuiltByPlainConcatenation) {
  DatabaseDirectories d = DirectoriesOf("C:\\SPC\\", "CTL", "A");
  EXPECT_EQ(d.study_type_dir, "C:\\SPC\\CTLDATA");
  EXPECT_EQ(d.volume_dir, "C:\\SPC\\CTLDATA\\A");
  EXPECT_EQ(DirectoriesOf("C:\\SPC", "CTL", "B").study_type_dir, "C:\\SPCCTLDATA");
  EXPECT_EQ(DirectoriesOf("", "MVG", "J").volume_dir, "MVGDATA\\J");
}

TEST(Setup, VolumeLetterOutsideAToJBecomesA) {
  // "@" and "K" are the neighbours just outside the range A to J. "AB" starts with a valid letter
  // but is too long, so it becomes "A" as well.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"A", "A"}, {"J", "J"}, {"E", "E"}, {"K", "A"},
               {"a", "A"}, {"", "A"},  {"@", "A"}, {"AB", "A"}};
  for (const Case& c : cases) EXPECT_EQ(ForceVolumeLetter(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tv
