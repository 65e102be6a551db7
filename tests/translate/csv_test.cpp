// CSV files written by real spreadsheet and data tools (tests/translate/csv, written there by
// make-csv) imported by the delimited import: what each gives, sample by sample, and the table of
// docs/translate.md that tells users the same.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "foundation/database_records.h"
#include "foundation/format.h"
#include "tests/testkit/study_fixture.h"
#include "tests/translate/study_fixture.h"
#include "tools/tvdb/tvdb.h"

namespace tv {
namespace {

using testkit::RunResult;

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(TV_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sheet make-csv writes: date, time, comment, two characteristics of two readings.
struct SheetSample {
  const char* comment;
  float readings[4];
};
// clang-format off
const SheetSample kSheet[] = {
    {"LOT 7, A", {25.004f, 25.001f, 118.1f, 118.05f}},
    {"", {24.998f, 25.0f, 118.2f, 118.0f}},
    {"4711", {-0.5f, 0.001f, 118.0f, 117.95f}},
    {"SAY \"NO\"", {25.0f, 25.0f, 1234.5f, 12345.678f}},
};
// clang-format on
// The sheet's plain form (gnumeric with a thousands separator): no comma in a comment, no sign.
// clang-format off
const SheetSample kPlainSheet[] = {
    {"LOT 7 A", {25.004f, 25.001f, 118.1f, 118.05f}},
    {"", {24.998f, 25.0f, 118.2f, 118.0f}},
    {"4711", {0.5f, 0.001f, 118.0f, 117.95f}},
    {"SAY \"NO\"", {25.0f, 25.0f, 1234.5f, 12345.678f}},
};
// clang-format on

using Texts = std::vector<const char*>;
const Texts kDates = {"03-15-1991", "03-15-1991", "03-16-1991", "03-16-1991"};
const Texts kSlashDates = {"03/15/1991", "03/15/1991", "03/16/1991", "03/16/1991"};
const Texts kTimes = {"07:45", "09:15", "11:40", "14:05"};

const char kMapping[] = "1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter><F10>6<Enter>7<Enter>";

struct Fixture {
  const char* file;
  const char* line;      // the line of the result or refusal screen (row 10), or a mapping message
  int appended;          // samples appended
  bool header;           // "LINE 1 WAS TAKEN AS COLUMN NAMES"
  const char* doc;       // what docs/translate.md says of the file
  Texts dates = kDates;  // as stored, for the samples appended
  Texts times = kTimes;
  const SheetSample* sheet = kSheet;
  std::string mapping = kMapping;
  bool refused = false;  // refused after the first record, before the mapping screen
};

const char* const kSemicolons = "FIELDS ARE SEPARATED BY SEMICOLONS.   CANNOT PERFORM TRANSFER.";

std::vector<Fixture> Fixtures() {
  const char* ok = "  4 SAMPLES TRANSFERRED SUCCESSFULLY";
  return {
      {"gnumeric-default.csv", ok, 4, true, "4 samples"},
      {"gnumeric-noheader.csv", ok, 4, false, "4 samples"},
      {"gnumeric-always.csv", ok, 4, true, "4 samples"},
      {"gnumeric-dates.csv",
       "SAMPLE FIELD HAS WRONG TYPE, SAMPLE   3, CHAR.  1, READ.  1",
       2,
       true,
       "stops at sample 3",
       kSlashDates,
       {"7:45 ", "9:15 "}},
      {"gnumeric-semicolon.csv", kSemicolons, 0, false, "refused", {}, {}, kSheet, "", true},
      {"gnumeric-thousands.csv", "SAMPLE FIELD HAS WRONG TYPE, SAMPLE   4, CHAR.  2, READ.  1", 3,
       true, "stops at sample 4", kDates, kTimes, kPlainSheet},
      {"gnumeric-thousands-unquoted.csv", "RECORD HAS MORE FIELDS THAN THE FIRST, SAMPLE   4", 3,
       true, "stops at sample 4", kDates, kTimes, kPlainSheet},
      {"libreoffice-default.csv", ok, 4, true, "4 samples", kSlashDates},
      {"libreoffice-quoted.csv", ok, 4, true, "4 samples", kSlashDates},
      {"libreoffice-dates.csv",
       ok,
       4,
       true,
       "4 samples",
       {"03/15/91", "03/15/91", "03/16/91", "03/16/91"},
       {"07:45", "09:15", "11:40", "02:05"}},
      {"libreoffice-semicolon.csv", kSemicolons, 0, false, "refused", {}, {}, kSheet, "", true},
      {"python-minimal.csv", ok, 4, true, "4 samples"},
      {"python-nonnumeric.csv", ok, 4, true, "4 samples"},
      {"python-all.csv", ok, 4, true, "4 samples"},
      {"python-bom.csv", ok, 4, true, "4 samples"},
      {"python-unix-noheader.csv", ok, 4, false, "4 samples"},
      {"python-tab.csv",
       "FIELDS ARE SEPARATED BY TABS.   CANNOT PERFORM TRANSFER.",
       0,
       false,
       "refused",
       {},
       {},
       kSheet,
       "",
       true},
      {"python-empty-first.csv", "SAMPLE FIELD HAS WRONG TYPE, SAMPLE   1, CHAR.  1, READ.  1", 0,
       false, "stops at sample 1"},
      {"pandas-noindex.csv", ok, 4, true, "4 samples"},
      {"pandas-index.csv", ok, 4, true, "4 samples", kDates, kTimes, kSheet,
       "2<Enter>3<Enter>4<Enter><F10>5<Enter>6<Enter><F10>7<Enter>8<Enter>"},
      {"pandas-decimal-comma.csv", kSemicolons, 0, false, "refused", {}, {}, kSheet, "", true},
      // Column names that are numbers are not taken as names: the date cannot be mapped to "0".
      {"pandas-numbered-columns.csv",
       "ITEM MUST BE TEXT",
       0,
       false,
       "date refused",
       {},
       {},
       kSheet,
       "1<Enter><F2><F2>"},
  };
}

class CsvFixtureTest : public translate_test::StudyFixture {};

TEST_F(CsvFixtureTest, RealToolFilesImportAsTheTableSays) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.file);
    WriteStudy("CTL", Chars(2), 2, 0);
    const std::string content = ReadSource(std::string("tests/translate/csv/") + f.file);
    ASSERT_FALSE(content.empty());
    dir.Write(f.file, content);
    const std::string keys = std::string("5<Enter>") + f.file + "<Enter><snap>" +
                             (f.refused ? "" : "<Enter>" + f.mapping + "<snap>") + "<Enter><snap>";
    RunResult r = Run(keys);
    const Snapshot* shown = testkit::FindSnapshot(r, f.line);
    ASSERT_NE(shown, nullptr) << r.last_text();
    const bool screen_line = std::string(f.line).find("ITEM") != 0;
    if (screen_line) {
      EXPECT_EQ(RunResult::Row(*shown, 10).find(f.line), 9u) << shown->text;
      EXPECT_EQ(RunResult::Row(*shown, 12).find("LINE 1 WAS TAKEN AS COLUMN NAMES") == 9u, f.header)
          << shown->text;
    }
    const std::vector<SampleRecord> samples = Samples();
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(f.appended));
    // clang-format off
    for (int k = 0; k < f.appended; ++k) {
      const SampleRecord& s = samples[static_cast<std::size_t>(k)];
      const SheetSample& want = f.sheet[k];
      EXPECT_EQ(s.sampleDate, PadRight(f.dates[static_cast<std::size_t>(k)], 10)) << k;
      EXPECT_EQ(s.sampleTime, PadRight(f.times[static_cast<std::size_t>(k)], 5)) << k;
      EXPECT_EQ(s.sampleComment, PadRight(want.comment, 20)) << k;
      for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(s.blocks[c].charFlag, 'T') << k;
        for (int j = 0; j < 2; ++j)
          EXPECT_EQ(s.blocks[c].reading[j], want.readings[2 * c + j]) << k << " " << c << " " << j;
      }
    }
    // clang-format on
  }
}

// The spreadsheet export of tvdb (export-csv) imported by routine 5 into a new study of the same
// product gives every sample back field by field: the texts (their padding restored), every
// reading as the same single; the header line is taken as column names.
TEST(TvdbExportCsv, ImportsBackFieldByField) {
  testkit::WorkDir dir;
  testkit::StudyFixture f;
  f.samples = 12;
  f.Write(dir);
  testkit::WriteStandardSetup(dir);
  for (const char* program : {"SPCHUB", "CHARTHUB", "MOVEHUB"}) dir.MakeProgram(program);
  FileSystem files = testkit::StudyFixture::Files(dir);
  tvdb::Context ctx{files, "", "CTL", "A", false};
  ASSERT_EQ(tvdb::RunCommand(ctx, {"export-csv", "1", "1", "EXPORT.CSV"}), 0);
  ASSERT_EQ(tvdb::RunCommand(ctx, {"add-study", "1"}), 0);
  SharedState st = f.State();
  st.studyNo = 2;
  dir.Write("TVSTATE.DAT", EncodeSharedState(st));
  // SAMPLE 1, DATE 2, TIME 3, COMMENT 4, then per characteristic its flag and three readings.
  const std::string keys =
      "5<Enter>EXPORT.CSV<Enter><Enter>2<Enter>3<Enter>4<Enter><F10>6<Enter>7<Enter>"
      "8<Enter><F10>10<Enter>11<Enter>12<Enter><snap><Enter>";
  RunResult r = dir.Run(translate::Run, keys, {"TVSTATE.DAT"});
  const Snapshot* shown = testkit::FindSnapshot(r, " 12 SAMPLES TRANSFERRED SUCCESSFULLY");
  ASSERT_NE(shown, nullptr) << r.last_text();
  EXPECT_NE(shown->text.find("LINE 1 WAS TAKEN AS COLUMN NAMES"), std::string::npos);
  StudyAddress copy = f.Address();
  copy.studyNo = 2;
  const std::vector<SampleRecord> want = Study(files, f.Address()).ReadSamples(2, 1, 100);
  const std::vector<SampleRecord> got = Study(files, copy).ReadSamples(2, 1, 100);
  ASSERT_EQ(want.size(), 12u);
  ASSERT_EQ(got.size(), want.size());
  // clang-format off
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(got[k].sampleDate, want[k].sampleDate) << k;
    EXPECT_EQ(got[k].sampleTime, want[k].sampleTime) << k;
    EXPECT_EQ(got[k].sampleComment, want[k].sampleComment) << k;
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(got[k].blocks[c].charFlag, want[k].blocks[c].charFlag) << k;
      for (int j = 0; j < 3; ++j) EXPECT_EQ(got[k].blocks[c].reading[j], want[k].blocks[c].reading[j]) << k;
    }
  }
  // clang-format on
}

// docs/translate.md names every fixture with what it gives, as the table above does.
TEST(CsvFixtureDocs, TheGuideTableMatchesTheTests) {
  const std::string doc = ReadSource("docs/translate.md");
  ASSERT_FALSE(doc.empty());
  for (const Fixture& f : Fixtures()) {
    const std::size_t row = doc.find(std::string("| `") + f.file + "` |");
    ASSERT_NE(row, std::string::npos) << f.file;
    const std::string line = doc.substr(row, doc.find('\n', row) - row);
    EXPECT_NE(line.find(f.doc), std::string::npos) << line;
    if (f.header) {
      EXPECT_NE(line.find("header"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace tv
