// TRANSLATE's imports and exports with a file operation failing at every point of the run in turn.
// Imports: every database file keeps its old bytes, the sample file grows by whole samples only,
// each the sample the run without a fault appended there, and whatever is missing was shown on the
// screen. Exports: the database is not touched, and the file written is the whole export or the
// screen showed that it failed.
#include <gtest/gtest.h>

#include "tests/reliability/translate_study.h"
#include "translate/export_file.h"

namespace tv {
namespace {

using reliability::FaultAt;
using testkit::RunResult;
using translate::kDiskFullRefusal;

// The import of four samples into a control study of one characteristic with three samples:
// the routine, the file name, the field mapping (or the marking of the places); then the answers
// to a failure: F10 to retry, a key to go on, F2 to leave.
struct Import {
  const char* name;
  const char* routine;
  const char* file;
  std::string content;
  std::string mapping;  ///< the keys from the file name up to the transfer
};

const std::string kAnswers = "<F10><F10><Enter><Enter><F2>";

std::vector<Import> Imports() {
  std::string csv;
  for (int k = 1; k <= 4; ++k) csv += "\"D\",\"T\",\"C\"," + std::to_string(k) + ",0\r\n";
  // The same four rows as a spreadsheet program writes a DIF sheet.
  std::string dif =
      "TABLE\n0,1\n\"sheet\"\nVECTORS\n0,5\n\"\"\nTUPLES\n0,4\n\"\"\nDATA\n0,0\n\"\"\n";
  for (int k = 1; k <= 4; ++k)
    dif +=
        "-1,0\nBOT\n1,0\n\"D\"\n1,0\n\"T\"\n1,0\n\"C\"\n0," + std::to_string(k) + "\nV\n0,0\nV\n";
  dif += "-1,0\nEOD\n";
  // The same readings at places 1 to 3 and 5 to 7 of fixed-length lines; date, time and comment
  // omitted.
  std::string fixed;
  for (int k = 1; k <= 4; ++k) fixed += "  " + std::to_string(k) + "   0\r\n";
  const std::string mapping = std::string("<Enter>") + reliability::kStudyMapping;
  const std::string marking =
      "<Enter><F9><F9><F9><F10><F1><Right><Right><F1><Right><Right><F1><Right><Right><F1>";
  return {{"delimited", "5", "LOT.CSV", csv, mapping},
          {"DIF", "1", "SHEET.DIF", dif, mapping},
          {"fixed-length", "3", "LOT.TXT", fixed, marking}};
}

using Outcome = reliability::TranslateOutcome;

Outcome RunWith(const std::map<std::string, std::string>& files, const std::string& keys,
                FaultAt& fault, std::map<std::string, std::string>* before) {
  return reliability::RunTranslate(
      files, keys, [&](Platform& p) { p.files.SetFaultHook(fault.hook()); }, before);
}

Outcome RunWith(const Import& import, FaultAt& fault, std::map<std::string, std::string>* before) {
  const std::string keys =
      std::string(import.routine) + "<Enter>" + import.file + "<Enter>" + import.mapping + kAnswers;
  return RunWith({{import.file, import.content}}, keys, fault, before);
}

void Sweep(const Import& import) {
  FaultAt counter;
  std::map<std::string, std::string> before;
  const Outcome clean = RunWith(import, counter, &before);
  const std::string& sample_file = reliability::kStudySampleFile;
  const int reclen = reliability::StudyRecordLength();
  ASSERT_EQ(clean.files.at(sample_file).size(),
            static_cast<std::size_t>(reclen * (1 + reliability::kStudySamples + 4)));
  ASSERT_GT(counter.ops, 0);
  auto record_length = [&](const std::string& path) {
    if (path == sample_file) return reclen;
    return path.rfind("CTLDATA/", 0) == 0 ? 1 : 0;
  };
  // The file name screen checks the name by opening the file: a name that does not check out is
  // asked for again without a message, whatever the error, and nothing has been written yet.
  const int name_check = counter.FirstOn(std::string("/") + import.file);
  ASSERT_GT(name_check, 0);
  for (int e : reliability::kErrnos) {
    for (bool persistent : {false, true}) {
      // clang-format off
      for (int at = 1; at <= counter.ops; ++at) {
        FaultAt fault{at, e, persistent};
        const Outcome r = RunWith(import, fault, nullptr);
        SCOPED_TRACE(fault.Describe());
        ASSERT_TRUE(fault.fired);
        reliability::ExpectDatabaseIntact(before, r.files, clean.files, record_length);
        if (at == name_check) {
          EXPECT_EQ(r.files, before);
          EXPECT_NE(r.run.snapshots.at(3).text.find("FILE NAME:"), std::string::npos);
        } else if (r.files.at(sample_file) != clean.files.at(sample_file)) {
          const bool refused_at_start = r.run.snapshots.empty() && r.run.exit_code != 0;
          // A full disk stops the transfer with the count on the result screen.
          EXPECT_TRUE(reliability::ShowedError(r.run, clean.run, {"DISK FULL,"}) || refused_at_start);
        }
      }
      // clang-format on
    }
  }
}

TEST(TranslateFaults, EveryOperationFailingInTurnLosesNoSample) {
  for (const Import& import : Imports()) {
    SCOPED_TRACE(import.name);
    Sweep(import);
  }
}

// An export of the study's three samples to a file that did not exist; after it, or after a
// failure, F10 (retry at a device error, any key at a system error, the quick exit on the routine
// selection), each time after the keys the export asks for after the file name (which the other
// screens pass over).
struct Export {
  const char* name;
  const char* routine;
  const char* file;
  const char* keys_after_name;  ///< the keys after the file name up to the routine selection
};

std::vector<Export> Exports() {
  return {{"DIF", "2", "OUT.DIF", ""}, {"fixed-length", "4", "OUT.TXT", "<F1>"}};
}

void Sweep(const Export& exp) {
  // The keys after the name again after each F10, for a fault that comes before them.
  std::string keys = std::string(exp.routine) + "<Enter>" + exp.file + "<Enter>";
  for (int i = 0; i < 3; ++i) keys += std::string(exp.keys_after_name) + "<F10>";
  FaultAt counter;
  std::map<std::string, std::string> before;
  const Outcome clean = RunWith({}, keys, counter, &before);
  ASSERT_GT(counter.ops, 0);
  ASSERT_TRUE(clean.files.count(exp.file)) << clean.run.last_text();
  const std::string& whole = clean.files.at(exp.file);
  ASSERT_FALSE(whole.empty());
  ASSERT_EQ(clean.run.starts, std::vector<std::string>{"afresh SPCHUB"});
  // The file name screen checks the name by making a temporary file in its folder; a failure there
  // asks for the name again without a message. Those are the operations on the first temporary.
  int name_check = 0;
  for (std::size_t i = 0; i < counter.paths.size() && name_check == 0; ++i)
    if (counter.paths[i].find("/.tvtmp-") != std::string::npos)
      name_check = static_cast<int>(i) + 1;
  ASSERT_GT(name_check, 0);
  int name_check_end = name_check;
  while (name_check_end < counter.ops &&
         counter.paths[static_cast<std::size_t>(name_check_end)] ==
             counter.paths[static_cast<std::size_t>(name_check - 1)])
    ++name_check_end;
  for (int e : reliability::kErrnos) {
    for (bool persistent : {false, true}) {
      // clang-format off
      for (int at = 1; at <= counter.ops; ++at) {
        FaultAt fault{at, e, persistent};
        const Outcome r = RunWith({}, keys, fault, nullptr);
        SCOPED_TRACE(fault.Describe());
        ASSERT_TRUE(fault.fired);
        const auto exported = r.files.find(exp.file);
        const bool complete = exported != r.files.end() && exported->second == whole;
        EXPECT_TRUE(reliability::SameDatabase(before, r.files));
        // The export is published whole or not at all, and no temporary stays behind.
        EXPECT_TRUE(exported == r.files.end() || complete);
        for (const auto& [path, bytes] : r.files) EXPECT_EQ(path.find(".tvtmp-"), std::string::npos) << path;
        const bool refused_at_start = r.run.snapshots.empty() && r.run.exit_code != 0;
        if (at >= name_check && at <= name_check_end) {
          EXPECT_NE(r.run.last_text().find("FILE NAME:"), std::string::npos) << r.run.last_text();
        } else if (!complete) {
          EXPECT_TRUE(reliability::ShowedError(r.run, clean.run, {kDiskFullRefusal}) || refused_at_start);
          // A fault that goes away is retried with F10 and the export finished after all; a full
          // disk leaves the export with its message.
          EXPECT_FALSE(!persistent && e != ENOSPC && !refused_at_start) << r.run.last_text();
        }
      }
      // clang-format on
    }
  }
}

TEST(TranslateFaults, EveryOperationFailingInTurnGivesTheWholeExportOrAnError) {
  for (const Export& exp : Exports()) {
    SCOPED_TRACE(exp.name);
    Sweep(exp);
  }
}

}  // namespace
}  // namespace tv
