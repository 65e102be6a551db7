// What the review of every reader of outside input found unchecked, each case the input that
// showed it: a plot file that is no chart plot, and a sample file whose sample count does not fit
// 32 bits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/database_records.h"
#include "standins/standins.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/study_fixture.h"

namespace tv {
namespace {

// A plot file the print utility is handed that is no chart plot of FORMPLOT's: too large to read,
// a number of thousands of digits, a label that never ends. Each fails the print with RZ's log
// line naming why, and leaves neither a page nor a temporary in the printer folder.
TEST(OutsideInput, PlotFileThatIsNoChartPlotIsRefused) {
  struct Case {
    const char* name;
    std::string plot;
    const char* logged;
  };
  std::string huge;
  while (huge.size() <= 4 * 1024 * 1024) huge += "PA 300 25 PD 400 25 PU\r\n";
  // clang-format off
  const Case cases[] = {
      {"over 4 MiB", huge, "RZ: cannot read PLOT.PLT: "},
      {"a number of 5000 digits", "IN;PA " + std::string(5000, '9') + " 25;", "is no number"},
      {"a label without its end", "IN;PA 300 25;LB" + std::string(100000, 'X'),
       "line 1: a label without the ETX that ends it"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::WorkDir dir;
    dir.Write("PLOT.PLT", c.plot);
    const testkit::RunResult r = dir.Run(standins::RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
    EXPECT_NE(r.exit_code, 0);
    const std::string log = dir.Read("PRINT/RZ.LOG");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/PRINT"))
      if (e.path().filename() != "RZ.LOG") left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

// The data-entry program refusing a study whose sample file (sparse) holds 2^32 + 3 samples as
// full: the count shown is the file's, where a 32-bit count once showed 3.
TEST(OutsideInput, SampleCountBeyond32BitsIsShownWhole) {
  testkit::WorkDir dir;
  testkit::WriteStandardSetup(dir);
  testkit::StudyFixture study;
  study.chars = {{"DIA"}};
  study.subgroupSize = 2;
  study.samples = 0;
  study.Write(dir);
  const std::int64_t samples = (std::int64_t{1} << 32) + 3;
  const std::string file = dir.path() + "/" + study.SampleFileName();
  ASSERT_EQ(::truncate(file.c_str(), (1 + samples) * SampleRecordLength(SampleLayout::kControl, 1)),
            0);
  study.WriteState(dir);
  dir.MakeProgram("CHARTHUB");
  const testkit::RunResult r = dir.Run(standins::KeyinchartMain, "<Enter>", {"TVSTATE.DAT"});
  EXPECT_NE(testkit::FindSnapshot(r, "IT HOLDS 4294967299 SAMPLES"), nullptr) << r.last_text();
  EXPECT_EQ(r.starts, std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"});
}

}  // namespace
}  // namespace tv
