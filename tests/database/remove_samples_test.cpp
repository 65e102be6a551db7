// Removing samples from a study: killed at every step, the study is the old one, the new one, or
// a journal that the same removal completes; a writer waiting meanwhile appends after the
// removal; refusals write nothing; the undo file is TRANSLATE's own DIF form and imports back; the
// spreadsheet export of what is left reads back field by field.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/editor.h"
#include "foundation/format.h"
#include "platform/system_error.h"
#include "tests/testkit/study_fixture.h"
#include "tools/tvdb/tvdb.h"
#include "translate/translate.h"

namespace tv {
namespace {

using testkit::StudyFixture;
using testkit::WorkDir;

RemovalRequest Request(const StudyFixture& f, std::int64_t first, std::int64_t last,
                       const std::string& undo = "UNDO.DIF") {
  return {f.Address(), first, last, undo, DefaultJournalName(f.Address())};
}

// The study's files as they should be after samples first ... last went.
struct Expected {
  std::string samples, companions, undo;
};

Expected After(const WorkDir& dir, const StudyFixture& f, int first, int last) {
  const std::string old = dir.Read(f.SampleFileName());
  const std::size_t L = static_cast<std::size_t>(SampleRecordLength(f.studyType, f.charCount()));
  const std::size_t h = static_cast<std::size_t>(SampleRecordOffset(LayoutOf(f.studyType)));
  Expected e;
  e.samples = old.substr(0, (h + first - 1) * L) + old.substr((h + last) * L);
  std::vector<SampleRecord> removed;
  std::vector<CompanionRecord> notes;
  for (int k = first; k <= last; ++k)
    removed.push_back(
        DecodeSampleRecord(old.substr((h + k - 1) * L, L), LayoutOf(f.studyType), f.charCount()));
  if (f.companions > 0) {
    const std::string c = dir.Read(f.CompanionFileName());
    e.companions = c.substr(0, std::min<std::size_t>(c.size(), (first - 1) * 45u)) +
                   (c.size() > last * 45u ? c.substr(last * 45u) : "");
    for (int k = first; k <= last; ++k)
      notes.push_back(DecodeCompanionRecord(c.substr((k - 1) * 45u, 45)));
  }
  e.undo = DifTable(removed, LayoutOf(f.studyType), f.charCount(), f.readings(),
                    f.companions > 0 ? &notes : nullptr);
  return e;
}

// A kill (SIGKILL) at each step in turn, in a child process; after each, the files are the old
// study, the new one, or carry a journal, and the same removal run again finishes it: the files
// are then exactly the new study, the undo file holds the removed samples, nothing else is left,
// and the files are the same files (inode) with their mode.
TEST(RemoveSamples, KillAtEveryStepThenTheSameRemovalCompletesIt) {
  StudyFixture f;
  f.samples = 1500;  // the tail of 1,480 records is rewritten in three pieces
  f.companions = 1500;
  const int first = 10, last = 20;
  int killed = 0;
  // clang-format off
  for (int kill_at = 1;; ++kill_at) {
    SCOPED_TRACE("killed at step " + std::to_string(kill_at));
    WorkDir dir;
    f.Write(dir);
    const std::string host = dir.path() + "/" + f.SampleFileName();
    ASSERT_EQ(::chmod(host.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(host.c_str(), &before), 0);
    const std::string old_samples = dir.Read(f.SampleFileName());
    const std::string old_notes = dir.Read(f.CompanionFileName());
    const Expected want = After(dir, f, first, last);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileSystem files = StudyFixture::Files(dir);
      RemoveSamples(files, Request(f, first, last), [kill_at](int step) {
        if (step == kill_at) ::raise(SIGKILL);
      });
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(dir.Read(f.SampleFileName()), want.samples);
      break;  // every step was killed once
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ++killed;
    const std::string now = dir.Read(f.SampleFileName());
    const bool journal = dir.Exists(DefaultJournalName(f.Address()));
    EXPECT_TRUE(journal || now == old_samples || now == want.samples)
        << "a torn study without a journal";
    if (!journal && now == old_samples) {
      EXPECT_EQ(dir.Read(f.CompanionFileName()), old_notes);
    }

    FileSystem files = StudyFixture::Files(dir);
    const RemovalResult r = RemoveSamples(files, Request(f, first, last));
    if (!journal && now == want.samples) {
      // Killed after the journal went: the removal is done, and is not done again.
      EXPECT_EQ(r.outcome, RemovalOutcome::kUndoExists);
    } else {
      EXPECT_TRUE(r.outcome == RemovalOutcome::kCompleted || r.outcome == RemovalOutcome::kRemoved)
          << static_cast<int>(r.outcome);
      EXPECT_EQ(r.first, first);
      EXPECT_EQ(r.last, last);
    }
    EXPECT_TRUE(dir.Read(f.SampleFileName()) == want.samples) << "the study is not the new one";
    EXPECT_TRUE(dir.Read(f.CompanionFileName()) == want.companions);
    EXPECT_TRUE(dir.Read("UNDO.DIF") == want.undo) << "the undo file";
    EXPECT_FALSE(dir.Exists(DefaultJournalName(f.Address())));
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().rfind(".tvtmp-", 0), std::string::npos) << e.path();
    struct stat after {};
    ASSERT_EQ(::stat(host.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the sample file was replaced";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // Run once more, the removal is not done twice: the undo file is there already.
    EXPECT_EQ(RemoveSamples(files, Request(f, first, last)).outcome, RemovalOutcome::kUndoExists);
    EXPECT_TRUE(dir.Read(f.SampleFileName()) == want.samples);
  }
  // clang-format on
  EXPECT_GE(killed, 8) << "fewer steps than the removal has";
}

// A removal killed part way through its rewrite, then a sample appended by another program before
// the removal is run again (the appender takes the old length): the re-run keeps that sample, after
// the samples that stayed.
TEST(RemoveSamples, SampleAppendedAfterAKillIsKeptByTheCompletion) {
  WorkDir dir;
  StudyFixture f;
  f.samples = 1500;
  f.Write(dir);
  const Expected want = After(dir, f, 10, 20);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileSystem files = StudyFixture::Files(dir);
    RemoveSamples(files, Request(f, 10, 20), [](int step) {
      if (step == 4) ::raise(SIGKILL);  // after the first piece of the rewrite
    });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(dir.Exists(DefaultJournalName(f.Address())));
  FileSystem files = StudyFixture::Files(dir);
  SampleAppender app(files, f.Address(), f.charCount(), f.subgroupSize);
  ASSERT_EQ(app.Begin(), SampleRefusal::kNone);
  SampleRecord late = f.Sample(1501);
  late.sampleComment = "LATE";
  ASSERT_TRUE(app.Append(late));
  app.End();
  EXPECT_EQ(RemoveSamples(files, Request(f, 10, 20)).outcome, RemovalOutcome::kCompleted);
  EXPECT_TRUE(dir.Read(f.SampleFileName()) ==
              want.samples + EncodeSampleRecord(late, SampleLayout::kControl, 2, 3));
  EXPECT_FALSE(dir.Exists(DefaultJournalName(f.Address())));
}

// A writer that asks for the study while the removal holds it appends to the study as it is after
// the removal: its sample follows the ones that stayed, in the same file.
TEST(RemoveSamples, WriterWaitingForTheLockAppendsAfterTheRemoval) {
  WorkDir dir;
  StudyFixture f;
  f.samples = 30;
  f.Write(dir);
  std::mutex m;
  std::condition_variable cv;
  bool removal_held = false, writer_waits = false;
  std::thread removal([&] {
    FileSystem files = StudyFixture::Files(dir);
    RemoveSamples(files, Request(f, 5, 14), [&](int step) {
      if (step != 2) return;  // the journal is written, the study not yet touched
      std::unique_lock<std::mutex> lock(m);
      removal_held = true;
      cv.notify_all();
      cv.wait(lock, [&] { return writer_waits; });
    });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return removal_held; }));
  }
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  FileSystem files(Settings::FromValues({{"work_dir", dir.path()}, {"lock_wait_ms", "60000"}}));
  files.SetFaultHook([&](FileOp op, const std::string&) {
    if (op == FileOp::kLock) {
      std::lock_guard<std::mutex> lock(m);
      writer_waits = true;
      cv.notify_all();
    }
    return 0;
  });
  tvdb::Context ctx{files, "", "CTL", "A", false};
  const int rc =
      tvdb::RunCommand(ctx, {"add-sample", "1", "1", "comment=WAITED", "c1=1,2,3", "c2=S"});
  removal.join();
  std::cout.rdbuf(saved);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out.str(), "product 1 study 1 sample 21\n");
  const std::vector<SampleRecord> s = Study(files, f.Address()).ReadSamples(f.charCount(), 1, 100);
  ASSERT_EQ(s.size(), 21u);
  EXPECT_EQ(s[4].sampleComment, PadRight("LOT 15", 20));
  EXPECT_EQ(s[20].sampleComment, PadRight("WAITED", 20));
}

// What the removal refuses, it refuses before writing anything: no undo file, no journal, the
// study's bytes as they were.
TEST(RemoveSamples, RefusalsLeaveEveryFileAsItWas) {
  struct Case {
    const char* what;
    int first, last;
    std::string undo;
    std::function<void(const WorkDir&, const StudyFixture&)> prepare;
    RemovalOutcome want;
  };
  // clang-format off
  const Case cases[] = {
      {"range past the end", 4, 6, "UNDO.DIF", {}, RemovalOutcome::kOutOfRange},
      {"range from 0", 0, 2, "UNDO.DIF", {}, RemovalOutcome::kOutOfRange},
      {"undo file there", 1, 2, "UNDO.DIF",
       [](const WorkDir& dir, const StudyFixture&) { dir.Write("UNDO.DIF", "MINE"); },
       RemovalOutcome::kUndoExists},
      {"undo file in the database", 1, 2, "CTLDATA/A/UNDO.DIF", {}, RemovalOutcome::kUndoInDatabase},
      {"undo file in another type's folder", 1, 2, "CAPDATA/UNDO.DIF",
       [](const WorkDir& dir, const StudyFixture&) { dir.Write("CAPDATA/KEEP", ""); },
       RemovalOutcome::kUndoInDatabase},
      {"deleted study", 1, 2, "UNDO.DIF",
       [](const WorkDir& dir, const StudyFixture& f) {
         std::string b = dir.Read(f.SampleFileName());
         b.replace(100, 3, "DLT");
         dir.Write(f.SampleFileName(), b);
       },
       RemovalOutcome::kDeleted},
      {"damaged journal", 1, 2, "UNDO.DIF",
       [](const WorkDir& dir, const StudyFixture& f) {
         dir.Write(DefaultJournalName(f.Address()), "TOLVANE REMOVAL JOURNAL 1\nfirst=1\n");
       },
       RemovalOutcome::kJournalDamaged},
      {"no sample file", 1, 2, "UNDO.DIF",
       [](const WorkDir& dir, const StudyFixture& f) {
         std::filesystem::remove(dir.path() + "/" + f.SampleFileName());
       },
       RemovalOutcome::kNoSampleFile},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    StudyFixture f;
    f.samples = 5;
    f.companions = 5;
    f.Write(dir);
    if (c.prepare) c.prepare(dir, f);
    const bool had_samples = dir.Exists(f.SampleFileName());
    const std::string samples = had_samples ? dir.Read(f.SampleFileName()) : "";
    const std::string notes = dir.Read(f.CompanionFileName());
    const bool had_undo = dir.Exists(c.undo);
    FileSystem files = StudyFixture::Files(dir);
    EXPECT_EQ(RemoveSamples(files, Request(f, c.first, c.last, c.undo)).outcome, c.want);
    EXPECT_EQ(dir.Exists(f.SampleFileName()), had_samples);
    if (had_samples) {
      EXPECT_EQ(dir.Read(f.SampleFileName()), samples);
    }
    EXPECT_EQ(dir.Read(f.CompanionFileName()), notes);
    EXPECT_EQ(dir.Exists(c.undo), had_undo);
    if (had_undo) {
      EXPECT_EQ(dir.Read(c.undo), "MINE");
    }
    EXPECT_EQ(dir.Exists(DefaultJournalName(f.Address())),
              c.want == RemovalOutcome::kJournalDamaged);
  }
}

// TRANSLATE run on the fixture's study with its shared state (range first ... last).
testkit::RunResult Translate(const WorkDir& dir, const StudyFixture& f, const std::string& keys,
                             int first, int last) {
  SharedState st = f.State();
  st.firstSampleNo = static_cast<std::int16_t>(first);
  st.lastSampleNo = static_cast<std::int16_t>(last);
  dir.Write("TVSTATE.DAT", EncodeSharedState(st));
  testkit::WriteStandardSetup(dir);
  return dir.Run(translate::Run, keys, {"TVSTATE.DAT"});
}

// The undo file is the DIF TRANSLATE's own export writes for those samples, byte for byte, in
// both layouts (without companion records).
TEST(RemoveSamples, UndoFileIsTranslatesDifExportOfTheRemovedSamples) {
  for (const char* type : {"CTL", "CAP"}) {
    SCOPED_TRACE(type);
    WorkDir dir;
    StudyFixture f;
    f.studyType = type;
    f.samples = 9;
    f.Write(dir);
    Translate(dir, f, "2<Enter>OUT.DIF<Enter><snap>", 3, 6);
    ASSERT_TRUE(dir.Exists("OUT.DIF"));
    const Expected want = After(dir, f, 3, 6);
    FileSystem files = StudyFixture::Files(dir);
    ASSERT_EQ(RemoveSamples(files, Request(f, 3, 6)).outcome, RemovalOutcome::kRemoved);
    EXPECT_EQ(dir.Read("UNDO.DIF"), dir.Read("OUT.DIF"));
    EXPECT_EQ(want.undo, dir.Read("OUT.DIF"));
    EXPECT_TRUE(dir.Read(f.SampleFileName()) == want.samples) << "header and study record kept";
    // The spreadsheet export of a capability study: no date, time or comment per sample.
    std::ostringstream out;
    std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
    tvdb::Context ctx{files, "", type, "A", false};
    EXPECT_EQ(tvdb::RunCommand(ctx, {"export-csv", "1", "1"}), 0);
    std::cout.rdbuf(saved);
    const std::string first_lines =
        out.str().substr(0, out.str().find('\n', out.str().find('\n') + 1) + 1);
    if (std::string(type) == "CAP") {
      EXPECT_EQ(first_lines,
                "\"SAMPLE\",\"DIAMETER FLAG\",\"DIAMETER\",\"LENGTH FLAG\",\"LENGTH\"\r\n"
                "1,\"T\",10.01,\"T\",20.01\r\n");
    } else {
      EXPECT_EQ(first_lines.rfind("\"SAMPLE\",\"DATE\",\"TIME\",\"COMMENT\",\"DIAMETER FLAG\",", 0),
                0u);
    }
  }
}

// Remove, then TRANSLATE's DIF import of the undo file (which carries the companion records as
// two more vectors, not mapped): the removed samples come back at the study's end, field by field.
TEST(RemoveSamples, UndoFileImportsBackAtTheStudysEnd) {
  WorkDir dir;
  StudyFixture f;
  f.samples = 8;
  f.companions = 8;
  f.Write(dir);
  FileSystem files = StudyFixture::Files(dir);
  ASSERT_EQ(RemoveSamples(files, Request(f, 2, 4)).outcome, RemovalOutcome::kRemoved);
  const char mapping[] =
      "1<Enter>2<Enter>3<Enter><F10>5<Enter>6<Enter>7<Enter><F10>9<Enter>10<Enter>11<Enter>";
  testkit::RunResult r = Translate(
      dir, f, std::string("1<Enter>UNDO.DIF<Enter><Enter>") + mapping + "<snap><Enter><snap>", 1,
      5);
  EXPECT_NE(testkit::FindSnapshot(r, "3 SAMPLES TRANSFERRED SUCCESSFULLY"), nullptr)
      << r.last_text();
  const std::vector<SampleRecord> s = Study(files, f.Address()).ReadSamples(f.charCount(), 1, 100);
  ASSERT_EQ(s.size(), 8u);
  // clang-format off
  for (int i = 0; i < 3; ++i) {
    const SampleRecord want = f.Sample(2 + i);
    const SampleRecord& got = s[static_cast<std::size_t>(5 + i)];
    EXPECT_EQ(got.sampleDate, PadRight(want.sampleDate, 10));
    EXPECT_EQ(got.sampleTime, PadRight(want.sampleTime, 5));
    EXPECT_EQ(got.sampleComment, PadRight(want.sampleComment, 20));
    for (int c = 0; c < 2; ++c)
      for (int j = 0; j < 3; ++j)
        EXPECT_EQ(got.blocks[c].reading[j], want.blocks[c].reading[j]) << i << " " << c << " " << j;
  }
  // clang-format on
}

// Splits one CSV line the way routine 5 reads it: quoted texts (a doubled quote is one), plain
// numbers. Each cell is returned with whether it was quoted.
std::vector<std::pair<std::string, bool>> CsvCells(const std::string& line) {
  std::vector<std::pair<std::string, bool>> cells;
  std::size_t i = 0;
  for (;;) {
    std::string cell;
    bool quoted = i < line.size() && line[i] == '"';
    if (quoted) {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          cell += '"';
          ++i;
        } else if (line[i] == '"') {
          ++i;
          break;
        } else {
          cell += line[i];
        }
      }
    } else {
      while (i < line.size() && line[i] != ',') cell += line[i++];
    }
    cells.emplace_back(cell, quoted);
    if (i >= line.size()) return cells;
    ++i;  // the comma
  }
}

// After a removal, the spreadsheet export of the study reads back field by field: the sample
// number, the texts quoted and without their padding, every reading as the same single, a skipped
// block's readings empty with its flag in a column of its own.
TEST(RemoveSamples, ExportCsvAfterTheRemovalReadsBackFieldByField) {
  WorkDir dir;
  StudyFixture f;
  f.samples = 12;
  f.Write(dir);
  FileSystem files = StudyFixture::Files(dir);
  {  // sample 12: the second characteristic skipped, a quote in the comment
    SampleRecord s = f.Sample(12);
    s.sampleComment = "SAY \"HI\"";
    s.blocks[1] = CharBlock::Skipped();
    RandomFile raw = files.OpenRandom(f.SampleFileName(), 100);
    raw.Write(13, EncodeSampleRecord(s, SampleLayout::kControl, 2, 3));
  }
  ASSERT_EQ(RemoveSamples(files, Request(f, 3, 7)).outcome, RemovalOutcome::kRemoved);
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  tvdb::Context ctx{files, "", "CTL", "A", false};
  const int rc = tvdb::RunCommand(ctx, {"export-csv", "1", "1"});
  std::cout.rdbuf(saved);
  ASSERT_EQ(rc, 0);
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string l; std::getline(in, l);) {
    ASSERT_FALSE(l.empty());
    ASSERT_EQ(l.back(), '\r');
    lines.push_back(l.substr(0, l.size() - 1));
  }
  ASSERT_EQ(lines.size(), 1u + 7u);
  EXPECT_EQ(
      lines[0],
      "\"SAMPLE\",\"DATE\",\"TIME\",\"COMMENT\",\"DIAMETER FLAG\",\"DIAMETER 1\",\"DIAMETER 2\","
      "\"DIAMETER 3\",\"LENGTH FLAG\",\"LENGTH 1\",\"LENGTH 2\",\"LENGTH 3\"");
  const std::vector<SampleRecord> stored = Study(files, f.Address()).ReadSamples(2, 1, 100);
  ASSERT_EQ(stored.size(), 7u);
  // clang-format off
  for (std::size_t k = 0; k < stored.size(); ++k) {
    SCOPED_TRACE("line " + std::to_string(k + 2));
    const auto cells = CsvCells(lines[k + 1]);
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ(cells[0], std::make_pair(std::to_string(k + 1), false));
    const SampleRecord& s = stored[k];
    EXPECT_EQ(cells[1], std::make_pair(Trim(s.sampleDate), true));
    EXPECT_EQ(cells[2], std::make_pair(Trim(s.sampleTime), true));
    EXPECT_EQ(PadRight(cells[3].first, 20), s.sampleComment);
    for (int c = 0; c < 2; ++c) {
      const std::size_t at = 4 + 4 * static_cast<std::size_t>(c);
      EXPECT_EQ(cells[at], std::make_pair(std::string(1, s.blocks[c].charFlag), true));
      for (int j = 0; j < 3; ++j) {
        const auto& cell = cells[at + 1 + static_cast<std::size_t>(j)];
        EXPECT_FALSE(cell.second) << "a number was quoted";
        if (s.blocks[c].charFlag == 'S') {
          EXPECT_EQ(cell.first, "");
        } else {
          ASSERT_FALSE(cell.first.empty());
          EXPECT_NE(cell.first[0], ' ') << "the sign blank was kept";
          EXPECT_EQ(static_cast<float>(ReadNumber(cell.first)), s.blocks[c].reading[j]);
        }
      }
    }
  }
  // clang-format on
  const std::string& last = lines.back();
  EXPECT_EQ(last.rfind("7,\"03-13-1991\",\"10:12\",\"SAY \"\"HI\"\"\",\"T\",10.12,10.22,", 0), 0u)
      << last;
  EXPECT_EQ(last.substr(last.size() - 6), "\"S\",,,") << last;
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// export-csv with a file name publishes the same bytes as it writes to standard output; a name in
// a database folder is refused and nothing is made there.
TEST(ExportCsv, FileGetsTheSameBytesAndANameInTheDatabaseIsRefused) {
  WorkDir dir;
  StudyFixture f;
  f.samples = 3;
  f.Write(dir);
  FileSystem files = StudyFixture::Files(dir);
  tvdb::Context ctx{files, "", "CTL", "A", false};
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  EXPECT_EQ(tvdb::RunCommand(ctx, {"export-csv", "1", "1"}), 0);
  EXPECT_EQ(tvdb::RunCommand(ctx, {"export-csv", "1", "1", "STUDY.CSV"}), 0);
  std::cout.rdbuf(saved);
  EXPECT_EQ(dir.Read("STUDY.CSV"), out.str());
  EXPECT_THROW(tvdb::RunCommand(ctx, {"export-csv", "1", "1", "CTLDATA/A/STUDY.CSV"}),
               tvdb::DatabaseError);
  EXPECT_FALSE(dir.Exists("CTLDATA/A/STUDY.CSV"));
  for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/CTLDATA/A"))
    EXPECT_EQ(e.path().filename().string().rfind(".tvtmp-", 0), std::string::npos) << e.path();
}

}  // namespace
}  // namespace tv
