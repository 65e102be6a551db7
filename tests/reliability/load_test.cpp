// A study grown to the last sample number a study can have, 32,767, by LOGGERIN's saves and
// TRANSLATE's imports: every sample counted exactly, the 32,768th refused by each of them with a
// message and nothing written, the whole study exported (DIF and fixed-length) and charted. The
// study starts a few samples short of the end, written directly, so that the runs stay short.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formplot/formplot.h"
#include "foundation/database_files.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "tests/loggerin/loggerin_run.h"
#include "translate/translate.h"

namespace tv {
namespace {

using loggerin::test::Items;
using loggerin::test::LoggerinFixture;
using testkit::FindSnapshot;

constexpr int kSubgroup = 2;

// A study of two characteristics in subgroups of two with `existing` samples; each logger channel
// sends six readings, three samples.
void Prepare(LoggerinFixture& f, int existing) {
  f.timeout_ms = 100;
  f.study.subgroupSize = kSubgroup;
  f.study.existingSamples = existing;
  f.logger.readings[1] = Items(6, 1.0, 0.125);
  f.logger.readings[2] = Items(6, 2.0, 0.25);
  f.WriteStudy();
  f.dir.WriteSetup({"", "C", "", "TOLVANE WORKS", "X"});
  for (const char* program : {"SPCHUB", "CHARTHUB"}) f.dir.MakeProgram(program);
}

// Channels 1 and 2 for the two characteristics, the transfer, Enter to save.
constexpr const char* kLoggerSave = "1<Enter>2<Enter><Enter><Enter>";

// TRANSLATE on the study with samples 1 to `last` as the current range.
testkit::RunResult Translate(LoggerinFixture& f, int last, const std::string& keys) {
  SharedState st = f.StartState();
  st.partNo = "SHAFT 12";
  st.charCount = 2;
  st.subgroupSize = kSubgroup;
  st.firstSampleNo = 1;
  st.lastSampleNo = static_cast<std::int16_t>(last);
  f.dir.Write("TVSTATE.DAT", EncodeSharedState(st));
  return f.dir.Run(translate::Run, keys, {"TVSTATE.DAT"});
}

// Ten records of a delimited file: date, time, comment, then two readings for each characteristic.
std::string TenRecords() {
  std::string csv;
  for (int k = 1; k <= 10; ++k)
    csv += "\"04-0" + std::to_string(k % 10) + "-1991\",\"11:00\",\"LOT\"," + std::to_string(k) +
           ",2,3,4\r\n";
  return csv;
}
const std::string kImport =
    "5<Enter>LOT.CSV<Enter><Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter><F10>6<Enter>7<"
    "Enter>"
    "<Enter><F2>";

TEST(Load, StudyGrownToTheLastSampleNumberKeepsAnExactCount) {
  LoggerinFixture f;
  Prepare(f, kMaxSamples - 11);
  f.dir.Write("LOT.CSV", TenRecords());
  const int reclen = f.RecordLength();

  // LOGGERIN saves its three samples.
  loggerin::test::LoggerRun saved = f.Run(kLoggerSave);
  EXPECT_EQ(saved.run.keys_left, 0u);
  ASSERT_EQ(f.SampleRecordCount(), 1 + kMaxSamples - 8);
  EXPECT_EQ(f.CompanionRecordCount(), kMaxSamples - 8);

  // TRANSLATE takes eight of the ten records and says why the ninth was not taken.
  testkit::RunResult r = Translate(f, kMaxSamples - 8, kImport);
  EXPECT_NE(FindSnapshot(r, "THE STUDY HOLDS 32767 SAMPLES, SAMPLE   9 NOT TRANSFERRED"), nullptr)
      << r.last_text();
  EXPECT_EQ(r.starts, std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"});
  ASSERT_EQ(f.SampleRecordCount(), 1 + kMaxSamples);
  EXPECT_EQ(f.Sample(kMaxSamples).blocks[0].reading[0], 8.0f);

  // Full: neither program writes a byte more, each says so and lets the operator leave.
  const std::string full = f.dir.Read(f.SampleFilePath());
  EXPECT_EQ(full.size(), static_cast<std::size_t>((1 + kMaxSamples) * reclen));
  r = Translate(f, kMaxSamples, "5<Enter>LOT.CSV<Enter><Enter><F2>");
  EXPECT_NE(FindSnapshot(r, "THE STUDY HOLDS 32767 SAMPLES.   CANNOT PERFORM TRANSFER."), nullptr)
      << r.last_text();
  EXPECT_EQ(r.keys_left, 0u);
  const std::string companion = f.dir.Read(f.CompanionFilePath());
  saved = f.Run("<Enter>");
  EXPECT_NE(FindSnapshot(saved.run, "THE STUDY HOLDS 32767 SAMPLES:"), nullptr)
      << saved.run.last_text();
  EXPECT_EQ(saved.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
  EXPECT_TRUE(saved.commands.empty()) << "no transfer was started";
  EXPECT_EQ(f.dir.Read(f.SampleFilePath()), full);
  EXPECT_EQ(f.dir.Read(f.CompanionFilePath()), companion);

  // The export of all 32,767 samples is whole: every tuple, in order, and the end.
  r = Translate(f, kMaxSamples, "2<Enter>ALL.DIF<Enter><F2>");
  EXPECT_EQ(r.starts, std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"});
  const std::string dif = f.dir.Read("ALL.DIF");
  EXPECT_NE(dif.find("TUPLES\r\n0, 32767 \r\n"), std::string::npos);
  std::size_t tuples = 0;
  for (std::size_t at = dif.find("\r\nBOT\r\n"); at != std::string::npos;
       at = dif.find("\r\nBOT\r\n", at + 1))
    ++tuples;
  EXPECT_EQ(tuples, static_cast<std::size_t>(kMaxSamples));
  // The last tuple is the last import's: readings 8, 2 (flag T), 3, 4.
  const std::size_t last = dif.rfind("\r\nBOT\r\n");
  EXPECT_NE(dif.find(" 1 , 0 \r\nT\r\n 0 , 8 \r\nV\r\n 0 , 2 \r\nV\r\n 1 , 0 \r\nT\r\n 0 , 3 "
                     "\r\nV\r\n 0 , 4 \r\nV\r\n-1 , 0 \r\nEOD\r\n",
                     last),
            std::string::npos);

  // So is the fixed-length export: 32,767 lines of one length, the last the last import's.
  r = Translate(f, kMaxSamples, "4<Enter>ALL.TXT<Enter><F1><F2>");
  EXPECT_EQ(r.starts, std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"});
  const std::string fixed = f.dir.Read("ALL.TXT");
  const std::size_t line_end = fixed.find("\r\n");
  ASSERT_NE(line_end, std::string::npos);
  const std::size_t line = line_end + 2;
  EXPECT_EQ(fixed.size(), line * kMaxSamples);
  std::size_t lines = 0;
  for (std::size_t at = line - 2; at < fixed.size(); at += line)
    lines += fixed.compare(at, 2, "\r\n") == 0;
  EXPECT_EQ(lines, static_cast<std::size_t>(kMaxSamples));
  EXPECT_EQ(fixed.substr(fixed.size() - line, 35),
            PadRight("04-08-1991", 10) + PadRight("11:00", 5) + PadRight("LOT", 20));

  // FORMPLOT charts the study, one chart a characteristic.
  auto programs = std::make_shared<testkit::CapturingPrograms>(f.dir.path());
  r = f.dir.Run(formplot::Run, "1<Enter><F4><F2>Y", {},
                [&](Platform& p) { p.programs = programs.get(); });
  EXPECT_EQ(r.exit_code, kExitOk) << r.last_text();
  EXPECT_EQ(programs->plots.size(), 2u);
}

// A transfer of three samples into a study with room for two: the save prompt says two, and two
// are saved with their companion records.
TEST(Load, LoggerSavesOnlyWhatTheStudyHasRoomFor) {
  LoggerinFixture f;
  Prepare(f, kMaxSamples - 2);
  const loggerin::test::LoggerRun r = f.Run(kLoggerSave);
  EXPECT_NE(FindSnapshot(r.run, "NOTE,   2 SAMPLES WILL BE SAVED"), nullptr) << r.run.last_text();
  EXPECT_EQ(r.run.keys_left, 0u);
  EXPECT_EQ(f.SampleRecordCount(), 1 + kMaxSamples);
  EXPECT_EQ(f.CompanionRecordCount(), kMaxSamples);
  EXPECT_EQ(f.Sample(kMaxSamples).blocks[1].reading[1], 2.75f);
}

// Whatever appends to a sample file, the file takes no sample after the last number: the append is
// refused with error 63 and the file keeps its length, in either layout.
TEST(Load, SampleFileRefusesTheSampleAfterTheLast) {
  for (const char* type : {"CTL", "CAP"}) {
    SCOPED_TRACE(type);
    testkit::WorkDir dir;
    std::filesystem::create_directories(dir.path() + "/" + type + "DATA/A");
    FileSystem files(Settings::FromValues({}));
    SampleFile file =
        SampleFile::Open(files, dir.path() + "/", type, "A", 1, 1, 1, FileMode::kReadWrite);
    const std::int64_t before =
        (LayoutOf(type) == SampleLayout::kControl ? 1 : 2) + kMaxSamples - 1;
    files.OpenRandom(file.file().host_path(), file.record_length())
        .Truncate(before * file.record_length());
    SampleRecord s;
    s.blocks.push_back(CharBlock::Taken({1.0f}));
    ASSERT_FALSE(file.Full());
    file.AppendSample(s, 1);
    EXPECT_EQ(file.SampleCount(), kMaxSamples);
    ASSERT_TRUE(file.Full());
    try {
      file.AppendSample(s, 1);
      ADD_FAILURE() << "appended sample 32768";
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), err::kBadRecordNumber);
    }
    EXPECT_EQ(file.file().Length(), (before + 1) * file.record_length());
  }
}

}  // namespace
}  // namespace tv
