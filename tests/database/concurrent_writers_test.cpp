// Several writers on one study or product at once. Each row of the table runs two writers in
// threads of this process, each with a file service of its own (so they hold their files as two
// programs would: the locks are open-file-description locks, which contend within one process
// too), and forces the overlap that loses records without locks: writer A is held inside its first
// write, after it took its length; writer B is let go once it has reached its first lock; then A
// goes on (the test kit's FaultHold, no timing). Without the locks B would take the same length and
// write the same record number. Afterwards every record is whole, the count is exactly what the
// writers that succeeded added, a refused or failed writer said so, and study numbers are distinct.
//
// Adding a row for another program (TRANSLATE's imports, LOGGERIN's save, KEYINCHART's sample):
// write a Writer whose `run` starts the program in process on the fixture's study with the hook on
// its file service, for example
//
//     [](const testkit::WorkDir& dir, const testkit::StudyFixture& study, FaultHook hook) {
//       study.WriteState(dir);
//       testkit::RunResult r = dir.Run(translate::Run, kImportKeys, {"TVSTATE.DAT"},
//                                      [&](Platform& p) { p.files.SetFaultHook(hook); });
//       return WriteOutcome{r.exit_code, r.last_text()};
//     }
//
// with `samples` the samples it adds, and put it in a Row with any other writer. The hook is the
// row's testkit::FaultHold (tests/testkit/fault_hold.h): A is held at its first kWrite below a
// study type folder, B at its first kLock there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/editor.h"
#include "foundation/study.h"
#include "loggerin/loggerin.h"
#include "platform/serial.h"
#include "platform/system_error.h"
#include "standins/standins.h"
#include "tests/testkit/fault_hold.h"
#include "tests/testkit/served_logger.h"
#include "tests/testkit/study_fixture.h"
#include "tools/tvdb/tvdb.h"
#include "translate/translate.h"

namespace tv {
namespace {

using testkit::StudyFixture;
using testkit::WorkDir;

struct WriteOutcome {
  int exit_code = 0;
  std::string message;
};

// A tvdb command run in this process as the tool's main runs it: its exit code and, for a
// refusal, its message.
WriteOutcome Tvdb(const WorkDir& dir, FaultHook hook, const std::vector<std::string>& args,
                  const std::string& lock_wait_ms = "20000") {
  FileSystem files(
      Settings::FromValues({{"work_dir", dir.path()}, {"lock_wait_ms", lock_wait_ms}}));
  files.SetFaultHook(std::move(hook));
  tvdb::Context ctx{files, "", "CTL", "A", false};
  try {
    return {tvdb::RunCommand(ctx, args), ""};
  } catch (const tvdb::DatabaseError& e) {
    return {1, e.what()};
  } catch (const SystemError& e) {
    return {1, ErrorText(e.number())};
  }
}

struct Writer {
  const char* name;
  int samples;  ///< samples added to study 1 when it succeeds
  int studies;  ///< studies added to product 1 when it succeeds
  std::function<WriteOutcome(const WorkDir&, const StudyFixture&, FaultHook)> run;
  /// Whether a sample is one this writer added (empty: its comment starts "WRITER A" or "WRITER B",
  /// as the row's writer it is).
  std::function<bool(const SampleRecord&)> mine = {};
  /// The writer keeps the companion file: every sample up to its own last one has a record.
  bool companions = false;
};

Writer AddSample(const std::string& comment) {
  return {"tvdb add-sample", 1, 0,
          [comment](const WorkDir& dir, const StudyFixture&, FaultHook hook) {
            return Tvdb(dir, std::move(hook),
                        {"add-sample", "1", "1", "comment=" + comment, "c1=1,2,3", "c2=S"});
          }};
}

Writer AddStudy(const std::string& header) {
  return {"tvdb add-study", 0, 1,
          [header](const WorkDir& dir, const StudyFixture&, FaultHook hook) {
            return Tvdb(dir, std::move(hook), {"add-study", "1", "headerValue1=" + header});
          }};
}

// TRANSLATE's DIF import (routine 1) of `count` samples commented "WRITER A", run in process on
// the fixture's study.
Writer TranslateDifImport(int count) {
  return {"TRANSLATE DIF import", count, 0,
          [count](const WorkDir& dir, const StudyFixture& study, FaultHook hook) {
            std::vector<SampleRecord> samples;
            for (int k = 1; k <= count; ++k) {
              SampleRecord s = study.Sample(k);
              s.sampleComment = "WRITER A";
              samples.push_back(s);
            }
            dir.Write("IN.DIF", DifTable(samples, SampleLayout::kControl, study.charCount(),
                                         study.readings()));
            study.WriteState(dir);
            testkit::WriteStandardSetup(dir);
            const std::string keys =
                "1<Enter>IN.DIF<Enter><Enter>1<Enter>2<Enter>3<Enter><F10>5<Enter>6<Enter>"
                "7<Enter><F10>9<Enter>10<Enter>11<Enter><snap><Enter><snap>";
            testkit::RunResult r = dir.Run(translate::Run, keys, {"TVSTATE.DAT"},
                                           [&](Platform& p) { p.files.SetFaultHook(hook); });
            const bool ok =
                testkit::FindSnapshot(
                    r, std::to_string(count) + " SAMPLES TRANSFERRED SUCCESSFULLY") != nullptr;
            return WriteOutcome{ok ? 0 : 1, r.last_text()};
          }};
}

// LOGGERIN's transfer and save of two samples from a logger simulator of its own (channels 1 and
// 2, readings from 70 on: LOGGERIN's samples are those), with its companion records.
Writer LoggerinSave() {
  return {
      "LOGGERIN save",
      2,
      0,
      [](const WorkDir& dir, const StudyFixture& study, FaultHook hook) {
        study.WriteState(dir);
        dir.MakeProgram("KEYINCHART");
        digimatic::SimulatorConfig logger;
        for (int c = 1; c <= study.charCount(); ++c)
          for (int k = 0; k < 2 * study.subgroupSize; ++k)
            logger.readings[c].push_back("+00" + std::to_string(70 + c) + "." +
                                         std::to_string(100 + k));
        testkit::ServedLogger served(logger);
        TermiosSerialPort port(served.sim().device());
        port.set_timeout_ms(10000);
        testkit::RunResult r = dir.Run(loggerin::Run, "1<Enter>2<Enter><Enter><Enter>",
                                       {"TVSTATE.DAT"}, [&](Platform& p) {
                                         p.serial = &port;
                                         p.files.SetFaultHook(hook);
                                       });
        served.Stop();
        const bool handed_on = r.starts == std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"};
        return WriteOutcome{handed_on && r.keys_left == 0 ? r.exit_code : 1, r.last_text()};
      },
      [](const SampleRecord& s) { return !s.blocks.empty() && s.blocks[0].reading[0] >= 70.0f; },
      true};
}

// TRANSLATE's import of two samples from a CSV file (routine 5, every column mapped in turn).
Writer TranslateImport() {
  return {"TRANSLATE CSV import", 2, 0,
          [](const WorkDir& dir, const StudyFixture& study, FaultHook hook) {
            study.WriteState(dir);
            for (const char* program : {"SPCHUB", "CHARTHUB", "MOVEHUB"}) dir.MakeProgram(program);
            dir.Write("LOT9.CSV",
                      "\"03-20-1991\",\"08:00\",\"TRANSLATE\",50.1,50.2,50.3,60.1,60.2,60.3\r\n"
                      "\"03-20-1991\",\"09:00\",\"TRANSLATE\",51.1,51.2,51.3,61.1,61.2,61.3\r\n");
            testkit::RunResult r =
                dir.Run(translate::Run,
                        "5<Enter>LOT9.CSV<Enter><Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter>5<"
                        "Enter>6<Enter><F10>"
                        "7<Enter>8<Enter>9<Enter><Enter>",
                        {"TVSTATE.DAT"}, [&](Platform& p) { p.files.SetFaultHook(hook); });
            const bool done =
                r.last_text().find("2 SAMPLES TRANSFERRED SUCCESSFULLY") != std::string::npos ||
                testkit::FindSnapshot(r, "SAMPLES TRANSFERRED SUCCESSFULLY") != nullptr;
            return WriteOutcome{done ? 0 : 1, r.last_text()};
          },
          [](const SampleRecord& s) { return s.sampleComment.rfind("TRANSLATE", 0) == 0; }};
}

// KEYINCHART's save of one typed sample commented "KEYIN", with its companion records.
Writer KeyinSample() {
  return {"KEYINCHART sample",
          1,
          0,
          [](const WorkDir& dir, const StudyFixture& study, FaultHook hook) {
            study.WriteState(dir);
            dir.MakeProgram("CHARTHUB");
            testkit::RunResult r = dir.Run(
                standins::KeyinchartMain,
                "<Enter><Enter>KEYIN<Enter>1<Enter>2<Enter>3<Enter>4<Enter>5<Enter>6<Enter><F2>",
                {"TVSTATE.DAT"}, [&](Platform& p) { p.files.SetFaultHook(hook); });
            const bool saved = testkit::FindSnapshot(r, "SAVED.") != nullptr &&
                               r.starts == std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"};
            return WriteOutcome{saved ? 0 : 1, r.last_text()};
          },
          [](const SampleRecord& s) { return s.sampleComment.rfind("KEYIN", 0) == 0; },
          true};
}

struct Row {
  const char* what;
  Writer a, b;
  int a_fails_with = 0;  ///< errno of A's held write (0: it succeeds)
};

TEST(ConcurrentWriters, OverlappingWritersLoseNothingAndTakeDistinctNumbers) {
  // clang-format off
  const Row rows[] = {
      {"add-sample x add-sample", AddSample("WRITER A"), AddSample("WRITER B")},
      {"add-study x add-study", AddStudy("STUDY A"), AddStudy("STUDY B")},
      {"add-sample x add-study", AddSample("WRITER A"), AddStudy("STUDY B")},
      {"add-study x add-sample", AddStudy("STUDY A"), AddSample("WRITER B")},
      {"A fails with a full disk while B appends", AddSample("WRITER A"), AddSample("WRITER B"),
       ENOSPC},
      {"TRANSLATE DIF import x add-sample", TranslateDifImport(40), AddSample("WRITER B")},
      {"LOGGERIN save x add-sample", LoggerinSave(), AddSample("WRITER B")},
      {"add-sample x LOGGERIN save", AddSample("WRITER A"), LoggerinSave()},
      {"LOGGERIN save x TRANSLATE import", LoggerinSave(), TranslateImport()},
      {"TRANSLATE import x LOGGERIN save", TranslateImport(), LoggerinSave()},
      {"KEYINCHART sample x TRANSLATE import", KeyinSample(), TranslateImport()},
      {"TRANSLATE DIF import x KEYINCHART sample", TranslateDifImport(40), KeyinSample()},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WorkDir dir;
    StudyFixture study;
    study.samples = 3;
    study.Write(dir);
    // A stops at its first write to the database (after its lock and its length); B stops at its
    // first lock, and once there is let go to wait for it; then A goes on.
    testkit::FaultHold hold_a(FileOp::kWrite, "DATA/", 1, row.a_fails_with);
    testkit::FaultHold hold_b(FileOp::kLock, "DATA/", 1);
    WriteOutcome a, b;
    std::ostringstream out;
    std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
    std::thread ta([&] { a = row.a.run(dir, study, hold_a.hook()); });
    hold_a.WaitHeld();
    std::thread tb([&] { b = row.b.run(dir, study, hold_b.hook()); });
    hold_b.WaitHeld();
    hold_b.Release();
    hold_a.Release();
    ta.join();
    tb.join();
    std::cout.rdbuf(saved);

    const bool a_ok = row.a_fails_with == 0;
    EXPECT_EQ(a.exit_code, a_ok ? 0 : 1) << a.message;
    if (!a_ok) {
      EXPECT_EQ(a.message, "Disk full");
    }
    EXPECT_EQ(b.exit_code, 0) << b.message;

    FileSystem files = StudyFixture::Files(dir);
    const std::string bytes = dir.Read(study.SampleFileName());
    EXPECT_EQ(bytes.size() % 100, 0u) << "a record is not whole";
    const std::vector<SampleRecord> samples =
        Study(files, study.Address()).ReadSamples(study.charCount(), 1, 100);
    const int want_samples = 3 + (a_ok ? row.a.samples : 0) + row.b.samples;
    ASSERT_EQ(static_cast<int>(samples.size()), want_samples);
    int from_a = 0, from_b = 0;
    for (const SampleRecord& s : samples) {
      from_a += row.a.mine ? row.a.mine(s) : s.sampleComment.rfind("WRITER A", 0) == 0;
      from_b += row.b.mine ? row.b.mine(s) : s.sampleComment.rfind("WRITER B", 0) == 0;
    }
    EXPECT_EQ(from_a, a_ok ? row.a.samples : 0);
    EXPECT_EQ(from_b, row.b.samples);
    // A writer that keeps the companion file left one whole record, none of zero bytes, for each
    // sample up to its own last one (a writer after it adds no companion record).
    for (const Writer* w : {&row.a, &row.b}) {
      if (!w->companions) continue;
      std::size_t last = 0;
      for (std::size_t k = 0; k < samples.size(); ++k)
        if (w->mine(samples[k])) last = k + 1;
      const std::string notes = dir.Read(study.CompanionFileName());
      ASSERT_EQ(notes.size(), last * kCompanionRecordLength) << w->name;
      for (std::size_t k = 0; k < last; ++k)
        EXPECT_EQ(notes.substr(k * kCompanionRecordLength, 41), "N" + std::string(40, ' '))
            << k + 1;
    }

    StudyProfile profile;
    ASSERT_EQ(Study(files, study.Address()).LoadProfile(profile), ProfileRefusal::kNone);
    const int want_studies = 1 + (a_ok ? row.a.studies : 0) + row.b.studies;
    EXPECT_EQ(profile.product.studyCount, want_studies);
    std::set<std::string> headers;
    for (int s = 2; s <= want_studies; ++s) {
      StudyAddress other = study.Address();
      other.studyNo = s;
      const StudyFacts facts = Study(files, other).Facts(study.charCount());
      EXPECT_TRUE(facts.exists) << "study " << s;
      headers.insert(facts.header.headerValue1);
    }
    EXPECT_EQ(static_cast<int>(headers.size()), want_studies - 1) << "two studies share a number";
  }
}

// A writer that finds the study locked past its wait is refused, says so and writes nothing.
TEST(ConcurrentWriters, WriterRefusedAfterTheWaitWritesNothingAndSaysSo) {
  WorkDir dir;
  StudyFixture study;
  study.Write(dir);
  FileSystem files = StudyFixture::Files(dir);
  const std::string samples_before = dir.Read(study.SampleFileName());
  const std::string library_before = dir.Read(study.LibraryName());
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  {
    SampleAppender holder(files, study.Address(), study.charCount(), study.subgroupSize);
    ASSERT_EQ(holder.Begin(), SampleRefusal::kNone);
    const WriteOutcome r = Tvdb(dir, {}, {"add-sample", "1", "1", "c1=1,2,3", "c2=S"}, "0");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.message, "File in use by another program");
  }
  {
    RandomFile lib = files.OpenRandom(study.LibraryName(), kProductRecordLength);
    lib.Lock(LockKind::kExclusive, 0);
    const WriteOutcome r = Tvdb(dir, {}, {"add-study", "1", "headerValue1=X"}, "0");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.message, "File in use by another program");
  }
  std::cout.rdbuf(saved);
  EXPECT_EQ(dir.Read(study.SampleFileName()), samples_before);
  EXPECT_EQ(dir.Read(study.LibraryName()), library_before);
  EXPECT_FALSE(dir.Exists("CTLDATA/A/CTL-1.2")) << "the refused add-study made a sample file";
}

// The process-level row: two shell loops of 300 tvdb add-sample each into one study.
TEST(ConcurrentWriters, TwoLoopsOf300TvdbAddSampleKeepAll600) {
  const char* build = std::getenv("TV_BINARY_DIR");
  const std::string tvdb = std::string(build != nullptr ? build : TV_BINARY_DIR) + "/tools/tvdb";
  if (!std::filesystem::exists(tvdb)) GTEST_SKIP() << "tvdb is not built";
  WorkDir dir;
  StudyFixture study;
  study.samples = 0;
  study.Write(dir);
  dir.Write("SP.DAT", "\r\nC\r\n\r\nTOLVANE WORKS\r\n");
  const std::string loop = [&](const char* who) {
    return "( fails=0; for i in $(seq 300); do '" + tvdb + "' add-sample 1 1 comment=" + who +
           "$i c1=1,2,3 c2=S >/dev/null || fails=$((fails+1)); done; echo $fails > " + who +
           ".FAILS ) &";
  }("A") + [&](const char* who) {
    return "( fails=0; for i in $(seq 300); do '" + tvdb + "' add-sample 1 1 comment=" + who +
           "$i c1=1,2,3 c2=S >/dev/null || fails=$((fails+1)); done; echo $fails > " + who +
           ".FAILS ) &";
  }("B");
  const std::string cmd = "cd '" + dir.path() + "' && { " + loop + " wait; }";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(dir.Read("A.FAILS"), "0\n");
  EXPECT_EQ(dir.Read("B.FAILS"), "0\n");
  FileSystem files = StudyFixture::Files(dir);
  const std::vector<SampleRecord> samples =
      Study(files, study.Address()).ReadSamples(study.charCount(), 1, 1000);
  ASSERT_EQ(samples.size(), 600u);
  EXPECT_EQ(dir.Read(study.SampleFileName()).size(), 601u * 100u);
  std::set<std::string> comments;
  for (const SampleRecord& s : samples) comments.insert(s.sampleComment);
  EXPECT_EQ(comments.size(), 600u) << "a sample was written twice or over another";
}

}  // namespace
}  // namespace tv
