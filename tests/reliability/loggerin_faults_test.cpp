// LOGGERIN's save with a file operation failing at every point of the run in turn: the sample
// file and the companion file keep their old bytes and grow by whole records only, each the
// record the run without a fault wrote there; the companion file covers exactly the samples saved
// (or the screen says how many lack one); every loss is shown on the screen.
#include <gtest/gtest.h>

#include "foundation/database_records.h"
#include "foundation/format.h"
#include "tests/loggerin/loggerin_run.h"
#include "tests/reliability/fault_sweep.h"

namespace tv::loggerin {
namespace {

using reliability::FaultAt;
using test::Items;
using test::LoggerinFixture;
using test::LoggerRun;

constexpr int kExisting = 3;
// Channel assignment, transfer, save; then whatever the operator answers to a failure: F10 to
// retry, a key to go on, F2 to leave.
constexpr const char* kKeys = "1<Enter>2<Enter><Enter><Enter><F10><F10><Enter><F2><F10><Enter><F2>";

struct Outcome {
  LoggerRun run;
  std::map<std::string, std::string> files;
};

Outcome RunWith(FaultAt* fault, std::map<std::string, std::string>* before,
                const std::string& type = "CTL") {
  LoggerinFixture f;
  f.study.type = type;
  f.study.subgroupSize = type == "CAP" ? 1 : 2;
  f.study.existingSamples = kExisting;
  f.logger.readings[1] = Items(7, 1.0, 0.5);
  f.logger.readings[2] = Items(8, 2.0, 0.25);
  f.WriteStudy();
  if (before != nullptr) *before = reliability::FileImage(f.dir.path());
  Outcome out;
  out.run = f.Run(kKeys, [&](Platform& p) {
    if (fault != nullptr) p.files.SetFaultHook(fault->hook());
  });
  out.files = reliability::FileImage(f.dir.path());
  return out;
}

TEST(LoggerinFaults, EveryOperationFailingInTurnLosesNoSample) {
  FaultAt counter;
  std::map<std::string, std::string> before;
  const Outcome clean = RunWith(&counter, &before);
  const std::string sample_file = "CTLDATA/A/CTL-1.1";
  const std::string companion_file = "CTLDATA/A/CTLX-1.1";
  const int reclen = SampleRecordLength("CTL", 2);
  ASSERT_EQ(clean.files.at(sample_file).size(),
            static_cast<std::size_t>(reclen * (1 + kExisting + 3)));
  ASSERT_GT(counter.ops, 0);
  auto record_length = [&](const std::string& path) {
    if (path == sample_file) return reclen;
    if (path == companion_file) return kCompanionRecordLength;
    return path.rfind("CTLDATA/", 0) == 0 ? 1 : 0;
  };
  for (int e : reliability::kErrnos) {
    for (bool persistent : {false, true}) {
      // clang-format off
      for (int at = 1; at <= counter.ops; ++at) {
        FaultAt fault{at, e, persistent};
        const Outcome r = RunWith(&fault, nullptr);
        SCOPED_TRACE(fault.Describe());
        ASSERT_TRUE(fault.fired);
        reliability::ExpectDatabaseIntact(before, r.files, clean.files, record_length);
        const int samples = static_cast<int>(r.files.at(sample_file).size()) / reclen - 1;
        const int companions = static_cast<int>(r.files.at(companion_file).size()) / kCompanionRecordLength;
        const int saved = samples - kExisting;
        const int lacking = samples - companions;
        EXPECT_GE(lacking, 0);
        // Samples without companion records: after a full disk the screen says how many; after
        // another error the row-25 line was shown, and the operator left there or is still
        // being asked.
        const std::string line = NumberStyle(static_cast<double>(lacking)) + "OF THE" +
                                 NumberStyle(static_cast<double>(saved)) + "SAVED SAMPLES HAVE NO COMPANION RECORDS.";
        const bool told = testkit::FindSnapshot(r.run.run, "SAVED SAMPLES HAVE NO COMPANION RECORDS.") != nullptr;
        if (told) {
          EXPECT_NE(testkit::FindSnapshot(r.run.run, line), nullptr) << line;
        }
        const bool row25 = reliability::ShowedError(r.run.run, clean.run.run);
        if (lacking > 0) {
          EXPECT_TRUE(told || (e != ENOSPC && row25)) << line;
        }
        // Anything short of the run without a fault was shown on the screen, or refused at the
        // start before the first screen with an error exit.
        if (r.files.at(sample_file) != clean.files.at(sample_file) ||
            r.files.at(companion_file) != clean.files.at(companion_file)) {
          const bool refused_at_start = r.run.run.snapshots.empty() && r.run.run.exit_code != 0;
          EXPECT_TRUE(row25 || told || refused_at_start);
        }
      }
      // clang-format on
    }
  }
}

// A capability study saves one reading per sample and keeps no companion file: 7 samples from
// channels of 7 and 8 readings.
TEST(LoggerinFaults, CapabilityStudySaveLosesNoSample) {
  FaultAt counter;
  std::map<std::string, std::string> before;
  const Outcome clean = RunWith(&counter, &before, "CAP");
  const std::string sample_file = "CAPDATA/A/CAP-1.1";
  const int reclen = SampleRecordLength("CAP", 2);
  const int offset = SampleRecordOffset(SampleLayout::kCapability);
  ASSERT_EQ(clean.files.at(sample_file).size(),
            static_cast<std::size_t>(reclen * (offset + kExisting + 7)));
  ASSERT_GT(counter.ops, 0);
  auto record_length = [&](const std::string& path) {
    if (path == sample_file) return reclen;
    return path.rfind("CAPDATA/", 0) == 0 ? 1 : 0;
  };
  for (int e : reliability::kErrnos) {
    for (bool persistent : {false, true}) {
      // clang-format off
      for (int at = 1; at <= counter.ops; ++at) {
        FaultAt fault{at, e, persistent};
        const Outcome r = RunWith(&fault, nullptr, "CAP");
        SCOPED_TRACE(fault.Describe());
        ASSERT_TRUE(fault.fired);
        reliability::ExpectDatabaseIntact(before, r.files, clean.files, record_length);
        EXPECT_EQ(r.files.count("CAPDATA/A/CAPX-1.1"), 0u);
        if (r.files.at(sample_file) != clean.files.at(sample_file)) {
          const bool refused_at_start = r.run.run.snapshots.empty() && r.run.run.exit_code != 0;
          EXPECT_TRUE(reliability::ShowedError(r.run.run, clean.run.run) || refused_at_start);
        }
      }
      // clang-format on
    }
  }
}

}  // namespace
}  // namespace tv::loggerin
