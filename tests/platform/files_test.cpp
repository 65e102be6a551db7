// The file service: errno mapping, DOS names, records, text items.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include "platform/files.h"
#include "platform/system_error.h"
#include "tests/testkit/error_of.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

TEST(ErrnoMapping, EachErrnoHasItsErrorNumber) {
  // clang-format off
  struct Case {
    int errno_value;
    int number;
  } cases[] = {
      {ENOENT, err::kFileNotFound}, {ENOSPC, err::kDiskFull},         {EDQUOT, err::kDiskFull},
      {EMFILE, err::kTooManyFiles}, {ENFILE, err::kTooManyFiles},     {ENAMETOOLONG, err::kBadFileName},
      {ENOTDIR, err::kPathNotFound}, {EROFS, err::kPermissionDenied}, {EACCES, err::kPermissionDenied},
      {EIO, err::kDeviceIo},        {EEXIST, err::kPathFileAccess},   {EISDIR, err::kPathFileAccess},
      {ENXIO, err::kDeviceUnavailable}, {ETIMEDOUT, err::kDeviceTimeout}, {ENOMEDIUM, err::kDiskNotReady},
      {ELOOP, err::kPathFileAccess},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(ErrorNumberFromErrno(c.errno_value), c.number) << c.errno_value;
}

// The error number an operation raises; 0 when it raises none.
using testkit::ErrorOf;

class FilesTest : public ::testing::Test {
 protected:
  std::string Host(const std::string& name) const { return dir.path() + "/" + name; }

  testkit::WorkDir dir;
  Settings settings =
      Settings::FromValues({{"drive_c", dir.path()}, {"drive_d", dir.path() + "/d"}});
  FileSystem files{settings};
};

TEST_F(FilesTest, DosNamesGoUnderTheDriveDirectoryAndMatchCaseInsensitively) {
  dir.Write("spc/ctldata/ctl-lib.a", "x");
  EXPECT_EQ(files.Resolve("C:\\SPC\\CTLDATA\\CTL-LIB.A"), dir.path() + "/spc/ctldata/ctl-lib.a");
  EXPECT_EQ(files.Resolve("\\SPC\\CTLDATA"), dir.path() + "/spc/ctldata");
  // A missing component keeps the name as written, below the part that exists.
  EXPECT_EQ(files.Resolve("C:\\SPC\\NEWDIR\\Vol-LBL"), dir.path() + "/spc/NEWDIR/Vol-LBL");
  EXPECT_EQ(files.Resolve("D:\\X"), dir.path() + "/d/X");
  // A Linux path is used as it is.
  EXPECT_EQ(files.Resolve(dir.path() + "/spc"), dir.path() + "/spc");
}

// A name that is there as written is that entry, even beside others that differ only in case; a
// name that is not is matched ignoring case, component by component, through links and "..".
TEST_F(FilesTest, ExactNamesWinOverCaseVariants) {
  dir.Write("spc/data/x.dat", "lower");
  dir.Write("spc/DATA/X.DAT", "upper");
  dir.Write("spc/Other/y.dat", "y");
  std::filesystem::create_symlink(dir.path() + "/spc/Other", dir.path() + "/spc/link");
  struct Case {
    const char* name;
    const char* host;  // below the drive directory
  };
  for (const Case& c : {Case{"C:\\SPC\\DATA\\X.DAT", "spc/DATA/X.DAT"},
                        Case{"C:\\spc\\data\\x.dat", "spc/data/x.dat"},
                        Case{"C:\\spc\\DATA\\x.dat", "spc/DATA/X.DAT"},
                        Case{"C:\\SPC\\OTHER\\Y.DAT", "spc/Other/y.dat"},
                        Case{"C:\\SPC\\LINK\\Y.DAT", "spc/link/y.dat"},
                        Case{"C:\\spc\\data\\..\\Other\\Y.DAT", "spc/data/../Other/y.dat"},
                        Case{"C:\\spc\\\\Other\\\\y.dat", "spc/Other/y.dat"}})
    EXPECT_EQ(files.Resolve(c.name), dir.path() + "/" + c.host) << c.name;
}

// A missing file is 53 where its folder exists and 76 where the folder is missing too.
TEST_F(FilesTest, MissingFileIsFileNotFoundAndMissingFolderIsPathNotFound) {
  // clang-format off
  struct Case {
    const char* what;
    std::function<void()> op;
    int number;
  } cases[] = {
      {"text file", [&] { files.OpenText("C:\\NOFILE.TXT"); }, err::kFileNotFound},
      {"text file in a missing folder", [&] { files.OpenText("C:\\SPC\\NOFILE.TXT"); }, err::kPathNotFound},
      {"lines in a missing folder", [&] { files.OpenLines("C:\\SPC\\X.TXT", 80); }, err::kPathNotFound},
      {"random file in a missing folder", [&] { files.OpenRandom("C:\\SPC\\CTLDATA\\CTL-LIB.A", 100); },
       err::kPathNotFound},
      {"new file in a missing folder", [&] { files.CreateText("C:\\SPC\\PLOT.PLT"); }, err::kPathNotFound},
      {"folder in a missing folder", [&] { files.MakeDir("C:\\SPC\\CTLDATA"); }, err::kPathNotFound},
      {"removing a missing file", [&] { files.Remove("C:\\GONE.TXT"); }, err::kFileNotFound},
      {"removing in a missing folder", [&] { files.Remove("C:\\SPC\\GONE.TXT"); }, err::kPathNotFound},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.op), c.number) << c.what;
}

// A file that exists but may not be read is not a missing file: Exists says it is there, and
// opening it raises the number of its errno (EACCES: 70), as a folder that may not be searched
// does from Exists itself. Run as an ordinary user (a child that drops root, which reads anything).
TEST_F(FilesTest, UnreadableFileExistsAndOpeningItRaisesItsErrnoNumber) {
  dir.Write("LOCKED.DAT", "C:\\SPC\\\r\n");
  dir.Write("SHUT/INSIDE.DAT", "x");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Host("LOCKED.DAT").c_str(), 0), 0);
  ASSERT_EQ(::chmod(Host("SHUT").c_str(), 0), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Each failed check sets its bit of the exit status; 100: no ordinary user to run as.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    int failed = 0;
    if (!files.Exists("C:\\LOCKED.DAT")) failed |= 1;
    if (ErrorOf([&] { files.OpenText("C:\\LOCKED.DAT"); }) != err::kPermissionDenied) failed |= 2;
    if (ErrorOf([&] { files.OpenRandom("C:\\LOCKED.DAT", 10, FileMode::kRead); }) !=
        err::kPermissionDenied)
      failed |= 4;
    if (ErrorOf([&] { files.OpenLines("C:\\LOCKED.DAT", 80); }) != err::kPermissionDenied)
      failed |= 8;
    if (ErrorOf([&] { files.Exists("C:\\SHUT\\INSIDE.DAT"); }) != err::kPermissionDenied)
      failed |= 16;
    ::_exit(failed);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(Host("SHUT").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "no ordinary user to run the checks as";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits): Exists 1, OpenText 2, OpenRandom 4, "
                                       "OpenLines 8, Exists in a shut folder 16";
}

// Whatever stands in place of a file that is not a regular file is refused at once with 75, by
// every open: nothing waits on a FIFO, reads a device or takes a folder for a file.
TEST_F(FilesTest, DirectoryFifoDeviceAndLinkLoopInPlaceOfAFileAre75AtOnce) {
  ASSERT_EQ(::mkdir(Host("FOLDER").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(Host("FIFO").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", Host("ZERO").c_str()), 0);
  ASSERT_EQ(::symlink("LOOP", Host("LOOP").c_str()), 0);
  for (const char* name : {"FOLDER", "FIFO", "ZERO", "LOOP"}) {
    const std::string dos = std::string("C:\\") + name;
    EXPECT_EQ(ErrorOf([&] { files.OpenText(dos); }), err::kPathFileAccess) << name << " as text";
    EXPECT_EQ(ErrorOf([&] { files.OpenLines(dos, 255); }), err::kPathFileAccess)
        << name << " as lines";
    EXPECT_EQ(ErrorOf([&] { files.OpenRandom(dos, 100); }), err::kPathFileAccess)
        << name << " as records";
  }
  // The names exist: they are not taken as missing files.
  for (const char* name : {"FOLDER", "FIFO", "ZERO"})
    EXPECT_TRUE(files.Exists(std::string("C:\\") + name)) << name;
  EXPECT_EQ(ErrorOf([&] { files.Exists("C:\\LOOP"); }), err::kPathFileAccess);
  // Only what is not there is missing: a name, a name in a missing folder, a link to nothing.
  ASSERT_EQ(::symlink("NOWHERE", Host("DANGLING").c_str()), 0);
  for (const char* name : {"C:\\NOFILE", "C:\\SPC\\NOFILE", "C:\\DANGLING"})
    EXPECT_FALSE(files.Exists(name)) << name;
}

// A file made afresh never writes through a symbolic link: the link is replaced by the new file
// and its target keeps its bytes, whether the link points at a file or at nothing.
TEST_F(FilesTest, NewFileReplacesASymlinkInsteadOfWritingThroughIt) {
  dir.Write("target.txt", "KEEP");
  for (const bool append : {false, true}) {
    ASSERT_EQ(::symlink(Host("target.txt").c_str(), Host("PLOT.PLT").c_str()), 0);
    ASSERT_EQ(::symlink(Host("absent.txt").c_str(), Host("TVSTATE.DAT").c_str()), 0);
    for (const char* name : {"PLOT.PLT", "TVSTATE.DAT"}) {
      TextWriter w = files.CreateText(std::string("C:\\") + name, append);
      w.WriteLine("NEW");
      w.Close();
      struct stat st {};
      ASSERT_EQ(::lstat(Host(name).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode)) << name << (append ? " appended" : "");
      EXPECT_EQ(dir.Read(name), "NEW\r\n");
      ::unlink(Host(name).c_str());
    }
    EXPECT_EQ(dir.Read("target.txt"), "KEEP");
    EXPECT_FALSE(dir.Exists("absent.txt"));
  }
  // A FIFO or a folder in its place is refused at once instead of waiting for a reader.
  ASSERT_EQ(::mkfifo(Host("PIPE.PLT").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(Host("DIR.PLT").c_str(), 0755), 0);
  EXPECT_EQ(ErrorOf([&] { files.CreateText("C:\\PIPE.PLT"); }), err::kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.CreateText("C:\\DIR.PLT"); }), err::kPathFileAccess);
}

// Text read whole is bounded by its size before a byte is read, so a huge (here sparse) file
// costs neither time nor memory; an item longer than 255 characters is refused.
TEST_F(FilesTest, TextFilesAndItemsAreBounded) {
  dir.Write("EXACT.DAT", std::string(FileSystem::kTextFileMaxBytes, 'A'));
  dir.Write("OVER.DAT", std::string(FileSystem::kTextFileMaxBytes + 1, 'A'));
  dir.Write("HUGE.DAT", "");
  ASSERT_EQ(::truncate(Host("HUGE.DAT").c_str(), std::int64_t{5} << 30), 0);
  EXPECT_EQ(ErrorOf([&] { files.OpenText("C:\\EXACT.DAT"); }), 0);
  EXPECT_EQ(ErrorOf([&] { files.OpenText("C:\\OVER.DAT"); }), err::kOutOfMemory);
  EXPECT_EQ(ErrorOf([&] { files.OpenText("C:\\HUGE.DAT"); }), err::kOutOfMemory);
  EXPECT_EQ(ErrorOf([&] { files.OpenText("C:\\HUGE.DAT", 4u << 20); }), err::kOutOfMemory);
  EXPECT_EQ(ErrorOf([&] { files.OpenText("C:\\OVER.DAT", FileSystem::kTextFileMaxBytes + 1); }), 0);

  const std::string at_bound(TextReader::kMaxItemLength, 'X');
  // clang-format off
  struct Case {
    std::string text;
    int number;
  } cases[] = {
      {at_bound + "\r\n", 0},
      {"  " + at_bound + "   ,next", 0},  // the blanks around an item do not count
      {"\"" + at_bound + "\"", 0},
      {at_bound + "X\r\n", err::kLineBufferOverflow},
      {"\"" + at_bound + "X\"", err::kLineBufferOverflow},
  };
  // clang-format on
  for (const Case& c : cases) {
    TextReader in(c.text);
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(in.ReadItem(), at_bound); }), c.number) << c.text.size();
  }
}

// Lines are read as they are needed; a line past the bound is refused and the next one is read.
TEST_F(FilesTest, LineReaderReadsBoundedLinesWithEveryLineEnd) {
  const std::string longLine(1 << 20, 'L');
  dir.Write("IMPORT.TXT", "ONE\r\nTWO\nTHREE\r" + longLine + "\r\nFOUR\r\n\x1a" + "junk");
  LineReader in = files.OpenLines("C:\\IMPORT.TXT", 80);
  EXPECT_EQ(in.ReadLine(), "ONE");
  EXPECT_EQ(in.ReadLine(), "TWO");
  EXPECT_EQ(in.ReadLine(), "THREE");
  EXPECT_EQ(ErrorOf([&] { in.ReadLine(); }), err::kLineBufferOverflow);
  EXPECT_EQ(in.ReadLine(), "FOUR");
  EXPECT_TRUE(in.Eof()) << "Ctrl-Z ends the text";
  EXPECT_EQ(ErrorOf([&] { in.ReadLine(); }), err::kInputPastEnd);

  dir.Write("LAST.TXT", "NO LINE END");
  LineReader last = files.OpenLines("C:\\LAST.TXT", 80);
  EXPECT_EQ(last.ReadLine(), "NO LINE END");
  EXPECT_TRUE(last.Eof());
}

// The reader takes the file in pieces: lines and line ends that straddle a piece (a CR LF split
// between two reads) read as any other, into one text reused from line to line.
TEST_F(FilesTest, LineReaderReadsLinesAcrossItsPieces) {
  const char* const ends[] = {"\r\n", "\n", "\r"};
  std::string file;
  std::vector<std::string> lines;
  bool split = false;
  for (int i = 0; file.size() < 300 * 1024; ++i) {
    std::size_t length = static_cast<std::size_t>(1 + i % 97);
    const char* end = ends[i % 3];
    // One CR LF stands across the 64 KiB mark (a multiple of any piece size the reader uses).
    if (!split && file.size() + length + 2 > 64 * 1024) {
      length = 64 * 1024 - 1 - file.size();
      end = "\r\n";
      split = true;
    }
    std::string line(length, static_cast<char>('A' + i % 26));
    if (!line.empty()) line.back() = static_cast<char>('0' + i % 10);
    file += line + end;
    lines.push_back(line);
  }
  ASSERT_EQ(file.substr(64 * 1024 - 1, 2), "\r\n");
  dir.Write("PIECES.TXT", file);
  LineReader in = files.OpenLines("C:\\PIECES.TXT", 80);
  std::string got = "left from before";
  for (const std::string& line : lines) {
    if (line.size() > 80) {
      EXPECT_EQ(ErrorOf([&] { in.ReadLine(got); }), err::kLineBufferOverflow) << line;
      continue;
    }
    in.ReadLine(got);
    ASSERT_EQ(got, line);
  }
  EXPECT_TRUE(in.Eof());
}

TEST_F(FilesTest, MissingFileAndMissingDirectoryRaiseTheirNumbers) {
  try {
    files.OpenText("C:\\NOFILE.TXT");
    FAIL() << "no error";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kFileNotFound);
  }
  dir.Write("plain", "x");
  try {
    files.OpenRandom("C:\\PLAIN\\SUB", 10);
    FAIL() << "no error";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kPathNotFound);
  }
  try {
    files.MakeDir("C:\\PLAIN");
    FAIL() << "no error";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kPathFileAccess);
  }
}

TEST_F(FilesTest, RandomFileCreatesRecordsAndCountsByRoundingHalvesToEven) {
  RandomFile f = files.OpenRandom("C:\\DATA.BIN", 100);
  EXPECT_EQ(f.RecordCount(), 0);
  f.Write(2, "ABC");
  EXPECT_EQ(f.Length(), 200);
  EXPECT_EQ(f.Read(1), std::string(100, '\0'));
  EXPECT_EQ(f.Read(2).substr(0, 4), std::string("ABC\0", 4));
  EXPECT_EQ(f.Read(5), std::string(100, '\0'));  // past the end reads as zero bytes
  struct Case {
    int length;
    int count;
  } cases[] = {{150, 2}, {250, 2}, {249, 2}, {251, 3}, {50, 0}, {51, 1}, {350, 4}, {0, 0}};
  for (const Case& c : cases) {
    f.Truncate(c.length);
    EXPECT_EQ(f.RecordCount(), c.count) << c.length;
  }
  EXPECT_THROW(f.Read(0), SystemError);
}

TEST_F(FilesTest, FaultHookFailsTheChosenOperation) {
  RandomFile f = files.OpenRandom("C:\\DATA.BIN", 10);
  files.SetFaultHook(
      [](FileOp op, const std::string&) { return op == FileOp::kWrite ? ENOSPC : 0; });
  try {
    f.Write(1, "X");
    FAIL() << "no error";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kDiskFull);
  }
  EXPECT_EQ(f.Length(), 0);
}

// A file opened for reading is read without asking for write access (a hook that refuses every
// open for writing stands for a write-protected disk), and a write to it fails as on such a disk,
// leaving the file as it was. A missing file is still created, empty.
TEST_F(FilesTest, ReadModeNeverAsksForWriteAccess) {
  dir.Write("DATA.BIN", "0123456789ABCDEFGHIJ");
  files.SetFaultHook(
      [](FileOp op, const std::string&) { return op == FileOp::kOpenForWriting ? EROFS : 0; });
  RandomFile f = files.OpenRandom("C:\\DATA.BIN", 10, FileMode::kRead);
  EXPECT_EQ(f.RecordCount(), 2);
  EXPECT_EQ(f.Read(2), "ABCDEFGHIJ");
  for (const auto& op :
       std::vector<std::function<void()>>{[&] { f.Write(1, "X"); }, [&] { f.Truncate(0); }}) {
    try {
      op();
      ADD_FAILURE() << "no error";
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), err::kPermissionDenied);
    }
  }
  EXPECT_EQ(dir.Read("DATA.BIN"), "0123456789ABCDEFGHIJ");
  try {
    files.OpenRandom("C:\\DATA.BIN", 10);
    ADD_FAILURE() << "opened for writing";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kPermissionDenied);
  }
  RandomFile created = files.OpenRandom("C:\\NEW.BIN", 10, FileMode::kRead);
  EXPECT_TRUE(dir.Exists("NEW.BIN"));
  EXPECT_EQ(created.Length(), 0);

  // On a disk that refuses new files too, the missing file fails with 70 in either mode and is
  // not made, while the existing one still opens for reading.
  files.SetFaultHook([](FileOp op, const std::string&) {
    return op == FileOp::kOpenForWriting || op == FileOp::kCreate ? EROFS : 0;
  });
  for (FileMode mode : {FileMode::kRead, FileMode::kReadWrite}) {
    try {
      files.OpenRandom("C:\\OTHER.BIN", 10, mode);
      ADD_FAILURE() << "created on a write-protected disk";
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), err::kPermissionDenied);
    }
  }
  EXPECT_FALSE(dir.Exists("OTHER.BIN"));
  EXPECT_EQ(files.OpenRandom("C:\\DATA.BIN", 10, FileMode::kRead).Read(1), "0123456789");
}

// Records read together are the records Read gives one by one: across the pieces of a long read,
// a last record cut short (zero bytes after its end) and past the end of the file; the fault hook
// sees one read for every record, so a hook that fails the nth read fails a range holding it.
TEST_F(FilesTest, RecordsReadTogetherAreTheRecordsReadOneByOne) {
  constexpr int kLength = 300;  // 218 whole records to a 64 KiB piece
  std::string bytes;
  for (int k = 0; k < 500 * kLength + 200; ++k)
    bytes.push_back(static_cast<char>('A' + (k * 7 + k / kLength) % 26));
  dir.Write("DATA.BIN", bytes);
  RandomFile f = files.OpenRandom("C:\\DATA.BIN", kLength, FileMode::kRead);
  ASSERT_EQ(f.RecordCount(), 501);
  struct Case {
    std::int64_t first, count;
  } cases[] = {{1, 1}, {1, 501}, {200, 300}, {218, 2}, {437, 65}, {500, 4}, {600, 3}};
  for (const Case& c : cases) {
    const std::vector<std::string> together = f.ReadRecords(c.first, c.count);
    ASSERT_EQ(together.size(), static_cast<std::size_t>(c.count)) << c.first;
    for (std::int64_t k = 0; k < c.count; ++k)
      EXPECT_EQ(together[k], f.Read(c.first + k)) << c.first + k;
  }
  EXPECT_EQ(f.ReadRecords(501, 1)[0], bytes.substr(500 * kLength) + std::string(100, '\0'));
  EXPECT_TRUE(f.ReadRecords(5, 0).empty());

  for (int fail_at : {1, 219, 300}) {
    int reads = 0;
    files.SetFaultHook([&](FileOp op, const std::string&) {
      return op == FileOp::kRead && ++reads == fail_at ? EIO : 0;
    });
    EXPECT_EQ(ErrorOf([&] { f.ReadRecords(1, 300); }), err::kDeviceIo) << fail_at;
    reads = 0;
    EXPECT_EQ(ErrorOf([&] { f.ReadRecords(1, fail_at - 1); }), 0) << fail_at;
  }
  files.SetFaultHook(nullptr);
  for (std::int64_t first : {std::int64_t{0}, std::numeric_limits<std::int64_t>::max() / kLength})
    EXPECT_EQ(ErrorOf([&] { f.ReadRecords(first, 2); }), err::kBadRecordNumber) << first;
}

// Record numbers are 64-bit; one whose byte offset no file can hold is a bad record number.
TEST_F(FilesTest, RecordNumbersBeyondAnyFileAreBadRecordNumbers) {
  RandomFile f = files.OpenRandom("C:\\DATA.BIN", 100);
  f.Write(3, "X");
  EXPECT_EQ(f.RecordCount(), 3);
  EXPECT_EQ(f.Read(int64_t{1} << 40), std::string(100, '\0'));  // far past the end: zero bytes
  for (std::int64_t n :
       {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::max() / 100 + 1}) {
    try {
      f.Read(n);
      ADD_FAILURE() << "read " << n;
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), err::kBadRecordNumber) << n;
    }
  }
}

TEST_F(FilesTest, TextItemsFollowTheCommaRuleWithEitherLineEnd) {
  for (const std::string eol : {"\r\n", "\n"}) {
    dir.Write("SP.DAT",
              "C:\\SPC\\" + eol + "  C  " + eol + eol + "\"ACME, INC.\"" + eol + "X,Y" + eol);
    TextReader in = files.OpenText("C:\\sp.dat");
    EXPECT_EQ(in.ReadItem(), "C:\\SPC\\");
    EXPECT_EQ(in.ReadItem(), "C");
    EXPECT_EQ(in.ReadItem(), "");
    EXPECT_EQ(in.ReadItem(), "ACME, INC.");
    EXPECT_EQ(in.ReadItem(), "X");
    EXPECT_EQ(in.ReadItem(), "Y");
    try {
      in.ReadItem();
      FAIL() << "read past the end";
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), err::kInputPastEnd);
    }
  }
}

TEST_F(FilesTest, TextLinesAndWriterLineEnds) {
  {
    TextWriter w = files.CreateText("C:\\OUT.TXT");
    w.WriteLine("ONE");
    w.WriteLine("TWO");
  }
  EXPECT_EQ(dir.Read("OUT.TXT"), "ONE\r\nTWO\r\n");
  TextReader in = files.OpenText("C:\\OUT.TXT");
  EXPECT_EQ(in.ReadLine(), "ONE");
  EXPECT_EQ(in.ReadLine(), "TWO");
  EXPECT_TRUE(in.Eof());
  EXPECT_THROW(in.ReadLine(), SystemError);
  EXPECT_TRUE(files.Exists("C:\\out.txt"));
  files.Remove("C:\\OUT.TXT");
  EXPECT_FALSE(files.Exists("C:\\OUT.TXT"));
}

}  // namespace
}  // namespace tv
