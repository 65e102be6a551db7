// The study handle: the answers every program shares (whether a study takes samples, whether the
// product fits the shared state, the format bounds), and the appender: whole records in pieces,
// a piece cut short cut back to its last whole record and finished by the retry, the counts taken
// under the lock, the companion records filled in before the new ones and zero records repaired.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/editor.h"
#include "foundation/format.h"
#include "foundation/shared_state.h"
#include "foundation/study.h"
#include "platform/system_error.h"
#include "tests/testkit/study_fixture.h"

namespace tv {
namespace {

using testkit::StudyFixture;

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

TEST(StudyHandle, AddressComesFromTheSharedStateAndNamesTheStudysFiles) {
  StudyFixture f;
  f.studyType = "MVG";
  f.volume = "C";
  f.productNo = 7;
  f.studyNo = 10;
  SharedState st = f.State();
  st.DataPath = "C:\\SPC\\";
  const StudyAddress a = StudyAddress::Of(st);
  EXPECT_EQ(a.SampleFileName(), "C:\\SPC\\MVGDATA\\C\\MVG-7.10");
  EXPECT_EQ(a.CompanionFileName(), "C:\\SPC\\MVGDATA\\C\\MVGX-7.10");
  EXPECT_EQ(a.LibraryName(), "C:\\SPC\\MVGDATA\\MVG-LIB.C");
  EXPECT_EQ(a.CharacteristicFileName(), "C:\\SPC\\MVGDATA\\C\\MVG-7");
  EXPECT_TRUE(a.control());
  EXPECT_EQ(a.header_records(), 1);
}

// One answer to "can this study take samples", from the record count and record 2.
TEST(StudyHandle, StudyTakesSamplesUnlessHeaderlessDeletedOrFull) {
  struct Case {
    const char* what;
    const char* type;
    int samples;  // -1: no sample file; -2: header only written (capability: no study record)
    bool deleted;
    SampleRefusal want;
  };
  // clang-format off
  const Case cases[] = {
      {"no sample file", "CTL", -1, false, SampleRefusal::kNoHeader},
      {"control header only", "CTL", 0, false, SampleRefusal::kNone},
      {"capability without study record", "CAP", -2, false, SampleRefusal::kNoStudyRecord},
      {"capability header and study record", "CAP", 0, false, SampleRefusal::kNone},
      {"control with samples", "CTL", 3, false, SampleRefusal::kNone},
      {"deleted control study", "CTL", 3, true, SampleRefusal::kDeleted},
      {"deleted capability study", "CAP", 3, true, SampleRefusal::kDeleted},
      {"full control study", "CTL", static_cast<int>(kMaxSamples), false, SampleRefusal::kFull},
      {"one short of full", "CAP", static_cast<int>(kMaxSamples) - 1, false, SampleRefusal::kNone},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::WorkDir dir;
    StudyFixture f;
    f.studyType = c.type;
    f.samples = 1;
    f.Write(dir);
    FileSystem files = StudyFixture::Files(dir);
    const std::string host = dir.path() + "/" + f.SampleFileName();
    const int L = SampleRecordLength(c.type, f.charCount());
    const int headers = SampleRecordOffset(LayoutOf(c.type));
    if (c.samples == -1) std::filesystem::remove(host);
    if (c.samples == -2) std::filesystem::resize_file(host, L);
    if (c.samples >= 0)
      std::filesystem::resize_file(host, static_cast<std::uintmax_t>(headers + c.samples) * L);
    if (c.deleted) {
      RandomFile raw = files.OpenRandom(f.SampleFileName(), L);
      std::string r2 = raw.Read(2);
      r2.replace(0, 3, "DLT");
      raw.Write(2, r2);
    }
    const Study study(files, f.Address());
    const StudyFacts facts = study.Facts(f.charCount());
    EXPECT_EQ(facts.refusal, c.want);
    EXPECT_EQ(facts.deleted, c.deleted);
    EXPECT_EQ(facts.exists, c.samples != -1);
    if (c.samples >= 0) {
      EXPECT_EQ(facts.samples, c.samples);
    }
    EXPECT_EQ(c.samples == -1, !std::filesystem::exists(host)) << "a look created the file";
  }
}

// The product's profile from the library, and the check of the state against it: charCount
// always, subgroupSize only where the layout has subgroups.
TEST(StudyHandle, ProfileFromTheLibraryAndTheStatesMismatchesRefused) {
  struct Case {
    const char* what;
    const char* type;
    std::function<void(const testkit::WorkDir&, const StudyFixture&)> damage;
    std::function<void(SharedState&)> state;
    ProfileRefusal load, check;
  };
  auto patch = [](const std::function<void(ProductRecord&)>& p) {
    return [p](const testkit::WorkDir& dir, const StudyFixture& f) {
      ProductRecord r = DecodeProductRecord(dir.Read(f.LibraryName()).substr(0, 100));
      p(r);
      dir.Write(f.LibraryName(), EncodeProductRecord(r));
    };
  };
  // clang-format off
  const Case cases[] = {
      {"fits", "CTL", {}, {}, ProfileRefusal::kNone, ProfileRefusal::kNone},
      {"no library", "CTL",
       [](const testkit::WorkDir& dir, const StudyFixture& f) {
         std::filesystem::remove(dir.path() + "/" + f.LibraryName());
       },
       {}, ProfileRefusal::kNoLibrary, ProfileRefusal::kNone},
      {"product past the end", "CTL", {}, {}, ProfileRefusal::kProductPastEnd, ProfileRefusal::kNone},
      {"free slot", "CTL", patch([](ProductRecord& r) { r.recordType = "DLT"; }), {},
       ProfileRefusal::kFreeSlot, ProfileRefusal::kNone},
      {"charCount 0", "CTL", patch([](ProductRecord& r) { r.charCount = 0; }), {},
       ProfileRefusal::kBadCharCount, ProfileRefusal::kNone},
      {"subgroup 7", "CTL", patch([](ProductRecord& r) { r.subgroupSize = 7; }), {},
       ProfileRefusal::kBadSubgroupSize, ProfileRefusal::kNone},
      {"state names 3 characteristics", "CTL", {}, [](SharedState& s) { s.charCount = 3; },
       ProfileRefusal::kNone, ProfileRefusal::kCharCountDiffers},
      {"state's subgroup differs", "CTL", {}, [](SharedState& s) { s.subgroupSize = 2; },
       ProfileRefusal::kNone, ProfileRefusal::kSubgroupSizeDiffers},
      {"capability state's subgroup is 1", "CAP", {}, [](SharedState& s) { s.subgroupSize = 1; },
       ProfileRefusal::kNone, ProfileRefusal::kNone},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::WorkDir dir;
    StudyFixture f;
    f.studyType = c.type;
    f.Write(dir);
    if (c.damage) c.damage(dir, f);
    FileSystem files = StudyFixture::Files(dir);
    StudyAddress a = f.Address();
    if (std::string(c.what) == "product past the end") a.productNo = 2;
    StudyProfile profile;
    EXPECT_EQ(Study(files, a).LoadProfile(profile), c.load);
    if (c.load != ProfileRefusal::kNone) continue;
    EXPECT_EQ(profile.charCount, 2);
    EXPECT_EQ(profile.subgroupSize, f.readings());
    ASSERT_EQ(profile.chars.size(), 2u);
    EXPECT_EQ(profile.chars[1].charName, "LENGTH         ");
    SharedState st = f.State();
    if (c.state) c.state(st);
    EXPECT_EQ(CheckStateProfile(st, profile), c.check);
  }
}

TEST(StudyHandle, FormatBoundsAreSevenDigitsAndSixDecimals) {
  EXPECT_TRUE(FormatWithinBounds(7, 6));
  EXPECT_TRUE(FormatWithinBounds(0, 0));
  EXPECT_FALSE(FormatWithinBounds(8, 0));
  EXPECT_FALSE(FormatWithinBounds(0, 7));
  EXPECT_FALSE(FormatWithinBounds(32767, 2));
  EXPECT_FALSE(FormatWithinBounds(-1, 2));
  EXPECT_FALSE(FormatWithinBounds(3, -1));
}

// A transfer of 2,000 samples: pieces of whole records (64 KiB / 125 = 524 records each); a file
// size limit inside the third piece keeps the whole records that fit, cuts the part of one, and
// the retry after the limit goes writes the rest once each, in order.
TEST(StudyAppender, PieceCutShortKeepsWholeRecordsAndTheRetryWritesTheRest) {
  testkit::WorkDir dir;
  StudyFixture f;
  f.chars = {{"A"}, {"B"}, {"C"}};  // 125-byte records
  f.samples = 2;
  f.Write(dir);
  FileSystem files = StudyFixture::Files(dir);
  SampleAppender app(files, f.Address(), f.charCount(), f.subgroupSize);
  ASSERT_EQ(app.Begin(), SampleRefusal::kNone);
  EXPECT_EQ(app.existing(), 2);
  const std::int64_t limit_bytes = (1 + 2 + 1100) * 125 + 60;  // 1,100 new records and 60 bytes
  int queued = 0;
  {
    FileSizeLimit limit(static_cast<rlim_t>(limit_bytes));
    ASSERT_TRUE(limit.ok());
    try {
      for (; queued < 2000; ++queued) ASSERT_TRUE(app.Append(f.Sample(3 + queued)));
      app.Flush();
      ADD_FAILURE() << "the file size limit did not stop the transfer";
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), err::kDiskFull);
    }
  }
  EXPECT_EQ(std::filesystem::file_size(dir.path() + "/" + f.SampleFileName()), (3u + 1100u) * 125u);
  EXPECT_EQ(app.in_file(), 2 + 1100);
  EXPECT_EQ(app.appended(), 1100);
  for (++queued; queued < 2000; ++queued) ASSERT_TRUE(app.Append(f.Sample(3 + queued)));
  app.Sync();
  app.End();
  const std::vector<SampleRecord> all =
      Study(files, f.Address()).ReadSamples(f.charCount(), 1, 5000);
  ASSERT_EQ(all.size(), 2002u);
  // clang-format off
  for (std::size_t k = 0; k < all.size(); ++k) {
    ASSERT_EQ(all[k].sampleComment, PadRight("LOT " + std::to_string(k + 1), 20)) << k;
    ASSERT_EQ(all[k].blocks[2].reading[2], f.Reading(static_cast<int>(k) + 1, 3, 2)) << k;
  }
  // clang-format on
}

// The room check counts the queued samples: sample 32768 is refused before anything is written.
TEST(StudyAppender, FullStudyRefusesTheSampleAfterTheLast) {
  testkit::WorkDir dir;
  StudyFixture f;
  f.samples = 1;
  f.Write(dir);
  const std::string host = dir.path() + "/" + f.SampleFileName();
  std::filesystem::resize_file(host, (1 + kMaxSamples - 2) * 100);
  FileSystem files = StudyFixture::Files(dir);
  SampleAppender app(files, f.Address(), f.charCount(), f.subgroupSize);
  ASSERT_EQ(app.Begin(), SampleRefusal::kNone);
  EXPECT_TRUE(app.Append(f.Sample(1)));
  EXPECT_TRUE(app.Append(f.Sample(2)));
  EXPECT_TRUE(app.full());
  EXPECT_FALSE(app.Append(f.Sample(3)));
  app.End();
  EXPECT_EQ(std::filesystem::file_size(host), static_cast<std::uintmax_t>(1 + kMaxSamples) * 100);
}

// Companion records: the samples without one get "N" and blanks before the new ones, a record of
// zero bytes in 1 ... e is repaired, and the last four bytes of each record stay as they were.
TEST(StudyAppender, CompanionRecordsFilledBeforeTheNewOnesAndZeroRecordsRepaired) {
  testkit::WorkDir dir;
  StudyFixture f;
  f.samples = 5;
  f.Write(dir);
  const std::string kept = "N" + std::string(40, ' ') + "WXYZ";
  dir.Write(f.CompanionFileName(), std::string(45, '\0') + kept);  // e = 2, record 1 all zero
  FileSystem files = StudyFixture::Files(dir);
  SampleAppender app(files, f.Address(), f.charCount(), f.subgroupSize);
  ASSERT_EQ(app.Begin(true), SampleRefusal::kNone);
  app.FillMissingCompanions();
  EXPECT_EQ(dir.Read(f.CompanionFileName()).size(), 5u * 45u);
  ASSERT_TRUE(app.Append(f.Sample(6)));
  ASSERT_TRUE(app.Append(f.Sample(7)));
  app.Flush();
  app.FillMissingCompanions();
  app.Sync();
  app.End();
  const std::string notes = dir.Read(f.CompanionFileName());
  ASSERT_EQ(notes.size(), 7u * 45u);
  // clang-format off
  for (int k = 1; k <= 7; ++k) {
    const std::string r = notes.substr(static_cast<std::size_t>(k - 1) * 45, 45);
    EXPECT_EQ(r.substr(0, 41), "N" + std::string(40, ' ')) << k;
    if (k == 2) {
      EXPECT_EQ(r, kept);
    }
  }
  // clang-format on
}

// A writer that cannot get the lock within the wait is refused with 81 and writes nothing; a
// reader waits for no writer longer than the wait either.
TEST(StudyAppender, LockHeldElsewhereRefusesTheWriterWithNothingWritten) {
  testkit::WorkDir dir;
  StudyFixture f;
  f.Write(dir);
  FileSystem files = StudyFixture::Files(dir);
  const std::string before = dir.Read(f.SampleFileName());
  SampleAppender holder(files, f.Address(), f.charCount(), f.subgroupSize);
  ASSERT_EQ(holder.Begin(), SampleRefusal::kNone);
  FileSystem quick(Settings::FromValues({{"work_dir", dir.path()}, {"lock_wait_ms", "0"}}));
  SampleAppender second(quick, f.Address(), f.charCount(), f.subgroupSize);
  try {
    second.Begin();
    ADD_FAILURE() << "a second writer got the lock";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kFileLocked);
  }
  try {
    Study(quick, f.Address()).Facts(f.charCount());
    ADD_FAILURE() << "a reader read under a writer's lock";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kFileLocked);
  }
  holder.End();
  EXPECT_EQ(dir.Read(f.SampleFileName()), before);
  EXPECT_EQ(second.Begin(), SampleRefusal::kNone);
  second.End();
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// A database file that is a symbolic link, to a file outside the database or to a name there that
// does not exist, is refused at its first open (75): nothing outside the database is created or
// written, and the study is left as it was.
TEST(StudyLinks, LinkedSampleCompanionAndLabelFilesAreRefusedAndNothingOutsideIsTouched) {
  struct Case {
    const char* what;
    std::string (*name)(const StudyFixture&);
    /// The write; true when it was refused by an answer (a missing file) rather than an error.
    std::function<bool(FileSystem&, const StudyFixture&)> write;
  };
  // clang-format off
  const Case cases[] = {
      {"sample file", [](const StudyFixture& f) { return f.SampleFileName(); },
       [](FileSystem& files, const StudyFixture& f) {
         SampleAppender app(files, f.Address(), f.charCount(), f.subgroupSize);
         if (app.Begin() != SampleRefusal::kNone) return true;
         app.Append(f.Sample(9));
         app.End();
         return false;
       }},
      {"companion file", [](const StudyFixture& f) { return f.CompanionFileName(); },
       [](FileSystem& files, const StudyFixture& f) {
         SampleAppender app(files, f.Address(), f.charCount(), f.subgroupSize);
         app.Begin(true);
         app.FillMissingCompanions();
         app.End();
         return false;
       }},
      {"Vol-LBL", [](const StudyFixture&) { return std::string("CTLDATA/Vol-LBL"); },
       [](FileSystem& files, const StudyFixture&) {
         VolumeLabelLookup(files, "", "CTL", "A");
         return false;
       }},
      {"sample file, removal", [](const StudyFixture& f) { return f.SampleFileName(); },
       [](FileSystem& files, const StudyFixture& f) {
         return RemoveSamples(files, {f.Address(), 1, 1, "UNDO.DIF",
                                      DefaultJournalName(f.Address())})
                    .outcome == RemovalOutcome::kNoSampleFile;
       }},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dangling ? ", dangling link" : ", link"));
      testkit::WorkDir dir;
      testkit::WorkDir outside;
      StudyFixture f;
      f.companions = 5;
      f.Write(dir);
      const std::string name = c.name(f);
      const std::string target = outside.path() + "/TARGET";
      if (!dangling) outside.Write("TARGET", dir.Read(name));
      std::filesystem::remove(dir.path() + "/" + name);
      std::filesystem::create_symlink(target, dir.path() + "/" + name);
      const std::string study = dir.Read(f.SampleFileName());
      const std::string target_before = dangling ? "" : outside.Read("TARGET");
      FileSystem files = StudyFixture::Files(dir);
      try {
        EXPECT_TRUE(c.write(files, f)) << "a linked database file was written";
      } catch (const SystemError& e) {
        EXPECT_EQ(e.number(), err::kPathFileAccess);
      }
      EXPECT_EQ(outside.Exists("TARGET"), !dangling) << "the link's target was created";
      if (!dangling) {
        EXPECT_EQ(outside.Read("TARGET"), target_before);
      }
      EXPECT_EQ(dir.Read(f.SampleFileName()), study);
      EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/" + name));
      EXPECT_FALSE(dir.Exists("UNDO.DIF"));
      EXPECT_FALSE(dir.Exists(DefaultJournalName(f.Address())));
    }
  }
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// The editor's field rewrite: only the field's bytes change, a record another program changed
// since the caller read it is refused and left as it is, and a missing file is not made.
TEST(Editor, FieldRewriteChangesOnlyItsBytesAndRefusesARecordChangedMeanwhile) {
  testkit::WorkDir dir;
  StudyFixture f;
  f.Write(dir);
  FileSystem files = StudyFixture::Files(dir);
  std::string library = dir.Read(f.LibraryName());
  library[90] = 'Q';  // a byte no field covers, as another program may keep there
  dir.Write(f.LibraryName(), library);
  const ProductRecord seen = DecodeProductRecord(library.substr(0, 100));
  ProductRecord changed = seen;
  changed.historyWindow = 77;
  const RecordField<ProductRecord>& window = FieldNamed(ProductRecordFields(), "historyWindow");
  EXPECT_EQ(RewriteField(files, f.LibraryName(), kProductRecordLength, 1, window, seen, changed,
                         &EncodeProductRecord),
            EditOutcome::kDone);
  std::string want = library;
  want[65] = 77;
  want[66] = 0;
  EXPECT_EQ(dir.Read(f.LibraryName()), want);
  // The caller's copy is now out of date: its rewrite is refused.
  changed.historyWindow = 5;
  EXPECT_EQ(RewriteField(files, f.LibraryName(), kProductRecordLength, 1, window, seen, changed,
                         &EncodeProductRecord),
            EditOutcome::kChanged);
  EXPECT_EQ(dir.Read(f.LibraryName()), want);
  EXPECT_EQ(RewriteRecordBytes(files, f.LibraryName(), kProductRecordLength, 2, seen.raw, 65, "x"),
            EditOutcome::kMissing);
  EXPECT_EQ(
      RewriteRecordBytes(files, "CTLDATA/CTL-LIB.B", kProductRecordLength, 1, seen.raw, 65, "x"),
      EditOutcome::kMissing);
  EXPECT_FALSE(dir.Exists("CTLDATA/CTL-LIB.B"));
}

}  // namespace
}  // namespace tv
