// LAUNCHER end to end on the headless platform: menu, option entry, module starts, the
// "not available" screen, leaving, and a setup file that is too short.
#include <gtest/gtest.h>

#include "launcher/launcher.h"
#include "platform/cp437.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

using testkit::RunResult;
using testkit::WorkDir;

// Each test gets its own work directory with a complete setup and only two modules present, SPCHUB
// and GAUGEHUB, so another option can show what happens without its module. A test may change the
// directory or setup first, then plays a key script through the launcher and judges it by the exit
// code, the recorded starts and the screen snapshots. Tests of failing starts bypass the fixture's
// Run and swap in their own program control just before the launcher begins.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Five values are needed: the empty third still counts as a line, and leaving out the fifth
    // ends the run with an error.
    dir.WriteSetup({"C:\\SPC\\", "C", "", "ACME TOOLING", "6.0"});
    dir.MakeProgram("SPCHUB");
    dir.MakeProgram("GAUGEHUB");
  }
  RunResult Run(const std::string& keys) { return dir.Run(launcher::Run, keys); }
  WorkDir dir;
};

TEST_F(LauncherTest, MenuScreenMatchesGolden) {
  RunResult r = Run("<Esc>");
  ASSERT_FALSE(r.snapshots.empty());
  // The comparison yields an empty string on a match, so checking against "" prints its text when
  // the screen differs.
  EXPECT_EQ(testkit::CompareGolden("launcher/menu.txt", r.snapshots[0].text), "");
  EXPECT_EQ(testkit::CompareGolden("launcher/menu.colours", r.snapshots[0].colours), "");
}

TEST_F(LauncherTest, OptionOneStartsSpchubAfresh) {
  RunResult r = Run("1<Enter>");
  EXPECT_EQ(r.exit_code, kExitOk);
  EXPECT_EQ(r.starts, std::vector<std::string>{"afresh SPCHUB"});
  EXPECT_NE(r.final_screen.text.find("PLEASE WAIT"), std::string::npos);
  EXPECT_NE(r.final_screen.text.find("LOADING SELECTED OPTION"), std::string::npos);
  EXPECT_EQ(r.label_clears, 1);
}

TEST_F(LauncherTest, FiveWaitsThenTwoOverItStartsGaugehub) {
  // The 2 replaces the waiting 5 without a backspace; if it were appended, the field would hold 52
  // and GAUGEHUB would not start.
  RunResult r = Run("5<Enter><snap>2<Enter>");
  EXPECT_EQ(r.starts, std::vector<std::string>{"afresh GAUGEHUB"});
  const Snapshot* after_five = nullptr;
  // The last matching snapshot wins, and the pointer refers into r.snapshots, so r must stay alive
  // while it is used.
  for (const Snapshot& s : r.snapshots)
    if (RunResult::Row(s, 13).substr(0, 200).find("ENTER:  5") != std::string::npos)
      after_five = &s;
  ASSERT_NE(after_five, nullptr) << "the field kept the 5 while the prompt waited again";
}

TEST_F(LauncherTest, RejectedEntriesLeaveThePromptWaiting) {
  // Letters cannot be typed; "-", "+", "." can and are refused; an empty field just waits again.
  RunResult r = Run("x<Enter>-<Enter><Bksp>+<Enter>.<Enter><Del><Enter><F3><F9>");
  // This code means the script ran out while the launcher still waited, which sets it apart from
  // leaving with Esc (kExitOk).
  EXPECT_EQ(r.exit_code, kExitScriptEnded);
  EXPECT_TRUE(r.starts.empty());
}

TEST_F(LauncherTest, AltLettersAreIgnoredAtThePrompt) {
  // Alt+D and Alt+H must not be taken for F10 or Up, nor end the menu like Esc.
  RunResult r = Run("<Alt+A><Alt+D><Alt+H><Alt+O>1<Enter>");
  EXPECT_EQ(r.exit_code, kExitOk);
  // The exit code alone proves little, since Esc also gives kExitOk; the recorded start shows that
  // the 1 was still read at the prompt.
  EXPECT_EQ(r.starts, std::vector<std::string>{"afresh SPCHUB"});
}

TEST_F(LauncherTest, F2AndEscLeaveWithAClearScreen) {
  // The third script leaves with a 7 typed but not entered.
  for (const char* keys : {"<F2>", "<Esc>", "7<Esc>"}) {
    RunResult r = Run(keys);
    EXPECT_EQ(r.exit_code, kExitOk) << keys;
    EXPECT_TRUE(r.starts.empty()) << keys;
    EXPECT_EQ(r.final_screen.text.find_first_not_of(" \n"), std::string::npos) << keys;
  }
}

TEST_F(LauncherTest, MissingModuleShowsNotAvailableUntilF10) {
  RunResult r = Run("3<Enter><Enter><Esc>x<F2><F10><snap>1<Enter>");
  EXPECT_EQ(r.exit_code, kExitOk);
  EXPECT_EQ(r.starts, std::vector<std::string>{"afresh SPCHUB"});
  const Snapshot* na = testkit::FindSnapshot(r, "This module is not available.");
  ASSERT_NE(na, nullptr);
  // Rows count from 1 but string offsets from 0, so offset 28 is column 29 when the cells before
  // it are single-byte.
  EXPECT_EQ(RunResult::Row(*na, 13).substr(28, 29), "This module is not available.");
  EXPECT_EQ(RunResult::Row(*na, 15).substr(28, 16), "Contact Velmora.");
  EXPECT_EQ(RunResult::Row(*na, 17).substr(28, 18), "<F10> to continue.");
  // Enter, Enter, Esc, x and F2 left the screen as it was: six waits on it, then the menu again.
  int waits = 0;
  for (const Snapshot& s : r.snapshots)
    if (s.text.find("This module is not available.") != std::string::npos) ++waits;
  EXPECT_EQ(waits, 6);
  EXPECT_NE(testkit::FindSnapshot(r, "OPTION SELECTION"), nullptr);
}

TEST_F(LauncherTest, SetupWithFourLinesStopsBeforeTheMenu) {
  dir.WriteSetup({"C:\\SPC\\", "C", "", "ACME TOOLING"});
  RunResult r = Run("1<Enter>");
  EXPECT_EQ(r.exit_code, kExitError);
  EXPECT_EQ(testkit::FindSnapshot(r, "OPTION SELECTION"), nullptr);
  EXPECT_NE(r.last_text().find("Input past end of file"), std::string::npos);
  // Both keys, 1 and Enter, are still unread, so the launcher stopped before asking for input.
  EXPECT_EQ(r.keys_left, 2u);
}

TEST_F(LauncherTest, MissingSetupStopsWithFileNotFound) {
  std::remove((dir.path() + "/SP.DAT").c_str());
  // No keys are needed, because the error ends the run without waiting for one.
  RunResult r = Run("");
  EXPECT_EQ(r.exit_code, kExitError);
  EXPECT_NE(r.last_text().find("File not found"), std::string::npos);
}

TEST_F(LauncherTest, HerculesShowsTheMenuInGraphicsWithAFlashingBlock) {
  dir.WriteSetup({"C:\\SPC\\", "H", "", "ACME TOOLING", "6.0"});
  RunResult r = Run("<Esc>");
  ASSERT_FALSE(r.snapshots.empty());
  const Snapshot& s = r.snapshots[0];
  EXPECT_TRUE(s.graphics);
  EXPECT_NE(s.text.find("OPTION SELECTION"), std::string::npos);
  // In CP437 each cell is one byte, so offset 56 is column 57; in UTF-8 the block character alone
  // takes three bytes.
  EXPECT_EQ(Utf8ToCp437(RunResult::Row(s, 13)).substr(56, 1), "\xDB");
}

TEST_F(LauncherTest, DiskErrorWhileStartingRetriesWithF10) {
  // The start fails once with "disk not ready"; F10 retries exactly that start.
  int attempts = 0;
  class FlakyStarts : public ProgramControl {
   public:
    explicit FlakyStarts(int& attempts) : attempts_(attempts) {}
    void StartAfresh(const std::string& name) override {
      // Throwing before the name is stored keeps started empty until an attempt succeeds.
      if (++attempts_ == 1) throw SystemError(err::kDiskNotReady, "drive door open");
      started = name;
    }
    void StartWithState(const std::string&, const std::string&) override {}
    int RunChild(const std::vector<std::string>&) override { return 0; }
    bool ProgramExists(const std::string&) override { return true; }
    std::string started;

   private:
    int& attempts_;
  } flaky(attempts);
  // The hook replaces the program control after the platform is set up; flaky is a local that must
  // outlive the run.
  RunResult r =
      dir.Run(launcher::Run, "1<Enter><Enter><F10>", {}, [&](Platform& p) { p.programs = &flaky; });
  EXPECT_EQ(r.exit_code, kExitOk);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(flaky.started, "SPCHUB");
  const Snapshot* err = testkit::FindSnapshot(r, "DISK ERROR, CORRECT AND PRESS <F10>");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(RunResult::Row(*err, 25).substr(0, 35), "DISK ERROR, CORRECT AND PRESS <F10>");
}

TEST_F(LauncherTest, UnknownErrorWhileStartingEndsAfterAKey) {
  class BrokenStarts : public RecordingProgramControl {
   public:
    BrokenStarts() : RecordingProgramControl("starts.log") {}
    // Every afresh start fails, and with an error that ends the launcher instead of offering the
    // F10 retry.
    void StartAfresh(const std::string&) override { throw SystemError(err::kDiskFull, "full"); }
  } broken;
  RunResult r = dir.Run(launcher::Run, "2<Enter>x", {}, [&](Platform& p) { p.programs = &broken; });
  EXPECT_EQ(r.exit_code, kExitError);
  const Snapshot* err = testkit::FindSnapshot(r, "SYSTEM ERROR #");
  ASSERT_NE(err, nullptr);
  // The 61 is the number reported for kDiskFull, and the compared text is exactly 60 characters
  // long.
  EXPECT_EQ(RunResult::Row(*err, 25).substr(0, 60),
            "SYSTEM ERROR #  61  AT LINE #  100 .  PRESS ANY KEY TO EXIT.");
}

}  // namespace
}  // namespace tv
