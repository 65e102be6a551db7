// TRANSLATE's record level: the delimited record reader, the line reader of translation files,
// the checks of the mapping screen and the record builder.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/database_records.h"
#include "platform/keys.h"
#include "tests/testkit/headless_run.h"
#include "translate/delimited.h"
#include "translate/field_map.h"
#include "translate/menu.h"
#include "translate/record_builder.h"
#include "translate/transfer_file.h"

namespace tv {
namespace {

using translate::SourceField;

// Each field as its type, "q" when it stood in quotes, and its value.
std::string Describe(const std::vector<SourceField>& fields) {
  std::string s;
  for (const SourceField& f : fields)
    s += std::string(1, f.type) + (f.quoted ? "q" : "") + "[" + f.value + "]";
  return s;
}

// A field is "N" when its text, quotes and blanks dropped, is a number and nothing else; every
// other field, an empty one included, is "T".
TEST(DelimitedRecord, FieldsTypesAndValues) {
  struct Case {
    const char* line;
    const char* fields;
  };
  // clang-format off
  const Case cases[] = {
      // The text keeps its comma; the empty field between two commas is a text (no number).
      {"12.5,\"LOT 7, A\",,3", "N[12.5]Tq[LOT 7, A]T[]N[3]"},
      // Letters without quotes are text, numbers in quotes are numbers that stood in quotes.
      {"ABC,1", "T[ABC]N[1]"},
      {"\"12.5\",\" -3 \",\"1E3\"", "Nq[12.5]Nq[ -3 ]Nq[1E3]"},
      // A text ends only at a quote before a comma or the line end.
      {"\", ok\",5", "Tq[, ok]N[5]"},
      {"\"say \"\"no\"\", ok\",5", "Tq[say \"no\", ok]N[5]"},
      {"\"\"\"\",1", "Tq[\"]N[1]"},
      {"\"a\"b\",c", "Tq[a\"b]T[c]"},
      {"1,2,", "N[1]N[2]T[]"},
      {",", "T[]T[]"},
      // A lone quote gives an empty text; a quote never closed runs to the next comma.
      {"\"", "Tq[]"},
      {"\",5", "Tq[]N[5]"},
      {"\"abc,5", "Tq[abc]N[5]"},
      {"\"\",7", "Tq[]N[7]"},
      // Blanks around a field are dropped; a quote after blanks starts a quoted field, and blanks
      // may follow its closing quote.
      {" \"x\" , 2", "Tq[x]N[2]"},
      {"\"Lot 7\", \"Lot 7, A\" ,\t8\t", "Tq[Lot 7]Tq[Lot 7, A]N[8]"},
      {"\"A\"", "Tq[A]"},
      // What is a number: the form the lenient conversion reads, whole.
      {"+.5,-3.,1e-3,2D2,007", "N[+.5]N[-3.]N[1e-3]N[2D2]N[007]"},
      {".,-,1E,1.2.3,12abc,1 2,0x10", "T[.]T[-]T[1E]T[1.2.3]T[12abc]T[1 2]T[0x10]"},
      // Dates and times as spreadsheets write them are texts; a date without separators is a
      // number.
      {"03/15/1991,1991-03-15,07:45,19910315,1045", "T[03/15/1991]T[1991-03-15]T[07:45]N[19910315]N[1045]"},
      // A thousands separator splits a number into two fields.
      {"1,234.5", "N[1]N[234.5]"},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<SourceField> fields;
    EXPECT_TRUE(translate::ParseDelimitedRecord(c.line, fields)) << c.line;
    EXPECT_EQ(Describe(fields), c.fields) << c.line;
  }
}

TEST(DelimitedRecord, SemicolonsAndTabsAreRecognised) {
  struct Case {
    const char* line;
    char separator;
  };
  // clang-format off
  const Case cases[] = {
      {"Date;Time;Comment;D1;D2", ';'},
      {"03-15-1991;07:45;LOT 7;25,004;25,001", ';'},
      {"\"a;b\";\"c;d\";1", ';'},
      {"Date\tTime\tD1", '\t'},
      {"\"a;b;c\",1,2", '\0'},
      {"\"03-15-1991\",\"07:45\",\"x; y\",25.004", '\0'},
      {"1;2,3,4", '\0'},
      {"ONE", '\0'},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(translate::OtherSeparator(c.line), c.separator) << c.line;
}

TEST(DelimitedRecord, AtMostOneHundredFields) {
  // Builds "1,2,...,100", where field f holds its own number, so fields[99] must read "100" if no
  // field was lost or split.
  std::string hundred = "1";
  for (int i = 2; i <= 100; ++i) hundred += "," + std::to_string(i);
  std::vector<SourceField> fields;
  EXPECT_TRUE(translate::ParseDelimitedRecord(hundred, fields));
  ASSERT_EQ(fields.size(), 100u);
  EXPECT_EQ(fields[99].value, "100");

  // The vector still holds the 100 fields of the parse before. Whether the refused parse leaves
  // them or fills in its own, no 101st may be stored.
  EXPECT_FALSE(translate::ParseDelimitedRecord(hundred + ",101", fields));
  EXPECT_EQ(fields.size(), 100u);
  // The comma at the end opens one more empty field, just as "1,2," gives three, so this record
  // has 101 fields although nothing follows the comma.
  EXPECT_FALSE(translate::ParseDelimitedRecord(hundred + ",", fields));
}

// Reads every record of a file with the line reader of translation files.
std::vector<std::string> ReadAll(const std::string& content, std::size_t* too_long = nullptr) {
  // Declared first and so destroyed last: the folder outlives the source that has a file in it
  // open.
  testkit::WorkDir dir;
  dir.Write("SOURCE.CSV", content);
  Settings settings = Settings::FromValues({});
  FileSystem files(settings);
  translate::TransferSource source;
  source.Open(files, dir.path() + "/SOURCE.CSV");
  std::vector<std::string> lines;
  std::string line;
  // Runs until kEnd. A record over the bound is no reason to stop, because the reader can go on
  // with the next one; a placeholder keeps its position in the list visible.
  for (;;) {
    const translate::TransferSource::Next next = source.Read(line);
    if (next == translate::TransferSource::Next::kEnd) break;
    if (next == translate::TransferSource::Next::kTooLong) {
      // Adds to the caller's counter and does not reset it, so the caller has to start it at zero.
      // Callers without interest in the count leave the pointer null.
      if (too_long) ++*too_long;
      lines.push_back("<too long>");
      continue;
    }
    lines.push_back(line);
  }
  return lines;
}

// Compares the complete list of lines, so a lost record, an extra empty one and a wrong order all
// fail.
TEST(TransferSource, LineEndsEmptyLinesAndTheEndOfFileMark) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string content;
    Lines lines;
  };
  // clang-format off
  const Case cases[] = {
      {"CR LF", "1,2\r\n3,4\r\n", {"1,2", "3,4"}},
      {"LF alone ends a record", "1,2\n3,4\n", {"1,2", "3,4"}},
      {"CR alone", "1,2\r3,4\r", {"1,2", "3,4"}},
      {"no line end at the end keeps the last character", "1,2\r\n3,4", {"1,2", "3,4"}},
      {"empty lines are passed over", "\r\n1\n\n\r\n2\r\n\r\n", {"1", "2"}},
      {"Ctrl-Z ends the file", "1\r\n2\r\n\x1a" "3\r\n", {"1", "2"}},
      {"Ctrl-Z inside a line", "1\r\n2,3\x1a,4\r\n5\r\n", {"1", "2,3"}},
      {"empty file", "", {}},
      {"only empty lines and the mark", "\r\n\n\x1a", {}},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.content), c.lines) << c.what;
}

// The end-of-file mark is found wherever it stands in a long record, and bytes that differ from it
// in one bit or stand beside it in a word are no mark.
TEST(TransferSource, TheEndOfFileMarkAtEveryPlaceOfARecord) {
  const std::string record = "12.5,\x1b\x9a\x0b\x3a\x1c,\"LOT 7\",13.75,14,15.125,-16E2";
  EXPECT_EQ(ReadAll(record + "\r\n"), std::vector<std::string>{record});
  for (std::size_t at = 0; at <= record.size(); ++at) {
    const std::string cut = record.substr(0, at);
    std::vector<std::string> lines = {"1"};
    if (!cut.empty()) lines.push_back(cut);
    EXPECT_EQ(ReadAll("1\r\n" + cut + "\x1a" + record.substr(at) + "\r\n2\r\n"), lines) << at;
  }
}

TEST(TransferSource, ARecordOverTheBoundIsReportedAndPassedOver) {
  std::size_t too_long = 0;
  // One character over the bound, in a digit that no other record uses, so a piece of it read as a
  // record of its own would show in the list.
  const std::string longLine(translate::kMaxRecordLength + 1, '7');
  const std::string atBound(translate::kMaxRecordLength, '8');
  // The record of exactly the bound is accepted with its line feed after it, so the line end does
  // not count towards the length. The "2" behind it proves that reading stays in step after the
  // passed-over record.
  EXPECT_EQ(ReadAll("1\r\n" + longLine + "\r\n" + atBound + "\n2\n", &too_long),
            (std::vector<std::string>{"1", "<too long>", atBound, "2"}));
  EXPECT_EQ(too_long, 1u);
}

// A TRANSLATE run's values without a screen: a study of the given type and shape.
class MappingTest : public ::testing::Test {
 protected:
  MappingTest() : host(CreateHeadlessPlatform(Settings::FromValues({}))), t(host->platform()) {}

  void Study(const std::string& type, int charCount, int n, const std::string& firstRecord) {
    t.st.studyType = type;
    t.st.charCount = static_cast<std::int16_t>(charCount);
    t.st.subgroupSize = static_cast<std::int16_t>(type == "CAP" ? 1 : n);
    ASSERT_TRUE(translate::ParseDelimitedRecord(firstRecord, t.fields));
    t.fieldCount = static_cast<int>(t.fields.size());
  }
  // One entry: a key (empty: Enter with the text) at item i; returns the next item.
  int Enter(int i, const std::string& key, const std::string& text = "") {
    const int exitKey = key.empty() ? 0 : static_cast<unsigned char>(CodeLetterOf(key));
    return translate::CheckEntry(t, i, exitKey, text, status);
  }
  // What the last entry was refused for (kStatusOk when it was taken).
  int status = translate::kStatusOk;

  // The host must stand before t: members are built in the order of declaration, and t is built
  // from the host's platform. In destruction t goes first.
  std::unique_ptr<PlatformHost> host;
  translate::Translate t;
};

TEST_F(MappingTest, ItemsOfAControlStudy) {
  Study("CTL", 2, 3, "\"D\",\"T\",\"C\",1,2,3,4,5,6");
  EXPECT_EQ(translate::ItemCount(t), 11);
  struct Expect {
    int i;
    translate::ItemKind kind;
    int charNo, reading;
  };
  using K = translate::ItemKind;
  const Expect expects[] = {{1, K::kDate, 0, 0},    {3, K::kComment, 0, 0}, {4, K::kTransfer, 1, 0},
                            {5, K::kReading, 1, 1}, {7, K::kReading, 1, 3}, {8, K::kTransfer, 2, 0},
                            {11, K::kReading, 2, 3}};
  for (const Expect& e : expects) {
    const translate::Item item = translate::ItemOf(t, e.i);
    EXPECT_EQ(item.kind, e.kind) << e.i;
    EXPECT_EQ(item.charNo, e.charNo) << e.i;
    EXPECT_EQ(item.reading, e.reading) << e.i;
  }
}

TEST_F(MappingTest, EntryChecks) {
  // 24 fields: three texts, then numbers.
  std::string record = "\"D\",\"T\",\"C\"";
  for (int f = 4; f <= 24; ++f) record += "," + std::to_string(f);
  Study("CTL", 2, 3, record);
  struct Case {
    const char* what;
    int item;
    std::string key;
    const char* text;
    int next;
    int status;
  };
  // clang-format off
  const Case cases[] = {
      {"F9 omits a date", 1, key::kF9, "", 2, translate::kStatusOk},
      {"F10 at a date", 1, key::kF10, "", 1, translate::kStatusWrongKey},
      {"a numeric field for a date", 1, "", "4", 1, translate::kStatusMustBeText},
      {"a text field for a comment", 3, "", "3", 4, translate::kStatusOk},
      {"25 of 24 fields", 2, "", "25", 2, translate::kStatusOutOfRange},
      {"24 of 24 fields", 5, "", "24", 6, translate::kStatusOk},
      {"empty", 2, "", "", 2, translate::kStatusOutOfRange},
      {"zero", 2, "", "0", 2, translate::kStatusOutOfRange},
      {"negative", 2, "", "-1", 2, translate::kStatusOutOfRange},
      {"a fraction that rounds to no field", 5, "", ".4", 5, translate::kStatusOutOfRange},
      {"a fraction is rounded", 5, "", "4.", 6, translate::kStatusOk},
      {"F9 at a characteristic skips its readings", 4, key::kF9, "", 8, translate::kStatusOk},
      {"F10 at a characteristic", 8, key::kF10, "", 9, translate::kStatusOk},
      {"a number at a characteristic", 4, "", "5", 4, translate::kStatusReadingType},
      {"out of range at a characteristic", 4, "", "30", 4, translate::kStatusOutOfRange},
      {"F9 at a reading", 5, key::kF9, "", 5, translate::kStatusWrongKey},
      {"F10 at a reading", 5, key::kF10, "", 5, translate::kStatusWrongKey},
      {"a text field for a reading", 6, "", "1", 6, translate::kStatusMustBeNumeric},
      {"a numeric field for a comment", 3, "", "4", 3, translate::kStatusMustBeText},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(Enter(c.item, c.key, c.text), c.next) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
  }
  EXPECT_EQ(t.itemMap[3], 3.0f);
  EXPECT_EQ(t.itemMap[4], 0.0f) << "F9 at characteristic 1";
  EXPECT_EQ(t.itemMap[8], 1.0f) << "F10 at characteristic 2";
  EXPECT_EQ(t.itemMap[5], 4.0f) << "the field number as typed";
  EXPECT_EQ(translate::MappingMessage(translate::kStatusOutOfRange), "ITEM OUT OF RANGE");
}

// The delimited import takes a date or time from a text or from any field in quotes, the comment
// from any field, and a reading from a number in quotes or not; an empty field of the first
// record may be mapped to a reading (the transfer names the sample where it is still empty).
// The DIF import keeps the types of its items.
TEST_F(MappingTest, DelimitedFieldsForTextsAndReadings) {
  struct Case {
    const char* what;
    int routine;
    int item;
    const char* text;
    int status;
  };
  // clang-format off
  const Case cases[] = {
      {"a quoted number for a date", 5, 1, "1", translate::kStatusOk},
      {"an unquoted number for a date", 5, 1, "2", translate::kStatusMustBeText},
      {"an unquoted text for a time", 5, 2, "3", translate::kStatusOk},
      {"an unquoted number for a comment", 5, 3, "2", translate::kStatusOk},
      {"an empty field for a date", 5, 1, "5", translate::kStatusOk},
      {"a quoted number for a reading", 5, 5, "1", translate::kStatusOk},
      {"an empty field for a reading", 5, 5, "5", translate::kStatusOk},
      {"an empty quoted field for a reading", 5, 5, "6", translate::kStatusMustBeNumeric},
      {"letters for a reading", 5, 5, "3", translate::kStatusMustBeNumeric},
      {"DIF: an empty field for a reading", 1, 5, "5", translate::kStatusMustBeNumeric},
      {"DIF: a number for a comment", 1, 3, "2", translate::kStatusMustBeText},
  };
  // clang-format on
  Study("CTL", 1, 2, "\"19910315\",1045,LOT,4,,\"\"");
  for (const Case& c : cases) {
    t.routineNo = c.routine;
    Enter(c.item, "", c.text);
    EXPECT_EQ(status, c.status) << c.what;
  }
}

TEST_F(MappingTest, CapabilityReadingsFillTheControlSlots) {
  Study("CAP", 3, 1, "1,\"X\",3,4");
  EXPECT_EQ(translate::ItemCount(t), 3);
  EXPECT_EQ(Enter(1, "", "1"), 2);
  EXPECT_EQ(Enter(2, "", "2"), 2) << "a text field for a value asks the same characteristic";
  EXPECT_EQ(status, translate::kStatusMustBeNumeric);
  EXPECT_EQ(Enter(2, key::kF9), 2);
  EXPECT_EQ(status, translate::kStatusWrongKey);
  EXPECT_EQ(Enter(2, "", "4"), 3);
  EXPECT_EQ(Enter(3, "", "3"), 4);
  // Characteristic k: transfer flag in slot 2k + 2, reading in 2k + 3.
  const float expected[][2] = {{1, 1}, {1, 4}, {1, 3}};
  // clang-format off
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(t.itemMap[2 * k + 2], expected[k - 1][0]) << k;
    EXPECT_EQ(t.itemMap[2 * k + 3], expected[k - 1][1]) << k;
  }
  // clang-format on
}

class BuilderTest : public MappingTest {
 protected:
  // Maps date 1, time omitted, comment 2, characteristic 1 from fields 3 and 4, characteristic 2
  // skipped (n = 2).
  void ControlMap() {
    Study("CTL", 2, 2, "\"D\",\"C\",1,2");
    t.routineNo = translate::kDelimitedToDatabase;
    Enter(1, "", "1");
    Enter(2, key::kF9);
    Enter(3, "", "2");
    Enter(4, key::kF10);
    Enter(5, "", "3");
    Enter(6, "", "4");
    Enter(7, key::kF9);
  }
  bool Build(const std::string& record, SampleRecord& sample) {
    EXPECT_TRUE(translate::ParseDelimitedRecord(record, t.fields)) << record;
    return translate::BuildRecord(t, sample, result);
  }
  translate::TransferResult result;
};

TEST_F(BuilderTest, ControlSample) {
  ControlMap();
  SampleRecord s;
  ASSERT_TRUE(Build("\"03-15-1991\",\"LOT 7\",12.5,\" -4\"", s));
  EXPECT_EQ(s.sampleDate, "03-15-1991");
  EXPECT_EQ(s.sampleTime, "") << "an omitted time is stored blank";
  EXPECT_EQ(s.sampleComment, "LOT 7");
  ASSERT_EQ(s.blocks.size(), 2u);
  EXPECT_EQ(s.blocks[0].charFlag, 'T');
  EXPECT_EQ(s.blocks[0].reading[0], 12.5f);
  EXPECT_EQ(s.blocks[0].reading[1], -4.0f) << "a number in quotes is a reading";
  // A lot number as the comment, a date in the spreadsheet's own form.
  ASSERT_TRUE(Build("03/15/1991,12345,1,2", s));
  EXPECT_EQ(s.sampleDate, "03/15/1991");
  EXPECT_EQ(s.sampleComment, "12345");
  EXPECT_EQ(s.blocks[1].charFlag, 'S');
  EXPECT_TRUE(IsNoValue(s.blocks[1].reading[0]));
  // The next record's date is stored, never the previous one's.
  ASSERT_TRUE(Build("\"\",\"\",1,2", s));
  EXPECT_EQ(s.sampleDate, "");
}

TEST_F(BuilderTest, FailuresNameTheItem) {
  ControlMap();
  struct Case {
    const char* what;
    const char* record;
    int status, item, charNo, reading;
  };
  // clang-format off
  const Case cases[] = {
      {"a numeric date", "3,\"C\",1,2", translate::kStatusTextType, 1, 0, 0},
      {"a date without separators", "19910315,\"C\",1,2", translate::kStatusTextType, 1, 0, 0},
      {"a text reading", "\"D\",\"C\",\"ONE\",2", translate::kStatusReadingType, 0, 1, 1},
      {"letters as a reading", "\"D\",\"C\",12.5,ABC", translate::kStatusReadingType, 0, 1, 2},
      {"an empty reading", "\"D\",\"C\",,2", translate::kStatusReadingType, 0, 1, 1},
      {"a header word as a reading", "Date,Comment,D1,D2", translate::kStatusReadingType, 0, 1, 1},
      {"a record without the second reading", "\"D\",\"C\",1", translate::kStatusReadingType, 0,
       1, 2},
      {"a record without the comment", "\"D\"", translate::kStatusTextType, 3, 0, 0},
      {"a reading too large for a single", "\"D\",\"C\",1,1E39", translate::kStatusValueTooLarge,
       0, 1, 2},
      {"a reading beyond any number", "\"D\",\"C\",1E999,2", translate::kStatusValueTooLarge, 0,
       1, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SampleRecord s;
    EXPECT_FALSE(Build(c.record, s)) << c.what;
    EXPECT_EQ(result.transferStatus, c.status) << c.what;
    EXPECT_EQ(result.failItem, c.item) << c.what;
    EXPECT_EQ(result.failChar, c.charNo) << c.what;
    EXPECT_EQ(result.failReading, c.reading) << c.what;
  }
}

TEST_F(BuilderTest, CapabilitySample) {
  // The mapping below goes against the field order: characteristic 1 takes field 4, 2 takes field
  // 1 and 3 takes field 3, so values stored in plain field order would fail.
  Study("CAP", 3, 1, "1,\"X\",3,4");
  Enter(1, "", "4");
  Enter(2, "", "1");
  Enter(3, "", "3");
  SampleRecord s;
  ASSERT_TRUE(Build("-2.5,\"Y\",7,1E-3", s));
  ASSERT_EQ(s.blocks.size(), 3u);
  // The expected value is a single literal. As a double, 1E-3 would not equal the stored single.
  EXPECT_EQ(s.blocks[0].reading[0], 1E-3f);
  EXPECT_EQ(s.blocks[1].reading[0], -2.5f);
  EXPECT_EQ(s.blocks[2].reading[0], 7.0f);
  for (const CharBlock& b : s.blocks) EXPECT_EQ(b.charFlag, 'T');
}

TEST(RoutineChoice, RoundedAndLimitedByTheStudy) {
  struct Case {
    const char* text;
    int control, capability;
  };
  const Case cases[] = {{"1", 1, 1},   {"2", 2, 2}, {"3", 3, 5},   {"4", 4, 0},  {"5", 5, 0},
                        {"2.6", 3, 5}, {"0", 0, 0}, {"6", 0, 0},   {"-1", 0, 0}, {"", 0, 0},
                        {"-", 0, 0},   {".", 0, 0}, {"4.5", 4, 0}, {"1E9", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(translate::RoutineChoice(c.text, false), c.control) << c.text;
    EXPECT_EQ(translate::RoutineChoice(c.text, true), c.capability) << c.text;
  }
}

TEST(CharFormat, DigitsAndDecimals) {
  // One place more than the digits stands before the point, so 2 gives three. Without decimals the
  // point goes too, and negative arguments count as 0, which leaves the single place of the last
  // case.
  EXPECT_EQ(translate::CharFormat(2, 3), "###.###");
  EXPECT_EQ(translate::CharFormat(4, 0), "#####");
  EXPECT_EQ(translate::CharFormat(0, 1), "#.#");
  EXPECT_EQ(translate::CharFormat(-7, -2), "#") << "a damaged record forms no negative width";
}

}  // namespace
}  // namespace tv
