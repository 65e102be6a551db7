// The screen kit: the standard screen, the confirmation, the volume label, the selection list.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/screen_kit.h"
#include "platform/cp437.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

using testkit::RunResult;
using testkit::WorkDir;

// The foreground and background hex digits of a cell in a snapshot's colour lines.
std::string ColourAt(const Snapshot& snap, int row, int col) {
  std::istringstream in(snap.colours);
  std::string line;
  std::getline(in, line);  // cursor line
  // Rows count from 1, and the cursor line has already been taken, so row 1 is the second line of
  // the text.
  for (int r = 1; r <= row; ++r) std::getline(in, line);
  // A line holds 80 foreground digits, one character that is skipped, then 80 background digits.
  // Column 49 therefore reads indexes 48 and 129.
  return {line[static_cast<std::size_t>(col - 1)], line[static_cast<std::size_t>(81 + col - 1)]};
}

// Tests for monochrome or Hercules start from this profile and change one field of their copy.
Profile ColourProfile() {
  Profile p;
  p.DataPath = "";
  p.DisplayType = "C";
  return p;
}

// Runs body with a kit on a colour profile; returns the run.
RunResult WithKit(WorkDir& dir, const std::string& keys, const std::function<void(Kit&)>& body,
                  Profile profile = ColourProfile()) {
  // SETSCR runs first, so body finds the screen already set up for the profile. The caller owns
  // the work directory and can prepare files before the run and inspect them after it.
  return dir.Run(
      [&](Platform& p) {
        Kit kit{p, profile, nullptr, {}, nullptr};
        SETSCR(kit);
        body(kit);
        return 0;
      },
      keys);
}

TEST(Scrns, StandardScreenMatchesGolden) {
  WorkDir dir;
  RunResult r = WithKit(dir, "", [](Kit& kit) {
    SCRNS(kit, ScrnsArgs{"PRODUCT SELECTION", "CTL", true, "A", "  MAIN PLANT        "});
  });
  // CompareGolden returns an empty string on a match. Text and colours have separate golden files.
  EXPECT_EQ(testkit::CompareGolden("screens/scrns_standard.txt", r.final_screen.text), "");
  EXPECT_EQ(testkit::CompareGolden("screens/scrns_standard.colours", r.final_screen.colours), "");
}

TEST(Scrns, TitleIsCentredWithHalvesToEven) {
  struct Case {
    std::size_t length;
    // The column is 21 minus half the length, with a half rounded to the even number: length 17
    // gives 12.5 and so 12, length 3 gives 19.5 and so 20.
    int column;
  } cases[] = {{16, 13}, {17, 12}, {1, 20}, {3, 20}, {4, 19}, {0, 21}};
  for (const Case& c : cases) {
    WorkDir dir;
    std::string title(c.length, 'T');
    RunResult r = WithKit(dir, "", [&](Kit& kit) {
      SCRNS(kit, ScrnsArgs{title, "", false, "", ""});
    });
    // In CP437 one byte is one column; in UTF-8 the frame characters would shift the position
    // found.
    std::string row1 = Utf8ToCp437(RunResult::Row(r.final_screen, 1));
    // An empty title leaves no T to locate, and npos + 1 would wrap round to 0.
    if (c.length == 0) {
      EXPECT_EQ(row1.find('T'), std::string::npos);
      continue;
    }
    EXPECT_EQ(row1.find('T') + 1, static_cast<std::size_t>(c.column))
        << "title length " << c.length;
    EXPECT_EQ(CentredColumn(21, c.length), c.column);
  }
}

TEST(Scrns, LauncherBannerHasNoVolumeAndMonochromeColours) {
  WorkDir dir;
  Profile mono = ColourProfile();
  // The display type stays "C"; the flag alone switches the colours to 7 on 0.
  mono.MonoFlag = "M";
  RunResult r = WithKit(
      dir, "",
      [](Kit& kit) {
        SCRNS(kit, ScrnsArgs{"OPTION SELECTION", "", false, "", ""});
      },
      mono);
  EXPECT_EQ(RunResult::Row(r.final_screen, 1).find("VOL:"), std::string::npos);
  // The frame (column 1) and the working area (column 2) are both light grey on black.
  EXPECT_EQ(ColourAt(r.final_screen, 2, 1), "70");
  EXPECT_EQ(ColourAt(r.final_screen, 2, 2), "70");
}

TEST(Scrns, HerculesSetsNoColours) {
  WorkDir dir;
  Profile herc = ColourProfile();
  herc.DisplayType = "H";
  RunResult r = WithKit(
      dir, "",
      [](Kit& kit) {
        SCRNS(kit, ScrnsArgs{"X", "", false, "", ""});
      },
      herc);
  EXPECT_TRUE(r.final_screen.graphics);
  EXPECT_EQ(r.final_screen.colours.find('F'), std::string::npos);  // no bright white anywhere
}

// Y in either case accepts and leaves the answer as it was; N in either case sets it to a blank;
// other keys are passed over. In "<Enter><Esc>xy" three keys are ignored before y ends the wait,
// while "YN" ends at Y and leaves one key unread.
TEST(Sure, OnlyYAndNAnswerAndTheLineIsCleared) {
  struct Case {
    const char* keys;
    const char* answer;
    std::size_t keys_left;
  } cases[] = {
      {"<Enter><Esc>xy", "Q", 0}, {"n", " ", 0}, {"N", " ", 0}, {"<F2>Y", "Q", 0}, {"YN", "Q", 1}};
  for (const Case& c : cases) {
    WorkDir dir;
    // "Q" is neither a yes nor a no, so finding it again shows that accepting writes nothing.
    std::string answer = "Q";
    RunResult r = WithKit(dir, c.keys, [&](Kit& kit) { Sure(kit, answer); });
    EXPECT_EQ(r.exit_code, 0) << c.keys;
    EXPECT_EQ(answer, c.answer) << c.keys;
    EXPECT_EQ(r.keys_left, c.keys_left) << c.keys;
    // Index 48 is column 49. Byte offsets match columns only while everything to the left is
    // ASCII.
    EXPECT_EQ(RunResult::Row(r.final_screen, 19).substr(48, 20), std::string(20, ' '));
  }
}

TEST(Sure, PromptMatchesGolden) {
  WorkDir dir;
  std::string answer = "Y";
  RunResult r = WithKit(dir, "y", [&](Kit& kit) {
    SCRNS(kit, ScrnsArgs{"PRODUCT SELECTION", "CTL", true, "A", ""});
    Sure(kit, answer);
  });
  // The prompt is wiped once it is answered, so it can be compared only in the snapshot taken
  // while Sure waited for its one key.
  ASSERT_EQ(r.snapshots.size(), 1u);
  EXPECT_EQ(testkit::CompareGolden("screens/sure.txt", r.snapshots[0].text), "");
}

TEST(LoggerinBanner, LayoutAndTitleMatchGolden) {
  WorkDir dir;
  RunResult r = WithKit(dir, "", [](Kit& kit) {
    LoggerinBanner(kit, "B", "CTL", "CHANNEL ASSIGNMENT");
    // Printed after the banner, so the golden text also fixes where this word lands on the
    // finished layout.
    kit.p.screen.PrintAt(3, 3, "banner");
  });
  EXPECT_EQ(testkit::CompareGolden("screens/loggerin_banner.txt", r.final_screen.text), "");
  // The title routine redraws row 11 without the tee of column 45.
  RunResult t = WithKit(dir, "", [](Kit& kit) {
    LoggerinBanner(kit, "B", "CTL", "CHANNEL ASSIGNMENT");
    LoggerinTitle(kit, "TRANSFER");
  });
  std::string row11 = Utf8ToCp437(RunResult::Row(t.final_screen, 11));
  // CP437 CD is the double horizontal line, here in place of the tee at column 45.
  EXPECT_EQ(row11.substr(44, 1), "\xCD");
  EXPECT_EQ(row11.find("TRANSFER") + 1, 36u);
  // The old title is longer than the new one, so the redraw has to replace the whole of it and not
  // just eight columns.
  EXPECT_EQ(row11.find("CHANNEL"), std::string::npos);
  // Foreground 10 on background 0, the frame colours of a profile that is not monochrome.
  EXPECT_EQ(ColourAt(t.final_screen, 11, 36), "A0");
}

TEST(LoggerinBanner, MonochromeWorkingScreenIsLightGreyOnBlack) {
  WorkDir dir;
  Profile mono = ColourProfile();
  mono.MonoFlag = "M";
  RunResult r = WithKit(
      dir, "", [](Kit& kit) { LoggerinBanner(kit, "A", "CAP", "X"); }, mono);
  EXPECT_EQ(ColourAt(r.final_screen, 5, 10), "70");
}

// Volume letters number the 20-byte records: A is 1, D is 4 and J is 10. The first call fills the
// empty file with ten blank records, and the call for J then reads what the test put in record 10.
TEST(VolumeLabel, EmptyFileGetsTenBlankRecordsAndJReadsRecordTen) {
  WorkDir dir;
  dir.Write("spc/keep", "");  // the DataPath directory exists (in lower case)
  Profile pr = ColourProfile();
  pr.DataPath = "C:\\SPC\\";
  std::string label_a, label_j;
  WithKit(
      dir, "",
      [&](Kit& kit) {
        label_a = VolumeLabel(kit, "A");
        // A label file that already holds records is read, never rewritten.
        RandomFile f = kit.p.files.OpenRandom("C:\\SPC\\CTLDATA\\Vol-LBL", 20);
        // Record 10 covers bytes 180 to 199, which is why the check at the end expects only the
        // first 180 to be blank. The text is padded to the full 20 bytes.
        f.Write(10, "LAST VOLUME         ");
        // Closed before VolumeLabel opens the same file again.
        f.Close();
        label_j = VolumeLabel(kit, "J");
      },
      pr);
  EXPECT_EQ(label_a, std::string(20, ' '));
  EXPECT_EQ(label_j, "LAST VOLUME         ");
  // Asking for a label also creates the volume's own entry beside the label file.
  EXPECT_TRUE(dir.Exists("spc/CTLDATA/A"));
  EXPECT_TRUE(dir.Exists("spc/CTLDATA/J"));
  std::string file = dir.Read("spc/CTLDATA/Vol-LBL");
  EXPECT_EQ(file.size(), 200u);
  EXPECT_EQ(file.substr(0, 180), std::string(180, ' '));
}

// VolumeLabel under FORMPLOT's kit trap, with one write to an empty Vol-LBL failing (a device
// error, which offers F10) and F10 retrying: whichever write failed, the retry leaves ten blank
// records and the label of volume D is 20 blanks.
TEST(VolumeLabel, RetryAfterAFailedWriteLeavesTenBlankRecords) {
  // Write 1 fails while the file is still empty; write 4 fails only if filling the file takes that
  // many separate writes.
  for (int failing : {1, 4}) {
    WorkDir dir;
    dir.Write("spc/keep", "");
    Profile pr = ColourProfile();
    pr.DataPath = "C:\\SPC\\";
    std::string label;
    FormplotErrorState state;
    int writes = 0;
    RunResult r = dir.Run(
        [&](Platform& p) {
          p.files.SetFaultHook([&](FileOp op, const std::string&) {
            // The operation is tested first, so only writes are counted. The counter moves past
            // the chosen number, so exactly one write fails and the retry after F10 goes through.
            return op == FileOp::kWrite && ++writes == failing ? EIO : 0;
          });
          TrapSlot slot;
          ModuleTrap trap(p, pr, state, "TV-GENL");
          // The trap must be in the slot before VolumeLabel runs, because the kit reaches it only
          // through the slot.
          slot.Install(&trap);
          // The callback stores the name of the running routine in the state, and the error screen
          // is found further down by that name.
          Kit kit{p, pr, &slot, [&](const char* routine) { state.RtnName = routine; }, &state};
          SETSCR(kit);
          label = VolumeLabel(kit, "D");
          return 0;
        },
        "<F10>");
    EXPECT_EQ(label, std::string(20, ' ')) << "write " << failing;
    // Exactly 200 blanks: the retry neither leaves a gap nor adds records to those already
    // written.
    EXPECT_EQ(dir.Read("spc/CTLDATA/Vol-LBL"), std::string(200, ' ')) << "write " << failing;
    // Null when no error screen appeared, which is accepted if the run never reached the chosen
    // write.
    const Snapshot* error = testkit::FindSnapshot(r, "Rtn VolumeLabel");
    // clang-format off
    if (writes >= failing) {
      ASSERT_NE(error, nullptr) << "write " << failing;
      EXPECT_NE(RunResult::Row(*error, 25).find("DEVICE ERROR, <F10> CONTINUE"), std::string::npos);
    }
    // clang-format on
  }
}

// A Vol-LBL of three records (60 bytes, left by another program): volume D has a blank label, so
// the top frame line runs on unbroken after "VOL: D", and the file is not rewritten.
TEST(VolumeLabel, RecordBeyondAShortFileIsABlankLabel) {
  WorkDir dir;
  // Record 4 would start at byte 60, which is exactly the end of this file.
  const std::string three = std::string(20, 'A') + std::string(20, 'B') + std::string(20, 'C');
  dir.Write("spc/CTLDATA/Vol-LBL", three);
  Profile pr = ColourProfile();
  pr.DataPath = "C:\\SPC\\";
  std::string label;
  RunResult r = WithKit(
      dir, "",
      [&](Kit& kit) {
        label = VolumeLabel(kit, "D");
        SCRNS(kit, {"TITLE", "CTL", true, "D", label});
        // Waiting for a key is what records the snapshot. The script is empty, so the run stops
        // here and its exit code is not checked.
        WaitKey(*kit.p.keyboard);
      },
      pr);
  EXPECT_EQ(label, std::string(20, ' '));
  // Only an empty file is filled up to ten records; one that holds data keeps its length.
  EXPECT_EQ(dir.Read("spc/CTLDATA/Vol-LBL"), three);
  ASSERT_FALSE(r.snapshots.empty());
  const std::string top = RunResult::Row(r.snapshots.back(), 1);
  EXPECT_NE(top.find("VOL: D \u2550\u2550"), std::string::npos) << top;
}

// The path and "CTLDATA" are joined as they stand, so "C:\SPC" gives the single directory name
// SPCCTLDATA.
TEST(VolumeLabel, DataPathWithoutSeparatorIsUsedUnchanged) {
  WorkDir dir;
  Profile pr = ColourProfile();
  pr.DataPath = "C:\\SPC";
  WithKit(
      dir, "", [&](Kit& kit) { VolumeLabel(kit, "B"); }, pr);
  EXPECT_TRUE(dir.Exists("SPCCTLDATA/B"));
  EXPECT_TRUE(dir.Exists("SPCCTLDATA/Vol-LBL"));
}

TEST(KitHelpers, FcstPadsWithFillAndCutsLongText) {
  EXPECT_EQ(FCST("AB", 4), "AB\xFE\xFE");
  EXPECT_EQ(FCST("ABCDEF", 3), "ABC");
  EXPECT_EQ(FCST("", 0), "");
  // A negative width behaves like zero.
  EXPECT_EQ(FCST("AB", -1), "");
}

// With limit 3, the third call reaches the limit and leaves full at "F". The fourth is not counted
// and sets it to "T", so full means that an entry was turned away.
TEST(KitHelpers, PartFlagCountsUpToTheLimit) {
  std::string first = "F", full = "F";
  int count = 0;
  PartFlag(first, count, full, 3);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(first, "T");
  PartFlag(first, count, full, 3);
  PartFlag(first, count, full, 3);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(full, "F");
  PartFlag(first, count, full, 3);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(full, "T");
}

// One entry more than the five a group holds. Numbers run from 11 to 16, so a list that printed
// the index instead would be noticed.
std::vector<ProductEntry> SixProducts() {
  std::vector<ProductEntry> v;
  for (int i = 1; i <= 6; ++i)
    v.push_back({"PART-" + std::to_string(i), "ID" + std::to_string(i), 10 + i});
  return v;
}

TEST(HilitePart, SixthEntryStartsANewGroupOnRowFour) {
  WorkDir dir;
  std::vector<ProductEntry> products = SixProducts();
  RunResult r = WithKit(dir, "", [&](Kit& kit) {
    // Entries are numbered from 1 and drawn in order, since each call also rewrites the entry
    // before it.
    for (int n = 1; n <= 6; ++n) HilitePart(kit, products, n);
  });
  EXPECT_EQ(RunResult::Row(r.final_screen, 4).substr(48, 30), " 16 PART-6            ID6     ");
  // Entries 2 to 5 stood on these rows and must be gone once the new group starts.
  for (int row = 5; row <= 8; ++row)
    EXPECT_EQ(RunResult::Row(r.final_screen, row).substr(48, 30), std::string(30, ' ')) << row;
  // The newest entry is reversed (text colours swapped); the one before it is back to normal.
  EXPECT_EQ(ColourAt(r.final_screen, 4, 49), "9F");
}

TEST(HilitePart, PreviousEntryIsRewrittenInNormalColours) {
  WorkDir dir;
  std::vector<ProductEntry> products = SixProducts();
  RunResult r = WithKit(dir, "", [&](Kit& kit) {
    HilitePart(kit, products, 1);
    HilitePart(kit, products, 2);
  });
  EXPECT_EQ(RunResult::Row(r.final_screen, 4).substr(48, 30), " 11 PART-1            ID1     ");
  EXPECT_EQ(RunResult::Row(r.final_screen, 5).substr(48, 30), " 12 PART-2            ID2     ");
  // Normal text is 15 on 9, shown as F9; the current entry swaps the two and shows as 9F.
  EXPECT_EQ(ColourAt(r.final_screen, 4, 49), "F9");
  EXPECT_EQ(ColourAt(r.final_screen, 5, 49), "9F");
  EXPECT_EQ(RunResult::Row(r.final_screen, 3).substr(48, 24), "No. PRODUCT           ID");
}

TEST(HilitePart, HerculesMarksTheEntryWithAnArrow) {
  WorkDir dir;
  Profile herc = ColourProfile();
  herc.DisplayType = "H";
  std::vector<ProductEntry> products = SixProducts();
  RunResult r = WithKit(
      dir, "",
      [&](Kit& kit) {
        HilitePart(kit, products, 1);
        HilitePart(kit, products, 2);
      },
      herc);
  // CP437 1A is the right arrow, at column 47, two columns before the entry's text.
  EXPECT_EQ(Utf8ToCp437(RunResult::Row(r.final_screen, 5)).substr(46, 1), "\x1A");
  // The arrow of entry 1 has to be erased when the mark moves on to entry 2.
  EXPECT_EQ(Utf8ToCp437(RunResult::Row(r.final_screen, 4)).substr(46, 1), " ");
}

}  // namespace
}  // namespace tv
