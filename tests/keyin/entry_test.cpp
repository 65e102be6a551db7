// KEYINCHART and KEYINSPREAD: typing a sample onto the form and appending it, the refusals, the
// exclusion and the correction of a stored sample; after each case the sample file's bytes, the
// companion file's bytes and the audit file are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

#include "foundation/audit.h"
#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/editor.h"
#include "foundation/little_endian.h"
#include "keyin/keyin.h"
#include "platform/file_lock.h"
#include "standins/standins.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/operator_keyboard.h"
#include "tests/testkit/study_fixture.h"

namespace tv::keyin {
namespace {

using testkit::RunResult;
using testkit::StudyFixture;
using testkit::WorkDir;

const DateTime kAt{1991, 3, 15, 10, 30, 0};  // the test kit's fixed clock

std::string Audit(const WorkDir& dir, const std::string& type = "CTL") {
  const std::string name = type + "DATA/Audit-LOG";
  return dir.Exists(name) ? dir.Read(name) : std::string();
}

std::string AuditOf(const StudyFixture& study, const std::string& action, std::int64_t sample,
                    int c = 0, const std::string& field = "", const std::string& old_value = "",
                    const std::string& new_value = "", const std::string& reason = "") {
  AuditEntry e = AuditEntryFor(study.Address(), kAt, action);
  e.sample = sample;
  e.characteristic = c;
  e.field = field;
  e.oldValue = old_value;
  e.newValue = new_value;
  e.reason = reason;
  return AuditLine(e);
}

/// Record r (1-based) of a file's bytes.
std::string RecordOf(const std::string& bytes, int length, std::int64_t r) {
  return bytes.substr(static_cast<std::size_t>((r - 1) * length), static_cast<std::size_t>(length));
}

struct Study {
  WorkDir dir;
  StudyFixture fx;
  Study(const std::string& type = "CTL", int companions = 5) {
    fx.studyType = type;
    fx.companions = type == "CAP" ? 0 : companions;
    fx.Write(dir);
    fx.WriteState(dir);
    dir.MakeProgram("CHARTHUB");
    dir.MakeProgram("MOVEHUB");
  }
  RunResult Run(const std::string& keys, bool spread = false) const {
    return dir.Run(spread ? standins::KeyinspreadMain : standins::KeyinchartMain, keys,
                   {"TVSTATE.DAT"});
  }
  int Length() const { return SampleRecordLength(LayoutOf(fx.studyType), fx.charCount()); }
  std::string Samples() const { return dir.Read(fx.SampleFileName()); }
  std::string Companions() const { return dir.Read(fx.CompanionFileName()); }
};

std::string Blank40() { return std::string(40, ' '); }

// ---- the rule of a typed reading --------------------------------------------------------------

TEST(KeyinReadings, OneDecimalNumberRoundedOnItsTextOrRefused) {
  // clang-format off
  struct Case {
    const char* text;
    int intDigits, decimals;
    ReadingFault fault;
    float value;
  } cases[] = {
      {"12.5", 2, 2, ReadingFault::kNone, 12.5f},
      {"  12.5 ", 2, 2, ReadingFault::kNone, 12.5f},
      {"+.5", 2, 2, ReadingFault::kNone, 0.5f},
      {"-3", 2, 0, ReadingFault::kNone, -3.0f},
      {"007", 1, 0, ReadingFault::kNone, 7.0f},
      // Rounded from the decimal text, halves away from zero, converted to a single once.
      {"98765.59", 5, 1, ReadingFault::kNone, 98765.6f},
      {"1.25", 1, 1, ReadingFault::kNone, 1.3f},
      {"-1.25", 1, 1, ReadingFault::kNone, -1.3f},
      {"2.675", 1, 2, ReadingFault::kNone, 2.68f},  // 2.675 as a double is below the half
      {"0.049", 1, 1, ReadingFault::kNone, 0.0f},
      {"9.96", 1, 1, ReadingFault::kTooManyDigits, 0},  // rounds to 10.0: two digits
      {"123", 2, 0, ReadingFault::kTooManyDigits, 0},
      {"", 2, 2, ReadingFault::kEmpty, 0},
      {"   ", 2, 2, ReadingFault::kEmpty, 0},
      {"12,345", 5, 3, ReadingFault::kNotANumber, 0},
      {"1.2.3", 2, 2, ReadingFault::kNotANumber, 0},
      {".", 2, 2, ReadingFault::kNotANumber, 0},
      {"-", 2, 2, ReadingFault::kNotANumber, 0},
      {"1E3", 4, 0, ReadingFault::kNotANumber, 0},
      {"12 5", 3, 0, ReadingFault::kNotANumber, 0},
      {"12MM", 3, 0, ReadingFault::kNotANumber, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    float v = -99;
    EXPECT_EQ(ParseReading(c.text, c.intDigits, c.decimals, v), c.fault) << c.text;
    if (c.fault == ReadingFault::kNone) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(KeyinReadings, DatesAndTimes) {
  for (const char* d : {"03-15-1991", "02-29-1992", "12-31-2027", "02-29-2000"})
    EXPECT_TRUE(ValidDate(d)) << d;
  for (const char* d : {"DLT-5-1991", "DLT", "02-29-1991", "02-29-1900", "13-01-1991", "00-10-1991",
                        "03-32-1991", "3-15-1991", "03/15/1991", "03-15-91", ""})
    EXPECT_FALSE(ValidDate(d)) << d;
  for (const char* t : {"00:00", "23:59", "10:30"}) EXPECT_TRUE(ValidTime(t)) << t;
  for (const char* t : {"24:00", "10:60", "1030", "10:3", "AB:CD"}) EXPECT_FALSE(ValidTime(t)) << t;
}

// ---- typing and appending ---------------------------------------------------------------------

TEST(KeyinEntry, TypedSubgroupAndSkippedBlockAppendedWithCompanionAndAddLine) {
  struct Case {
    const char* name;
    std::string keys;
    SampleRecord expected;
  };
  SampleRecord typed;
  typed.sampleDate = "03-15-1991";
  typed.sampleTime = "10:30";
  typed.sampleComment = "LOT 9";
  typed.blocks = {CharBlock::Taken({1.5f, 2.25f, 3.0f}), CharBlock::Taken({4.0f, 5.0f, 6.0f})};
  SampleRecord skipped = typed;
  skipped.sampleDate = "04-01-1991";
  skipped.sampleTime = "07:05";
  skipped.sampleComment = "";
  skipped.blocks[0] = CharBlock::Skipped();
  // clang-format off
  const Case cases[] = {
      {"typed", "<Enter><Enter>LOT 9<Enter>1.5<Enter>2.25<Enter>3<Enter>4<Enter>5<Enter>6<Enter><F2>", typed},
      // The date and time typed over the offered ones; F9 on the first field skips the block.
      {"skipped", "04-01-1991<Enter>07:05<Enter><Enter><F9>4<Enter>5<Enter>6<Enter><F2>", skipped},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study s;
    const std::string before = s.Samples();
    const std::string companions_before = s.Companions();
    RunResult r = s.Run(c.keys);
    const std::string after = s.Samples();
    ASSERT_EQ(after.size(), before.size() + static_cast<std::size_t>(s.Length())) << c.name;
    EXPECT_EQ(after.substr(0, before.size()), before) << c.name;
    EXPECT_EQ(RecordOf(after, s.Length(), 7),
              EncodeSampleRecord(c.expected, SampleLayout::kControl, 2, 3))
        << c.name;
    const std::string companions = s.Companions();
    ASSERT_EQ(companions.size(), 6u * kCompanionRecordLength) << c.name;
    EXPECT_EQ(companions.substr(0, companions_before.size()), companions_before) << c.name;
    EXPECT_EQ(RecordOf(companions, kCompanionRecordLength, 6).substr(0, 41), "N" + Blank40())
        << c.name;
    EXPECT_EQ(Audit(s.dir), AuditOf(s.fx, "ADD", 6)) << c.name;
    EXPECT_EQ(r.starts, (std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"})) << c.name;
    EXPECT_NE(r.last_text().find("SAMPLE     6 SAVED."), std::string::npos)
        << c.name << r.last_text();
  }
}

// The subgroup's average and range after the save, rounded as the chart form prints them (the
// average one decimal more than the readings), not in the single's 7 digits.
TEST(KeyinEntry, SavedSubgroupsAverageAndRange) {
  Study s;
  // Two decimals: 25.004 is stored as 25, the average of 25, 24.99 and 25.3 is 25.0967.
  RunResult r = s.Run("<Enter><Enter><Enter>25.004<Enter>24.99<Enter>25.3<Enter><F9><F2>");
  const Snapshot* shot = testkit::FindSnapshot(r, "SAVED.");
  ASSERT_NE(shot, nullptr) << r.last_text();
  EXPECT_NE(RunResult::Row(*shot, 23).find("SAMPLE     6 SAVED. 1:X25.097 R0.31"),
            std::string::npos)
      << RunResult::Row(*shot, 23);
}

TEST(KeyinEntry, CapabilitySampleHasOneReadingPerCharacteristicAndNoCompanion) {
  Study s("CAP");
  const std::string before = s.Samples();
  s.Run("1.5<Enter>22.75<Enter><F2>", true);
  const std::string after = s.Samples();
  SampleRecord expected;
  expected.blocks = {CharBlock::Taken({1.5f}), CharBlock::Taken({22.75f})};
  ASSERT_EQ(after.size(), before.size() + static_cast<std::size_t>(s.Length()));
  EXPECT_EQ(RecordOf(after, s.Length(), 8),
            EncodeSampleRecord(expected, SampleLayout::kCapability, 2, 1));
  EXPECT_FALSE(s.dir.Exists(s.fx.CompanionFileName()));
  EXPECT_EQ(Audit(s.dir, "CAP"), AuditOf(s.fx, "ADD", 6));
}

TEST(KeyinEntry, CompanionRecordsMissingBeforeTheSampleAreFilledFirst) {
  Study s("CTL", 0);  // five samples, no companion file
  s.Run("<Enter><Enter><Enter>1<Enter>2<Enter>3<Enter>4<Enter>5<Enter>6<Enter><F2>");
  const std::string companions = s.Companions();
  ASSERT_EQ(companions.size(), 6u * kCompanionRecordLength);
  for (int k = 1; k <= 6; ++k)
    EXPECT_EQ(RecordOf(companions, kCompanionRecordLength, k).substr(0, 41), "N" + Blank40()) << k;
}

// Every wrong entry is refused on the form with its message and nothing reaches the files; the
// field is typed again and the sample goes on.
TEST(KeyinEntry, WrongEntriesAreRefusedWithAMessageAndNeverStored) {
  // clang-format off
  struct Case {
    const char* name;
    std::string wrong;  // keys that leave the form on the refused field
    const char* message;
  } cases[] = {
      {"comma", "<Enter><Enter><Enter>12,345<Enter>", "NOT A NUMBER"},
      {"two points", "<Enter><Enter><Enter>1.2.3<Enter>", "NOT A NUMBER"},
      {"empty", "<Enter><Enter><Enter><Enter>", "TYPE A READING"},
      {"integer digits", "<Enter><Enter><Enter>123<Enter>", "AT MOST 2 DIGITS BEFORE THE POINT."},
      {"deleted mark", "DLT<Enter>", "A DATE CANNOT BEGIN WITH \"DLT\""},
      {"invalid date", "02-30-1991<Enter>", "NOT A DATE: TYPE MM-DD-YYYY."},
      {"invalid time", "<Enter>25:00<Enter>", "NOT A TIME: TYPE HH:MM."},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study s;
    const std::string before = s.Samples();
    RunResult r = s.Run(c.wrong + "<snap><Esc>Y<F2>");
    const Snapshot* shot = testkit::FindSnapshot(r, c.message);
    ASSERT_NE(shot, nullptr) << c.name << r.last_text();
    EXPECT_NE(RunResult::Row(*shot, 23).find(c.message), std::string::npos) << c.name;
    EXPECT_EQ(s.Samples(), before) << c.name;
    EXPECT_EQ(Audit(s.dir), "") << c.name;
  }
}

// A reading outside the tolerance limits is marked at once, inside them it is not.
TEST(KeyinEntry, ReadingOutsideTheToleranceIsMarked) {
  Study s;
  CharacteristicRecord c = DecodeCharacteristicRecord(
      RecordOf(s.dir.Read("CTLDATA/A/CTL-1"), kCharacteristicRecordLength, 1));
  c.specNominal = 10.0f;
  c.specUpper = 0.5f;
  c.specLower = 0.5f;
  std::string file = s.dir.Read("CTLDATA/A/CTL-1");
  file.replace(0, kCharacteristicRecordLength, EncodeCharacteristicRecord(c));
  s.dir.Write("CTLDATA/A/CTL-1", file);
  RunResult r = s.Run("<Enter><Enter><Enter>10.5<Enter>10.51<Enter>9.4<Enter><snap><Esc>Y<F2>");
  const Snapshot* shot = testkit::FindSnapshot(r, "   9.4!");
  ASSERT_NE(shot, nullptr) << r.last_text();
  const std::string row4 = RunResult::Row(*shot, 4);
  // 10.5 is on the limit (not outside), 10.51 above, 9.4 below.
  EXPECT_NE(row4.find("T   10.5  10.51!   9.4!"), std::string::npos) << row4;
}

// A gauge that types like a keyboard: main-row digits, "." and a carriage return per reading,
// nothing else; those exact bytes make the sample.
TEST(KeyinEntry, GaugeTypingMainRowDigitsPointAndEnter) {
  Study s;
  std::string keys = "<byte:13><byte:13><byte:13>";
  for (const char* reading : {"10.125", "9.875", "10", "20.5", "19.995", "20.004"}) {
    for (const char* b = reading; *b != '\0'; ++b)
      keys += "<byte:" + std::to_string(static_cast<int>(*b)) + ">";
    keys += "<byte:13>";
  }
  s.Run(keys + "<F2>");
  SampleRecord expected;
  expected.sampleDate = "03-15-1991";
  expected.sampleTime = "10:30";
  expected.blocks = {CharBlock::Taken({10.13f, 9.88f, 10.0f}),
                     CharBlock::Taken({20.5f, 20.0f, 20.0f})};
  EXPECT_EQ(RecordOf(s.Samples(), s.Length(), 7),
            EncodeSampleRecord(expected, SampleLayout::kControl, 2, 3));
}

// A moving-statistics study shows the individual (the first reading) and the moving range to the
// sample before; an "S" sample before gives no moving range.
TEST(KeyinEntry, MovingStudyShowsIndividualAndMovingRange) {
  Study s("MVG");
  RunResult r = s.Run("<Enter><Enter><Enter>10.25<Enter>1<Enter>2<Enter><F9><F2>");
  const Snapshot* shot = testkit::FindSnapshot(r, "SAVED.");
  ASSERT_NE(shot, nullptr) << r.last_text();
  // Sample 5's first reading of characteristic 1 is 10.05.
  EXPECT_NE(RunResult::Row(*shot, 23).find("SAMPLE     6 SAVED. 1:I10.25 MR0.20 "),
            std::string::npos)
      << RunResult::Row(*shot, 23);
  EXPECT_EQ(r.starts, (std::vector<std::string>{"state MOVEHUB TVSTATE.DAT"}));
}

// After the save, the signals the new subgroup completes, found as the control chart finds them
// against the characteristic's stored limits: characteristic 1 stored 9.5 ... 10.5 with a range
// limit of 1 (the study's averages are 10.11 ... 10.15), characteristic 2 stored 19 ... 21 with a
// range limit of .5. Signals of earlier subgroups are not shown; a subgroup inside its limits
// shows none.
TEST(KeyinEntry, SavedSubgroupShowsTheSignalsItCompletes) {
  // clang-format off
  struct Case {
    const char* name;
    const char* type;
    std::string keys;
    const char* signal;  ///< row 22's text, "" for none
  } cases[] = {
      {"inside", "CTL", "10.1<Enter>10.2<Enter>10.3<Enter>20<Enter>20.1<Enter>20.2<Enter>", ""},
      {"average above", "CTL", "11<Enter>11.1<Enter>11.2<Enter>20<Enter>20.1<Enter>20.2<Enter>",
       "SIGNAL: 1:X RULE 1"},
      {"average below, range above", "CTL", "9<Enter>9.1<Enter>9.2<Enter>20<Enter>20.1<Enter>21<Enter>",
       "SIGNAL: 1:X RULE 1, 2:R RULE 1"},
      {"skipped block", "CTL", "11<Enter>11.1<Enter>11.2<Enter><F9>", "SIGNAL: 1:X RULE 1"},
      // Individuals: 12 against 10.5, moving range 12 - 10.05 against 1.
      {"individual", "MVG", "12<Enter>12<Enter>12<Enter><F9>", "SIGNAL: 1:I RULE 1, 1:MR RULE 1"},
      {"individual inside", "MVG", "10.2<Enter>10<Enter>10<Enter><F9>", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study s(c.type);
    s.fx.chars[0].storedLcl = 9.5f;
    s.fx.chars[0].storedUcl = 10.5f;
    s.fx.chars[0].storedRangeUcl = 1.0f;
    s.fx.chars[1].storedLcl = 19.0f;
    s.fx.chars[1].storedUcl = 21.0f;
    s.fx.chars[1].storedRangeUcl = 0.5f;
    s.fx.Write(s.dir);
    const std::size_t before = s.Samples().size();
    RunResult r = s.Run("<Enter><Enter><Enter>" + c.keys + "<F2>");
    const Snapshot* shot = testkit::FindSnapshot(r, "SAVED.");
    ASSERT_NE(shot, nullptr) << c.name << r.last_text();
    const std::string row = RunResult::Row(*shot, 22);
    if (*c.signal == 0) {
      EXPECT_EQ(row.find("SIGNAL"), std::string::npos) << c.name << row;
    } else {
      EXPECT_NE(row.find(std::string(" ") + c.signal + " "), std::string::npos) << c.name << row;
    }
    EXPECT_EQ(s.Samples().size(), before + static_cast<std::size_t>(s.Length())) << c.name;
  }
}

// The signal of a subgroup without stored limits: the limits computed from the study's window as
// the control chart computes them. The study's ranges are all .2 (R-bar .2, UCL .515 at n = 3),
// so a typed range of 3 signals on the range chart.
TEST(KeyinEntry, SavedSubgroupSignalsAgainstComputedLimits) {
  Study s;
  RunResult r = s.Run("<Enter><Enter><Enter>9<Enter>10<Enter>12<Enter><F9><F2>");
  const Snapshot* shot = testkit::FindSnapshot(r, "SAVED.");
  ASSERT_NE(shot, nullptr) << r.last_text();
  EXPECT_NE(RunResult::Row(*shot, 22).find("1:R RULE 1"), std::string::npos)
      << RunResult::Row(*shot, 22);
}

// Ten characteristics of six readings in the widest format (7 digits, 6 decimals): each takes two
// rows of three fields, and the form scrolls to the field typed; every reading reaches the file.
TEST(KeyinEntry, WideFormatsTakeTwoRowsAndTheFormScrolls) {
  WorkDir dir;
  StudyFixture fx;
  fx.subgroupSize = 6;
  fx.chars.clear();
  for (int c = 1; c <= 10; ++c) {
    testkit::TestChar ch{"CHAR " + std::to_string(c)};
    ch.intDigits = 7;
    ch.decimals = 6;
    fx.chars.push_back(ch);
  }
  fx.Write(dir);
  fx.WriteState(dir);
  dir.MakeProgram("CHARTHUB");
  std::string keys = "<Enter><Enter><Enter>";
  for (int c = 1; c <= 10; ++c)
    for (int j = 1; j <= 6; ++j)
      keys += "-1234567." + std::to_string(c) + std::to_string(j) + "<Enter>";
  RunResult r = dir.Run(standins::KeyinchartMain, keys + "<F2>", {"TVSTATE.DAT"});
  const Snapshot* last_char = testkit::FindSnapshot(r, "-1234567.106");
  ASSERT_NE(last_char, nullptr);
  EXPECT_NE(RunResult::Row(*last_char, 13).find("-1234567.104!   -1234567.105!-1234567.106"),
            std::string::npos)
      << last_char->text;
  const int length = SampleRecordLength(SampleLayout::kControl, 10);
  const SampleRecord saved = DecodeSampleRecord(RecordOf(dir.Read(fx.SampleFileName()), length, 7),
                                                SampleLayout::kControl, 10);
  EXPECT_NE(last_char->text.find("\xE2\x86\x91"), std::string::npos) << "no mark of rows above";
  EXPECT_EQ(saved.blocks[9].reading[5], -1234567.106f);
  EXPECT_EQ(saved.blocks[0].reading[0], -1234567.11f);
}

// ---- refusals at the start -------------------------------------------------------------------

TEST(KeyinRefusals, StudiesThatCannotTakeSamplesAndMismatchedStates) {
  // clang-format off
  struct Case {
    const char* name;
    std::function<void(Study&)> spoil;
    const char* message;
  } cases[] = {
      {"deleted", [](Study& s) {
         std::string f = s.Samples();
         f.replace(static_cast<std::size_t>(s.Length()), 3, "DLT");
         s.dir.Write(s.fx.SampleFileName(), f);
       }, "THE STUDY IS DELETED:"},
      {"no header", [](Study& s) { s.dir.Write(s.fx.SampleFileName(), ""); }, "HAS NO HEADER RECORD"},
      {"charCount differs", [](Study& s) {
         SharedState st = s.fx.State();
         st.charCount = 3;
         s.dir.Write("TVSTATE.DAT", EncodeSharedState(st));
       }, "DOES NOT FIT"},
      {"subgroupSize differs", [](Study& s) {
         SharedState st = s.fx.State();
         st.subgroupSize = 5;
         s.dir.Write("TVSTATE.DAT", EncodeSharedState(st));
       }, "DOES NOT FIT"},
      {"no product", [](Study& s) {
         SharedState st = s.fx.State();
         st.productNo = 4;
         s.dir.Write("TVSTATE.DAT", EncodeSharedState(st));
       }, "PRODUCT 4 IS NOT IN THE PRODUCT LIBRARY."},
      {"full", [](Study& s) {
         std::string f = s.Samples();
         f.resize(static_cast<std::size_t>(s.Length()) * (kMaxSamples + 1), 'T');
         s.dir.Write(s.fx.SampleFileName(), f);
       }, "THE STUDY IS FULL: IT HOLDS 32767 SAMPLES,"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study s;
    c.spoil(s);
    const std::string before = s.Samples();
    RunResult r = s.Run("<snap><Enter>1<Enter>");
    EXPECT_NE(r.snapshots.front().text.find(c.message), std::string::npos)
        << c.name << r.snapshots.front().text;
    EXPECT_EQ(r.starts, (std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"})) << c.name;
    EXPECT_EQ(s.Samples(), before) << c.name;
    EXPECT_EQ(Audit(s.dir), "") << c.name;
  }
}

// A study whose sample file another program holds locked is refused at the start.
TEST(KeyinRefusals, StudyHeldByAnotherProgram) {
  Study s;
  s.dir.settings["lock_wait_ms"] = "20";
  const std::string path = s.dir.path() + "/" + s.fx.SampleFileName();
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(LockWholeFile(fd, LockKind::kExclusive, 0, path));
  const std::string before = s.Samples();
  RunResult r = s.Run("<snap><Enter>");
  EXPECT_NE(r.snapshots.front().text.find("THE STUDY IS IN USE BY ANOTHER PROGRAM."),
            std::string::npos);
  EXPECT_EQ(s.Samples(), before);
  EXPECT_EQ(r.starts, (std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"}));
  UnlockWholeFile(fd);
  ::close(fd);
}

// A database the station can only read (a read-only mount, files without write permission): the
// lock probe at the start cannot open the sample file for writing, and the program says so before
// anything is typed; nothing is written and Enter hands the state on.
TEST(KeyinRefusals, ReadOnlyDatabaseIsRefusedAtTheStart) {
  const struct {
    const char* name;
    int error;
  } cases[] = {{"read-only mount", EROFS}, {"no write permission", EACCES}};
  for (const auto& c : cases) {
    Study s;
    const std::string before = s.Samples();
    const std::string folder = "/CTLDATA/";
    const int error = c.error;
    RunResult r =
        s.dir.Run(standins::KeyinchartMain, "<snap><Enter>", {"TVSTATE.DAT"}, [&](Platform& p) {
          p.files.SetFaultHook([folder, error](FileOp op, const std::string& host_path) {
            return op == FileOp::kOpenForWriting && host_path.find(folder) != std::string::npos
                       ? error
                       : 0;
          });
        });
    ASSERT_FALSE(r.snapshots.empty()) << c.name;
    const std::string& text = r.snapshots.front().text;
    EXPECT_NE(text.find("THE DATABASE CAN ONLY BE READ HERE:"), std::string::npos)
        << c.name << text;
    EXPECT_NE(text.find("NO SAMPLE CAN BE ENTERED."), std::string::npos) << c.name << text;
    EXPECT_EQ(text.find("SAMPLE NO."), std::string::npos) << c.name << text;  // no form
    EXPECT_EQ(s.Samples(), before) << c.name;
    EXPECT_EQ(Audit(s.dir), "") << c.name;
    EXPECT_EQ(r.starts, (std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"})) << c.name;
  }
}

// The study's lock refused at the save (another program saving): the sample stays on the form;
// F10 tries again, and any other key goes back to the form, from which Enter saves it. Either way
// the sample is appended once, with one ADD line.
TEST(KeyinRefusals, LockRefusedAtTheSaveKeepsTheSampleTyped) {
  const std::string typed = "<Enter><Enter><Enter>1<Enter>2<Enter>3<Enter>4<Enter>5<Enter>6<Enter>";
  struct Case {
    const char* name;
    std::string after;
  } cases[] = {{"F10", "<snap><F10><F2>"}, {"back to the form", "<snap>X<Enter><F2>"}};
  for (const Case& c : cases) {
    Study s;
    const std::string before = s.Samples();
    int refusals = 0;
    RunResult r =
        s.dir.Run(standins::KeyinchartMain, typed + c.after, {"TVSTATE.DAT"}, [&](Platform& p) {
          // The companion file is locked only by the save: its first lock is refused.
          p.files.SetFaultHook([&](FileOp op, const std::string& path) {
            if (op == FileOp::kLock && path.find("CTLX-1.1") != std::string::npos &&
                refusals++ == 0)
              return EAGAIN;
            return 0;
          });
        });
    EXPECT_NE(testkit::FindSnapshot(r, "THE STUDY IS IN USE BY ANOTHER PROGRAM. <F10> TRIES AGAIN"),
              nullptr)
        << c.name;
    ASSERT_EQ(s.Samples().size(), before.size() + static_cast<std::size_t>(s.Length())) << c.name;
    const SampleRecord saved =
        DecodeSampleRecord(RecordOf(s.Samples(), s.Length(), 7), SampleLayout::kControl, 2);
    EXPECT_EQ(saved.blocks[1].reading[2], 6.0f) << c.name;
    EXPECT_EQ(Audit(s.dir), AuditOf(s.fx, "ADD", 6)) << c.name;
  }
}

// ---- history ---------------------------------------------------------------------------------

TEST(KeyinHistory, PgUpPgDnScrollAndF6ShowsTheNextCharacteristic) {
  Study s;
  s.fx.samples = 20;
  s.fx.companions = 20;
  s.fx.Write(s.dir);
  RunResult r = s.Run("<snap><PgUp><snap><PgUp><snap><PgDn><PgDn><snap><F6><snap><F2>");
  auto rows = [&](const std::string& first, const std::string& last) {
    for (const Snapshot& shot : r.snapshots)
      if (RunResult::Row(shot, 15).find(first) != std::string::npos &&
          RunResult::Row(shot, 21).find(last) != std::string::npos)
        return true;
    return false;
  };
  // The readings in the characteristic's format, right-aligned in their field's width: 10.20,
  // not 10.2, so the columns line up.
  EXPECT_TRUE(
      rows("   14 03-15-1991 10:14 T  10.14  10.24", "   20 03-21-1991 10:20 T  10.20  10.30"));
  EXPECT_TRUE(rows("    7 03-08-1991 10:07 T  10.07", "   13 03-14-1991 10:13 T  10.13"));
  EXPECT_TRUE(rows("    1 03-02-1991 10:01 T  10.01",
                   "    7 03-08-1991 10:07 T  10.07"));  // stops at sample 1
  EXPECT_NE(testkit::FindSnapshot(r, "LAST SAMPLES: CHAR. 2 LENGTH"), nullptr);
  EXPECT_TRUE(rows("   14 03-15-1991 10:14 T  20.14",
                   "   20 03-21-1991 10:20 T  20.20  20.30  20.40  LOT 20"));
}

// ---- exclusion and correction ----------------------------------------------------------------

TEST(KeyinChanges, ExcludeWithReasonThenIncludeOnlyTheFlagAndTheNoteChange) {
  Study s;
  const std::string before = s.Samples();
  const std::string notes_before = s.Companions();
  s.Run("<F5>2<Enter>1<Enter>GAUGE DROPPED<Enter><F2>");
  std::string expected = before;
  expected[static_cast<std::size_t>(2 * s.Length() + 50)] = 'F';
  EXPECT_EQ(s.Samples(), expected);
  std::string notes = notes_before;
  notes.replace(kCompanionRecordLength + 1, 40, "GAUGE DROPPED" + std::string(27, ' '));
  EXPECT_EQ(s.Companions(), notes);
  EXPECT_EQ(Audit(s.dir), AuditOf(s.fx, "EXCLUDE", 2, 1, "charFlag", "T", "F", "GAUGE DROPPED"));

  // Include it again (the block is "F": the same key includes), every block of the sample (0).
  s.Run("<F5>2<Enter>0<Enter>REMEASURED<Enter><F2>");
  EXPECT_EQ(s.Samples(), before);
  EXPECT_EQ(Audit(s.dir), AuditOf(s.fx, "EXCLUDE", 2, 1, "charFlag", "T", "F", "GAUGE DROPPED") +
                              AuditOf(s.fx, "INCLUDE", 2, 1, "charFlag", "F", "T", "REMEASURED"));
}

TEST(KeyinChanges, CapabilityExclusionKeepsTheReasonInTheAuditLineOnly) {
  Study s("CAP");
  const std::string before = s.Samples();
  s.Run("<F5>3<Enter>2<Enter>OUTLIER<Enter><F2>", true);
  std::string expected = before;
  expected[static_cast<std::size_t>(4 * s.Length() + 1 + 5)] = 'F';
  EXPECT_EQ(s.Samples(), expected);
  EXPECT_FALSE(s.dir.Exists(s.fx.CompanionFileName()));
  EXPECT_EQ(Audit(s.dir, "CAP"), AuditOf(s.fx, "EXCLUDE", 3, 2, "charFlag", "T", "F", "OUTLIER"));
}

TEST(KeyinChanges, CorrectionChangesOnlyItsFieldsBytes) {
  struct Case {
    const char* name;
    std::string keys;
    std::size_t offset;  // in sample 4's record
    std::string bytes;
    std::string audit_field, old_value, new_value;
    int c;
  };
  std::string reading(4, '\0');
  {
    std::string r =
        EncodeSampleRecord(SampleRecord{"", "", "", {CharBlock::Taken({0, 12.15f})}, ""},
                           SampleLayout::kControl, 1, 2);
    reading = r.substr(50 + 5, 4);
  }
  // clang-format off
  const Case cases[] = {
      {"reading", "<F7>4<Enter>2<Enter>2<Enter>12.15<Enter><F2>", 50 + 25 + 1 + 4, reading, "reading2", "20.14",
       "12.15", 2},
      {"date", "<F7>4<Enter>D<Enter>12-24-1990<Enter><F2>", 0, "12-24-1990", "sampleDate", "03-05-1991",
       "12-24-1990", 0},
      {"time", "<F7>4<Enter>T<Enter>9:15<Enter><Space>09:15<Enter><F2>", 10, "09:15", "sampleTime", "10:04", "09:15", 0},
      // The field starts empty: a shorter comment does not keep the old tail.
      {"comment", "<F7>4<Enter>C<Enter>RE<Enter><F2>", 15, "RE" + std::string(18, ' '), "sampleComment",
       "LOT 4" + std::string(15, ' '), "RE" + std::string(18, ' '), 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study s;
    const std::string before = s.Samples();
    s.Run(c.keys);
    std::string expected = before;
    expected.replace(static_cast<std::size_t>(4 * s.Length()) + c.offset, c.bytes.size(), c.bytes);
    EXPECT_EQ(s.Samples(), expected) << c.name;
    EXPECT_EQ(Audit(s.dir),
              AuditOf(s.fx, "CORRECT", 4, c.c, c.audit_field, c.old_value, c.new_value))
        << c.name;
  }
}

TEST(KeyinChanges, SkippedBlockBecomesTakenOnlyWhenEveryReadingIsGiven) {
  Study s;
  // Sample 6: char 1 skipped.
  s.Run("<Enter><Enter><Enter><F9>4<Enter>5<Enter>6<Enter><F2>");
  const std::size_t flag = static_cast<std::size_t>(6 * s.Length() + 50);
  ASSERT_EQ(s.Samples()[flag], 'S');
  s.Run("<F7>6<Enter>1<Enter>1<Enter>1.5<Enter><F7>6<Enter>1<Enter>2<Enter>2.5<Enter><F2>");
  EXPECT_EQ(s.Samples()[flag], 'S');
  s.Run("<F7>6<Enter>1<Enter>3<Enter>3.5<Enter><F2>");
  const SampleRecord r =
      DecodeSampleRecord(RecordOf(s.Samples(), s.Length(), 7), SampleLayout::kControl, 2);
  EXPECT_EQ(r.blocks[0].charFlag, 'T');
  EXPECT_EQ(r.blocks[0].reading[0], 1.5f);
  EXPECT_EQ(r.blocks[0].reading[2], 3.5f);
}

// A correction of a record that changed since it was read (another program's change, or a
// removal that shifted the samples) is refused and writes nothing, no audit line either.
TEST(KeyinChanges, StaleCorrectionIsRefused) {
  Study s;
  FileSystem files = StudyFixture::Files(s.dir);
  const std::string seen = RecordOf(s.Samples(), s.Length(), 4);
  std::string shifted = s.Samples();
  shifted.erase(static_cast<std::size_t>(s.Length()),
                static_cast<std::size_t>(s.Length()));  // sample 1 removed
  s.dir.Write(s.fx.SampleFileName(), shifted);
  Correction corr;
  corr.field = Correction::Field::kComment;
  corr.text = "X";
  EXPECT_EQ(CorrectSample(files, s.fx.Address(), 2, 3, 3, seen, corr, kAt),
            ChangeOutcome::kChanged);
  EXPECT_EQ(ToggleExclusion(files, s.fx.Address(), 2, 3, 3, 1, seen, true, "R", kAt),
            ChangeOutcome::kChanged);
  EXPECT_EQ(s.Samples(), shifted);
  EXPECT_EQ(Audit(s.dir), "");
  // Through the screen: the operator's view is read, then the file changes under it.
  RunResult r = s.Run("<F7>3<Enter>C<Enter>NEW<Enter><F2>");
  EXPECT_EQ(Audit(s.dir), AuditOf(s.fx, "CORRECT", 3, 0, "sampleComment",
                                  "LOT 4" + std::string(15, ' '), "NEW" + std::string(17, ' ')));
}

// Two corrections of different fields of one sample, one after the other from two sessions that
// each read the record first: the second sees the first's change and is refused, so nothing is
// lost silently; read again, it goes through and both survive.
TEST(KeyinChanges, TwoCorrectionsOfOneSampleBothSurvive) {
  Study s;
  FileSystem files = StudyFixture::Files(s.dir);
  const std::string seen = RecordOf(s.Samples(), s.Length(), 3);
  Correction a;
  a.field = Correction::Field::kComment;
  a.text = "FIRST";
  Correction b;
  b.c = 1;
  b.j = 1;
  b.value = 7.5f;
  EXPECT_EQ(
      CorrectSample(files, s.fx.Address(), 2, 3, 2, RecordOf(s.Samples(), s.Length(), 3), a, kAt),
      ChangeOutcome::kDone);
  EXPECT_EQ(CorrectSample(files, s.fx.Address(), 2, 3, 2, seen, b, kAt), ChangeOutcome::kChanged);
  EXPECT_EQ(
      CorrectSample(files, s.fx.Address(), 2, 3, 2, RecordOf(s.Samples(), s.Length(), 3), b, kAt),
      ChangeOutcome::kDone);
  const SampleRecord r =
      DecodeSampleRecord(RecordOf(s.Samples(), s.Length(), 3), SampleLayout::kControl, 2);
  EXPECT_EQ(r.sampleComment, "FIRST" + std::string(15, ' '));
  EXPECT_EQ(r.blocks[0].reading[0], 7.5f);
}

// A kill between the audit line and the record's rewrite: the line is there, the record is as it
// was (its change never half made), and the same correction made again goes through.
TEST(KeyinChanges, KillBetweenTheAuditLineAndTheRewrite) {
  Study s;
  const std::string before = s.Samples();
  const std::string seen = RecordOf(before, s.Length(), 3);
  Correction corr;
  corr.c = 2;
  corr.j = 3;
  corr.value = 99.5f;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileSystem files = StudyFixture::Files(s.dir);
    files.SetFaultHook([](FileOp op, const std::string& path) {
      if (op == FileOp::kWrite && path.find("CTL-1.1") != std::string::npos) raise(SIGKILL);
      return 0;
    });
    CorrectSample(files, s.fx.Address(), 2, 3, 2, seen, corr, kAt);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string line = AuditOf(s.fx, "CORRECT", 2, 2, "reading3", "20.22", "99.5");
  EXPECT_EQ(Audit(s.dir), line);
  EXPECT_EQ(s.Samples(), before);
  FileSystem files = StudyFixture::Files(s.dir);
  EXPECT_EQ(CorrectSample(files, s.fx.Address(), 2, 3, 2, seen, corr, kAt), ChangeOutcome::kDone);
  EXPECT_EQ(Audit(s.dir), line + line);
  const SampleRecord r =
      DecodeSampleRecord(RecordOf(s.Samples(), s.Length(), 3), SampleLayout::kControl, 2);
  EXPECT_EQ(r.blocks[1].reading[2], 99.5f);
}

// ---- two sessions and a kill, through the programs -------------------------------------------

bool Shows(const Screen& screen, const std::string& text) {
  for (int row = 1; row <= Screen::kRows; ++row)
    if (screen.RowBytes(row).find(text) != std::string::npos) return true;
  return false;
}

// Two sessions of KEYINCHART on one study, as two stations run them: session B opens sample 3's
// reading 2 of characteristic 1 for a correction (it reads the record there) and, while it waits
// in the new value's field, session A, a second program instance on the same files, makes its own
// change and ends. B's correction is refused with "CHANGED BY ANOTHER PROGRAM" exactly when A
// changed the record B read, and writes nothing; B starts the correction again, which reads the
// record again, and then both changes hold, each with its own audit line.
TEST(KeyinSessions, CorrectionsOfOneSampleFromTwoSessions) {
  struct Case {
    const char* name;
    std::string a_keys;
    bool b_refused;
    std::int64_t a_sample;  // the record A changes
    std::size_t a_offset;   // in it
    std::string a_bytes;
    std::string a_audit;  // filled below: needs the study
  };
  const std::string first = "FIRST" + std::string(15, ' ');
  // clang-format off
  Case cases[] = {
      {"A corrects the comment of the same sample", "<F7>3<Enter>C<Enter>FIRST<Enter><F2>", true, 3, 15, first, ""},
      {"A excludes another block of the same sample", "<F5>3<Enter>2<Enter>WORN<Enter><F2>", true, 3, 50 + 25, "F",
       ""},
      {"A corrects another sample", "<F7>4<Enter>C<Enter>FIRST<Enter><F2>", false, 4, 15, first, ""},
  };
  // clang-format on
  const std::string b_correction = "<F7>3<Enter>1<Enter>2<Enter>7.5<Enter>";
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Study s;
    c.a_audit = c.a_keys.starts_with("<F5>")
                    ? AuditOf(s.fx, "EXCLUDE", 3, 2, "charFlag", "T", "F", "WORN")
                    : AuditOf(s.fx, "CORRECT", c.a_sample, 0, "sampleComment",
                              "LOT " + std::to_string(c.a_sample) + std::string(15, ' '), first);
    const std::string before = s.Samples();
    std::unique_ptr<testkit::OperatorKeyboard> hands;
    bool a_ran = false;
    RunResult a;
    const RunResult b = s.dir.Run(
        standins::KeyinchartMain, b_correction + (c.b_refused ? b_correction : "") + "<F2>",
        {"TVSTATE.DAT"}, [&](Platform& p) {
          hands = std::make_unique<testkit::OperatorKeyboard>(*p.keyboard, [&] {
            if (a_ran || !Shows(p.screen, "OLD: 10.13  NEW:")) return;
            a_ran = true;
            a = s.Run(c.a_keys);
          });
          p.keyboard = hands.get();
        });
    ASSERT_TRUE(a_ran);
    EXPECT_NE(testkit::FindSnapshot(a, "SAMPLE " + std::to_string(c.a_sample)), nullptr);
    if (c.b_refused)
      EXPECT_EQ(testkit::ShownInOrder(b, {"CHANGED BY ANOTHER PROGRAM", "SAMPLE 3 CORRECTED."}),
                "");
    else
      EXPECT_EQ(testkit::FindSnapshot(b, "CHANGED BY ANOTHER PROGRAM"), nullptr);
    EXPECT_NE(testkit::FindSnapshot(b, "SAMPLE 3 CORRECTED."), nullptr);
    std::string expected = before;
    expected.replace(static_cast<std::size_t>(c.a_sample * s.Length()) + c.a_offset,
                     c.a_bytes.size(), c.a_bytes);
    std::string record3 = RecordOf(expected, s.Length(), 4);
    le::StoreSingle(record3, 50 + 1 + 4, 7.5f);
    expected.replace(static_cast<std::size_t>(3 * s.Length()), record3.size(), record3);
    EXPECT_EQ(s.Samples(), expected);
    EXPECT_EQ(Audit(s.dir), c.a_audit + AuditOf(s.fx, "CORRECT", 3, 1, "reading2", "10.13", "7.5"));
  }
}

// The study's lock refused when an exclusion or a correction is written (another program writing):
// F10 tries again and the change is made once, with its one audit line; any other key goes back to
// the form with nothing written.
TEST(KeyinRefusals, LockRefusedAtAChangeOffersF10AndWritesNothingOtherwise) {
  struct Case {
    const char* name;
    std::string keys;
    const char* prompt;  // on the screen just before the change is written
    bool retried;
  } cases[] = {
      {"exclusion, F10", "<F5>2<Enter>1<Enter>GAUGE DROPPED<Enter><snap><F10><F2>",
       "- REASON:", true},
      {"exclusion, another key", "<F5>2<Enter>1<Enter>GAUGE DROPPED<Enter><snap>X<F2>",
       "- REASON:", false},
      {"correction, F10", "<F7>4<Enter>2<Enter>2<Enter>12.15<Enter><snap><F10><F2>", "NEW:", true},
      {"correction, another key", "<F7>4<Enter>2<Enter>2<Enter>12.15<Enter><snap>X<F2>",
       "NEW:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Study s;
    const std::string before = s.Samples();
    std::unique_ptr<testkit::OperatorKeyboard> hands;
    bool armed = false, refused = false;
    const RunResult r =
        s.dir.Run(standins::KeyinchartMain, c.keys, {"TVSTATE.DAT"}, [&](Platform& p) {
          hands = std::make_unique<testkit::OperatorKeyboard>(*p.keyboard, [&] {
            if (Shows(p.screen, c.prompt)) armed = true;
          });
          p.keyboard = hands.get();
          p.files.SetFaultHook([&](FileOp op, const std::string& path) {
            if (op != FileOp::kLock || !armed || refused || path.find("CTL") == std::string::npos)
              return 0;
            refused = true;
            return EAGAIN;
          });
        });
    ASSERT_TRUE(refused);
    EXPECT_NE(testkit::FindSnapshot(r, "IN USE BY ANOTHER PROGRAM. <F10> TRIES AGAIN"), nullptr);
    if (!c.retried) {
      EXPECT_EQ(s.Samples(), before);
      EXPECT_EQ(Audit(s.dir), "");
      continue;
    }
    EXPECT_NE(s.Samples(), before);
    const bool exclusion = c.keys.starts_with("<F5>");
    EXPECT_EQ(Audit(s.dir),
              exclusion ? AuditOf(s.fx, "EXCLUDE", 2, 1, "charFlag", "T", "F", "GAUGE DROPPED")
                        : AuditOf(s.fx, "CORRECT", 4, 2, "reading2", "20.14", "12.15"));
  }
}

// A program killed between its audit line and the rewrite of the record it changes: the killed
// run leaves the audit line(s) of the same change made without a kill, and the record either as
// it was (killed at the record's write) or changed whole as that run changed it (killed at the
// record's sync, after its write), never half; the other files of the study stay as they were.
// Each run is a process of its own, killed with SIGKILL by the file service's hook.
TEST(KeyinSessions, KillBetweenTheAuditLineAndTheRecordsRewrite) {
  enum class Program { kKeyinchart, kChartsum };
  // clang-format off
  struct Case {
    const char* name;
    Program program;
    std::string keys;
    bool limits;  // the record changed is the characteristic record, else the sample record
  } cases[] = {
      {"KEYINCHART correcting a reading", Program::kKeyinchart, "<F7>2<Enter>2<Enter>3<Enter>99.5<Enter><F2>", false},
      {"KEYINCHART excluding a block", Program::kKeyinchart, "<F5>4<Enter>1<Enter>GAUGE DROPPED<Enter><F2>", false},
      {"CHARTSUM storing the limits", Program::kChartsum, "<F5>Y<F2>", true},
  };
  // clang-format on
  auto run = [](const Study& s, const Case& c, const FaultHook& hook) {
    if (c.program == Program::kChartsum) {
      SharedState st = s.fx.State();
      st.charNo = 1;  // the chart of characteristic 1
      s.dir.Write("TVSTATE.DAT", EncodeSharedState(st));
    }
    return s.dir.Run(
        c.program == Program::kKeyinchart ? standins::KeyinchartMain : standins::ChartsumMain,
        c.keys, {"TVSTATE.DAT"}, [&](Platform& p) {
          if (hook) p.files.SetFaultHook(hook);
        });
  };
  for (const Case& c : cases) {
    // The same change made without a kill: the audit lines and the record it writes.
    Study clean;
    std::string file =
        c.limits ? clean.fx.Address().CharacteristicFileName() : clean.fx.SampleFileName();
    std::replace(file.begin(), file.end(), '\\', '/');
    const std::string before = clean.dir.Read(file);
    const std::string notes = clean.Companions();
    const RunResult shown = run(clean, c, {});
    const std::string after = clean.dir.Read(file);
    const std::string audit = Audit(clean.dir);
    ASSERT_NE(after, before) << c.name << shown.last_text();
    ASSERT_NE(audit, "") << c.name;
    for (const FileOp at : {FileOp::kWrite, FileOp::kSync}) {
      SCOPED_TRACE(std::string(c.name) +
                   (at == FileOp::kWrite ? ", killed at the write" : ", killed at the sync"));
      Study s;
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        bool written = false;
        run(s, c, [&](FileOp op, const std::string& path) {
          if (!path.ends_with(file)) return 0;
          if (op == FileOp::kWrite && at == FileOp::kWrite) raise(SIGKILL);
          if (op == FileOp::kWrite) written = true;
          if (op == FileOp::kSync && written) raise(SIGKILL);
          return 0;
        });
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      EXPECT_EQ(Audit(s.dir), audit);
      EXPECT_EQ(s.dir.Read(file), at == FileOp::kWrite ? before : after);
      EXPECT_EQ(s.Companions(), notes);
    }
  }
}

// ---- screens --------------------------------------------------------------------------------

// The number of the first snapshot written to dir/snaps whose text contains needle (0: none).
int SnapshotFileWith(const WorkDir& dir, const std::string& needle) {
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "snaps/%04d.txt", n);
    if (!dir.Exists(name)) return 0;
    if (dir.Read(name).find(needle) != std::string::npos) return n;
  }
}

TEST(KeyinScreens, FormInColourMonochromeAndHercules) {
  struct Case {
    const char* name;
    const char* display;
    const char* mono;
    bool spread;
  } cases[] = {{"chart-colour", "C", "", false},   {"chart-mono", "C", "M", false},
               {"chart-hercules", "H", "", false}, {"spread-colour", "C", "", true},
               {"spread-mono", "C", "M", true},    {"spread-hercules", "H", "", true}};
  for (const Case& c : cases) {
    Study s(c.spread ? "CAP" : "CTL");
    s.dir.settings["snapshots"] = s.dir.path() + "/snaps";
    SharedState st = s.fx.State();
    st.DisplayType = c.display;
    st.MonoFlag = c.mono;
    s.dir.Write("TVSTATE.DAT", EncodeSharedState(st));
    s.Run(std::string(c.spread ? "" : "<Enter><Enter>LOT 9<Enter>") + "1.5<Enter><snap><Esc>Y<F2>",
          c.spread);
    const int n = SnapshotFileWith(s.dir, "T    1.5!");
    ASSERT_NE(n, 0) << c.name;
    char base[32];
    std::snprintf(base, sizeof base, "snaps/%04d", n);
    const std::string golden = std::string("keyin/") + c.name;
    EXPECT_EQ(testkit::CompareGolden(golden + ".txt", s.dir.Read(std::string(base) + ".txt")), "")
        << c.name;
    EXPECT_EQ(
        testkit::CompareGolden(golden + ".colours", s.dir.Read(std::string(base) + ".colours")), "")
        << c.name;
    // Hercules is a graphics mode: the picture is what the operator sees.
    if (std::string(c.display) == "H") {
      EXPECT_TRUE(
          testkit::CompareGolden(golden + ".png", s.dir.Read(std::string(base) + ".png")).empty())
          << golden << ".png differs (GENERATE=1 rewrites it; look at both pictures)";
    }
  }
}

}  // namespace
}  // namespace tv::keyin
