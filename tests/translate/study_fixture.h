// The study TRANSLATE's end-to-end tests run on: product 1, study 1 of volume A in a fresh work
// directory, its samples, the shared state that names it, and a run of TRANSLATE with a key script.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/shared_state.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/study_fixture.h"
#include "translate/translate.h"

namespace tv::translate_test {

/// One stored sample: date, time, comment, then per characteristic its flag and its readings.
struct StoredSample {
  std::string date, time, comment;
  std::string flags;
  std::vector<std::vector<float>> readings;
};

class StudyFixture : public ::testing::Test {
 public:
  /// Writes the test kit's study of the type: product "SHAFT 40-118" with the characteristics and
  /// subgroup size, its study 1 of `samples` samples, and the shared state naming it (the panel's
  /// texts, the study's samples as the range, a colour display), with the programs TRANSLATE
  /// starts.
  void WriteStudy(const std::string& type, std::vector<testkit::TestChar> chars, int n,
                  int samples) {
    type_ = type;
    study.studyType = type;
    study.partNo = "SHAFT 40-118";
    study.chars = std::move(chars);
    study.subgroupSize = n;
    study.samples = samples;
    study.Write(dir);
    testkit::WriteStandardSetup(dir);
    st = study.State();
    for (const char* program : {"SPCHUB", "CHARTHUB", "MOVEHUB"}) dir.MakeProgram(program);
  }
  /// Characteristics "CHAR 1" ... with the kit's display format.
  static std::vector<testkit::TestChar> Chars(int count) {
    std::vector<testkit::TestChar> chars;
    for (int c = 1; c <= count; ++c) chars.push_back({"CHAR " + std::to_string(c)});
    return chars;
  }
  /// Appends samples to the study; the range becomes the whole study.
  void AppendSamples(const std::vector<StoredSample>& rows) {
    Settings settings = Settings::FromValues({});
    FileSystem files(settings);
    SampleFile f = SampleFile::Open(files, dir.path() + "/", type_, "A", 1, 1, st.charCount,
                                    FileMode::kReadWrite);
    for (const StoredSample& row : rows) {
      SampleRecord s;
      s.sampleDate = row.date;
      s.sampleTime = row.time;
      s.sampleComment = row.comment;
      for (int c = 0; c < st.charCount; ++c) {
        CharBlock b = CharBlock::Taken(row.readings[static_cast<std::size_t>(c)]);
        b.charFlag = row.flags[static_cast<std::size_t>(c)];
        s.blocks.push_back(b);
      }
      f.AppendSample(s, st.subgroupSize);
    }
    st.lastSampleNo = static_cast<std::int16_t>(f.SampleCount());
    f.Close();
  }
  /// Runs TRANSLATE with the shared state.
  testkit::RunResult Run(const std::string& keys,
                         const std::function<void(Platform&)>& prepare = {}) {
    dir.Write("TVSTATE.DAT", EncodeSharedState(st));
    return dir.Run(translate::Run, keys, {"TVSTATE.DAT"}, prepare);
  }
  std::string SampleFileName() const { return type_ + "DATA/A/" + type_ + "-1.1"; }
  /// The samples of the study as the database reads them.
  std::vector<SampleRecord> Samples() const {
    Settings settings = Settings::FromValues({});
    FileSystem files(settings);
    SampleFile f = SampleFile::Open(files, dir.path() + "/", type_, "A", 1, 1, st.charCount);
    std::vector<SampleRecord> samples;
    for (std::int64_t k = 1; k <= f.SampleCount(); ++k) samples.push_back(f.ReadSample(k));
    return samples;
  }

  testkit::WorkDir dir;
  testkit::StudyFixture study;
  SharedState st;
  std::string type_;
};

/// Row r of a snapshot with each character as one byte (the frame and fill characters as "?"), so
/// that a position in it is the screen column minus 1.
inline std::string Cols(const Snapshot& snap, int r) {
  std::string row;
  for (unsigned char c : testkit::RunResult::Row(snap, r)) {
    if ((c & 0xC0) == 0x80) continue;
    row.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return row;
}

}  // namespace tv::translate_test
