// The DIF export and import end to end on the headless platform: the file written for a range of
// samples of a control or a capability study, byte for byte, read back item by item, and the
// ranges that are refused before anything is written; the import of exported files and of the
// dialect spreadsheet programs write, its refusals, and where a transfer stops.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "foundation/shared_state.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"
#include "tests/translate/study_fixture.h"
#include "translate/delimited.h"
#include "translate/dif_import.h"
#include "translate/export_file.h"
#include "translate/import_steps.h"

namespace tv {
namespace {

using testkit::RunResult;
using testkit::WorkDir;

// A reading and the text the number style gives it in an indicator line.
struct Reading {
  float value;
  const char* text;
};

// One sample of a test study: date, time, comment as stored, then per characteristic its flag
// and readings.
struct TestSampleRow {
  std::string date, time, comment;
  std::vector<char> flags;
  std::vector<std::vector<Reading>> readings;
};

class DifTest : public translate_test::StudyFixture {
 public:
  // Product 1, study 1 of volume A with the given samples, and the shared state naming it.
  void Study(const std::string& type, int charCount, int n,
             const std::vector<TestSampleRow>& rows) {
    WriteStudy(type, Chars(charCount), n, 0);
    std::vector<translate_test::StoredSample> stored;
    for (const TestSampleRow& row : rows) {
      stored.push_back(
          {row.date, row.time, row.comment, std::string(row.flags.begin(), row.flags.end()), {}});
      for (const std::vector<Reading>& block : row.readings) {
        stored.back().readings.emplace_back();
        for (const Reading& r : block) stored.back().readings.back().push_back(r.value);
      }
    }
    AppendSamples(stored);
  }
  // Exports the range to OUT.DIF and returns the file.
  std::string Export(int first, int last) {
    st.firstSampleNo = static_cast<std::int16_t>(first);
    st.lastSampleNo = static_cast<std::int16_t>(last);
    last_run = Run("2<Enter>OUT.DIF<Enter><snap>");
    return dir.Read("OUT.DIF");
  }

  RunResult last_run;
};

// The lines of a DIF file as the export writes them, each with CR LF.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

std::string Header(const std::string& tuples, const std::string& vectors) {
  return Lines({"TABLE", "0,1", "\"\"", "TUPLES", "0," + tuples, "\"\"", "VECTORS", "0," + vectors,
                "\"\"", "DATA", "0,0", "\"\""});
}

// The tuple the export writes for a row of the test study (texts only for a control study).
std::string Tuple(const TestSampleRow& row, bool texts) {
  std::vector<std::string> lines = {"-1 , 0 ", "BOT"};
  if (texts)
    for (const std::string& t : {row.date, row.time, row.comment})
      lines.insert(lines.end(), {" 1 , 0 ", "\"" + t + "\""});
  for (std::size_t c = 0; c < row.flags.size(); ++c) {
    lines.insert(lines.end(), {" 1 , 0 ", std::string(1, row.flags[c])});
    for (const Reading& r : row.readings[c])
      lines.insert(lines.end(), {std::string(" 0 ,") + r.text, "V"});
  }
  return Lines(lines);
}

const std::string kEnd = "-1 , 0 \r\nEOD\r\n";

// Eight samples of two characteristics with subgroups of three; samples 5 to 7 carry readings
// that show the number style: no zero before the point, the minus in the sign place, whole
// values without a point, seven digits, and the exponent form.
std::vector<TestSampleRow> ControlRows() {
  std::vector<TestSampleRow> rows;
  for (int k = 1; k <= 8; ++k)
    rows.push_back({"03-0" + std::to_string(k) + "-1991",
                    "07:1" + std::to_string(k),
                    "LOT " + std::to_string(k) + std::string(15, ' '),
                    {'T', 'T'},
                    {{{1, " 1 "}, {2, " 2 "}, {3, " 3 "}}, {{4, " 4 "}, {5, " 5 "}, {6, " 6 "}}}});
  rows[4].readings = {{{12.5f, " 12.5 "}, {.25f, " .25 "}, {-3, "-3 "}},
                      {{-.75f, "-.75 "}, {1234567, " 1234567 "}, {25.004f, " 25.004 "}}};
  rows[5].readings = {{{0, " 0 "}, {1.5E+07f, " 1.5E+07 "}, {.0000001f, " .0000001 "}},
                      {{-118.05f, "-118.05 "}, {1E-3f, " .001 "}, {99999.99f, " 99999.99 "}}};
  rows[5].comment = "SAY \"NO\", OK        ";
  rows[6].flags = {'S', 'F'};
  rows[6].readings = {{{NoValue, " 5E-10 "}, {NoValue, " 5E-10 "}, {NoValue, " 5E-10 "}},
                      {{7, " 7 "}, {8, " 8 "}, {9, " 9 "}}};
  rows[6].time = "     ";
  rows[6].comment = std::string(20, ' ');
  return rows;
}

TEST_F(DifTest, ControlStudyRangeByteForByte) {
  const std::vector<TestSampleRow> rows = ControlRows();
  Study("CTL", 2, 3, rows);
  const std::string file = Export(5, 7);
  EXPECT_EQ(file, Header(" 3 ", " 11 ") + Tuple(rows[4], true) + Tuple(rows[5], true) +
                      Tuple(rows[6], true) + kEnd);
  EXPECT_NE(last_run.last_text().find("ROUTINE SELECTION"), std::string::npos)
      << "no message and no key wait after the export";
}

// A skipped characteristic's readings are NoValue in the store and come out as 5E-10 with the
// flag S; an "F" block keeps its flag.
TEST_F(DifTest, SkippedCharacteristicExportsSAndNoValue) {
  std::vector<TestSampleRow> rows = ControlRows();
  Study("CTL", 2, 3, rows);
  const std::string file = Export(7, 7);
  EXPECT_NE(file.find(" 1 , 0 \r\nS\r\n 0 , 5E-10 \r\nV\r\n 0 , 5E-10 \r\nV\r\n 0 , 5E-10 \r\nV\r\n"
                      " 1 , 0 \r\nF\r\n"),
            std::string::npos)
      << file;
}

// A capability study: no text items, one reading per characteristic, the samples after the
// study record.
TEST_F(DifTest, CapabilityStudyHasNoTexts) {
  std::vector<TestSampleRow> rows;
  for (int k = 1; k <= 3; ++k) {
    TestSampleRow row{"", "", "", {'T', 'T', 'S', 'T'}, {}};
    for (int c = 1; c <= 4; ++c)
      row.readings.push_back({{c == 3 ? NoValue : k * 1.1f + c - 1, ""}});
    rows.push_back(row);
  }
  Study("CAP", 4, 1, rows);
  const std::string file = Export(2, 3);
  ASSERT_EQ(file.substr(0, Header(" 2 ", " 8 ").size()), Header(" 2 ", " 8 "));
  EXPECT_EQ(file.find("\"03-"), std::string::npos) << "no text items in a capability study";
  EXPECT_NE(
      file.find("-1 , 0 \r\nBOT\r\n 1 , 0 \r\nT\r\n 0 , 2.2 \r\nV\r\n 1 , 0 \r\nT\r\n 0 , 3.2 "
                "\r\nV\r\n 1 , 0 \r\nS\r\n 0 , 5E-10 \r\nV\r\n 1 , 0 \r\nT\r\n 0 , 5.2 \r\nV\r\n"
                "-1 , 0 \r\nBOT\r\n 1 , 0 \r\nT\r\n 0 , 3.3 \r\n"),
      std::string::npos)
      << file;
  EXPECT_EQ(file.substr(file.size() - kEnd.size()), kEnd);
}

// The items of a written file read back in pairs of lines: every tuple starts with BOT and holds
// as many items as the header's VECTORS says, and TUPLES is the number of tuples.
TEST_F(DifTest, ItemsReadBackMatchTheHeader) {
  struct Case {
    const char* type;
    int chars, n, first, last;
  };
  const Case cases[] = {{"CTL", 2, 3, 1, 8}, {"MVG", 1, 6, 3, 3}, {"CTL", 10, 6, 2, 4}};
  for (const Case& c : cases) {
    std::vector<TestSampleRow> rows;
    for (int k = 1; k <= 8; ++k) {
      TestSampleRow row{"03-01-1991", "07:00", std::string(20, ' '), {}, {}};
      for (int ch = 0; ch < c.chars; ++ch) {
        row.flags.push_back('T');
        row.readings.push_back(std::vector<Reading>(static_cast<std::size_t>(c.n), {1.5f, ""}));
      }
      rows.push_back(row);
    }
    Study(c.type, c.chars, c.n, rows);
    std::istringstream in(Export(c.first, c.last));
    std::vector<std::pair<std::string, std::string>> items;
    for (std::string a, b; std::getline(in, a) && std::getline(in, b);) {
      ASSERT_EQ(a.back(), '\r');
      ASSERT_EQ(b.back(), '\r');
      items.emplace_back(a.substr(0, a.size() - 1), b.substr(0, b.size() - 1));
    }
    ASSERT_GE(items.size(), 7u) << c.type;
    // The header's twelve lines are six pairs: TUPLES then its entry, VECTORS and its entry.
    ASSERT_EQ(items[1].second, "TUPLES");
    ASSERT_EQ(items[3].first, "VECTORS");
    const int tuples = std::stoi(items[2].first.substr(2));
    const int vectors = std::stoi(items[3].second.substr(2));
    EXPECT_EQ(tuples, c.last - c.first + 1) << c.type;
    EXPECT_EQ(vectors, (c.n + 1) * c.chars + 3) << c.type;
    std::size_t i = 6;
    int seen = 0;
    while (i < items.size() && items[i].second == "BOT") {
      ++seen;
      EXPECT_EQ(items[i].first, "-1 , 0 ");
      i += 1 + static_cast<std::size_t>(vectors);
    }
    EXPECT_EQ(seen, tuples) << c.type;
    ASSERT_EQ(i + 1, items.size()) << c.type;
    EXPECT_EQ(items[i].second, "EOD") << c.type;
  }
}

// A range that is not a range of samples of the study is refused with a message; an existing file
// of the name is left as it was, a new one stays empty.
TEST_F(DifTest, RangesOutsideTheStudyAreRefused) {
  struct Case {
    int first, last;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {0, 3, "NO SAMPLES     0 TO     3 IN THE STUDY.   CANNOT PERFORM TRANSFER."},
      {5, 4, "NO SAMPLES     5 TO     4 IN THE STUDY.   CANNOT PERFORM TRANSFER."},
      {7, 9, "NO SAMPLES     7 TO     9 IN THE STUDY.   CANNOT PERFORM TRANSFER."},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study("CTL", 2, 3, ControlRows());
    dir.Write("OUT.DIF", "OLD CONTENT\r\n");
    st.firstSampleNo = static_cast<std::int16_t>(c.first);
    st.lastSampleNo = static_cast<std::int16_t>(c.last);
    RunResult r = Run("2<Enter>OUT.DIF<Enter><snap><Enter><snap>");
    EXPECT_NE(testkit::FindSnapshot(r, c.message), nullptr) << c.message << "\n" << r.last_text();
    EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos);
    EXPECT_EQ(dir.Read("OUT.DIF"), "OLD CONTENT\r\n") << c.first << " " << c.last;
  }
  // The whole study is a range, and an export replaces what the file held.
  Study("CTL", 2, 3, ControlRows());
  EXPECT_EQ(Export(1, 8).substr(0, 5), "TABLE");
}

// A failed write shows the error line; F10 writes the file again from its start, so it holds the
// export once. The header goes out line by line (12 writes), the tuples of a small range in one
// piece after the last sample: the 13th write is theirs.
TEST_F(DifTest, FailedWriteIsRetriedFromTheStart) {
  const std::vector<TestSampleRow> rows = ControlRows();
  Study("CTL", 2, 3, rows);
  st.firstSampleNo = 5;
  st.lastSampleNo = 7;
  int writes = 0;
  bool failed = false;
  RunResult r = Run("2<Enter>OUT.DIF<Enter><snap><F10><snap>", [&](Platform& p) {
    p.files.SetFaultHook([&](FileOp op, const std::string& path) {
      // The file is written whole under a temporary name in its folder, then renamed.
      if (op != FileOp::kWrite || path.find("/.tvtmp-") == std::string::npos) return 0;
      if (++writes == 1 && !failed) {
        failed = true;
        return EIO;
      }
      return 0;
    });
  });
  ASSERT_TRUE(failed);
  // The error line stands on the export's screen.
  const Snapshot* screen = testkit::FindSnapshot(r, "TOLVANE TO LOTUS");
  ASSERT_NE(screen, nullptr) << r.last_text();
  auto at = [&](int row, int col, std::size_t width) {
    const std::string line = RunResult::Row(*screen, row);
    std::string cols;
    for (unsigned char ch : line)
      if ((ch & 0xC0) != 0x80) cols.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    return cols.substr(static_cast<std::size_t>(col - 1), width);
  };
  EXPECT_EQ(at(7, 5, 23), "  3 SAMPLES TO TRANSFER");
  EXPECT_EQ(at(9, 5, 26), "TRANSFERING SAMPLE NO.   3");
  EXPECT_EQ(at(15, 55, 19), " ** PLEASE WAIT ** ");
  EXPECT_EQ(at(16, 55, 20), "COPYING TOLVANE DATA");
  EXPECT_EQ(at(17, 55, 19), "    TO DIF FILE    ");
  EXPECT_EQ(dir.Read("OUT.DIF"), Header(" 3 ", " 11 ") + Tuple(rows[4], true) +
                                     Tuple(rows[5], true) + Tuple(rows[6], true) + kEnd);
  EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos) << r.last_text();
}

// A full disk while an export is written, or when it is synced: the old file of the name stays as
// it was, no temporary is left, the screen says so and the routine selection follows. A name that
// did not exist is not made.
TEST_F(DifTest, FullDiskLeavesTheOldFile) {
  struct Case {
    const char* routine;
    const char* keys;  // after the file name
    FileOp op;
    bool existed;
  };
  // clang-format off
  const Case cases[] = {
      {"2", "", FileOp::kWrite, true},  {"2", "", FileOp::kSync, true},
      {"4", "<F1>", FileOp::kWrite, true}, {"4", "<F1>", FileOp::kSync, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("routine ") + c.routine);
    Study("CTL", 2, 3, ControlRows());
    // Samples whose readings fit the fixed-length formats.
    st.firstSampleNo = 1;
    st.lastSampleNo = 2;
    std::remove((dir.path() + "/OUT.TXT").c_str());
    if (c.existed) dir.Write("OUT.TXT", "THE OLD FILE\r\n");
    RunResult r =
        Run(std::string(c.routine) + "<Enter>OUT.TXT<Enter>" + c.keys + "<snap><Enter><snap>",
            [&](Platform& p) {
              p.files.SetFaultHook([&](FileOp op, const std::string& path) {
                return op == c.op && path.find("/.tvtmp-") != std::string::npos ? ENOSPC : 0;
              });
            });
    const Snapshot* shown = testkit::FindSnapshot(r, translate::kDiskFullRefusal);
    ASSERT_NE(shown, nullptr) << r.last_text();
    EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos);
    EXPECT_EQ(dir.Exists("OUT.TXT"), c.existed);
    if (c.existed) {
      EXPECT_EQ(dir.Read("OUT.TXT"), "THE OLD FILE\r\n");
    }
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      EXPECT_NE(e.path().filename().string().rfind(".tvtmp-", 0), 0u) << e.path();
  }
}

// ---- import ------------------------------------------------------------------------------------

TEST(DifReaderTest, NumbersAndStrings) {
  struct NumbersCase {
    const char* line;
    int type;
    bool valueOk;
    double value;
  };
  // clang-format off
  const NumbersCase numbers[] = {
      {" 0 , 12.5 ", 0, true, 12.5}, {"0,-.75", 0, true, -0.75}, {"-1 , 0 ", -1, true, 0},
      {"1,0", 1, true, 0},           {"0,1E999", 0, false, 0},   {"0", 0, true, 0},
      {"1E300,0", -2, true, 0},
  };
  // clang-format on
  for (const NumbersCase& c : numbers) {
    const translate::DifNumbers n = translate::ParseDifNumbers(c.line);
    EXPECT_EQ(n.type, c.type) << c.line;
    EXPECT_EQ(n.valueOk, c.valueOk) << c.line;
    if (c.valueOk) {
      EXPECT_EQ(n.value, c.value) << c.line;
    }
  }
  struct StringCase {
    const char* line;
    const char* text;
  };
  // clang-format off
  const StringCase strings[] = {
      {"\"LOT 5   \"", "LOT 5   "},       {"  V  ", "V"},
      {"\"say \"\"no\"\", ok\"", "say \"no\", ok"}, {"\"\"", ""},
      {"\"open, to the end", "open, to the end"}, {"A,B", "A"},
      {"\"A\" junk", "A"},                  {"", ""},
      // A quote inside a text stands alone (gnumeric, the export) or doubled (LibreOffice).
      {"\"SAY \"NO\", OK  \"", "SAY \"NO\", OK  "}, {"\"x\"\"\"\"y\"", "x\"\"y"},
      {"\"\"\"\"", "\""},                 {"\"", ""},
      {"  \"A\"\"\"  ", "A\""},
  };
  // clang-format on
  for (const StringCase& c : strings) EXPECT_EQ(translate::DifString(c.line), c.text) << c.line;
}

// The mapping of a control study of two characteristics with subgroups of three from its export:
// date 1, time 2, comment 3, then per characteristic Yes, and its readings after its flag.
const char kExportMapping[] =
    "1<Enter>2<Enter>3<Enter><F10>5<Enter>6<Enter>7<Enter><F10>9<Enter>10<Enter>11<Enter>";

std::string ImportKeys(const std::string& file, const std::string& mapping = kExportMapping) {
  return "1<Enter>" + file + "<Enter><Enter>" + mapping + "<snap><Enter><snap>";
}

// Samples 5 to 7 exported and imported again: every text with its trailing blanks, every reading
// as written, an "S" block back as "S" and an "F" block as "T".
TEST_F(DifTest, ExportThenImportReproducesTheSamples) {
  Study("CTL", 2, 3, ControlRows());
  Export(5, 7);
  const std::string before = dir.Read(SampleFileName());
  RunResult r = Run(ImportKeys("OUT.DIF"));
  EXPECT_NE(testkit::FindSnapshot(r, "  3 SAMPLES TRANSFERRED SUCCESSFULLY"), nullptr)
      << r.last_text();
  const std::vector<SampleRecord> s = Samples();
  ASSERT_EQ(s.size(), 11u);
  EXPECT_EQ(dir.Read(SampleFileName()).substr(0, before.size()), before);
  // clang-format off
  for (int k = 0; k < 3; ++k) {
    const SampleRecord& a = s[4 + static_cast<std::size_t>(k)];
    const SampleRecord& b = s[8 + static_cast<std::size_t>(k)];
    EXPECT_EQ(b.sampleDate, a.sampleDate) << k;
    EXPECT_EQ(b.sampleTime, a.sampleTime) << k;
    EXPECT_EQ(b.sampleComment, a.sampleComment) << k;
    for (int c = 0; c < 2; ++c) {
      const char flag = a.blocks[c].charFlag == 'F' ? 'T' : a.blocks[c].charFlag;
      EXPECT_EQ(b.blocks[c].charFlag, flag) << k << " " << c;
      for (int j = 0; j < 3; ++j) EXPECT_EQ(b.blocks[c].reading[j], a.blocks[c].reading[j]) << k << c << j;
    }
  }
  // clang-format on
  EXPECT_EQ(s[10].blocks[0].charFlag, 'S');
}

// ---- spreadsheet programs ---------------------------------------------------------------------

// The sheet of tests/translate/sheets (written there by make-sheets): one sample per row, date,
// time and comment as text cells, two characteristics of three readings, then two columns whose
// last row holds the error cells #N/A and #DIV/0!.
struct SheetSample {
  const char* date;
  const char* time;
  const char* comment;
  double readings[6];
};
// clang-format off
const SheetSample kSheetSamples[] = {
    {"03-15-1991", "07:45", "SAY \"NO\", OK", {25.004, 25.0041, -0.75, 118, 117.95, .0001}},
    {"03-15-1991", "09:15", "", {1234567, .001, -3, 0, 1.5E+07, 99999.99}},
    {"03-16-1991", "11:40", "LOT 7, BAR 2-A, LATHE 4", {1E-10, 12.5, .25, -118.05, 7, 8}},
    {"03-16-1991", "14:05", "4711", {25, 25.01, 24.99, 118.02, 117.98, 118}},
};
// clang-format on

std::string SheetDifFile(const std::string& name) {
  std::ifstream in(std::string(TV_SOURCE_DIR) + "/tests/translate/sheets/" + name,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The DIF files gnumeric and LibreOffice Calc wrote from the sheet import sample by sample; a
// reading mapped to an error cell stops the transfer at that row by its type. gnumeric writes six
// significant digits (1234567 as 1.23457e+06), LibreOffice the whole number.
TEST_F(DifTest, DifFilesOfSpreadsheetProgramsImport) {
  struct Tool {
    const char* file;
    double tolerance;  // relative
  };
  const Tool tools[] = {{"gnumeric.dif", 5E-6}, {"libreoffice.dif", 0}};
  const std::string first8 =
      "1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter>6<Enter><F10>7<Enter>8<Enter>";
  // The last reading of characteristic 2 from column 9, or from column 10 or 11, which hold the
  // row number above the error cell.
  struct Mapping {
    const char* what;
    int column;
    std::size_t appended;
    const char* message;
  };
  // clang-format off
  const Mapping mappings[] = {
      {"the readings", 9, 4, "  4 SAMPLES TRANSFERRED SUCCESSFULLY"},
      {"#N/A for a reading", 10, 3, "SAMPLE FIELD HAS WRONG TYPE, SAMPLE   4, CHAR.  2, READ.  3"},
      {"#DIV/0! for a reading", 11, 3, "SAMPLE FIELD HAS WRONG TYPE, SAMPLE   4, CHAR.  2, READ.  3"},
  };
  // clang-format on
  for (const Tool& tool : tools) {
    const std::string file = SheetDifFile(tool.file);
    ASSERT_NE(file.find("EOD"), std::string::npos) << tool.file;
    for (const Mapping& m : mappings) {
      Study("CTL", 2, 3, {});
      dir.Write("SHEET.DIF", file);
      RunResult r = Run(ImportKeys("SHEET.DIF", first8 + std::to_string(m.column) + "<Enter>"));
      EXPECT_NE(testkit::FindSnapshot(r, m.message), nullptr) << tool.file << ", " << m.what << "\n"
                                                              << r.last_text();
      const std::vector<SampleRecord> s = Samples();
      ASSERT_EQ(s.size(), m.appended) << tool.file << ", " << m.what;
      // clang-format off
      for (std::size_t k = 0; k < s.size(); ++k) {
        const SheetSample& row = kSheetSamples[k];
        const std::string where = std::string(tool.file) + ", " + m.what + ", sample " + std::to_string(k + 1);
        EXPECT_EQ(s[k].sampleDate, row.date) << where;
        EXPECT_EQ(s[k].sampleTime, row.time) << where;
        EXPECT_EQ(s[k].sampleComment, PadRight(row.comment, 20)) << where;
        for (int c = 0; c < 2; ++c) {
          EXPECT_EQ(s[k].blocks[c].charFlag, 'T') << where;
          for (int j = 0; j < 3; ++j) {
            const double expected =
                c == 1 && j == 2 && m.column != 9 ? static_cast<double>(k + 1) : row.readings[3 * c + j];
            if (tool.tolerance == 0)
              EXPECT_EQ(s[k].blocks[c].reading[j], static_cast<float>(expected)) << where << " " << c << j;
            else
              EXPECT_NEAR(s[k].blocks[c].reading[j], expected, tool.tolerance * std::fabs(expected))
                  << where << " " << c << j;
          }
        }
      }
      // clang-format on
    }
  }
}

bool HasSsconvert() { return std::system("ssconvert --version >/dev/null 2>&1") == 0; }

// gnumeric's ssconvert run in the work directory, in the C locale (so a date text reads month
// first) and with the directory as its home; its messages go to ssconvert.log.
bool Ssconvert(const WorkDir& dir, const std::string& args) {
  const std::string command = "cd '" + dir.path() + "' && LC_ALL=C.UTF-8 HOME='" + dir.path() +
                              "' ssconvert " + args + " >ssconvert.log 2>&1";
  return std::system(command.c_str()) == 0;
}

// gnumeric opens the export with every item in its cell: the readings as written, the texts with
// their blanks and quotes, the flags. It reads a date or a time text as a date or a time, which its
// CSV shows as 1991/03/05 and 07:15:00.
TEST_F(DifTest, GnumericOpensTheExport) {
  if (!HasSsconvert()) GTEST_SKIP() << "gnumeric's ssconvert is not on PATH";
  const std::vector<TestSampleRow> rows = ControlRows();
  Study("CTL", 2, 3, rows);
  Export(1, 8);
  ASSERT_TRUE(Ssconvert(dir, "OUT.DIF OUT.csv")) << dir.Read("ssconvert.log");
  std::istringstream csv(dir.Read("OUT.csv"));
  std::size_t k = 0;
  for (std::string line; std::getline(csv, line); ++k) {
    ASSERT_LT(k, rows.size()) << line;
    const TestSampleRow& row = rows[k];
    std::vector<translate::SourceField> cells;
    ASSERT_TRUE(translate::ParseDelimitedRecord(line, cells)) << line;
    ASSERT_EQ(cells.size(), 11u) << line;
    EXPECT_EQ(cells[0].value, "1991/" + row.date.substr(0, 2) + "/" + row.date.substr(3, 2))
        << line;
    EXPECT_EQ(cells[1].value, row.time == "     " ? row.time : row.time + ":00") << line;
    EXPECT_EQ(cells[2].value, row.comment) << line;
    std::size_t i = 3;
    // clang-format off
    for (std::size_t c = 0; c < 2; ++c) {
      EXPECT_EQ(cells[i++].value, std::string(1, row.flags[c])) << line;
      for (const Reading& r : row.readings[c]) {
        const double written = std::stod(r.text);
        EXPECT_NEAR(std::stod(cells[i++].value), written, 1E-12 * std::fabs(written)) << line;
      }
    }
    // clang-format on
  }
  EXPECT_EQ(k, rows.size()) << dir.Read("OUT.csv");
}

// A study through gnumeric and back: exported, saved as DIF by gnumeric, imported again. The
// comments come back whole, an "S" block as "S" (its 5E-10 readings stay 5E-10), an "F" block as
// "T", the readings to gnumeric's six significant digits. gnumeric writes the date and the time it
// read as numbers, which the mapping screen refuses for a date, so the mapping omits them.
TEST_F(DifTest, StudyRoundTripsThroughGnumeric) {
  if (!HasSsconvert()) GTEST_SKIP() << "gnumeric's ssconvert is not on PATH";
  Study("CTL", 2, 3, ControlRows());
  Export(5, 7);
  ASSERT_TRUE(Ssconvert(dir, "--export-type=Gnumeric_dif:dif OUT.DIF BACK.DIF"))
      << dir.Read("ssconvert.log");
  RunResult r = Run(ImportKeys(
      "BACK.DIF",
      "1<Enter><F9><F9>3<Enter><F10>5<Enter>6<Enter>7<Enter><F10>9<Enter>10<Enter>11<Enter>"));
  EXPECT_NE(testkit::FindSnapshot(r, "ITEM MUST BE TEXT"), nullptr) << "the date is a number";
  EXPECT_NE(testkit::FindSnapshot(r, "  3 SAMPLES TRANSFERRED SUCCESSFULLY"), nullptr)
      << r.last_text();
  const std::vector<SampleRecord> s = Samples();
  ASSERT_EQ(s.size(), 11u);
  // clang-format off
  for (std::size_t k = 0; k < 3; ++k) {
    const SampleRecord& a = s[4 + k];
    const SampleRecord& b = s[8 + k];
    EXPECT_EQ(b.sampleDate, std::string(10, ' ')) << k;
    EXPECT_EQ(b.sampleTime, std::string(5, ' ')) << k;
    EXPECT_EQ(b.sampleComment, a.sampleComment) << k;
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(b.blocks[c].charFlag, a.blocks[c].charFlag == 'F' ? 'T' : a.blocks[c].charFlag) << k << c;
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(b.blocks[c].reading[j], a.blocks[c].reading[j], 5E-6 * std::fabs(a.blocks[c].reading[j]))
            << k << c << j;
    }
  }
  // clang-format on
  EXPECT_EQ(s[10].blocks[0].charFlag, 'S');
  EXPECT_EQ(s[10].blocks[1].charFlag, 'T');
}

// A DIF file as spreadsheet programs write it: LF line ends, no blanks, VECTORS before TUPLES, a
// title, every text quoted with its quotes doubled, an empty line and the end-of-file mark.
std::string SheetDif(const std::string& tuples, const std::vector<std::string>& rows) {
  std::string dif = "TABLE\n0,1\n\"sheet\"\nVECTORS\n0,5\n\"\"\nTUPLES\n0," + tuples +
                    "\n\"\"\nDATA\n0,0\n\"\"\n";
  for (const std::string& r : rows) dif += "-1,0\nBOT\n" + r;
  return dif + "-1,0\nEOD\n";
}

std::string SheetRow(const std::string& comment, const std::string& a, const std::string& b) {
  return "1,0\n\"03-16-1991\"\n1,0\n\"07:45\"\n1,0\n\"" + comment + "\"\n0," + a + "\nV\n0," + b +
         "\nV\n";
}

const char kSheetMapping[] = "1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter>";

TEST_F(DifTest, SpreadsheetDialectImports) {
  Study("CTL", 1, 2, {});
  dir.Write("SHEET.DIF", SheetDif("2", {SheetRow("say \"\"no\"\", ok", "25.004", "-1E-3"),
                                        SheetRow("", "118", ".5")}) +
                             "\n\x1A" + "garbage after the end mark");
  RunResult r = Run(ImportKeys("SHEET.DIF", kSheetMapping));
  EXPECT_NE(testkit::FindSnapshot(r, "  2 SAMPLES TRANSFERRED SUCCESSFULLY"), nullptr)
      << r.last_text();
  const std::vector<SampleRecord> s = Samples();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].sampleDate, "03-16-1991");
  EXPECT_EQ(s[0].sampleTime, "07:45");
  EXPECT_EQ(s[0].sampleComment, PadRight("say \"no\", ok", 20));
  EXPECT_EQ(s[0].blocks[0].reading[0], 25.004f);
  EXPECT_EQ(s[0].blocks[0].reading[1], -1E-3f);
  EXPECT_EQ(s[1].sampleComment, std::string(20, ' '));
  EXPECT_EQ(s[1].blocks[0].reading[0], 118.0f);
}

// A number of the file is taken through its 7-digit number-style text, as the import always has:
// values of 8 and 9 significant digits are stored as the single of that text, not as the single
// nearest to the file's number (each case below differs between the two).
TEST_F(DifTest, NumbersOfEightOrNineDigitsAreStoredThroughTheirSevenDigitText) {
  struct Case {
    const char* text;
    float stored;
  };
  // clang-format off
  const Case cases[] = {
      {"25.0045678", 25.00457f},         {"123456789", 1.234568E+08f},  {"1.23456785", 1.234568f},
      {"0.000123456789", 1.234568E-04f}, {"-98.7654321", -98.76543f},  {"4719.33349", 4719.333f},
      {"16777217", 1.677722E+07f},       {"0.1234567891", .1234568f},
  };
  // clang-format on
  std::vector<std::string> rows;
  for (const Case& c : cases) rows.push_back(SheetRow("", c.text, "1"));
  Study("CTL", 1, 2, {});
  dir.Write("SHEET.DIF", SheetDif(std::to_string(rows.size()), rows));
  RunResult r = Run(ImportKeys("SHEET.DIF", kSheetMapping));
  EXPECT_NE(testkit::FindSnapshot(r, "  8 SAMPLES TRANSFERRED SUCCESSFULLY"), nullptr)
      << r.last_text();
  const std::vector<SampleRecord> s = Samples();
  ASSERT_EQ(s.size(), std::size(cases));
  // clang-format off
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_NE(static_cast<float>(ReadNumber(cases[i].text)), cases[i].stored) << cases[i].text;
    EXPECT_EQ(s[i].blocks[0].reading[0], cases[i].stored) << cases[i].text;
  }
  // clang-format on
}

// Where a transfer stops: the samples before the failing tuple stay, whole, and the result screen
// names the failure.
TEST_F(DifTest, TransferStopsAtTheFirstTupleThatCannotBeTaken) {
  const std::string good = SheetRow("A", "1", "2");
  struct Case {
    const char* what;
    std::string file;
    std::size_t appended;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"3 tuples announced, 2 held", SheetDif("3", {good, good}), 2,
       "UNABLE TO READ FIRST RECORD.   CANNOT PERFORM TRANSFER."},
      {"a billion tuples announced", SheetDif("1000000000", {good, good}), 2,
       "UNABLE TO READ FIRST RECORD.   CANNOT PERFORM TRANSFER."},
      {"a tuple that ends early", SheetDif("3", {good, "1,0\n\"D\"\n-1,0\nEOD\n"}), 1,
       "UNABLE TO READ FIRST RECORD.   CANNOT PERFORM TRANSFER."},
      {"NA in place of a reading", SheetDif("2", {good, SheetRow("A", "0", "0").replace(
                                                             SheetRow("A", "0", "0").rfind("V"), 1, "NA")}),
       1, "SAMPLE FIELD HAS WRONG TYPE, SAMPLE   2, CHAR.  1, READ.  2"},
      {"a text for a reading", SheetDif("2", {good, "1,0\n\"D\"\n1,0\n\"T\"\n1,0\n\"C\"\n1,0\n\"X\"\n0,1\nV\n"}),
       1, "SAMPLE FIELD HAS WRONG TYPE, SAMPLE   2, CHAR.  1, READ.  1"},
      {"fewer tuples announced than held", SheetDif("1", {good, good}), 1,
       "  1 SAMPLES TRANSFERRED SUCCESSFULLY"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study("CTL", 1, 2, {});
    dir.Write("SHEET.DIF", c.file);
    const std::string before = dir.Read(SampleFileName());
    RunResult r = Run(ImportKeys("SHEET.DIF", kSheetMapping));
    EXPECT_NE(testkit::FindSnapshot(r, c.message), nullptr) << c.what << "\n" << r.last_text();
    const std::string after = dir.Read(SampleFileName());
    EXPECT_EQ(after.substr(0, before.size()), before) << c.what;
    EXPECT_EQ(after.size() - before.size(),
              c.appended * static_cast<std::size_t>(SampleRecordLength("CTL", 1)))
        << c.what;
    EXPECT_EQ(r.last_text().find("SYSTEM ERROR"), std::string::npos) << c.what;
  }
}

// A file that is no DIF file, or ends before its DATA or inside the first tuple, is refused with
// nothing appended; one that ends inside a later tuple stops the transfer there, the samples
// before it kept whole and counted on the result screen. The program goes on either way.
TEST_F(DifTest, FileEndingEarlyOrNoDifIsRefused) {
  const std::string good = SheetRow("A", "1", "2");
  std::string inside = SheetDif("3", {good, good});
  inside = inside.substr(0, inside.size() - std::string("-1,0\nEOD\n").size()) + "-1,0\nBOT\n1,0\n";
  const std::string header = SheetDif("1", {good});
  struct Case {
    const char* what;
    std::string file;
    std::size_t appended;
    const char* count;  // row 11, the samples appended before the stop
  };
  // clang-format off
  const Case cases[] = {
      {"inside the third tuple", inside, 2, "  2 SAMPLES TRANSFERRED"},
      {"before DATA", header.substr(0, header.find("DATA")), 0, nullptr},
      {"inside the first tuple", header.substr(0, header.find("V\n")), 0, nullptr},
      {"a delimited file", "\"D\",\"T\",\"C\",1,2\r\n\"D\",\"T\",\"C\",3,4\r\n", 0, nullptr},
      {"a text of one line", "HELLO\n", 0, nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study("CTL", 1, 2, {});
    dir.Write("SHEET.DIF", c.file);
    const std::string before = dir.Read(SampleFileName());
    RunResult r = Run(c.count != nullptr ? ImportKeys("SHEET.DIF", kSheetMapping)
                                         : "1<Enter>SHEET.DIF<Enter><snap><Enter><snap>");
    const Snapshot* shown = testkit::FindSnapshot(r, translate::kNoFirstRecord);
    ASSERT_NE(shown, nullptr) << c.what << "\n" << r.last_text();
    EXPECT_EQ(RunResult::Row(*shown, 10).find(translate::kNoFirstRecord), 9u) << c.what;
    if (c.count != nullptr)
      EXPECT_EQ(RunResult::Row(*shown, 11).find(c.count), 9u) << c.what << "\n" << shown->text;
    else
      EXPECT_EQ(testkit::FindSnapshot(r, "THE FIRST SUBGROUP"), nullptr) << c.what;
    EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos) << c.what;
    EXPECT_EQ(r.exit_code, kExitScriptEnded) << c.what;
    EXPECT_EQ(dir.Read(SampleFileName()).size() - before.size(),
              c.appended * static_cast<std::size_t>(SampleRecordLength("CTL", 1)))
        << c.what;
  }
}

// Files refused before the mapping screen, with nothing appended.
TEST_F(DifTest, ImportsRefusedBeforeTheMappingScreen) {
  const std::string row = SheetRow("A", "1", "2");
  std::string no_vectors = SheetDif("1", {row});
  no_vectors.replace(no_vectors.find("VECTORS"), 7, "COLUMNS");
  std::string vectors_101 = SheetDif("1", {row});
  vectors_101.replace(vectors_101.find("0,5"), 3, "0,101");
  std::string vectors_0 = SheetDif("1", {row});
  vectors_0.replace(vectors_0.find("0,5"), 3, "0,0");
  const char* kVectors = "THE DIF FILE MUST HAVE 1 TO 100 VECTORS.   CANNOT PERFORM TRANSFER.";
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"no VECTORS", no_vectors, kVectors},
      {"VECTORS 101", vectors_101, kVectors},
      {"VECTORS 0", vectors_0, kVectors},
      {"no BOT", "TABLE\n0,1\n\"\"\nVECTORS\n0,5\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nEOD\n",
       "UNABLE TO READ FIRST RECORD.   CANNOT PERFORM TRANSFER."},
      {"a line too long", SheetDif("1", {SheetRow(std::string(9000, 'x'), "1", "2")}),
       "FIRST RECORD IS TOO LONG.   CANNOT PERFORM TRANSFER."},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study("CTL", 1, 2, {});
    dir.Write("SHEET.DIF", c.file);
    const std::string before = dir.Read(SampleFileName());
    RunResult r = Run(ImportKeys("SHEET.DIF", kSheetMapping));
    EXPECT_NE(testkit::FindSnapshot(r, c.message), nullptr) << c.what << "\n" << r.last_text();
    EXPECT_EQ(testkit::FindSnapshot(r, "ENTER FIELD"), nullptr) << c.what;
    EXPECT_EQ(dir.Read(SampleFileName()), before) << c.what;
  }
}

// A first tuple that cannot be read leaves the next import of the run unaffected.
TEST_F(DifTest, FailedFirstTupleLeavesTheNextImportUnaffected) {
  Study("CTL", 1, 2, {});
  dir.Write("BAD.DIF", "TABLE\n0,1\n\"\"\nVECTORS\n0,5\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nEOD\n");
  dir.Write("SHEET.DIF", SheetDif("1", {SheetRow("A", "1", "2")}));
  RunResult r = Run("1<Enter>BAD.DIF<Enter><snap><Enter>" + ImportKeys("SHEET.DIF", kSheetMapping));
  EXPECT_NE(testkit::FindSnapshot(r, "UNABLE TO READ FIRST RECORD."), nullptr);
  EXPECT_NE(testkit::FindSnapshot(r, "  1 SAMPLES TRANSFERRED SUCCESSFULLY"), nullptr)
      << r.last_text();
  ASSERT_EQ(Samples().size(), 1u);
  EXPECT_EQ(Samples()[0].blocks[0].reading[1], 2.0f);
}

}  // namespace
}  // namespace tv
