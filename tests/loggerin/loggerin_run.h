// LOGGERIN end to end: a study in a work directory, the logger simulator on a pseudo-terminal
// serving in a thread of its own, and LOGGERIN run headless with the shared state and a key
// script. What the run left: the screens, the commands the logger received, the sample and
// companion files, the shared state handed on.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/database_records.h"
#include "foundation/shared_state.h"
#include "loggerin/loggerin.h"
#include "platform/cp437.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/served_logger.h"
#include "tests/testkit/study_fixture.h"
#include "tools/digimatic-sim/simulator.h"

namespace tv::loggerin::test {

/// One characteristic of the test study: its display decimals and the logger's conversion.
struct TestChar {
  std::string name;
  int decimals = 3;
  float offset = 0;
  float factor = 1;
};

/// Product 1, study 1 of volume A: what LOGGERIN's tests vary of the test kit's study fixture.
struct TestStudy {
  std::string type = "CTL";
  int subgroupSize = 5;
  std::vector<TestChar> chars = {{"DIAMETER"}, {"LENGTH"}};
  int existingSamples = 0;
  int companionRecords = -1;   ///< records already in the companion file; -1: as many as samples
  int charCountOverride = -1;  ///< a product record claiming another charCount (ClaimCharCount)
};

/// What a LOGGERIN run left behind.
struct LoggerRun {
  testkit::RunResult run;
  std::vector<std::string> commands;  ///< command lines the logger received
  int hangups = 0;
};

class LoggerinFixture {
 public:
  testkit::WorkDir dir;
  TestStudy study;
  digimatic::SimulatorConfig logger;
  int timeout_ms = 300;
  /// The serial device; empty: the simulator's link.
  std::string device;

  /// The test kit's study fixture of the study: part "SHAFT 12", header values "LATHE 4", "KIM"
  /// and "NIGHT", history window 30 with the exclusion switch "F", characteristics of nominal
  /// 11.0 with stored limits 11.5 ... 12.5 and range limit 1.25.
  testkit::StudyFixture Kit() const;
  /// Writes the study (Kit()), then, for charCountOverride, ClaimCharCount, and for a control
  /// study MarkCompanionRecords (companionRecords, or one record per existing sample).
  void WriteStudy() const;
  /// The shared state LOGGERIN is started with: the kit's state of the study, with a run option
  /// and a following program no program of this chain changes, so that passing them on shows.
  SharedState StartState() const;

  /// Files made inconsistent on purpose after the study is written.
  /// The product record claims n characteristics and the sample file is laid out for n; the
  /// characteristic file keeps the study's own.
  void ClaimCharCount(int n) const;
  /// The companion file becomes n records marked "Y", 40 x "x", "KEEP", so that a rewrite shows.
  void MarkCompanionRecords(int n) const;
  /// A freed product slot (record type "DLT") follows the study's product in the library.
  void AppendFreedProduct() const;
  /// Runs LOGGERIN with the simulator and the key script.
  LoggerRun Run(const std::string& keys, const std::function<void(Platform&)>& prepare = {});
  /// Runs a chain of programs from `first` in process with the simulator (LOGGERIN among them).
  LoggerRun RunChain(const std::map<std::string, testkit::Program>& programs,
                     const std::string& first, const std::string& keys,
                     const std::function<void(Platform&)>& prepare = {});

  std::string SampleFilePath() const;
  std::string CompanionFilePath() const;
  int SampleRecordCount() const;
  int CompanionRecordCount() const;
  /// Sample k (1-based) of the study as stored.
  SampleRecord Sample(int k) const;
  /// The shared state handed on (TVSTATE.DAT).
  SharedState HandedOn() const;
  int RecordLength() const;
};

/// Row r of a snapshot as PC bytes (so that columns count as on the screen).
inline std::string Row(const Snapshot& snap, int r) {
  return Utf8ToCp437(testkit::RunResult::Row(snap, r));
}

/// Readings "+0012.345" style for values start, start + step, ...
std::vector<std::string> Items(int count, double start = 10.0, double step = 0.001);

inline std::vector<std::string> Items(int count, double start, double step) {
  std::vector<std::string> items;
  for (int i = 0; i < count; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%+09.3f", start + step * i);
    items.push_back(text);
  }
  return items;
}

inline int LoggerinFixture::RecordLength() const {
  const int cc =
      study.charCountOverride >= 0 ? study.charCountOverride : static_cast<int>(study.chars.size());
  return SampleRecordLength(study.type, cc);
}

inline std::string LoggerinFixture::SampleFilePath() const { return Kit().SampleFileName(); }

inline std::string LoggerinFixture::CompanionFilePath() const { return Kit().CompanionFileName(); }

inline testkit::StudyFixture LoggerinFixture::Kit() const {
  testkit::StudyFixture kit;
  kit.studyType = study.type;
  kit.partNo = "SHAFT 12";
  kit.subgroupSize = study.subgroupSize;
  kit.samples = study.existingSamples;
  kit.header2 = "KIM";
  kit.header3 = "NIGHT";
  kit.specNominal = 11.0f;
  kit.historyWindow = 30;
  kit.exclusionSwitch = "F";
  kit.chars.clear();
  for (const TestChar& tc : study.chars)
    kit.chars.push_back({tc.name, 11.5f, 12.5f, 1.25f, tc.decimals, tc.offset, tc.factor});
  return kit;
}

inline void LoggerinFixture::WriteStudy() const {
  Kit().Write(dir);
  if (study.charCountOverride >= 0) ClaimCharCount(study.charCountOverride);
  if (LayoutOf(study.type) == SampleLayout::kControl)
    MarkCompanionRecords(study.companionRecords >= 0 ? study.companionRecords
                                                     : study.existingSamples);
}

inline void LoggerinFixture::ClaimCharCount(int n) const {
  const testkit::StudyFixture kit = Kit();
  ProductRecord pr =
      DecodeProductRecord(dir.Read(kit.LibraryName()).substr(0, kProductRecordLength));
  pr.charCount = static_cast<std::int16_t>(n);
  dir.Write(kit.LibraryName(), EncodeProductRecord(pr));
  const SampleLayout layout = LayoutOf(study.type);
  const int L = SampleRecordLength(layout, n);
  std::string bytes = EncodeSampleHeader({kit.header1, kit.header2, kit.header3, ""}, L);
  if (layout == SampleLayout::kCapability)
    bytes += EncodeStudyRecord({"02-01-1991", "08:15", "FIRST ARTICLE", ""}, L);
  for (int k = 1; k <= kit.samples; ++k) {
    SampleRecord s = kit.Sample(k);
    s.blocks.resize(static_cast<std::size_t>(n), s.blocks.front());
    bytes += EncodeSampleRecord(s, layout, n, kit.readings());
  }
  dir.Write(kit.SampleFileName(), bytes);
}

inline void LoggerinFixture::MarkCompanionRecords(int n) const {
  std::string records;
  for (int k = 1; k <= n; ++k) records += "Y" + std::string(40, 'x') + "KEEP";
  dir.Write(CompanionFilePath(), records);
}

inline void LoggerinFixture::AppendFreedProduct() const {
  const testkit::StudyFixture kit = Kit();
  ProductRecord freed;
  freed.recordType = "DLT";
  dir.Write(kit.LibraryName(), dir.Read(kit.LibraryName()) + EncodeProductRecord(freed));
}

inline SharedState LoggerinFixture::StartState() const {
  SharedState st = Kit().State();
  st.runOption = 77;
  st.further = "OUTSIDE";
  return st;
}

inline LoggerRun LoggerinFixture::Run(const std::string& keys,
                                      const std::function<void(Platform&)>& prepare) {
  dir.Write(kSharedStateFileName, EncodeSharedState(StartState()));
  return RunChain({{"LOGGERIN", loggerin::Run}}, "", keys, prepare);
}

inline LoggerRun LoggerinFixture::RunChain(const std::map<std::string, testkit::Program>& programs,
                                           const std::string& first, const std::string& keys,
                                           const std::function<void(Platform&)>& prepare) {
  if (logger.link.empty()) logger.link = dir.path() + "/LOGGER.TTY";
  testkit::ServedLogger served(logger);
  dir.settings["serial_device"] = device.empty() ? served.sim().device() : device;
  dir.settings["serial_timeout_ms"] = std::to_string(timeout_ms);
  dir.settings["record_missing_ok"] = "1";
  LoggerRun out;
  out.run = first.empty() ? dir.Run(loggerin::Run, keys, {kSharedStateFileName}, prepare)
                          : dir.RunChain(programs, first, keys, prepare);
  served.Stop();
  out.commands = served.sim().commands();
  out.hangups = served.sim().hangups();
  return out;
}

inline int LoggerinFixture::SampleRecordCount() const {
  return static_cast<int>(dir.Read(SampleFilePath()).size()) / RecordLength();
}

inline int LoggerinFixture::CompanionRecordCount() const {
  return static_cast<int>(dir.Read(CompanionFilePath()).size()) / kCompanionRecordLength;
}

inline SampleRecord LoggerinFixture::Sample(int k) const {
  const int reclen = RecordLength();
  const SampleLayout layout = LayoutOf(study.type);
  const int r = k + SampleRecordOffset(layout);
  const std::string bytes =
      dir.Read(SampleFilePath())
          .substr(static_cast<std::size_t>((r - 1) * reclen), static_cast<std::size_t>(reclen));
  const int cc =
      study.charCountOverride >= 0 ? study.charCountOverride : static_cast<int>(study.chars.size());
  return DecodeSampleRecord(bytes, layout, cc);
}

inline SharedState LoggerinFixture::HandedOn() const {
  return DecodeSharedState(dir.Read(kSharedStateFileName));
}

}  // namespace tv::loggerin::test
