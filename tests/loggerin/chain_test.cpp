// The suite around LOGGERIN: CHARTHUB starts it for a chosen study, the data-entry program shows
// what was saved in its history, and F2 goes back to CHARTHUB.
#include <gtest/gtest.h>

#include "standins/standins.h"
#include "tests/loggerin/loggerin_run.h"
#include "tests/testkit/database_fixture.h"

namespace tv::loggerin {
namespace {

using test::Items;
using test::LoggerinFixture;
using test::LoggerRun;
using testkit::FindSnapshot;

// clang-format off
const std::map<std::string, testkit::Program> kPrograms = {
    {"CHARTHUB", standins::CharthubMain},
    {"LOGGERIN", loggerin::Run},
    {"KEYINCHART", standins::KeyinchartMain},
    {"KEYINSPREAD", standins::KeyinspreadMain},
    {"SPCHUB", [](Platform&) { return 0; }},
};
// clang-format on

TEST(Chain, CharthubLoggerinAndTheDataEntryProgramForBothStudyTypes) {
  struct Case {
    std::string type;
    std::string option;
    const char* entry;
    const char* shown;  // a line the data-entry stand-in shows from the saved samples
  } cases[] = {{"CTL", "1", "KEYINCHART", "    2 03-15-1991 10:30 T  12.50  12.75"},
               {"CAP", "2", "KEYINSPREAD", "    3 T  12.50"}};
  for (const Case& c : cases) {
    LoggerinFixture f;
    f.study.type = c.type;
    f.study.subgroupSize = c.type == "CTL" ? 2 : 1;
    f.study.chars = {{"DIAMETER", 2}};
    f.logger.readings[3] = Items(4, 12.0, 0.25);
    f.WriteStudy();
    testkit::WriteStandardSetup(f.dir);
    LoggerRun r = f.RunChain(kPrograms, "CHARTHUB",
                             c.option + "<Enter><Enter><Enter>3<Enter><Enter><Enter><F2>9<Enter>");
    EXPECT_EQ(r.run.ran,
              (std::vector<std::string>{"CHARTHUB", "LOGGERIN", c.entry, "CHARTHUB", "SPCHUB"}))
        << c.type;
    EXPECT_EQ(r.commands, (std::vector<std::string>{"S1A0001", "S1C1000"})) << c.type;
    const Snapshot* entry = FindSnapshot(r.run, std::string(c.entry) + " - DATA ENTRY");
    ASSERT_NE(entry, nullptr) << c.type;
    EXPECT_NE(entry->text.find(c.shown), std::string::npos) << c.type << "\n" << entry->text;
    EXPECT_NE(entry->text.find("PART NO.: SHAFT 12"), std::string::npos) << c.type;
    if (c.type == "CAP") {
      EXPECT_NE(entry->text.find("STUDY: 02-01-1991  08:15  FIRST ARTICLE"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tv::loggerin
