// The DIF export end to end on the headless platform: the file written for a range of samples of
// a control or a capability study, byte for byte, read back item by item, and the ranges that are
// refused before anything is written.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "foundation/database.h"
#include "foundation/shared_state.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"
#include "translate/translate.h"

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

class DifTest : public ::testing::Test {
 public:
  // Product 1, study 1 of volume A with the given samples, and the shared state naming it.
  void Study(const std::string& type, int charCount, int n, const std::vector<TestSampleRow>& rows) {
    type_ = type;
    testkit::TestProduct product;
    product.partNo = "SHAFT 40-118";
    product.subgroupSize = n;
    for (int c = 1; c <= charCount; ++c) product.chars.push_back({"CHAR " + std::to_string(c)});
    product.studies.push_back(testkit::SimpleStudy(0));
    testkit::WriteVolume(dir, "A", {product}, type);
    testkit::WriteStandardSetup(dir);
    Settings settings = Settings::FromValues({});
    FileSystem files(settings);
    SampleFile f = SampleFile::Open(files, dir.path() + "/", type, "A", 1, 1, charCount,
                                    FileMode::kReadWrite);
    for (const TestSampleRow& row : rows) {
      SampleRecord s;
      s.sampleDate = row.date;
      s.sampleTime = row.time;
      s.sampleComment = row.comment;
      for (int c = 0; c < charCount; ++c) {
        std::vector<float> values;
        for (const Reading& r : row.readings[static_cast<std::size_t>(c)]) values.push_back(r.value);
        CharBlock b = CharBlock::Taken(values);
        b.charFlag = row.flags[static_cast<std::size_t>(c)];
        s.blocks.push_back(b);
      }
      f.AppendSample(s, n);
    }
    f.Close();
    st.volumeLetter = "A";
    st.productNo = 1;
    st.studyNo = 1;
    st.partNo = "SHAFT 40-118    ";
    st.firstSampleNo = 1;
    st.lastSampleNo = static_cast<std::int16_t>(rows.size());
    st.charCount = static_cast<std::int16_t>(charCount);
    st.subgroupSize = static_cast<std::int16_t>(n);
    st.DisplayType = "C";
    st.studyType = type;
    for (const char* program : {"SPCHUB", "CHARTHUB", "MOVEHUB"}) dir.MakeProgram(program);
  }
  RunResult Run(const std::string& keys, const std::function<void(Platform&)>& prepare = {}) {
    dir.Write("TVSTATE.DAT", EncodeSharedState(st));
    return dir.Run(translate::Run, keys, {"TVSTATE.DAT"}, prepare);
  }
  // Exports the range to OUT.DIF and returns the file.
  std::string Export(int first, int last) {
    st.firstSampleNo = static_cast<std::int16_t>(first);
    st.lastSampleNo = static_cast<std::int16_t>(last);
    last_run = Run("2<Enter>OUT.DIF<Enter><snap>");
    return dir.Read("OUT.DIF");
  }

  WorkDir dir;
  SharedState st;
  RunResult last_run;
  std::string type_;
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
    for (const Reading& r : row.readings[c]) lines.insert(lines.end(), {std::string(" 0 ,") + r.text, "V"});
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
    rows.push_back({"03-0" + std::to_string(k) + "-1991", "07:1" + std::to_string(k),
                    "LOT " + std::to_string(k) + std::string(15, ' '), {'T', 'T'},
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
    for (int c = 1; c <= 4; ++c) row.readings.push_back({{c == 3 ? NoValue : k * 1.1f + c - 1, ""}});
    rows.push_back(row);
  }
  Study("CAP", 4, 1, rows);
  const std::string file = Export(2, 3);
  ASSERT_EQ(file.substr(0, Header(" 2 ", " 8 ").size()), Header(" 2 ", " 8 "));
  EXPECT_EQ(file.find("\"03-"), std::string::npos) << "no text items in a capability study";
  EXPECT_NE(file.find("-1 , 0 \r\nBOT\r\n 1 , 0 \r\nT\r\n 0 , 2.2 \r\nV\r\n 1 , 0 \r\nT\r\n 0 , 3.2 "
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
  const Case cases[] = {
      {0, 3, "NO SAMPLES     0 TO     3 IN THE STUDY.   CANNOT PERFORM TRANSFER."},
      {5, 4, "NO SAMPLES     5 TO     4 IN THE STUDY.   CANNOT PERFORM TRANSFER."},
      {7, 9, "NO SAMPLES     7 TO     9 IN THE STUDY.   CANNOT PERFORM TRANSFER."},
  };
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
// export once.
TEST_F(DifTest, FailedWriteIsRetriedFromTheStart) {
  const std::vector<TestSampleRow> rows = ControlRows();
  Study("CTL", 2, 3, rows);
  st.firstSampleNo = 5;
  st.lastSampleNo = 7;
  int writes = 0;
  bool failed = false;
  RunResult r = Run("2<Enter>OUT.DIF<Enter><snap><F10><snap>", [&](Platform& p) {
    p.files.SetFaultHook([&](FileOp op, const std::string& path) {
      if (op != FileOp::kWrite || path.find("OUT.DIF") == std::string::npos) return 0;
      if (++writes == 20 && !failed) {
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
  EXPECT_EQ(at(9, 5, 26), "TRANSFERING SAMPLE NO.   1");
  EXPECT_EQ(at(15, 55, 19), " ** PLEASE WAIT ** ");
  EXPECT_EQ(at(16, 55, 20), "COPYING TOLVANE DATA");
  EXPECT_EQ(at(17, 55, 19), "    TO DIF FILE    ");
  EXPECT_EQ(dir.Read("OUT.DIF"), Header(" 3 ", " 11 ") + Tuple(rows[4], true) +
                                     Tuple(rows[5], true) + Tuple(rows[6], true) + kEnd);
  EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos) << r.last_text();
}

}  // namespace
}  // namespace tv
