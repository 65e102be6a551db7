// LOGGERIN's save beside another program that holds the study: the sample file is locked only for
// the save (never during the transfer), a lock refused after the wait shows row 25 with the reason
// above it, F10 waits afresh, F2 drops the transferred readings; a disk without file locks is
// refused the same way with its own line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "foundation/database_records.h"
#include "foundation/format.h"
#include "foundation/study.h"
#include "platform/file_lock.h"
#include "tests/loggerin/loggerin_run.h"
#include "tests/testkit/operator_keyboard.h"

namespace tv::loggerin {
namespace {

using test::Items;
using test::LoggerinFixture;
using test::LoggerRun;
using test::Row;
using testkit::FindSnapshot;

constexpr const char* kStart = "1<Enter>2<Enter><Enter><Enter>";  // assignment, transfer, save

// Another program takes the sample file's lock while the operator gets the logger ready and holds
// it through the transfer; the operator's F10 on the row-25 line, after the other program let go,
// saves; F2 drops the readings.
TEST(Locks, SampleFileHeldByAnotherProgram) {
  for (bool retry : {true, false}) {
    LoggerinFixture f;
    f.study.subgroupSize = 2;
    f.study.existingSamples = 2;
    f.logger.readings[1] = Items(4, 1.0, 1.0);
    f.logger.readings[2] = Items(4, 5.0, 1.0);
    f.WriteStudy();
    f.dir.settings["lock_wait_ms"] = "30";
    const std::string path = f.dir.path() + "/" + f.SampleFilePath();
    const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    const std::string before = f.dir.Read(f.SampleFilePath());
    std::unique_ptr<testkit::OperatorKeyboard> hands;
    int lines = 0;
    bool held = false;
    LoggerRun r = f.Run(std::string(kStart) + (retry ? "<F10>" : "<F2>"), [&](Platform& p) {
      hands = std::make_unique<testkit::OperatorKeyboard>(
          *p.keyboard, [&p, &lines, &held, &path, other, retry] {
            if (!held && p.screen.RowBytes(5).find("MAKE  SURE  DATA  LOGGER") != std::string::npos)
              held = LockWholeFile(other, LockKind::kExclusive, 0, path);
            if (p.screen.RowBytes(25).find("FILE IN USE,") == std::string::npos) return;
            if (++lines == 1 && retry) UnlockWholeFile(other);
          });
      p.keyboard = hands.get();
    });
    ::close(other);
    SCOPED_TRACE(retry ? "F10" : "F2");
    EXPECT_TRUE(held);
    const Snapshot* line = FindSnapshot(r.run, "FILE IN USE,");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Row(*line, 25).substr(2, 51), "FILE IN USE, CORRECT AND PRESS <F10>  or  <F2> EXIT");
    EXPECT_EQ(Trim(Row(*line, 24).substr(1, 78)),
              "IN USE BY ANOTHER PROGRAM. <F10> TRIES AGAIN, <F2> DROPS THE READINGS");
    // The transfer ran while the file was held: the lock is the save's only.
    EXPECT_EQ(r.commands, (std::vector<std::string>{"S1A0001", "S1A1000", "S1B1000"}));
    EXPECT_EQ(lines, 1);
    if (retry) {
      ASSERT_EQ(f.SampleRecordCount(), 1 + 2 + 2);
      EXPECT_EQ(f.Sample(3).blocks[0].reading[0], 1.0f);
      EXPECT_EQ(f.CompanionRecordCount(), 4);
    } else {
      EXPECT_EQ(f.dir.Read(f.SampleFilePath()), before);
      EXPECT_EQ(f.CompanionRecordCount(), 2);
    }
    EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
    EXPECT_EQ(r.run.keys_left, 0u);
  }
}

// The lock refused (EAGAIN: another program past the wait) or impossible (ENOLCK: a mount without
// locking), as the fault hook plays them at the sample file's lock, for both study types.
TEST(Locks, RefusedLockOffersF10AndF2) {
  // clang-format off
  struct Case {
    const char* name;
    std::string type;
    int error;
    int refusals;      // locks refused before one is taken
    std::string keys;  // on the row-25 line
    const char* row25;
    const char* reason;
    int saved;
  } cases[] = {
      {"held, then free", "CTL", EAGAIN, 1, "<F10>", "FILE IN USE, CORRECT AND PRESS <F10>  or  <F2> EXIT",
       "IN USE BY ANOTHER PROGRAM. <F10> TRIES AGAIN, <F2> DROPS THE READINGS", 2},
      {"held twice", "CTL", EAGAIN, 2, "<F10><F10>", "FILE IN USE, CORRECT AND PRESS <F10>  or  <F2> EXIT",
       "IN USE BY ANOTHER PROGRAM. <F10> TRIES AGAIN, <F2> DROPS THE READINGS", 2},
      {"held, F2", "CAP", EAGAIN, 5, "<F2>", "FILE IN USE, CORRECT AND PRESS <F10>  or  <F2> EXIT",
       "IN USE BY ANOTHER PROGRAM. <F10> TRIES AGAIN, <F2> DROPS THE READINGS", 0},
      {"no locks, then remounted", "CTL", ENOLCK, 1, "<F10>",
       "FILE LOCKING NOT AVAILABLE, CORRECT AND PRESS <F10>  or  <F2> EXIT",
       "NO FILE LOCKS ON THIS DISK. <F10> TRIES AGAIN, <F2> DROPS THE READINGS", 2},
      {"no locks, F2", "CAP", ENOLCK, 5, "<F2>", "FILE LOCKING NOT AVAILABLE, CORRECT AND PRESS <F10>  or  <F2> EXIT",
       "NO FILE LOCKS ON THIS DISK. <F10> TRIES AGAIN, <F2> DROPS THE READINGS", 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggerinFixture f;
    f.study.type = c.type;
    f.study.subgroupSize = c.type == "CAP" ? 1 : 2;
    f.logger.readings[1] = Items(c.type == "CAP" ? 2 : 4, 1.0, 1.0);
    f.logger.readings[2] = Items(c.type == "CAP" ? 2 : 4, 5.0, 1.0);
    f.WriteStudy();
    const std::string before = f.dir.Read(f.SampleFilePath());
    const std::string sample = f.dir.path() + "/" + f.SampleFilePath();
    int refused = 0;
    bool writing = false;  // the save opened the sample file for writing: its locks are the save's
    LoggerRun r = f.Run(std::string(kStart) + c.keys, [&](Platform& p) {
      p.files.SetFaultHook([&](FileOp op, const std::string& path) {
        if (path != sample) return 0;
        if (op == FileOp::kOpenForWriting) writing = true;
        if (op != FileOp::kLock || !writing || refused >= c.refusals) return 0;
        ++refused;
        return c.error;
      });
    });
    const Snapshot* line = FindSnapshot(r.run, c.row25);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Row(*line, 25).substr(2, std::string(c.row25).size()), c.row25);
    EXPECT_EQ(Trim(Row(*line, 24).substr(1, 78)), c.reason);
    if (c.saved > 0) {
      EXPECT_EQ(f.SampleRecordCount(), (c.type == "CAP" ? 2 : 1) + c.saved);
      EXPECT_EQ(refused, c.refusals);
    } else {
      EXPECT_EQ(f.dir.Read(f.SampleFilePath()), before);
    }
    EXPECT_EQ(r.run.starts.size(), 1u);
    EXPECT_EQ(r.run.keys_left, 0u);
  }
}

// Another program appends a sample while the operator looks at the save question: LOGGERIN's
// samples follow it (the count is taken under the lock at the save, not at the start), and its
// sample, which got no companion record from the other program, gets one before LOGGERIN's own.
TEST(Locks, SamplesFollowWhatAnotherProgramAppendedMeanwhile) {
  LoggerinFixture f;
  f.study.subgroupSize = 2;
  f.study.existingSamples = 3;
  f.logger.readings[1] = Items(4, 1.0, 1.0);
  f.logger.readings[2] = Items(4, 5.0, 1.0);
  f.WriteStudy();
  FileSystem other(Settings::FromValues({{"work_dir", f.dir.path()}}));
  StudyAddress address;
  address.studyType = "CTL";
  address.volume = "A";
  address.productNo = 1;
  address.studyNo = 1;
  SampleRecord intruder;
  intruder.sampleDate = "03-14-1991";
  intruder.sampleTime = "09:00";
  intruder.sampleComment = "OTHER STATION";
  intruder.blocks = {CharBlock::Taken({77.0f, 77.5f}), CharBlock::Taken({78.0f, 78.5f})};
  std::unique_ptr<testkit::OperatorKeyboard> hands;
  bool appended = false;
  // clang-format off
  LoggerRun r = f.Run(kStart, [&](Platform& p) {
    hands = std::make_unique<testkit::OperatorKeyboard>(*p.keyboard, [&] {
      if (appended || p.screen.RowBytes(6).find("ALL DATA TRANSFERED") == std::string::npos) return;
      SampleAppender app(other, address, 2, 2);
      ASSERT_EQ(app.Begin(), SampleRefusal::kNone);
      ASSERT_TRUE(app.Append(intruder));
      app.End();
      appended = true;
    });
    p.keyboard = hands.get();
  });
  // clang-format on
  ASSERT_TRUE(appended);
  ASSERT_EQ(f.SampleRecordCount(), 1 + 3 + 1 + 2);
  EXPECT_EQ(f.Sample(4).sampleComment.substr(0, 13), "OTHER STATION");
  EXPECT_EQ(f.Sample(5).blocks[0].reading[0], 1.0f);
  EXPECT_EQ(f.Sample(6).blocks[1].reading[1], 8.0f);
  const std::string comp = f.dir.Read(f.CompanionFilePath());
  ASSERT_EQ(comp.size(), 6u * kCompanionRecordLength);
  for (int k = 4; k <= 6; ++k)
    EXPECT_EQ(comp.substr(static_cast<std::size_t>((k - 1) * kCompanionRecordLength), 41),
              "N" + std::string(40, ' '))
        << k;
  EXPECT_EQ(r.run.keys_left, 0u);
}

}  // namespace
}  // namespace tv::loggerin
