// The volume label lookup with a file operation failing at every point in turn: a Vol-LBL that
// holds labels is never changed, a missing or empty one ends up with none or all ten blank
// records, and a lookup after the fault finds the label.
#include <gtest/gtest.h>

#include "foundation/database_files.h"
#include "platform/system_error.h"
#include "tests/reliability/fault_sweep.h"

namespace tv {
namespace {

using reliability::FaultAt;
using testkit::WorkDir;

struct Case {
  const char* name;
  bool exists;
  std::string content;
  std::string label_b;  // the label of volume B
};

std::string Labels() {
  std::string all;
  for (int k = 1; k <= 10; ++k) {
    std::string label = "LINE " + std::to_string(k);
    all += label + std::string(20 - label.size(), ' ');
  }
  return all;
}

TEST(VolumeLabelFaults, EveryOperationFailingInTurnLeavesTenRecordsOrNone) {
  // clang-format off
  const Case cases[] = {
      {"missing", false, "", std::string(20, ' ')},
      {"empty", true, "", std::string(20, ' ')},
      {"ten labels", true, Labels(), "LINE 2" + std::string(14, ' ')},
      {"three labels", true, Labels().substr(0, 60), "LINE 2" + std::string(14, ' ')},
  };
  // clang-format on
  const Settings settings = Settings::FromValues({});
  for (const Case& c : cases) {
    // The operations of a lookup without a fault.
    int ops = 0;
    {
      WorkDir dir;
      dir.Write("CTLDATA/KEEP", "");
      if (c.exists) dir.Write("CTLDATA/Vol-LBL", c.content);
      FileSystem files(settings);
      FaultAt counter;
      files.SetFaultHook(counter.hook());
      EXPECT_EQ(VolumeLabelLookup(files, dir.path() + "/", "CTL", "B"), c.label_b) << c.name;
      ops = counter.ops;
    }
    for (int e : reliability::kErrnos) {
      for (bool persistent : {false, true}) {
        // clang-format off
        for (int at = 1; at <= ops; ++at) {
          WorkDir dir;
          dir.Write("CTLDATA/KEEP", "");
          if (c.exists) dir.Write("CTLDATA/Vol-LBL", c.content);
          FileSystem files(settings);
          FaultAt fault{at, e, persistent};
          SCOPED_TRACE(std::string(c.name) + ", " + fault.Describe());
          files.SetFaultHook(fault.hook());
          try {
            EXPECT_EQ(VolumeLabelLookup(files, dir.path() + "/", "CTL", "B"), c.label_b);
          } catch (const SystemError&) {
            // Raised to the program's error trap, which shows it.
          }
          EXPECT_TRUE(fault.fired);
          if (!c.content.empty()) {
            EXPECT_EQ(dir.Read("CTLDATA/Vol-LBL"), c.content);
          } else if (dir.Exists("CTLDATA/Vol-LBL")) {
            const std::string now = dir.Read("CTLDATA/Vol-LBL");
            EXPECT_TRUE(now.empty() || now == std::string(200, ' ')) << now.size();
          }
          files.SetFaultHook({});
          EXPECT_EQ(VolumeLabelLookup(files, dir.path() + "/", "CTL", "B"), c.label_b);
          if (c.content.empty()) {
            EXPECT_EQ(dir.Read("CTLDATA/Vol-LBL"), std::string(200, ' '));
          }
        }
        // clang-format on
      }
    }
  }
}

}  // namespace
}  // namespace tv
