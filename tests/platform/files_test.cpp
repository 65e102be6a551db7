// The file service: errno mapping, DOS names, records, text items.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include "platform/files.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

TEST(ErrnoMapping, EachErrnoHasItsErrorNumber) {
  struct Case {
    int errno_value;
    int number;
  } cases[] = {
      {ENOENT, err::kFileNotFound}, {ENOSPC, err::kDiskFull},         {EDQUOT, err::kDiskFull},
      {EMFILE, err::kTooManyFiles}, {ENFILE, err::kTooManyFiles},     {ENAMETOOLONG, err::kBadFileName},
      {ENOTDIR, err::kPathNotFound}, {EROFS, err::kPermissionDenied}, {EACCES, err::kPermissionDenied},
      {EIO, err::kDeviceIo},        {EEXIST, err::kPathFileAccess},   {EISDIR, err::kPathFileAccess},
      {ENXIO, err::kDeviceUnavailable}, {ETIMEDOUT, err::kDeviceTimeout}, {ENOMEDIUM, err::kDiskNotReady},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorNumberFromErrno(c.errno_value), c.number) << c.errno_value;
}

class FilesTest : public ::testing::Test {
 protected:
  testkit::WorkDir dir;
  Settings settings = Settings::FromValues({{"drive_c", dir.path()}, {"drive_d", dir.path() + "/d"}});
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
  files.SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::kWrite ? ENOSPC : 0; });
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
  files.SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::kOpenForWriting ? EROFS : 0; });
  RandomFile f = files.OpenRandom("C:\\DATA.BIN", 10, FileMode::kRead);
  EXPECT_EQ(f.RecordCount(), 2);
  EXPECT_EQ(f.Read(2), "ABCDEFGHIJ");
  for (const auto& op : std::vector<std::function<void()>>{[&] { f.Write(1, "X"); }, [&] { f.Truncate(0); }}) {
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
}

// Record numbers are 64-bit; one whose byte offset no file can hold is a bad record number.
TEST_F(FilesTest, RecordNumbersBeyondAnyFileAreBadRecordNumbers) {
  RandomFile f = files.OpenRandom("C:\\DATA.BIN", 100);
  f.Write(3, "X");
  EXPECT_EQ(f.RecordCount(), 3);
  EXPECT_EQ(f.Read(int64_t{1} << 40), std::string(100, '\0'));  // far past the end: zero bytes
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::max(),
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
    dir.Write("SP.DAT", "C:\\SPC\\" + eol + "  C  " + eol + eol + "\"ACME, INC.\"" + eol + "X,Y" + eol);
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
