// What the review of every reader of outside input found unchecked, each case the input that
// showed it: a bounding box of an outside tool's EPS that is no number, and a sample file whose
// sample count does not fit 32 bits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/database.h"
#include "foundation/shared_state.h"
#include "standins/standins.h"
#include "tests/testkit/database_fixture.h"

namespace tv {
namespace {

// hp2xx (the setting rz_hp2xx) making an EPS whose bounding box line matches the pattern RZ looks
// for with points where the numbers belong: RZ reads it as no box and fails the print with its
// log line and removes the EPS, where reading the box once ended RZ on an internal error (the
// number conversion raised), with the EPS left behind and nothing in the log.
TEST(OutsideInput, EpsBoundingBoxOfLonePointsIsNoBox) {
  testkit::WorkDir dir;
  dir.Write("hp2xx-points",
            "#!/bin/sh\n"
            "out=; prev=\n"
            "for a; do case \"$prev\" in -f) out=$a ;; esac; prev=$a; done\n"
            "printf '%%!PS-Adobe-3.0 EPSF-3.0\\n%%%%BoundingBox: . . . .\\n%%%%EOF\\n' > \"$out\"\n");
  std::filesystem::permissions(dir.path() + "/hp2xx-points", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  dir.settings["rz_format"] = "pdf";
  dir.settings["rz_hp2xx"] = dir.path() + "/hp2xx-points";
  dir.Write("PLOT.PLT", "IN;SP1;PU0,0;PD100,100;\n");
  const testkit::RunResult r = dir.Run(standins::RzMain, "", {"PLOT.PLT", "PLOT.RZ"});
  EXPECT_NE(r.exit_code, 0);
  const std::string log = dir.Read("PRINT/RZ.LOG");
  EXPECT_NE(log.find("hp2xx made an EPS without a bounding box"), std::string::npos) << log;
  EXPECT_FALSE(dir.Exists("PRINT/CHART-0001.eps"));
}

// The data-entry stand-in showing the last samples of a study whose sample file (sparse) holds
// 2^32 + 3 samples: the count shown is the file's, where a 32-bit count once showed 3.
TEST(OutsideInput, SampleCountBeyond32BitsIsShownWhole) {
  testkit::WorkDir dir;
  testkit::WriteStandardSetup(dir);
  testkit::TestProduct product = testkit::SimpleProduct("SHAFT");
  product.studies[0].samples.clear();
  testkit::WriteVolume(dir, "A", {product});
  const std::int64_t samples = (std::int64_t{1} << 32) + 3;
  const std::string file = dir.path() + "/CTLDATA/A/CTL-1.1";
  ASSERT_EQ(::truncate(file.c_str(), (1 + samples) * SampleRecordLength(SampleLayout::kControl, 1)), 0);
  SharedState st;
  st.volumeLetter = "A";
  st.productNo = 1;
  st.studyNo = 1;
  st.charCount = 1;
  st.subgroupSize = 2;
  st.studyType = "CTL";
  st.DisplayType = "C";
  dir.Write("TVSTATE.DAT", EncodeSharedState(st));
  dir.MakeProgram("CHARTHUB");
  const testkit::RunResult r = dir.Run(standins::KeyinchartMain, "<Enter>", {"TVSTATE.DAT"});
  EXPECT_NE(testkit::FindSnapshot(r, "LAST SAMPLES OF THE STUDY (4294967299 IN ALL)"), nullptr) << r.last_text();
  EXPECT_EQ(r.starts, std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"});
}

}  // namespace
}  // namespace tv
