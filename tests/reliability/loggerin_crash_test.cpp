// LOGGERIN killed (SIGKILL) at random points of a save, then the same transfer and save again:
// every record of the sample file is whole and holds the readings the logger sent, the count is
// the count before plus what the killed run appended plus the whole second save, and the
// companion file covers every sample with no record left as zero bytes.
//
// The killed run is a child process of the test: it runs LOGGERIN with a fault hook that kills
// the process just before the k-th file operation on the study's sample or companion file, k
// drawn at random over the operations of a whole save (counted by a run without a kill first).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "foundation/database_records.h"
#include "foundation/format.h"
#include "loggerin/transfer.h"
#include "tests/loggerin/loggerin_run.h"

namespace tv::loggerin {
namespace {

using test::Items;
using test::LoggerinFixture;
using test::LoggerRun;

constexpr int kExisting = 3;
constexpr int kSubgroup = 2;
constexpr int kSaved = 12;  // samples each save appends
constexpr const char* kKeys = "1<Enter>2<Enter><Enter><Enter>";

void Prepare(LoggerinFixture& f) {
  f.study.subgroupSize = kSubgroup;
  f.study.existingSamples = kExisting;
  f.logger.readings[1] = Items(kSaved * kSubgroup, 1.0, 0.5);
  f.logger.readings[2] = Items(kSaved * kSubgroup, 100.0, 0.25);
}

// The hook that counts (kill_at 0) or kills before operation kill_at on the study's files.
FaultHook StudyFileHook(const LoggerinFixture& f, int kill_at, int* count) {
  const std::string sample = f.dir.path() + "/" + f.SampleFilePath();
  const std::string companion = f.dir.path() + "/" + f.CompanionFilePath();
  return [=](FileOp op, const std::string& path) {
    if (op == FileOp::kOpen || (path != sample && path != companion)) return 0;
    ++*count;
    if (*count == kill_at) ::raise(SIGKILL);
    return 0;
  };
}

// The readings of sample k (1-based) of a save, as the logger sent them.
float Expected(const LoggerinFixture& f, int channel, int k, int j) {
  const std::string& item =
      f.logger.readings.at(channel)[static_cast<std::size_t>((k - 1) * kSubgroup + j)];
  return ConvertReading(static_cast<float>(ReadNumber(item)), 0, 1, 3);
}

TEST(LoggerinCrash, KilledSaveThenTheSameSaveAgainKeepsEveryRecordWholeAndCounted) {
  int operations = 0;
  {
    LoggerinFixture f;
    Prepare(f);
    f.WriteStudy();
    f.Run(kKeys, [&](Platform& p) { p.files.SetFaultHook(StudyFileHook(f, 0, &operations)); });
    ASSERT_EQ(f.SampleRecordCount(), 1 + kExisting + kSaved);
  }
  ASSERT_GT(operations, kSaved);
  std::mt19937 random(20270102);
  std::uniform_int_distribution<int> point(1, operations);
  // clang-format off
  for (int round = 0; round < 24; ++round) {
    const int kill_at = point(random);
    SCOPED_TRACE("killed before study file operation " + std::to_string(kill_at) + " of " +
                 std::to_string(operations));
    LoggerinFixture f;
    Prepare(f);
    f.WriteStudy();
    const std::string before = f.dir.Read(f.SampleFilePath());
    const std::string companion_before = f.dir.Read(f.CompanionFilePath());
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int count = 0;
      f.Run(kKeys, [&](Platform& p) { p.files.SetFaultHook(StudyFileHook(f, kill_at, &count)); });
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    const std::string killed = f.dir.Read(f.SampleFilePath());
    ASSERT_EQ(killed.size() % static_cast<std::size_t>(f.RecordLength()), 0u);
    ASSERT_EQ(killed.substr(0, before.size()), before);
    const int appended = f.SampleRecordCount() - 1 - kExisting;
    ASSERT_GE(appended, 0);
    ASSERT_LE(appended, kSaved);

    // The same transfer and save again, to its end.
    LoggerRun again = f.Run(kKeys);
    EXPECT_EQ(again.run.keys_left, 0u);
    EXPECT_EQ(again.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
    const std::string after = f.dir.Read(f.SampleFilePath());
    EXPECT_EQ(after.substr(0, killed.size()), killed);
    ASSERT_EQ(f.SampleRecordCount(), 1 + kExisting + appended + kSaved);
    // Every sample of both saves whole, with the readings the logger sent for it.
    for (int s = 1; s <= appended + kSaved; ++s) {
      const int k = s <= appended ? s : s - appended;
      const SampleRecord r = f.Sample(kExisting + s);
      ASSERT_EQ(r.blocks.size(), 2u) << "sample " << s;
      for (int ch = 1; ch <= 2; ++ch)
        for (int j = 0; j < kSubgroup; ++j)
          EXPECT_EQ(r.blocks[static_cast<std::size_t>(ch - 1)].reading[static_cast<std::size_t>(j)],
                    Expected(f, ch, k, j))
              << "sample " << s << " channel " << ch;
    }
    // The companion file: the old records as they were, one whole record per sample, none zero.
    const std::string companion = f.dir.Read(f.CompanionFilePath());
    EXPECT_EQ(companion.substr(0, companion_before.size()), companion_before);
    ASSERT_EQ(companion.size(), static_cast<std::size_t>(kCompanionRecordLength * (kExisting + appended + kSaved)));
    for (int k = kExisting + 1; k <= kExisting + appended + kSaved; ++k) {
      const std::string record = companion.substr(static_cast<std::size_t>((k - 1) * kCompanionRecordLength),
                                                  static_cast<std::size_t>(kCompanionRecordLength));
      EXPECT_EQ(record.substr(0, 41), "N" + std::string(40, ' ')) << "companion record " << k;
    }
  }
  // clang-format on
}

}  // namespace
}  // namespace tv::loggerin
