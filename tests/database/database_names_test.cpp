// The database names: plain concatenation of DataPath, study type, volume and numbers.
#include <gtest/gtest.h>

#include "foundation/database_names.h"
#include "foundation/database_records.h"

namespace tv {
namespace {

// Each name is built while the table is being initialised, so every function under test has
// already run before the loop starts. The loop only compares strings, and a failure prints what to
// say which row broke.
struct NameCase {
  const char* what;
  std::string name;
  const char* expected;
};

// The functions join their parts without adding a separator after DataPath: "C:\\SPC" with "CTL"
// gives "C:\\SPCCTLDATA". A caller's DataPath must therefore end in a backslash, or be empty for a
// relative path.
TEST(DatabaseNames, EveryFileOfTheTable) {
  const std::string dp = "C:\\SPC\\";
  // clang-format off
  const NameCase cases[] = {
      {"study type directory", StudyTypeDirectory(dp, "CTL"), "C:\\SPC\\CTLDATA"},
      {"volume directory", VolumeDirectory(dp, "CTL", "A"), "C:\\SPC\\CTLDATA\\A"},
      {"product library", ProductLibraryName(dp, "CTL", "A"), "C:\\SPC\\CTLDATA\\CTL-LIB.A"},
      {"volume label", VolumeLabelName(dp, "CTL"), "C:\\SPC\\CTLDATA\\Vol-LBL"},
      {"characteristic file", CharacteristicFileName(dp, "CTL", "A", 12),
       "C:\\SPC\\CTLDATA\\A\\CTL-12"},
      {"sample file", SampleFileName(dp, "CTL", "A", 12, 3), "C:\\SPC\\CTLDATA\\A\\CTL-12.3"},
      {"companion file", CompanionFileName(dp, "CTL", "A", 12, 3),
       "C:\\SPC\\CTLDATA\\A\\CTLX-12.3"},
      {"sample file, volume C", SampleFileName(dp, "CTL", "C", 7, 10),
       "C:\\SPC\\CTLDATA\\C\\CTL-7.10"},
      {"companion file, volume C", CompanionFileName(dp, "CTL", "C", 7, 10),
       "C:\\SPC\\CTLDATA\\C\\CTLX-7.10"},
      {"moving statistics study", SampleFileName(dp, "MVG", "B", 1, 1),
       "C:\\SPC\\MVGDATA\\B\\MVG-1.1"},
      {"capability library", ProductLibraryName(dp, "CAP", "J"), "C:\\SPC\\CAPDATA\\CAP-LIB.J"},
      {"no separator after DataPath", StudyTypeDirectory("C:\\SPC", "CTL"), "C:\\SPCCTLDATA"},
      {"empty DataPath", SampleFileName("", "CTL", "A", 100, 25), "CTLDATA\\A\\CTL-100.25"},
  };
  // clang-format on
  for (const NameCase& c : cases) EXPECT_EQ(c.name, c.expected) << c.what;
}

// These digits go straight into file names such as CTL-12.3, so a leading blank or a thousands
// separator in 1000 would name a different file.
TEST(DatabaseNames, NumbersHaveNoBlankOrLeadingZero) {
  EXPECT_EQ(DbNumber(12), "12");
  EXPECT_EQ(DbNumber(7), "7");
  EXPECT_EQ(DbNumber(1000), "1000");
}

TEST(DatabaseLayouts, RecordLengthsAndOffsets) {
  struct Case {
    const char* studyType;
    int charCount;
    int length;
  };
  // Control records take 50 + 25 * charCount bytes, so 3 gives 125 and 10 gives 300. Capability
  // records take 1 + 5 * charCount but at least 35: 6 gives 31, raised to 35, while 7 gives 36.
  const Case cases[] = {{"CTL", 3, 125}, {"MVG", 3, 125}, {"CTL", 10, 300}, {"CAP", 3, 35},
                        {"CAP", 6, 35},  {"CAP", 7, 36},  {"CAP", 8, 41},   {"CAP", 10, 51}};
  for (const Case& c : cases) {
    EXPECT_EQ(SampleRecordLength(c.studyType, c.charCount), c.length)
        << c.studyType << " with " << c.charCount << " characteristics";
  }
  EXPECT_EQ(LayoutOf("MVG"), SampleLayout::kControl);
  // A study type that is neither listed nor known falls back to the control layout instead of
  // failing.
  EXPECT_EQ(LayoutOf("XYZ"), SampleLayout::kControl);
  EXPECT_EQ(LayoutOf("CAP"), SampleLayout::kCapability);
  // Characteristics count from 1. Control block 3 starts at 50 + 2 * 25 = 100, and capability
  // block 2 at 1 + 5 = 6.
  EXPECT_EQ(CharBlockOffset(SampleLayout::kControl, 1), 50);
  EXPECT_EQ(CharBlockOffset(SampleLayout::kControl, 3), 100);
  EXPECT_EQ(CharBlockOffset(SampleLayout::kCapability, 2), 6);
}

}  // namespace
}  // namespace tv
