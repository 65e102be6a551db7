// Locks on whole files and the publication of documents.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/publish.h"
#include "platform/system_error.h"
#include "tests/testkit/error_of.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

using testkit::ErrorOf;

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    ::closedir(d);
  }
  return names;
}

class LocksTest : public ::testing::Test {
 protected:
  testkit::WorkDir dir;
  Settings settings = Settings::FromValues({{"drive_c", dir.path()}});
  FileSystem files{settings};
};

// Two opens of one file in one process are two open file descriptions: their locks contend as
// two programs' would, so one process plays both writers.
TEST_F(LocksTest, TwoOpensOfOneFileContendForItsLock) {
  RandomFile a = files.OpenRandom("C:\\STUDY.1", 10);
  RandomFile b = files.OpenRandom("C:\\STUDY.1", 10);
  ASSERT_TRUE(a.Lock(LockKind::kExclusive, 0));
  EXPECT_EQ(ErrorOf([&] { b.Lock(LockKind::kExclusive, 0); }), err::kFileLocked);
  EXPECT_EQ(ErrorOf([&] { b.Lock(LockKind::kShared, 5); }), err::kFileLocked);
  // Closing another descriptor of the file keeps the lock (a classic lock would be dropped).
  { RandomFile c = files.OpenRandom("C:\\STUDY.1", 10); }
  EXPECT_EQ(ErrorOf([&] { b.Lock(LockKind::kExclusive, 0); }), err::kFileLocked);
  a.Unlock();
  EXPECT_TRUE(b.Lock(LockKind::kShared, 0));
  // Readers share; a writer waits for them.
  RandomFile c = files.OpenRandom("C:\\STUDY.1", 10, FileMode::kRead);
  EXPECT_TRUE(c.Lock(LockKind::kShared, 0));
  EXPECT_EQ(ErrorOf([&] { a.Lock(LockKind::kExclusive, 0); }), err::kFileLocked);
  b.Unlock();
  c.Close();  // closing the file releases its lock
  EXPECT_TRUE(a.Lock(LockKind::kExclusive, 0));
}

TEST_F(LocksTest, HoldReleasesAtTheEndOfItsScope) {
  RandomFile a = files.OpenRandom("C:\\STUDY.1", 10);
  RandomFile b = files.OpenRandom("C:\\STUDY.1", 10);
  {
    FileLockHold hold(a, LockKind::kExclusive, 0);
    EXPECT_TRUE(hold.locked());
    EXPECT_EQ(ErrorOf([&] { FileLockHold other(b, LockKind::kExclusive, 0); }), err::kFileLocked);
  }
  FileLockHold other(b, LockKind::kExclusive, 0);
  EXPECT_TRUE(other.locked());
}

// A writer that waited while the file was removed and made again locks the file the name now
// names, not the removed one.
TEST_F(LocksTest, ExclusiveLockFollowsTheNameToAFileThatReplacedTheOpenedOne) {
  RandomFile a = files.OpenRandom("C:\\STUDY.1", 4);
  a.Write(1, "OLD!");
  dir.Write("STUDY.1.new", "NEW!");
  ASSERT_EQ(::rename((dir.path() + "/STUDY.1.new").c_str(), (dir.path() + "/STUDY.1").c_str()), 0);
  ASSERT_TRUE(a.Lock(LockKind::kExclusive, 0));
  EXPECT_EQ(a.Read(1), "NEW!");
  a.Write(2, "MORE");
  EXPECT_EQ(dir.Read("STUDY.1"), "NEW!MORE");
  // The reopened file holds the lock.
  RandomFile b = files.OpenRandom("C:\\STUDY.1", 4);
  EXPECT_EQ(ErrorOf([&] { b.Lock(LockKind::kExclusive, 0); }), err::kFileLocked);
}

// The hook's errno stands for the lock call: ENOLCK is a mount without locking (writers refuse,
// readers read without a lock), EAGAIN a lock held past the wait.
TEST_F(LocksTest, LockingUnavailableRefusesWritersAndLetsReadersRead) {
  RandomFile a = files.OpenRandom("C:\\STUDY.1", 10);
  // clang-format off
  struct Case {
    int errno_value;
    LockKind kind;
    int number;   // the error raised; 0: none
    bool locked;  // when none: what Lock returns
  } cases[] = {
      {ENOLCK, LockKind::kExclusive, err::kLockingUnavailable, false},
      {ENOLCK, LockKind::kShared, 0, false},
      {EAGAIN, LockKind::kExclusive, err::kFileLocked, false},
      {EACCES, LockKind::kShared, err::kFileLocked, false},
      {EIO, LockKind::kExclusive, err::kDeviceIo, false},
      {0, LockKind::kShared, 0, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    files.SetFaultHook(
        [&](FileOp op, const std::string&) { return op == FileOp::kLock ? c.errno_value : 0; });
    bool locked = false;
    EXPECT_EQ(ErrorOf([&] { locked = a.Lock(c.kind, 0); }), c.number) << c.errno_value;
    if (c.number == 0) {
      EXPECT_EQ(locked, c.locked) << c.errno_value;
    }
    a.Unlock();
  }
  // The numbers are never reached through the errno map.
  EXPECT_NE(ErrorNumberFromErrno(EAGAIN), err::kFileLocked);
  EXPECT_NE(ErrorNumberFromErrno(ENOLCK), err::kLockingUnavailable);
}

TEST_F(LocksTest, SharedLockOnADescriptorThatCannotTakeItReadsWithout) {
  dir.Write("STUDY.1", "x");
  const int wronly = ::open((dir.path() + "/STUDY.1").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(wronly, 0);
  EXPECT_FALSE(LockWholeFile(wronly, LockKind::kShared, 0, "STUDY.1"));
  ::close(wronly);
}

TEST_F(LocksTest, WaitComesFromTheSetting) {
  EXPECT_EQ(files.lock_wait_ms(), 2000);
  EXPECT_EQ(LockWaitMs(Settings::FromValues({{"lock_wait_ms", "50"}})), 50);
  EXPECT_EQ(LockWaitMs(Settings::FromValues({{"lock_wait_ms", "0"}})), 0);
  for (const char* bad : {"", "-1", "x", "12x", "99999999999"})
    EXPECT_EQ(LockWaitMs(Settings::FromValues({{"lock_wait_ms", bad}})), 2000) << bad;
}

TEST_F(LocksTest, SyncFailureIsRaised) {
  RandomFile a = files.OpenRandom("C:\\STUDY.1", 10);
  a.Write(1, "x");
  a.Sync();
  files.SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::kSync ? EIO : 0; });
  EXPECT_EQ(ErrorOf([&] { a.Sync(); }), err::kDeviceIo);
}

// ---- publication ------------------------------------------------------------------------------

class PublishTest : public ::testing::Test {
 protected:
  std::string Host(const std::string& name) const { return dir.path() + "/" + name; }
  testkit::WorkDir dir;
};

TEST_F(PublishTest, NamedModeReplacesTheFileWhole) {
  dir.Write("TVSTATE.DAT", "old");
  {
    Publication p = Publication::Begin(dir.path());
    EXPECT_TRUE(IsTemporaryName(p.temp_path().substr(dir.path().size() + 1)));
    p.Write("new ");
    p.Write("state");
    EXPECT_EQ(dir.Read("TVSTATE.DAT"), "old");
    p.ReplaceNamed(Host("TVSTATE.DAT"), false);
  }
  EXPECT_EQ(dir.Read("TVSTATE.DAT"), "new state");
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"TVSTATE.DAT"});
}

TEST_F(PublishTest, LinkAtTheTargetIsReplacedNotFollowed) {
  dir.Write("elsewhere", "keep");
  ASSERT_EQ(::symlink(Host("elsewhere").c_str(), Host("EXPORT.TXT").c_str()), 0);
  Publication p = Publication::Begin(dir.path());
  p.Write("doc");
  p.ReplaceNamed(Host("EXPORT.TXT"));
  struct stat st {};
  ASSERT_EQ(::lstat(Host("EXPORT.TXT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(dir.Read("EXPORT.TXT"), "doc");
  EXPECT_EQ(dir.Read("elsewhere"), "keep");
}

TEST_F(PublishTest, TemporaryAndDocumentTakeTheUmasksModes) {
  const mode_t old = ::umask(002);
  {
    Publication p = Publication::Begin(dir.path());
    p.Write("x");
    const std::string page = p.PublishNumbered("JOB", ".pdf");
    struct stat st {};
    ASSERT_EQ(::stat(page.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
  }
  ::umask(old);
}

// Every write, the sync and the rename of both modes failing (a full disk, an I/O error): no
// file under a final name, the old file unchanged, no temporary left.
TEST_F(PublishTest, AFailureAtAnyStepLeavesNoFinalFileAndTheOldOne) {
  struct Step {
    FileOp op;
    int nth;  // the nth operation of the kind fails
  } steps[] = {{FileOp::kCreate, 1}, {FileOp::kWrite, 1}, {FileOp::kWrite, 2},
               {FileOp::kWrite, 3},  {FileOp::kSync, 1},  {FileOp::kRename, 1}};
  for (const bool numbered : {false, true}) {
    for (const Step& step : steps) {
      for (const int e : {ENOSPC, EIO}) {
        testkit::WorkDir d;
        d.Write("TVSTATE.DAT", "old");
        d.Write("JOB-0001.pdf", "first");
        int seen = 0;
        FaultHook hook = [&](FileOp op, const std::string&) {
          return op == step.op && ++seen == step.nth ? e : 0;
        };
        const int number = ErrorOf([&] {
          Publication p = Publication::Begin(d.path(), &hook);
          p.Write("one ");
          p.Write("two ");
          p.Write("three");
          if (numbered)
            p.PublishNumbered("JOB", ".pdf");
          else
            p.ReplaceNamed(d.path() + "/TVSTATE.DAT");
        });
        const std::string what = std::string(numbered ? "numbered " : "named ") +
                                 std::to_string(static_cast<int>(step.op)) + "#" +
                                 std::to_string(step.nth) + " errno " + std::to_string(e);
        EXPECT_EQ(number, e == ENOSPC ? err::kDiskFull : err::kDeviceIo) << what;
        EXPECT_EQ(Entries(d.path()), (std::set<std::string>{"JOB-0001.pdf", "TVSTATE.DAT"}))
            << what;
        EXPECT_EQ(d.Read("TVSTATE.DAT"), "old") << what;
      }
    }
  }
}

TEST_F(PublishTest, AbandonedPublicationLeavesNothing) {
  {
    Publication p = Publication::Begin(dir.path());
    p.Write("half");
  }
  Publication moved = Publication::Begin(dir.path());
  Publication to = std::move(moved);
  to.Write("x");
  to.Abandon();
  EXPECT_TRUE(Entries(dir.path()).empty());
}

// The numbered mode never replaces anything: a number taken by any file of the prefix, whatever
// its extension or case, is passed over, and a name taken meanwhile stays as it was.
TEST_F(PublishTest, NumberedModeTakesTheFirstFreeNumberOfTheSeriesAndNeverReplaces) {
  dir.Write("CHART-0001.png", "a");
  dir.Write("chart-0002.PDF", "b");
  dir.Write("CHART-0004.eps", "c");
  dir.Write("JOB-0003.pdf", "other series");
  auto publish = [&](const std::string& text, const std::string& ext,
                     FaultHook const* hook = nullptr) {
    Publication p = Publication::Begin(dir.path(), hook);
    p.Write(text);
    return p.PublishNumbered("CHART", ext);
  };
  EXPECT_EQ(publish("d", ".png"), Host("CHART-0003.png"));
  // A name made between the look at the folder and the rename is not replaced.
  FaultHook plant = [&](FileOp op, const std::string& path) {
    if (op == FileOp::kRename && path == Host("CHART-0005.pdf"))
      dir.Write("CHART-0005.pdf", "planted");
    return 0;
  };
  EXPECT_EQ(publish("e", "pdf", &plant), Host("CHART-0006.pdf"));
  EXPECT_EQ(dir.Read("CHART-0005.pdf"), "planted");
  EXPECT_EQ(dir.Read("CHART-0006.pdf"), "e");
  EXPECT_EQ(dir.Read("CHART-0001.png"), "a");
  EXPECT_EQ(dir.Read("CHART-0003.png"), "d");
  for (const std::string& n : Entries(dir.path())) EXPECT_FALSE(IsTemporaryName(n)) << n;
}

TEST_F(PublishTest, MissingFolderIsRaisedAtTheStart) {
  EXPECT_EQ(ErrorOf([&] { Publication::Begin(Host("missing")); }), err::kPathNotFound);
}

}  // namespace
}  // namespace tv
