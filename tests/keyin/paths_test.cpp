// The starts of the data-entry programs from the hubs' "ENTER SAMPLES" entries: the study chosen
// there is the one typed into, and F2 goes back to the hub of the study type.
#include <gtest/gtest.h>

#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "standins/standins.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/study_fixture.h"

namespace tv {
namespace {

TEST(KeyinPaths, HubEntriesStartTheDataEntryProgramOfTheStudyType) {
  struct Case {
    const char* type;
    const char* hub;
    const char* option;
    const char* entry;
    std::string typed;  // one sample on the form
  } cases[] = {{"CTL", "CHARTHUB", "6", "KEYINCHART",
                "<Enter><Enter><Enter>1<Enter>2<Enter>3<Enter>4<Enter>5<Enter>6<Enter>"},
               {"CAP", "CHARTHUB", "7", "KEYINSPREAD", "1<Enter>2<Enter>"},
               {"MVG", "MOVEHUB", "3", "KEYINCHART",
                "<Enter><Enter><Enter>1<Enter>2<Enter>3<Enter>4<Enter>5<Enter>6<Enter>"}};
  for (const Case& c : cases) {
    testkit::WorkDir dir;
    testkit::WriteStandardSetup(dir);
    testkit::StudyFixture study;
    study.studyType = c.type;
    study.Write(dir);
    const std::map<std::string, testkit::Program> programs = {
        {"CHARTHUB", standins::CharthubMain},
        {"MOVEHUB", standins::MovehubMain},
        {"KEYINCHART", standins::KeyinchartMain},
        {"KEYINSPREAD", standins::KeyinspreadMain},
        {"SPCHUB", [](Platform&) { return 0; }}};
    const std::string before = dir.Read(study.SampleFileName());
    testkit::RunResult r = dir.RunChain(
        programs, c.hub,
        std::string(c.option) + "<Enter><Enter><Enter><Enter>" + c.typed + "<F2>9<Enter>");
    EXPECT_EQ(r.ran, (std::vector<std::string>{c.hub, c.entry, c.hub, "SPCHUB"}))
        << c.type << r.last_text();
    const int length = SampleRecordLength(LayoutOf(c.type), study.charCount());
    EXPECT_EQ(dir.Read(study.SampleFileName()).size(),
              before.size() + static_cast<std::size_t>(length))
        << c.type;
    EXPECT_NE(testkit::FindSnapshot(r, "SAMPLE     6 SAVED."), nullptr) << c.type;
  }
}

}  // namespace
}  // namespace tv
