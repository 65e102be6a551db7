// The database files on a real directory: record counts by the rounding rule, appends of whole
// records (also when the disk fills up part way), the companion file maintenance and the volume
// label lookup.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "platform/system_error.h"

namespace tv {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

const std::string kDataPath = "C:\\SPC\\";

// A drive C: in a fresh directory with the volume A directories of "CTL" and "CAP".
class DatabaseFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() / ("tv_db_" + std::to_string(::getpid()) + "_" +
                                         info->test_suite_name() + "_" + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "SPC");
    files_ = FileSystem(Settings::FromValues({{"drive_c", root_.string()}}));
    for (const char* type : {"CTL", "CAP"}) {
      CreateVolumeDirectories(files_, kDataPath, type, "A");
      CreateVolumeDirectories(files_, kDataPath, type, "C");
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string HostBytes(const std::string& dos_name) {
    std::ifstream in(files_.Resolve(dos_name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void PutHostBytes(const std::string& dos_name, const std::string& bytes) {
    std::ofstream out(files_.Resolve(dos_name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  fs::path root_;
  FileSystem files_{Settings::FromValues({})};
};

SampleRecord Sample(const std::string& date, float base, int charCount, int n) {
  SampleRecord s;
  s.sampleDate = date;
  s.sampleTime = "07:45";
  for (int c = 0; c < charCount; ++c) {
    std::vector<float> r;
    for (int j = 0; j < n; ++j) r.push_back(base + static_cast<float>(j) + 10.0f * c);
    s.blocks.push_back(CharBlock::Taken(r));
  }
  return s;
}

TEST_F(DatabaseFiles, DirectoriesAreCreatedAndCreatingThemAgainIsNoError) {
  EXPECT_TRUE(fs::is_directory(root_ / "SPC" / "CTLDATA" / "A"));
  EXPECT_NO_THROW(CreateVolumeDirectories(files_, kDataPath, "CTL", "A"));
}

TEST_F(DatabaseFiles, FourthSampleOfThreeCharacteristicsStartsAtByte500) {
  SampleFile f = SampleFile::Open(files_, kDataPath, "CTL", "A", 12, 3, 3, FileMode::kReadWrite);
  ASSERT_EQ(f.record_length(), 125);
  f.AppendRecord(EncodeSampleHeader({"LINE 3", "", "", ""}, 125));
  for (int k = 1; k <= 4; ++k)
    f.AppendSample(Sample("03-1" + std::to_string(k) + "-1991", k, 3, 5), 5);
  EXPECT_EQ(f.SampleCount(), 4);
  f.Close();

  const std::string bytes = HostBytes("C:\\SPC\\CTLDATA\\A\\CTL-12.3");
  ASSERT_EQ(bytes.size(), 625u);
  EXPECT_EQ(bytes.substr(500, 10), "03-14-1991");
  EXPECT_EQ(bytes.substr(500, 125),
            EncodeSampleRecord(Sample("03-14-1991", 4, 3, 5), SampleLayout::kControl, 3, 5));
  EXPECT_EQ(bytes.substr(0, 10), "LINE 3    ");

  SampleFile again = SampleFile::Open(files_, kDataPath, "CTL", "A", 12, 3, 3);
  EXPECT_EQ(again.ReadSample(4).sampleDate, "03-14-1991");
  EXPECT_EQ(again.ReadSample(4).blocks[2].reading[4], 4.0f + 4.0f + 20.0f);
  EXPECT_EQ(again.ReadHeader().headerValue1, "LINE 3    ");
}

TEST_F(DatabaseFiles, CapabilityFileOfThreeCharacteristics) {
  SampleFile f = SampleFile::Open(files_, kDataPath, "CAP", "A", 2, 1, 3, FileMode::kReadWrite);
  ASSERT_EQ(f.record_length(), 35);
  f.AppendRecord(EncodeSampleHeader({"A", "B", "C", ""}, 35));
  f.AppendRecord(EncodeStudyRecord({"04-02-1991", "13:10", "CAPABILITY OF LINE 2", ""}, 35));
  EXPECT_EQ(f.SampleCount(), 0);
  SampleRecord s;
  s.blocks = {CharBlock::Taken({1.5f}), CharBlock::Taken({2.5f}), CharBlock::Skipped()};
  f.AppendSample(s, 1);
  EXPECT_EQ(f.SampleCount(), 1);
  EXPECT_EQ(f.ReadStudyRecord().studyComment, "CAPABILITY OF LINE 2");
  EXPECT_EQ(f.ReadSample(1).blocks[1].reading[0], 2.5f);
  f.Close();
  const std::string bytes = HostBytes("C:\\SPC\\CAPDATA\\A\\CAP-2.1");
  ASSERT_EQ(bytes.size(), 105u);
  EXPECT_EQ(bytes.substr(70 + 6, 1), "T");  // sample 1 is record 3, characteristic 2 at byte 6
  EXPECT_EQ(GetSingle(bytes, 70 + 7), 2.5f);
}

// Files whose length is not a whole number of records (made elsewhere): the count rounds with
// halves to even, the next sample goes directly after the counted records, and reading leaves the
// file as it was.
TEST_F(DatabaseFiles, RecordCountRoundsAndAppendFollowsTheCountedRecords) {
  struct Case {
    std::size_t length;
    int records;
  };
  const Case cases[] = {{0, 0}, {49, 0}, {50, 0}, {51, 1}, {150, 2}, {250, 2}, {251, 3}, {350, 4}};
  for (const Case& c : cases) {
    const std::string name = ProductLibraryName(kDataPath, "CTL", "A");
    PutHostBytes(name, std::string(c.length, 'x'));
    ProductLibrary lib = ProductLibrary::Open(files_, kDataPath, "CTL", "A");
    EXPECT_EQ(lib.RecordCount(), c.records) << c.length << " bytes";
    lib.Read(1);
    lib.Close();
    EXPECT_EQ(HostBytes(name).size(), c.length) << "a read never repairs the file";
  }

  // 100-byte "samples" of a product with two characteristics: 150 bytes count as 2 records.
  const std::string name = SampleFileName(kDataPath, "CTL", "A", 1, 1);
  PutHostBytes(name, std::string(150, 'x'));
  SampleFile f = SampleFile::Open(files_, kDataPath, "CTL", "A", 1, 1, 2, FileMode::kReadWrite);
  ASSERT_EQ(f.record_length(), 100);
  f.AppendSample(Sample("05-01-1991", 1, 2, 2), 2);
  f.Close();
  std::string bytes = HostBytes(name);
  ASSERT_EQ(bytes.size(), 300u);
  EXPECT_EQ(bytes.substr(150, 50), std::string(50, '\0'));
  EXPECT_EQ(bytes.substr(200, 10), "05-01-1991");

  PutHostBytes(name, std::string(250, 'x'));
  f = SampleFile::Open(files_, kDataPath, "CTL", "A", 1, 1, 2, FileMode::kReadWrite);
  f.AppendSample(Sample("05-02-1991", 1, 2, 2), 2);
  f.Close();
  bytes = HostBytes(name);
  ASSERT_EQ(bytes.size(), 300u);
  EXPECT_EQ(bytes.substr(200, 10), "05-02-1991");
}

TEST_F(DatabaseFiles, DeletedStudyAndEmptyFiles) {
  SampleFile f = SampleFile::Open(files_, kDataPath, "CTL", "A", 3, 2, 1, FileMode::kReadWrite);
  EXPECT_EQ(f.SampleCount(), 0);
  EXPECT_FALSE(f.IsDeleted());
  const SampleRecord beyond = f.ReadSample(5);
  EXPECT_EQ(beyond.blocks[0].charFlag, '\0');
  f.AppendRecord(EncodeSampleHeader({}, 75));
  f.AppendSample(Sample("DLT", 1, 1, 2), 2);
  EXPECT_TRUE(f.IsDeleted());
}

// A disk that fills up before the record is written: the file keeps its whole records, those
// appended before stay, and a retry appends the record again.
TEST_F(DatabaseFiles, DiskFullAppendLeavesWholeRecordsAndRetrySucceeds) {
  SampleFile f = SampleFile::Open(files_, kDataPath, "CTL", "A", 4, 1, 2, FileMode::kReadWrite);
  f.AppendRecord(EncodeSampleHeader({"H", "", "", ""}, 100));
  f.AppendSample(Sample("06-01-1991", 1, 2, 3), 3);
  f.AppendSample(Sample("06-02-1991", 2, 2, 3), 3);
  files_.SetFaultHook(
      [](FileOp op, const std::string&) { return op == FileOp::kWrite ? ENOSPC : 0; });
  try {
    f.AppendSample(Sample("06-03-1991", 3, 2, 3), 3);
    FAIL() << "the append should fail";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kDiskFull);
  }
  EXPECT_EQ(f.file().Length(), 300);
  EXPECT_EQ(f.SampleCount(), 2);
  files_.SetFaultHook({});
  f.AppendSample(Sample("06-03-1991", 3, 2, 3), 3);
  EXPECT_EQ(f.SampleCount(), 3);
  EXPECT_EQ(f.ReadSample(3).sampleDate, "06-03-1991");
}

// Restores the file size limit and the SIGXFSZ disposition of the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  sighandler_t old_handler_ = SIG_DFL;
  bool ok_ = false;
};

// A disk that fills up in the middle of a record (the write gets part of the record out and
// then fails): the part is cut off again, so the rounded count never takes it for a sample.
TEST_F(DatabaseFiles, AppendCutShortInsideTheRecordIsCutBack) {
  // 150-byte records
  SampleFile f = SampleFile::Open(files_, kDataPath, "CTL", "A", 5, 1, 4, FileMode::kReadWrite);
  f.AppendRecord(EncodeSampleHeader({"H", "", "", ""}, 150));
  f.AppendSample(Sample("07-01-1991", 1, 4, 4), 4);
  ASSERT_EQ(f.file().Length(), 300);
  {
    FileSizeLimit limit(300 + 120);  // 120 of the next 150 bytes fit
    ASSERT_TRUE(limit.ok());
    try {
      f.AppendSample(Sample("07-02-1991", 2, 4, 4), 4);
      ADD_FAILURE() << "the append should fail";
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), err::kDiskFull);
    }
  }
  EXPECT_EQ(f.file().Length(), 300);
  EXPECT_EQ(f.SampleCount(), 1);
  f.AppendSample(Sample("07-02-1991", 2, 4, 4), 4);
  EXPECT_EQ(f.file().Length(), 450);
}

TEST_F(DatabaseFiles, CompanionFileFilledFromTheStartWhenItWasEmpty) {
  MaintainCompanionFile(files_, kDataPath, "CTL", "C", 7, 10, 3, 5);
  const std::string bytes = HostBytes("C:\\SPC\\CTLDATA\\C\\CTLX-7.10");
  ASSERT_EQ(bytes.size(), 5u * 45);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(bytes.substr(45 * k, 45), "N" + std::string(40, ' ') + std::string(4, '\0'))
        << "record " << k + 1;
  }
}

TEST_F(DatabaseFiles, CompanionFileKeepsExistingRecordsAndTheirLastFourBytes) {
  const std::string name = CompanionFileName(kDataPath, "CTL", "A", 1, 1);
  const std::string r1 = "Y" + PadRight("CHECKED BY QA", 40) + "abcd";
  const std::string r2 = "Y" + PadRight("", 40) + "efgh";
  const std::string r3 = "Q" + PadRight("OTHER PROGRAM", 40) + "ijkl";
  PutHostBytes(name, r1 + r2 + r3);
  MaintainCompanionFile(files_, kDataPath, "CTL", "A", 1, 1, 2, 4);
  const std::string bytes = HostBytes(name);
  ASSERT_EQ(bytes.size(), 4u * 45);
  EXPECT_EQ(bytes.substr(0, 90), r1 + r2);
  EXPECT_EQ(bytes.substr(90, 45), "N" + std::string(40, ' ') + "ijkl");
  EXPECT_EQ(bytes.substr(135, 45), "N" + std::string(40, ' ') + std::string(4, '\0'));
}

TEST_F(DatabaseFiles, CompanionUpdateRetriedAfterAFailureGoesOnWhereItStopped) {
  int writes = 0;
  files_.SetFaultHook([&writes](FileOp op, const std::string&) {
    return op == FileOp::kWrite && ++writes == 3 ? EIO : 0;
  });
  CompanionUpdate update(4, 6);
  EXPECT_THROW(update.Run(files_, kDataPath, "CTL", "A", 2, 1), SystemError);
  EXPECT_FALSE(update.done());
  update.Run(files_, kDataPath, "CTL", "A", 2, 1);  // the retry
  EXPECT_TRUE(update.done());
  const std::string bytes = HostBytes(CompanionFileName(kDataPath, "CTL", "A", 2, 1));
  ASSERT_EQ(bytes.size(), 6u * 45);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(bytes[45 * k], 'N') << "record " << k + 1;
}

TEST_F(DatabaseFiles, VolumeLabelFileGetsTenBlankRecordsAndJReadsRecordTen) {
  EXPECT_EQ(VolumeLabelLookup(files_, kDataPath, "CTL", "A"), std::string(20, ' '));
  EXPECT_EQ(HostBytes("C:\\SPC\\CTLDATA\\Vol-LBL"), std::string(200, ' '));

  std::string labels;
  for (char v = 'A'; v <= 'J'; ++v) labels += PadRight(std::string("VOLUME ") + v, 20);
  PutHostBytes("C:\\SPC\\CTLDATA\\Vol-LBL", labels);
  EXPECT_EQ(VolumeLabelLookup(files_, kDataPath, "CTL", "J"), PadRight("VOLUME J", 20));
  EXPECT_EQ(VolumeLabelLookup(files_, kDataPath, "CTL", "C"), PadRight("VOLUME C", 20));
  EXPECT_EQ(VolumeLabelRecord("J"), 10);
}

// The ten blank records go out in one write: a failing write, or one cut short by the file-size
// limit after 60 bytes, leaves no records, and the retry fills the file.
TEST_F(DatabaseFiles, VolumeLabelInitialisationIsOneWriteOfAllOrNothing) {
  const std::string name = "C:\\SPC\\CTLDATA\\Vol-LBL";
  int writes = 0;
  files_.SetFaultHook([&writes](FileOp op, const std::string&) {
    if (op == FileOp::kWrite) ++writes;
    return op == FileOp::kWrite && writes == 1 ? ENOSPC : 0;
  });
  EXPECT_THROW(VolumeLabelLookup(files_, kDataPath, "CTL", "B"), SystemError);
  EXPECT_EQ(HostBytes(name).size(), 0u);
  EXPECT_EQ(VolumeLabelLookup(files_, kDataPath, "CTL", "B"), std::string(20, ' '));
  EXPECT_EQ(writes, 2) << "one write for the ten records";
  EXPECT_EQ(HostBytes(name), std::string(200, ' '));
  files_.SetFaultHook({});

  fs::remove(files_.Resolve(name));
  {
    FileSizeLimit limit(60);
    ASSERT_TRUE(limit.ok());
    try {
      VolumeLabelLookup(files_, kDataPath, "CTL", "B");
      ADD_FAILURE() << "the lookup should fail";
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), err::kDiskFull);
    }
  }
  EXPECT_EQ(HostBytes(name).size(), 0u);
  EXPECT_EQ(VolumeLabelLookup(files_, kDataPath, "CTL", "B"), std::string(20, ' '));
  EXPECT_EQ(HostBytes(name).size(), 200u);
}

// A Vol-LBL that holds records (here three, as a program killed part way used to leave it) is
// read and never written: it is opened for reading only, and a record beyond its end (or the
// part of one) is a blank label.
TEST_F(DatabaseFiles, ShortVolumeLabelFileIsReadOnlyAndMissingRecordsAreBlank) {
  const std::string name = "C:\\SPC\\CTLDATA\\Vol-LBL";
  const std::string three =
      PadRight("PLANT 1", 20) + PadRight("PLANT 2", 20) + PadRight("PLANT 3", 20);
  files_.SetFaultHook([](FileOp op, const std::string&) {
    return op == FileOp::kOpenForWriting || op == FileOp::kWrite ? EROFS : 0;
  });
  struct Case {
    std::string file;
    std::string volume;
    std::string label;
  };
  // clang-format off
  const Case cases[] = {
      {three, "A", PadRight("PLANT 1", 20)},
      {three, "C", PadRight("PLANT 3", 20)},
      {three, "D", std::string(20, ' ')},
      {three, "J", std::string(20, ' ')},
      {three + "PLANT 4", "D", PadRight("PLANT 4", 20)},  // 67 bytes: record 4 is cut short
  };
  // clang-format on
  for (const Case& c : cases) {
    PutHostBytes(name, c.file);
    EXPECT_EQ(VolumeLabelLookup(files_, kDataPath, "CTL", c.volume), c.label) << c.volume;
    EXPECT_EQ(ReadVolumeLabel(files_, kDataPath, "CTL", c.volume), c.label) << c.volume;
    EXPECT_EQ(HostBytes(name), c.file);
  }
  // An empty file must be filled, which a database that may not be written refuses.
  PutHostBytes(name, "");
  try {
    VolumeLabelLookup(files_, kDataPath, "CTL", "A");
    ADD_FAILURE() << "an empty Vol-LBL on a write-protected disk";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kPermissionDenied);
  }
  EXPECT_EQ(ReadVolumeLabel(files_, kDataPath, "CTL", "A"), std::string(20, ' '));
  EXPECT_EQ(HostBytes(name), "");
}

// A product record's charCount forms the sample record length: 0 or below forms none and is
// refused with its own error number; above 10 it is cut to 10, the most a product has.
TEST_F(DatabaseFiles, DamagedCharCountIsRefusedOrCutToTen) {
  struct Case {
    int charCount;
    int control_length;  // 0: refused
    int capability_length;
  };
  const Case cases[] = {{-32768, 0, 0}, {-3, 0, 0},    {0, 0, 0},       {1, 75, 35},
                        {10, 300, 51},  {11, 300, 51}, {32767, 300, 51}};
  for (const Case& c : cases) {
    for (const char* type : {"CTL", "CAP"}) {
      const int length = std::string(type) == "CTL" ? c.control_length : c.capability_length;
      try {
        SampleFile f = SampleFile::Open(files_, kDataPath, type, "A", 9, 1, c.charCount);
        EXPECT_EQ(f.record_length(), length) << type << " " << c.charCount;
        EXPECT_EQ(f.charCount(), std::min(c.charCount, kMaxCharCount));
        EXPECT_EQ(f.ReadSample(1).blocks.size(), static_cast<std::size_t>(f.charCount()));
      } catch (const SystemError& e) {
        EXPECT_EQ(length, 0) << type << " " << c.charCount << ": " << e.what();
        EXPECT_EQ(e.number(), err::kBadRecordLength);
        EXPECT_NE(std::string(e.what()).find(std::to_string(c.charCount)), std::string::npos);
      }
    }
  }
  // The codecs take a count outside 0 ... 10 within it, whatever a caller hands them.
  EXPECT_EQ(DecodeSampleRecord(std::string(75, 'x'), SampleLayout::kControl, -5).blocks.size(), 0u);
  EXPECT_EQ(DecodeSampleRecord("", SampleLayout::kControl, 1000).blocks.size(), 10u);
  EXPECT_EQ(EncodeSampleRecord({}, SampleLayout::kCapability, 1000, 1).size(), 51u);
}

}  // namespace
}  // namespace tv
