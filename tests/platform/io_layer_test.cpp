// The I/O layer's rules: no descriptor reaches a child, no file is created or written through a
// link in the last component, files and folders take the umask's modes, and the hold action of
// the fault hook makes two writers overlap where a test wants.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/child_process.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/io.h"
#include "platform/printer.h"
#include "platform/program_control.h"
#include "platform/publish.h"
#include "platform/system_error.h"
#include "tests/testkit/error_of.h"
#include "tests/testkit/fault_hold.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

using testkit::ErrorOf;

std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return fds;
  const int own = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != own) fds.insert(fd);
  }
  ::closedir(d);
  return fds;
}

class IoLayerTest : public ::testing::Test {
 protected:
  std::string Host(const std::string& name) const { return dir.path() + "/" + name; }
  testkit::WorkDir dir;
  Settings settings = Settings::FromValues({{"drive_c", dir.path()}, {"work_dir", dir.path()}});
  FileSystem files{settings};
};

// Every kind of file the layer opens, open (and one locked) while a tool and a child program
// run: neither sees any of them, and each is close-on-exec in this process.
TEST_F(IoLayerTest, NoChildInheritsADescriptor) {
  const std::set<int> before = OpenDescriptors();
  dir.Write("LINES.TXT", "a\nb\n");
  RandomFile random = files.OpenRandom("C:\\STUDY.1", 10);
  ASSERT_TRUE(random.Lock(LockKind::kExclusive, 0));
  RandomFile reading = files.OpenRandom("C:\\STUDY.1", 10, FileMode::kRead);
  LineReader lines = files.OpenLines("C:\\LINES.TXT", 80);
  TextWriter text = files.CreateText("C:\\OUT.TXT");
  Publication page = Publication::Begin(dir.path());
  SpoolPrinter printer(settings);
  printer.Write("open job");
  std::set<int> ours;
  for (const int fd : OpenDescriptors())
    if (before.count(fd) == 0) ours.insert(fd);
  ASSERT_GE(ours.size(), 5u);
  for (const int fd : ours) EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;

  // The child lists what its descriptors refer to; every file of ours lies in the work folder.
  ASSERT_EQ(RunTool({"/bin/sh", "-c", "exec ls -l /proc/self/fd/"}, Host("tool.txt")), 0);
  dir.Write("LISTFD", "#!/bin/sh\nexec ls -l /proc/self/fd/\n");
  ::chmod(Host("LISTFD").c_str(), 0755);
  ExecProgramControl programs(dir.path(), dir.path() + "/LOGS");
  ASSERT_EQ(programs.RunChild({"LISTFD"}), 0);
  for (const std::string& log : {std::string("tool.txt"), std::string("LOGS/LISTFD.LOG")}) {
    const std::string listing = dir.Read(log);
    std::istringstream in(listing);
    int entries = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.find(" -> ") == std::string::npos) continue;
      ++entries;
      // The log itself is the child's output (1 and 2).
      if (line.find(Host(log)) != std::string::npos) continue;
      EXPECT_EQ(line.find(dir.path()), std::string::npos)
          << "a descriptor reached the child: " << line;
    }
    EXPECT_GE(entries, 3) << listing;
  }
}

// The link rule, for every kind of write: a file made afresh replaces a link (or a dangling
// link) in its place and leaves its target alone; a file changed in place that is a link is
// refused at its open with 75; a link in a folder above is followed.
TEST_F(IoLayerTest, NothingIsCreatedOrWrittenThroughALink) {
  struct Case {
    const char* what;
    bool dangling;
    std::function<void(const std::string& name)> write;
    int number;  // what the write raises: 0 none (the link is replaced), 75 refused
  };
  // clang-format off
  const Case cases[] = {
      {"database file", false, [&](const std::string& n) { files.OpenRandom(n, 4).Write(1, "DATA"); },
       err::kPathFileAccess},
      {"database file", true, [&](const std::string& n) { files.OpenRandom(n, 4).Write(1, "DATA"); },
       err::kPathFileAccess},
      {"read-only open", true, [&](const std::string& n) { files.OpenRandom(n, 4, FileMode::kRead); },
       err::kPathFileAccess},
      {"text file", false, [&](const std::string& n) { files.CreateText(n).WriteLine("DATA"); }, 0},
      {"text file", true, [&](const std::string& n) { files.CreateText(n).WriteLine("DATA"); }, 0},
      {"appended text", false, [&](const std::string& n) { files.CreateText(n, true).WriteLine("DATA"); }, 0},
      {"published document", false,
       [&](const std::string& n) {
         Publication p = Publication::Begin(dir.path());
         p.Write("DATA");
         p.ReplaceNamed(files.Resolve(n));
       },
       0},
      {"published document", true,
       [&](const std::string& n) {
         Publication p = Publication::Begin(dir.path());
         p.Write("DATA");
         p.ReplaceNamed(files.Resolve(n), false);
       },
       0},
      {"child log", false,
       [&](const std::string& n) { RunChildProcess("/bin/sh", {"sh", "-c", "echo DATA"}, files.Resolve(n), false); },
       0},
      {"state file", false, [&](const std::string& n) { files.ReplaceFile(n, "DATA", false); }, 0},
      {"state file", true, [&](const std::string& n) { files.ReplaceFile(n, "DATA", false); }, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    testkit::WorkDir outside;
    const std::string target = outside.path() + "/target";
    if (!c.dangling) outside.Write("target", "KEEP");
    ::unlink(Host("NAME").c_str());
    ASSERT_EQ(::symlink(target.c_str(), Host("NAME").c_str()), 0);
    const std::string what = std::string(c.what) + (c.dangling ? " (dangling link)" : " (link)");
    EXPECT_EQ(ErrorOf([&] { c.write("C:\\NAME"); }), c.number) << what;
    struct stat st {};
    if (c.dangling) {
      EXPECT_NE(::lstat(target.c_str(), &st), 0) << what << ": the link's target was created";
    } else {
      EXPECT_EQ(outside.Read("target"), "KEEP") << what;
    }
    ASSERT_EQ(::lstat(Host("NAME").c_str(), &st), 0) << what;
    if (c.number == 0) {
      EXPECT_TRUE(S_ISREG(st.st_mode)) << what;
      EXPECT_NE(dir.Read("NAME").find("DATA"), std::string::npos) << what;
    } else {
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << what;
    }
  }
  // A child program's log in the session's print folder (PRINT/RZ.LOG), link and dangling link.
  dir.Write("RZ", "#!/bin/sh\necho DATA\n");
  ::chmod(Host("RZ").c_str(), 0755);
  ::mkdir(Host("PRINT").c_str(), 0777);
  for (const bool dangling : {false, true}) {
    testkit::WorkDir outside;
    if (!dangling) outside.Write("target", "KEEP");
    ::unlink(Host("PRINT/RZ.LOG").c_str());
    ASSERT_EQ(::symlink((outside.path() + "/target").c_str(), Host("PRINT/RZ.LOG").c_str()), 0);
    ExecProgramControl programs(dir.path(), dir.path() + "/PRINT");
    EXPECT_EQ(programs.RunChild({"RZ"}), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(Host("PRINT/RZ.LOG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << dangling;
    EXPECT_EQ(dir.Read("PRINT/RZ.LOG"), "DATA\n");
    if (dangling)
      EXPECT_FALSE(outside.Exists("target"));
    else
      EXPECT_EQ(outside.Read("target"), "KEEP");
  }
  // A folder that is a link (a DataPath elsewhere) is followed.
  testkit::WorkDir data;
  ASSERT_EQ(::symlink(data.path().c_str(), Host("DATA").c_str()), 0);
  files.OpenRandom("C:\\DATA\\STUDY.1", 4).Write(1, "SAMP");
  EXPECT_EQ(data.Read("STUDY.1"), "SAMP");
}

// With umask 002 in a setgid group folder, everything the layer makes is group-writable and
// takes the folder's group, so a second user of the group can write it.
TEST_F(IoLayerTest, FilesAndFoldersTakeTheUmasksModesAndTheGroupFolder) {
  const std::string shared = Host("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  // A group other than the process's own when there is one, to see the setgid folder pass it on.
  gid_t group = ::getegid();
  if (::getuid() == 0) {
    if (const struct group* g = ::getgrnam("nogroup")) group = g->gr_gid;
    ASSERT_EQ(::chown(shared.c_str(), static_cast<uid_t>(-1), group), 0);
  }
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  const mode_t old = ::umask(002);
  files.MakeDir("C:\\shared\\CTLDATA");
  files.OpenRandom("C:\\shared\\CTLDATA\\CTL-LIB.A", 10).Write(1, "x");
  files.CreateText("C:\\shared\\EXPORT.TXT").WriteLine("x");
  {
    Publication p = Publication::Begin(shared);
    p.Write("x");
    p.ReplaceNamed(shared + "/TVSTATE.DAT", false);
  }
  SpoolPrinter printer(
      Settings::FromValues({{"printer_dir", shared + "/PRINT"}, {"work_dir", shared}}));
  printer.Write("line\f");
  ::umask(old);
  // clang-format off
  struct Expect {
    std::string path;
    mode_t mode;
  } expected[] = {
      {shared + "/CTLDATA", 02775},           {shared + "/CTLDATA/CTL-LIB.A", 0664},
      {shared + "/EXPORT.TXT", 0664},         {shared + "/TVSTATE.DAT", 0664},
      {shared + "/PRINT", 02775},             {shared + "/PRINT/JOB-0001.pdf", 0664},
      {shared + "/PRINT/PRINTER.TXT", 0664},
  };
  // clang-format on
  for (const Expect& e : expected) {
    struct stat st {};
    ASSERT_EQ(::stat(e.path.c_str(), &st), 0) << e.path;
    EXPECT_EQ(st.st_mode & 07777, e.mode) << e.path;
    EXPECT_EQ(st.st_gid, group) << e.path;
  }
}

// Two users of one group folder: the second writes what the first made. Only root can be two
// users; without it the row above (modes and group) is what shows the folder is shared.
TEST_F(IoLayerTest, SecondUserOfTheGroupWritesTheFirstUsersFiles) {
  if (::getuid() != 0) GTEST_SKIP() << "two users need root; the modes test covers the rest";
  const struct group* g = ::getgrnam("nogroup");
  if (g == nullptr) GTEST_SKIP() << "no group nogroup";
  const std::string shared = Host("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chown(shared.c_str(), 0, g->gr_gid), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const mode_t old = ::umask(002);
  files.OpenRandom("C:\\shared\\STUDY.1", 4).Write(1, "ROOT");
  ::umask(old);
  // The second user: another uid in the folder's group, writing through the same layer.
  const std::string script = "umask 002; printf USER >> " + shared + "/STUDY.1";
  const int status = RunTool({"setpriv", "--reuid=65534", "--regid=" + std::to_string(g->gr_gid),
                              "--clear-groups", "/bin/sh", "-c", script});
  if (status == kToolNotStarted) GTEST_SKIP() << "no setpriv";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.Read("shared/STUDY.1"), "ROOTUSER");
}

// The hold action: writer A is stopped in the middle of its locked append, and writer B, run
// meanwhile, is refused the lock instead of writing into A's records.
TEST_F(IoLayerTest, HoldMakesTwoWritersOverlapUnderTheLock) {
  testkit::FaultHold hold(FileOp::kWrite, "STUDY.1", 2);
  FileSystem files_a(settings);
  files_a.SetFaultHook(hold.hook());
  std::thread a([&] {
    RandomFile f = files_a.OpenRandom("C:\\STUDY.1", 4);
    FileLockHold lock(f, LockKind::kExclusive, 0);
    f.Write(f.RecordCount() + 1, "A001");
    f.Write(f.RecordCount() + 1, "A002");
  });
  hold.WaitHeld();
  RandomFile b = files.OpenRandom("C:\\STUDY.1", 4);
  EXPECT_EQ(ErrorOf([&] { FileLockHold lock(b, LockKind::kExclusive, 0); }), err::kFileLocked);
  hold.Release();
  a.join();
  {
    FileLockHold lock(b, LockKind::kExclusive, 0);
    b.Write(b.RecordCount() + 1, "B001");
  }
  EXPECT_EQ(dir.Read("STUDY.1"), "A001A002B001");
}

// The process's hook reaches every operation of the layer, also those of objects that have no
// file service (the printer's documents).
TEST_F(IoLayerTest, ProcessHookReachesDocumentsWithoutAFileService) {
  int creates = 0;
  SetProcessFaultHook(
      [&](FileOp op, const std::string&) { return op == FileOp::kCreate && ++creates ? EIO : 0; });
  EXPECT_EQ(ErrorOf([&] { Publication::Begin(dir.path()); }), err::kDeviceIo);
  SetProcessFaultHook(nullptr);
  EXPECT_EQ(creates, 1);
  EXPECT_EQ(ErrorOf([&] { Publication::Begin(dir.path()); }), 0);
}

TEST_F(IoLayerTest, BoundedReadStopsAtItsBound) {
  dir.Write("BIG", std::string(100, 'x'));
  UniqueFd fd = OpenRegular(Host("BIG"), O_RDONLY);
  EXPECT_EQ(ErrorOf([&] { ReadAllBounded(fd.get(), 99, "BIG"); }), err::kOutOfMemory);
  UniqueFd again = OpenRegular(Host("BIG"), O_RDONLY);
  EXPECT_EQ(ReadAllBounded(again.get(), 100, "BIG").size(), 100u);
  // /dev/zero reports no size and never ends: the bound ends the read.
  UniqueFd zero(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(ErrorOf([&] { ReadAllBounded(zero.get(), 1 << 20, "/dev/zero"); }), err::kOutOfMemory);
}

}  // namespace
}  // namespace tv
