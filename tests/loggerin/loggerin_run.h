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
#include "tools/digimatic-sim/simulator.h"

namespace tv::loggerin::test {

/// One characteristic of the test study (the test kit's database fixture writes it).
struct TestChar {
  std::string name;
  int decimals = 3;
  float offset = 0;
  float factor = 1;
};

/// Product 1, study 1 of volume A.
struct TestStudy {
  std::string type = "CTL";
  int subgroupSize = 5;
  std::vector<TestChar> chars = {{"DIAMETER"}, {"LENGTH"}};
  int existingSamples = 0;
  int companionRecords = -1;  ///< records already in the companion file; -1: as many as samples
  int charCountOverride = -1;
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

  /// Writes the study (product library, characteristic file, sample file, companion file).
  void WriteStudy() const;
  /// The shared state LOGGERIN is started with.
  SharedState StartState() const;
  /// Runs LOGGERIN with the simulator and the key script.
  LoggerRun Run(const std::string& keys, const std::function<void(Platform&)>& prepare = {});
  /// Runs a chain of programs from `first` in process with the simulator (LOGGERIN among them).
  LoggerRun RunChain(const std::map<std::string, testkit::Program>& programs, const std::string& first,
                     const std::string& keys, const std::function<void(Platform&)>& prepare = {});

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
inline std::string Row(const Snapshot& snap, int r) { return Utf8ToCp437(testkit::RunResult::Row(snap, r)); }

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
  const int cc = study.charCountOverride >= 0 ? study.charCountOverride : static_cast<int>(study.chars.size());
  return SampleRecordLength(study.type, cc);
}

inline std::string LoggerinFixture::SampleFilePath() const {
  return study.type + "DATA/A/" + study.type + "-1.1";
}

inline std::string LoggerinFixture::CompanionFilePath() const {
  return study.type + "DATA/A/" + study.type + "X-1.1";
}

inline void LoggerinFixture::WriteStudy() const {
  testkit::TestProduct product;
  product.partNo = "SHAFT 12";
  product.subgroupSize = study.subgroupSize;
  product.historyWindow = 30;
  product.exclusionSwitch = "F";
  product.charCountOverride = study.charCountOverride;
  for (const TestChar& tc : study.chars)
    product.chars.push_back({tc.name, 11.5f, 12.5f, 1.25f, tc.decimals, tc.offset, tc.factor});
  testkit::TestStudy s;
  s.header2 = "KIM";
  s.header3 = "NIGHT";
  for (int k = 1; k <= study.existingSamples; ++k) s.samples.push_back({"TTTTTTTTTT", std::vector<float>(6, 12.0f)});
  product.studies.push_back(s);
  testkit::WriteVolume(dir, "A", {product}, study.type);
  // The companion file of a control study, its records marked so that a rewrite shows.
  const int companion = study.companionRecords >= 0 ? study.companionRecords : study.existingSamples;
  if (LayoutOf(study.type) == SampleLayout::kControl) {
    std::string records;
    for (int k = 1; k <= companion; ++k) records += "Y" + std::string(40, 'x') + "KEEP";
    dir.Write(CompanionFilePath(), records);
  }
}

inline SharedState LoggerinFixture::StartState() const {
  SharedState st;
  st.volumeLetter = "A";
  st.productNo = 1;
  st.studyNo = 1;
  st.studyType = study.type;
  st.DataPath = "";
  st.DisplayType = "C";
  st.MonoFlag = "";
  st.CompanyName = "NORTHFIELD";
  st.runOption = 77;
  st.further = "OUTSIDE";
  return st;
}

inline LoggerRun LoggerinFixture::Run(const std::string& keys, const std::function<void(Platform&)>& prepare) {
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
  const std::string bytes = dir.Read(SampleFilePath()).substr(static_cast<std::size_t>((r - 1) * reclen),
                                                              static_cast<std::size_t>(reclen));
  const int cc = study.charCountOverride >= 0 ? study.charCountOverride : static_cast<int>(study.chars.size());
  return DecodeSampleRecord(bytes, layout, cc);
}

inline SharedState LoggerinFixture::HandedOn() const { return DecodeSharedState(dir.Read(kSharedStateFileName)); }

}  // namespace tv::loggerin::test
