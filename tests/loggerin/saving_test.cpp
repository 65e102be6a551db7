// LOGGERIN's saving and hand-back: the records appended, the companion file, skipped
// characteristics, capability studies, a full disk, the studies that cannot take samples, and the
// shared state handed to the data-entry program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include "foundation/database_records.h"
#include "foundation/format.h"
#include "foundation/study.h"
#include "loggerin/transfer.h"
#include "tests/loggerin/loggerin_run.h"

namespace tv::loggerin {
namespace {

using test::Items;
using test::LoggerinFixture;
using test::LoggerRun;
using test::Row;
using testkit::FindSnapshot;

// Fails the writes to one file with an errno after the first `allowed` of them.
struct WriteFault {
  // Matched as a substring of the path: "CTL-1.1" hits the sample file but not the companion file,
  // whose name holds "CTLX-1.1", so either of the two can be made to fail alone.
  std::string file_part;
  int allowed;
  int errno_value = ENOSPC;
  int writes = 0;
  // The hook keeps a pointer to this object, so the WriteFault must outlive the run that uses it.
  FaultHook hook() {
    return [this](FileOp op, const std::string& path) {
      if (op != FileOp::kWrite || path.find(file_part) == std::string::npos) return 0;
      // Once the allowance is used up the failure stays: with allowed = 3, writes 1 to 3 return 0
      // and the fourth and later ones return the errno. A test that needs the fault to clear wraps
      // this hook in another.
      return ++writes > allowed ? errno_value : 0;
    };
  }
};

// A control study with 20 samples, subgroups of four and three samples to save: records 22 to
// 24 are appended with one date and time, companion records 21 to 23 (after 1 to 20 when the
// companion file was empty).
TEST(SaveControl, AppendsAfterTheExistingSamplesAndKeepsTheCompanionFile) {
  for (int companion : {20, 0}) {
    LoggerinFixture f;
    f.study.subgroupSize = 4;
    f.study.existingSamples = 20;
    f.study.companionRecords = companion;
    // Thirteen readings in fours make three complete samples with one left over; channel 2 gives
    // exactly three.
    f.logger.readings[1] = Items(13, 1.0, 0.5);
    f.logger.readings[2] = Items(12, 2.0, 0.25);
    f.WriteStudy();
    const std::string before = f.dir.Read(f.SampleFilePath());
    LoggerRun r = f.Run("1<Enter>2<Enter><Enter><Enter>");
    ASSERT_EQ(f.SampleRecordCount(), 24) << companion;
    EXPECT_EQ(f.dir.Read(f.SampleFilePath()).substr(0, before.size()), before);
    // clang-format off
    for (int k = 21; k <= 23; ++k) {
      SampleRecord s = f.Sample(k);
      EXPECT_EQ(s.sampleDate, "03-15-1991") << k;
      EXPECT_EQ(s.sampleTime, "10:30") << k;
      EXPECT_EQ(s.sampleComment, std::string(20, ' ')) << k;
    }
    // clang-format on
    EXPECT_EQ(f.Sample(23).blocks[0].reading[3], 6.5f);  // reading 12 of channel 1
    const std::string comp = f.dir.Read(f.CompanionFilePath());
    // A companion record is 45 bytes: the mark, 40 characters of text and four more. The file has
    // no header, so record k belongs to sample k and starts at byte (k - 1) x 45.
    ASSERT_EQ(comp.size(), 23u * 45u) << companion;
    // clang-format off
    for (int k = 1; k <= 23; ++k) {
      const std::string rec = comp.substr(static_cast<std::size_t>(k - 1) * 45, 45);
      if (k <= companion) {
        EXPECT_EQ(rec, "Y" + std::string(40, 'x') + "KEEP") << k;
      } else {
        EXPECT_EQ(rec.substr(0, 41), "N" + std::string(40, ' ')) << k;
      }
    }
    // clang-format on
    const Snapshot* save = FindSnapshot(r.run, "NO. OF SAMPLES:");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(Row(*save, 9).substr(48, 19), "NO. OF SAMPLES:  20");
  }
}

TEST(SaveControl, NothingToSaveOnlyFillsAnEmptyCompanionFile) {
  for (int companion : {0, 3}) {
    LoggerinFixture f;
    f.study.existingSamples = 3;
    f.study.companionRecords = companion;
    // Two readings fall short of the default subgroup of five and channel 2 has none, so no sample
    // is complete and the sample file keeps its header and three samples.
    f.logger.readings[1] = Items(2);
    f.WriteStudy();
    f.Run("1<Enter>2<Enter><Enter><Enter>");
    EXPECT_EQ(f.SampleRecordCount(), 4) << companion;
    // Both cases end at three by different ways: the empty file is filled up for the old samples,
    // the full one gains nothing.
    EXPECT_EQ(f.CompanionRecordCount(), 3) << companion;
  }
}

// A companion file shorter than the study (a kill or a full disk before) gets the missing records
// first, so the new samples' records follow without a hole, and a record of zero bytes among the
// old ones is repaired once; the other old records keep their bytes.
TEST(SaveControl, MissingAndZeroCompanionRecordsAreFilledBeforeTheNewOnes) {
  LoggerinFixture f;
  f.study.subgroupSize = 2;
  f.study.existingSamples = 6;
  f.study.companionRecords = 3;
  f.logger.readings[1] = Items(4);
  f.logger.readings[2] = Items(4);
  f.WriteStudy();
  std::string comp = f.dir.Read(f.CompanionFilePath());
  comp.replace(kCompanionRecordLength, kCompanionRecordLength,
               std::string(kCompanionRecordLength, '\0'));
  f.dir.Write(f.CompanionFilePath(), comp);
  f.Run("1<Enter>2<Enter><Enter><Enter>");
  ASSERT_EQ(f.SampleRecordCount(), 1 + 6 + 2);
  const std::string after = f.dir.Read(f.CompanionFilePath());
  ASSERT_EQ(after.size(), 8u * kCompanionRecordLength);
  const std::string keep = "Y" + std::string(40, 'x') + "KEEP";
  const std::string blank = "N" + std::string(40, ' ');
  // clang-format off
  for (int k = 1; k <= 8; ++k) {
    const std::string rec = after.substr(static_cast<std::size_t>((k - 1) * kCompanionRecordLength), kCompanionRecordLength);
    if (k == 1 || k == 3)
      EXPECT_EQ(rec, keep) << k;
    else
      EXPECT_EQ(rec.substr(0, 41), blank) << k;
  }
  // clang-format on
}

// A database file of the study that is a symbolic link (to a file, or dangling) is refused at the
// start (75, one key ends LOGGERIN), before any transfer: nothing is written through it and no
// target is made.
TEST(Refusal, DatabaseFileThatIsALinkIsRefusedAtStart) {
  // clang-format off
  struct Case {
    const char* name;
    std::string file;  // relative to the work directory
    bool dangling;
  } cases[] = {
      {"sample file", "CTLDATA/A/CTL-1.1", false},
      {"sample file, dangling", "CTLDATA/A/CTL-1.1", true},
      {"companion file", "CTLDATA/A/CTLX-1.1", false},
      {"companion file, dangling", "CTLDATA/A/CTLX-1.1", true},
      {"characteristic file", "CTLDATA/A/CTL-1", false},
      {"product library, dangling", "CTLDATA/CTL-LIB.A", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggerinFixture f;
    f.study.existingSamples = 2;
    f.WriteStudy();
    const std::string target = f.dir.path() + "/OUTSIDE.DAT";
    if (!c.dangling) f.dir.Write("OUTSIDE.DAT", f.dir.Read(c.file));
    const std::string before = c.dangling ? "" : f.dir.Read("OUTSIDE.DAT");
    const std::string link = f.dir.path() + "/" + c.file;
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    LoggerRun r = f.Run("<Enter>1<Enter>2<Enter><Enter><Enter>");
    EXPECT_TRUE(r.commands.empty());
    EXPECT_TRUE(r.run.starts.empty());
    EXPECT_EQ(r.run.exit_code, kExitError);
    EXPECT_NE(FindSnapshot(r.run, "SYSTEM ERROR #  75  AT LINE #  6001"), nullptr)
        << r.run.last_text();
    if (c.dangling)
      EXPECT_FALSE(f.dir.Exists("OUTSIDE.DAT"));
    else
      EXPECT_EQ(f.dir.Read("OUTSIDE.DAT"), before);
  }
}

TEST(SaveControl, SkippedCharacteristicHoldsSAndNoValue) {
  LoggerinFixture f;
  f.study.subgroupSize = 5;
  f.logger.readings[3] = Items(5);
  f.WriteStudy();
  LoggerRun r = f.Run("0<Enter>3<Enter><Enter><Enter>");
  EXPECT_EQ(r.commands, (std::vector<std::string>{"S1A0001", "S1C1000"}));
  ASSERT_EQ(f.SampleRecordCount(), 2);
  SampleRecord s = f.Sample(1);
  EXPECT_EQ(s.blocks[0].charFlag, 'S');
  for (int j = 0; j < 5; ++j)
    EXPECT_TRUE(IsNoValue(s.blocks[0].reading[static_cast<std::size_t>(j)])) << j;
  EXPECT_TRUE(s.blocks[0].SlotIsBlank(6));
  EXPECT_EQ(s.blocks[1].charFlag, 'T');
  EXPECT_EQ(s.blocks[1].reading[4], 10.004f);
}

TEST(SaveCapability, OneReadingPerSampleAndNoCompanionFile) {
  LoggerinFixture f;
  f.study.type = "CAP";
  f.study.subgroupSize = 1;
  f.study.existingSamples = 2;
  f.study.chars = {{"BORE", 2, 0.5f, 2.0f}, {"DEPTH", 1}};
  // The smaller count decides: three BORE readings and two DEPTH readings give two samples, and
  // +0003.333 is dropped.
  f.logger.readings[2] = {"+0001.250", "+0002.000", "+0003.333"};
  f.logger.readings[5] = {"+0010.040", "+0010.060"};
  f.WriteStudy();
  LoggerRun r = f.Run("2<Enter>5<Enter><Enter><Enter>");
  // Two records stand before the samples of a capability study, the header and the study record;
  // then come two old samples and two new ones.
  ASSERT_EQ(f.SampleRecordCount(), 2 + 2 + 2);
  // The factor is applied before the offset: 1.25 x 2 + 0.5 = 3.0, where adding first would give
  // 3.5. DEPTH has neither and is only rounded to one decimal, 10.04 to 10.0 and 10.06 to 10.1.
  EXPECT_EQ(f.Sample(3).blocks[0].reading[0], 3.0f);
  EXPECT_EQ(f.Sample(3).blocks[1].reading[0], 10.0f);
  EXPECT_EQ(f.Sample(4).blocks[0].reading[0], 4.5f);
  EXPECT_EQ(f.Sample(4).blocks[1].reading[0], 10.1f);
  EXPECT_FALSE(f.dir.Exists(f.CompanionFilePath()));
  EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINSPREAD TVSTATE.DAT"});
  const SharedState st = f.HandedOn();
  EXPECT_EQ(st.sampleDates[1], "02-01-1991");
  EXPECT_EQ(st.sampleTimes[1], "08:15");
  EXPECT_EQ(st.sampleComments[1], "FIRST ARTICLE       ");
}

TEST(HandBack, SharedStateCarriesTheProductStudyAndLastCharacteristic) {
  LoggerinFixture f;
  f.study.subgroupSize = 3;
  f.study.chars = {{"DIAMETER", 2}, {"LENGTH", 1, 0.25f, 2.0f}};
  f.WriteStudy();
  LoggerRun r = f.Run("<F2>");
  ASSERT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
  const SharedState st = f.HandedOn();
  SharedState expected = f.StartState();
  expected.partNo = "SHAFT 12        ";
  expected.partId = "ID-1    ";
  expected.headerCaption1 = "MACHINE   ";
  expected.headerCaption2 = "          ";
  expected.headerCaption3 = "          ";
  expected.headerValue1 = "LATHE 4   ";
  expected.headerValue2 = "KIM       ";
  expected.headerValue3 = "NIGHT     ";
  expected.charCount = 2;
  expected.charNo = 3;
  expected.studyCount = 1;
  expected.sigmaMethod = " ";
  expected.exclusionSwitch = "F";
  expected.historyWindow = 30;
  expected.subgroupSize = 3;
  expected.charName = "LENGTH         ";
  expected.units = "MM        ";
  expected.specNominal = 11.0f;
  expected.specUpper = 1.5f;
  expected.specLower = 1.5f;
  expected.intDigits = 2;
  expected.decimals = 1;
  expected.readingOffset = 0.25f;
  expected.readingFactor = 2.0f;
  expected.storedLcl = 11.5f;
  expected.storedUcl = 12.5f;
  expected.storedRangeUcl = 1.25f;
  EXPECT_TRUE(st == expected);
  EXPECT_EQ(st.further, "OUTSIDE");
  EXPECT_EQ(st.runOption, 77);
  EXPECT_EQ(Row(r.run.final_screen, 12).substr(34, 11), "PLEASE WAIT");
  EXPECT_EQ(Row(r.run.final_screen, 14).substr(29, 21), "LOADING ENTRY PROGRAM");
  // The product values come from the library, not from the state received: stale ones are
  // replaced and the same state is handed on.
  SharedState stale = f.StartState();
  stale.partNo = "AS RECEIVED";
  stale.partId = "OLD";
  stale.headerValue2 = "DAY";
  stale.charCount = 4;
  stale.subgroupSize = 4;
  stale.studyCount = 9;
  f.dir.Write(kSharedStateFileName, EncodeSharedState(stale));
  LoggerRun again = f.RunChain({{"LOGGERIN", loggerin::Run}}, "", "<F2>");
  ASSERT_EQ(again.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
  EXPECT_TRUE(f.HandedOn() == expected);
}

// A full disk while saving: the samples appended so far stay whole, their companion records are
// tried once more, and LOGGERIN ends without the data-entry program. The samples go to the file in
// pieces of whole records (kAppendPieceBytes): 999 samples of one reading take two pieces, and
// the disk fills up at the second.
TEST(DiskFull, DuringTheSamplesKeepsWholeSamplesAndTheirCompanionRecords) {
  LoggerinFixture f;
  f.study.subgroupSize = 1;
  f.study.chars = {{"DIAMETER"}};
  f.study.existingSamples = 4;
  f.logger.readings[1] = Items(999);
  f.WriteStudy();
  const int piece = static_cast<int>(kAppendPieceBytes) / f.RecordLength();
  ASSERT_LT(piece, 999);
  WriteFault fault{"CTL-1.1", 1};
  LoggerRun r = f.Run("1<Enter><Enter><Enter><snap>x<F2><F10>",
                      [&](Platform& p) { p.files.SetFaultHook(fault.hook()); });
  EXPECT_EQ(r.run.exit_code, kExitError);
  EXPECT_TRUE(r.run.starts.empty());
  EXPECT_EQ(f.dir.Read(f.SampleFilePath()).size() % static_cast<std::size_t>(f.RecordLength()), 0u);
  EXPECT_EQ(f.SampleRecordCount(), 1 + 4 + piece);
  const std::string& last = f.logger.readings[1][static_cast<std::size_t>(piece - 1)];
  EXPECT_EQ(f.Sample(4 + piece).blocks[0].reading[0],
            ConvertReading(static_cast<float>(ReadNumber(last)), 0, 1, 3));
  EXPECT_EQ(f.CompanionRecordCount(), 4 + piece);
  const Snapshot* full = FindSnapshot(r.run, "DATA DISK IS FULL. <F10> TO CONTINUE.");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(Row(*full, 25).substr(2, 37), "DATA DISK IS FULL. <F10> TO CONTINUE.");
  EXPECT_EQ(r.run.keys_left, 0u);
}

TEST(DiskFull, DuringTheCompanionFileTriesOnceMoreThenSaysWhatIsMissing) {
  struct Case {
    const char* name;
    int allowed;        // companion writes that succeed
    bool second_fails;  // the try after F10 fails as well
    int companion;      // records at the end
  } cases[] = {{"second try succeeds", 1, false, 5}, {"second try fails too", 1, true, 3}};
  for (const Case& c : cases) {
    LoggerinFixture f;
    f.study.subgroupSize = 2;
    f.study.existingSamples = 2;
    f.logger.readings[1] = Items(6);
    f.logger.readings[2] = Items(6);
    f.WriteStudy();
    // The first new companion record is written and the second fails, which leaves 2 + 1 = 3
    // records until the second try.
    WriteFault fault{"CTLX-1.1", c.allowed};
    bool failed_once = false;
    FaultHook inner = fault.hook();
    // The inner hook goes on failing once its allowance is spent, so this wrapper decides about
    // the second try: the first error passes through, later ones are dropped unless second_fails
    // is set.
    FaultHook hook = [&](FileOp op, const std::string& path) {
      const int e = inner(op, path);
      if (e == 0) return 0;
      if (!failed_once) {
        failed_once = true;
        return e;
      }
      return c.second_fails ? e : 0;
    };
    LoggerRun r = f.Run("1<Enter>2<Enter><Enter><Enter><F10><Enter>",
                        [&](Platform& p) { p.files.SetFaultHook(hook); });
    EXPECT_EQ(r.run.exit_code, kExitError) << c.name;
    EXPECT_TRUE(r.run.starts.empty()) << c.name;
    EXPECT_EQ(f.SampleRecordCount(), 1 + 2 + 3) << c.name;
    EXPECT_EQ(f.CompanionRecordCount(), c.companion) << c.name;
    const Snapshot* line = FindSnapshot(r.run, "SAVED SAMPLES HAVE NO COMPANION RECORDS.");
    EXPECT_EQ(line != nullptr, c.second_fails) << c.name;
    if (line != nullptr) {
      EXPECT_NE(line->text.find(" 2 OF THE 3 SAVED SAMPLES"), std::string::npos);
    }
  }
}

// A write-protected data disk is an error the operator can correct: F10 retries the samples that
// failed (the save's one piece), F2 leaves for the data-entry program with the samples saved so
// far (none) and their companion records.
TEST(SaveErrors, WriteProtectedDiskOffersRetryAndExit) {
  for (bool retry : {true, false}) {
    LoggerinFixture f;
    f.study.subgroupSize = 1;
    f.study.chars = {{"DIAMETER", 3}};
    f.logger.readings[1] = Items(3);
    f.WriteStudy();
    WriteFault fault{"CTL-1.1", 0, EROFS};
    bool fixed = false;
    FaultHook inner = fault.hook();
    FaultHook hook = [&](FileOp op, const std::string& path) {
      return fixed ? 0 : inner(op, path);
    };
    LoggerRun r =
        f.Run(std::string("1<Enter><Enter><Enter>") + (retry ? "<F10>" : "<F2>"), [&](Platform& p) {
          p.files.SetFaultHook([&, hook](FileOp op, const std::string& path) {
            const int e = hook(op, path);
            if (e != 0) fixed = retry;  // the operator corrects the cause before pressing F10
            return e;
          });
        });
    const Snapshot* line =
        FindSnapshot(r.run, "DISK ERROR, CORRECT AND PRESS <F10>  or  <F2> EXIT");
    ASSERT_NE(line, nullptr) << retry;
    EXPECT_EQ(f.SampleRecordCount(), retry ? 4 : 1) << retry;
    EXPECT_EQ(f.CompanionRecordCount(), retry ? 3 : 0) << retry;
    EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"}) << retry;
  }
}

// A study whose sample file lacks the records before the first sample is refused before any
// transfer, as is a product record that cannot describe a sample.
TEST(Refusal, StudiesThatCannotTakeSamples) {
  // clang-format off
  struct Case {
    const char* name;
    std::string type;
    int file_records;  // records left in the sample file; -1: as written
    int char_count;    // -1: as the characteristics
    int subgroup;
    const char* line;
  } cases[] = {
      {"control study without its header", "CTL", 0, -1, 5, "HEADER RECORD"},
      {"capability study with the header only", "CAP", 1, -1, 1, "STUDY RECORD"},
      {"product without characteristics", "CTL", -1, 0, 5, "THE PRODUCT HAS 0 CHARACTERISTICS"},
      {"product with 11 characteristics", "CTL", -1, 11, 5, "THE PRODUCT HAS 11 CHARACTERISTICS"},
      {"sample size 0", "CTL", -1, -1, 0, "SAMPLE SIZE IS 0"},
      {"sample size 7", "CTL", -1, -1, 7, "SAMPLE SIZE IS 7"},
  };
  // clang-format on
  for (const Case& c : cases) {
    LoggerinFixture f;
    f.study.type = c.type;
    f.study.subgroupSize = c.subgroup;
    f.study.charCountOverride = c.char_count;
    f.WriteStudy();
    if (c.file_records >= 0)
      f.dir.Write(f.SampleFilePath(),
                  f.dir.Read(f.SampleFilePath())
                      .substr(0, static_cast<std::size_t>(c.file_records * f.RecordLength())));
    const std::string before = f.dir.Read(f.SampleFilePath());
    LoggerRun r = f.Run("x<Enter><Enter>");
    EXPECT_NE(FindSnapshot(r.run, c.line), nullptr) << c.name;
    EXPECT_TRUE(r.commands.empty()) << c.name;
    EXPECT_EQ(f.dir.Read(f.SampleFilePath()), before) << c.name;
    EXPECT_EQ(r.run.starts.size(), 1u) << c.name;
    EXPECT_EQ(r.run.keys_left, 0u) << c.name;
  }
}

// A product past the end of the library or in a deleted slot is refused before its record
// reaches the shared state: the data-entry program gets the product fields as LOGGERIN got them.
TEST(Refusal, ProductNotInTheLibrary) {
  // clang-format off
  struct Case {
    const char* name;
    int productNo;
    const char* second;
  } cases[] = {
      {"past the end", 70, "(THE LIBRARY ENDS BEFORE IT)."},
      {"a deleted slot", 2, "(ITS SLOT IS FREE: IT WAS DELETED)."},
  };
  // clang-format on
  for (const Case& c : cases) {
    LoggerinFixture f;
    f.study.existingSamples = 2;
    f.WriteStudy();
    f.AppendFreedProduct();
    SharedState st = f.StartState();
    st.productNo = static_cast<std::int16_t>(c.productNo);
    st.partNo = "AS RECEIVED";
    st.charCount = 4;
    st.subgroupSize = 3;
    f.dir.Write(kSharedStateFileName, EncodeSharedState(st));
    LoggerRun r = f.RunChain({{"LOGGERIN", loggerin::Run}}, "", "<Enter>");
    const std::string line = "NO PRODUCT " + std::to_string(c.productNo) + " IN THE LIBRARY";
    const Snapshot* refused = FindSnapshot(r.run, line);
    ASSERT_NE(refused, nullptr) << c.name;
    EXPECT_EQ(Row(*refused, 5).substr(1, line.size()), line) << c.name;
    EXPECT_NE(Row(*refused, 6).find(c.second), std::string::npos) << c.name;
    EXPECT_EQ(FindSnapshot(r.run, "CHARACTERISTICS"), nullptr) << c.name;
    EXPECT_TRUE(r.commands.empty()) << c.name;
    EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"}) << c.name;
    const SharedState out = f.HandedOn();
    EXPECT_EQ(out.partNo, "AS RECEIVED") << c.name;
    EXPECT_EQ(out.charCount, 4) << c.name;
    EXPECT_EQ(out.subgroupSize, 3) << c.name;
    EXPECT_EQ(out.productNo, c.productNo) << c.name;
    EXPECT_EQ(r.run.keys_left, 0u) << c.name;
  }
}

TEST(ChannelScreen, LayoutMatchesGolden) {
  LoggerinFixture f;
  f.study.existingSamples = 7;
  f.WriteStudy();
  LoggerRun r = f.Run("<F2>");
  ASSERT_FALSE(r.run.snapshots.empty());
  EXPECT_EQ(testkit::CompareGolden("loggerin/channel_screen.txt", r.run.snapshots.front().text),
            "");
  // Working colours, the frame in the frame colours, no cursor.
  const std::string& colours = r.run.snapshots.front().colours;
  EXPECT_NE(colours.find(" hidden "), std::string::npos);
}

}  // namespace
}  // namespace tv::loggerin
