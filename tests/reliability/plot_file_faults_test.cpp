// The chart form's PLOT.PLT with a file operation failing at every point in turn: the print
// utility is only ever handed the whole file, and a chart that is not printed was shown as an
// error on row 25.
#include <gtest/gtest.h>

#include <memory>

#include "formplot/formplot.h"
#include "formplot/tv_plot.h"
#include "tests/formplot/worked_example.h"
#include "tests/reliability/fault_sweep.h"
#include "tests/testkit/program_controls.h"

namespace tv::formplot {
namespace {

using reliability::FaultAt;
using testing::Labels;
using testing::WorkedExample;

struct Outcome {
  testkit::RunResult run;
  std::vector<std::string> plots;  // PLOT.PLT as the print utility found it, at each start
};

// F10 retries what failed; after three the operator gives up with Esc.
Outcome Plot(FaultAt& fault) {
  testkit::WorkDir dir;
  auto programs = std::make_shared<testkit::CapturingPrograms>(dir.path());
  Outcome out;
  out.run = dir.Run(
      [&](Platform& p) {
        Formplot fp(p);
        fp.profile.DisplayType = "C";
        COMMUN(fp, WorkedExample(), Labels(), 5);
        return 0;
      },
      "<F10><F10><F10><Esc>", {},
      [&](Platform& p) {
        p.programs = programs.get();
        p.files.SetFaultHook(fault.hook());
      });
  out.plots = programs->plots;
  return out;
}

TEST(PlotFileFaults, ThePrintUtilityOnlyEverGetsTheWholeFile) {
  FaultAt counter;
  const Outcome clean = Plot(counter);
  const std::string whole = PlotFileText(WorkedExample(), Labels(), 5, "");
  ASSERT_EQ(clean.plots, std::vector<std::string>{whole});
  ASSERT_GT(counter.ops, 0);
  for (int e : reliability::kErrnos) {
    for (bool persistent : {false, true}) {
      // clang-format off
      for (int at = 1; at <= counter.ops; ++at) {
        FaultAt fault{at, e, persistent};
        SCOPED_TRACE(fault.Describe());
        const Outcome r = Plot(fault);
        ASSERT_TRUE(fault.fired);
        for (const std::string& plot : r.plots) EXPECT_EQ(plot, whole);
        // A failure that goes away is retried with F10 and the chart is printed after all; a
        // full disk offers only Esc.
        if (!persistent && e != ENOSPC) {
          EXPECT_FALSE(r.plots.empty());
        }
        if (r.plots.empty()) {
          EXPECT_TRUE(reliability::ShowedError(r.run, clean.run));
          EXPECT_NE(r.run.exit_code, 0);
        }
      }
      // clang-format on
    }
  }
}

}  // namespace
}  // namespace tv::formplot
