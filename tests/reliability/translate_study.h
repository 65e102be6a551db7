// The study the reliability tests run TRANSLATE on: a control study of one characteristic with
// three samples in subgroups of two (product 1, study 1 of volume A), the shared state naming it,
// the hubs TRANSLATE leaves to, and a run of TRANSLATE in a fresh work directory.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "foundation/database_records.h"
#include "tests/reliability/fault_sweep.h"
#include "tests/testkit/study_fixture.h"
#include "translate/translate.h"

namespace tv::reliability {

/// Samples in the study before a run.
inline constexpr int kStudySamples = 3;

/// The study: the test kit's control study of one characteristic, subgroups of two.
inline testkit::StudyFixture TranslateStudy() {
  testkit::StudyFixture study;
  study.partNo = "SHAFT 40-118";
  study.chars = {{"CHAR 1"}};
  study.subgroupSize = 2;
  study.samples = kStudySamples;
  return study;
}

/// The sample file of the study, relative to the work directory, and its record length.
inline const std::string kStudySampleFile = TranslateStudy().SampleFileName();
inline int StudyRecordLength() { return SampleRecordLength("CTL", 1); }

/// The mapping of an import whose first record holds date, time and comment as texts in fields 1
/// to 3 and the two readings in fields 4 and 5.
inline constexpr const char* kStudyMapping = "1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter>";

struct TranslateOutcome {
  testkit::RunResult run;
  std::map<std::string, std::string> files;  ///< every file of the work directory after the run
};

/// Writes the study and the given files, then runs TRANSLATE with the keys; `prepare` sees the
/// platform first (a fault hook), `before` gets the files as they were before the run.
inline TranslateOutcome RunTranslate(const std::map<std::string, std::string>& files,
                                     const std::string& keys,
                                     const std::function<void(Platform&)>& prepare = {},
                                     std::map<std::string, std::string>* before = nullptr) {
  testkit::WorkDir dir;
  const testkit::StudyFixture study = TranslateStudy();
  study.Write(dir);
  testkit::WriteStandardSetup(dir);
  for (const char* program : {"SPCHUB", "CHARTHUB", "MOVEHUB"}) dir.MakeProgram(program);
  study.WriteState(dir);
  for (const auto& [name, content] : files) dir.Write(name, content);
  if (before != nullptr) *before = FileImage(dir.path());
  TranslateOutcome out;
  out.run = dir.Run(translate::Run, keys, {"TVSTATE.DAT"}, prepare);
  out.files = FileImage(dir.path());
  return out;
}

}  // namespace tv::reliability
