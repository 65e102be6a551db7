// The fixed-length export end to end on the headless platform: the FILE STRUCTURE screen and its
// hard copy, the lines written for a range of samples byte for byte, and the exports refused
// before a line is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "foundation/database.h"
#include "foundation/format.h"
#include "foundation/shared_state.h"
#include "platform/system_error.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"
#include "translate/translate.h"

namespace tv {
namespace {

using testkit::RunResult;
using testkit::WorkDir;

// One stored sample: date, time, comment, then per characteristic its flag and its readings.
struct Row {
  std::string date, time, comment;
  std::string flags;
  std::vector<std::vector<float>> readings;
};

// The display format of a characteristic: digits before the point and decimals.
struct Format {
  int intDigits, decimals;
};

class FixedTest : public ::testing::Test {
 public:
  // Product 1, study 1 of volume A ("CTL") with the given formats and samples, and the shared
  // state naming it with the whole study as the range.
  void Study(const std::vector<Format>& formats, int n, const std::vector<Row>& rows) {
    testkit::TestProduct product;
    product.partNo = "SHAFT 40-118";
    product.subgroupSize = n;
    for (std::size_t c = 0; c < formats.size(); ++c) {
      testkit::TestChar ch{"CHAR " + std::to_string(c + 1)};
      ch.intDigits = formats[c].intDigits;
      ch.decimals = formats[c].decimals;
      product.chars.push_back(ch);
    }
    product.studies.push_back(testkit::SimpleStudy(0));
    testkit::WriteVolume(dir, "A", {product}, "CTL");
    testkit::WriteStandardSetup(dir);
    const int charCount = static_cast<int>(formats.size());
    Settings settings = Settings::FromValues({});
    FileSystem files(settings);
    SampleFile f = SampleFile::Open(files, dir.path() + "/", "CTL", "A", 1, 1, charCount,
                                    FileMode::kReadWrite);
    for (const Row& row : rows) {
      SampleRecord s;
      s.sampleDate = row.date;
      s.sampleTime = row.time;
      s.sampleComment = row.comment;
      for (int c = 0; c < charCount; ++c) {
        CharBlock b = CharBlock::Taken(row.readings[static_cast<std::size_t>(c)]);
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
    st.partId = "ID-1    ";
    st.headerCaption1 = "MACHINE   ";
    st.headerValue1 = "LATHE 4   ";
    st.firstSampleNo = 1;
    st.lastSampleNo = static_cast<std::int16_t>(rows.size());
    st.charCount = static_cast<std::int16_t>(charCount);
    st.subgroupSize = static_cast<std::int16_t>(n);
    st.DisplayType = "C";
    st.studyType = "CTL";
    for (const char* program : {"SPCHUB", "CHARTHUB", "MOVEHUB"}) dir.MakeProgram(program);
  }
  RunResult Run(const std::string& keys, const std::function<void(Platform&)>& prepare = {}) {
    dir.Write("TVSTATE.DAT", EncodeSharedState(st));
    return dir.Run(translate::Run, keys, {"TVSTATE.DAT"}, prepare);
  }

  WorkDir dir;
  SharedState st;
};

// Row r of a snapshot with each character as one byte (frame characters as "?"), so that a
// position in it is the screen column minus 1.
std::string Cols(const Snapshot& snap, int r) {
  std::string row;
  for (unsigned char c : RunResult::Row(snap, r)) {
    if ((c & 0xC0) == 0x80) continue;
    row.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return row;
}

// Two characteristics of five readings in the formats ###.## and #####: a line of
// 5 x (6 + 5) + 2 + 35 = 92 characters.
const std::vector<Format> kFormats = {{2, 2}, {4, 0}};

std::vector<Row> FiveReadingRows() {
  return {
      {"03-01-1991", "07:10", "LOT 1", "TT",
       {{12.5f, -1.234f, 0, 999.99f, -99.99f}, {1, -2, 12345, -1234, 0.5f}}},
      {"03-02-1991", "07:20", "A COMMENT OF TWENTY.", "SF",
       {{NoValue, NoValue, NoValue, NoValue, NoValue}, {2.5f, 3.5f, 99999, 7, 8}}},
      {"03-03-1991", "", "", "TT", {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}},
  };
}

const char kExport[] = "4<Enter>OUT.TXT<Enter>";

TEST_F(FixedTest, FileStructureScreen) {
  Study(kFormats, 5, FiveReadingRows());
  st.firstSampleNo = 2;
  st.lastSampleNo = 3;
  RunResult r = Run(kExport + std::string("<snap>"));
  ASSERT_FALSE(r.snapshots.empty());
  const Snapshot& screen = r.snapshots.back();
  EXPECT_EQ(testkit::CompareGolden("translate/file_structure.txt", screen.text), "");
  EXPECT_EQ(testkit::CompareGolden("translate/file_structure.colours", screen.colours), "");
  EXPECT_EQ(Cols(screen, 9).substr(1, 37), "5 READINGS      N,6,2     FOR CHAR  1");
  EXPECT_EQ(Cols(screen, 10).substr(1, 37), "5 READINGS      N,5,0     FOR CHAR  2");
  EXPECT_EQ(Cols(screen, 11).substr(1, 20), "** Total **      93 ");
  EXPECT_EQ(Cols(screen, 9).substr(48, 22), "SAMPLES     2 TO     3");
}

// The lines of the range: 92 characters and CR LF each; every reading rounded to its format's
// decimals and right-aligned in its places (-1.234 in ###.## is " -1.23", -1.234 in ##.# is
// "-1.2"); a skipped block keeps its S and its no-value readings come out as zeros; F is kept.
TEST_F(FixedTest, LinesOfTheRangeByteForByte) {
  Study(kFormats, 5, FiveReadingRows());
  RunResult r = Run(kExport + std::string("<F1><snap>"));
  EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos) << r.last_text();
  const std::string expected =
      std::string("03-01-199107:10LOT 1               "
      "T 12.50 -1.23  0.00999.99-99.99"
      "T    1   -212345-1234    1\r\n"
      "03-02-199107:20A COMMENT OF TWENTY."
      "S  0.00  0.00  0.00  0.00  0.00"
      "F    3    499999    7    8\r\n"
      "03-03-1991") + std::string(25, ' ') +
      "T  1.00  2.00  3.00  4.00  5.00"
      "T    6    7    8    9   10\r\n";
  EXPECT_EQ(dir.Read("OUT.TXT"), expected);
  for (std::size_t at = 0; at < expected.size(); at += 94) EXPECT_EQ(expected.substr(at + 92, 2), "\r\n");

  // One characteristic of one decimal place, one reading: "-1.2" in four places.
  Study({{1, 1}}, 1, {{"03-01-1991", "07:10", "", "T", {{-1.234f}}}});
  Run(kExport + std::string("<F1>"));
  EXPECT_EQ(dir.Read("OUT.TXT"), "03-01-199107:10" + std::string(20, ' ') + "T-1.2\r\n");
}

// "P" prints the screen as text, with the lower right window blanked, and ends the page with a
// form feed; the screen is offered again. On a Hercules display the hard copy is text too.
TEST_F(FixedTest, PrintingTheFileStructure) {
  for (const char* display : {"C", "H"}) {
    Study(kFormats, 5, FiveReadingRows());
    st.DisplayType = display;
    std::remove((dir.path() + "/PRINT/PRINTER.TXT").c_str());
    RunResult r = Run(kExport + std::string("P<Enter><snap>"));
    const std::string printed = dir.Read("PRINT/PRINTER.TXT");
    ASSERT_FALSE(printed.empty()) << display;
    EXPECT_EQ(printed.back(), '\f') << display;
    EXPECT_NE(printed.find("DESCRIPTION     FORMAT    OCCURENCE"), std::string::npos) << printed;
    EXPECT_NE(printed.find("5 READINGS      N,6,2     FOR CHAR  1"), std::string::npos) << printed;
    EXPECT_NE(printed.find("** Total **      93"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("PRINT ON PAPER"), std::string::npos) << "the window is blanked first";
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 25) << display;
    EXPECT_FALSE(dir.Exists("PRINT/SCREEN-0001.png")) << display << ": no picture";
    EXPECT_NE(r.last_text().find("<P> PRINT ON PAPER"), std::string::npos) << display;
    EXPECT_FALSE(dir.Exists("OUT.TXT") && !dir.Read("OUT.TXT").empty()) << "nothing written";
  }
}

// A printer off line at the form feed shows the error line; F10 sends the form feed again.
TEST_F(FixedTest, PrinterFailureIsRetried) {
  Study(kFormats, 5, FiveReadingRows());
  int feeds = 0;
  RunResult r = Run(kExport + std::string("P<Enter><snap><F10><snap>"), [&](Platform& p) {
    p.printer->SetFaultHook([&](PrintOp op) {
      if (op == PrintOp::kWrite && ++feeds == 1) return err::kDeviceFault;
      return 0;
    });
  });
  const Snapshot* error = testkit::FindSnapshot(r, "CORRECT AND PRESS <F10>");
  ASSERT_NE(error, nullptr) << r.last_text();
  const std::string printed = dir.Read("PRINT/PRINTER.TXT");
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 1);
  EXPECT_EQ(printed.find("CORRECT AND PRESS"), std::string::npos) << "the page is the screen before the error";
  EXPECT_NE(r.last_text().find("<P> PRINT ON PAPER"), std::string::npos) << r.last_text();
}

// F2 goes back to the file name screen, and from there to the routine selection; any other entry
// than P is asked again.
TEST_F(FixedTest, FileStructureKeys) {
  Study(kFormats, 5, FiveReadingRows());
  RunResult r = Run(kExport + std::string("X<Enter>"));
  EXPECT_NE(r.last_text().find("FILE STRUCTURE"), std::string::npos);
  EXPECT_EQ(Cols(r.snapshots.back(), 17).substr(48, 20), "ENTER SELECTION:  ? ") << "drawn empty again";
  r = Run(kExport + std::string("<F2>"));
  EXPECT_NE(r.last_text().find("DATA TRANSLATION"), std::string::npos);
  r = Run(kExport + std::string("<F2><F2>"));
  EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos);
  EXPECT_EQ(dir.Read("OUT.TXT"), "") << "the name check made it, nothing was written";
}

// An export refused before a line is written: a range that is not one of the study's samples
// (the rule of every export), or a reading too wide for its characteristic's format. A file of
// the name keeps what it held; a new one stays empty.
TEST_F(FixedTest, ExportsRefusedBeforeALineIsWritten) {
  std::vector<Row> wide = FiveReadingRows();
  wide[2].readings[1][3] = 123456;  // sample 3, characteristic 2: six digits in #####
  std::vector<Row> negative = FiveReadingRows();
  negative[1].readings[0][0] = -100;  // sample 2, characteristic 1: "-100.00" in ###.##
  negative[1].flags = "TT";
  struct Case {
    const char* what;
    std::vector<Row> rows;
    int first, last;
    const char* keys;
    const char* message;
  };
  const Case cases[] = {
      {"first below 1", FiveReadingRows(), 0, 2, "",
       "NO SAMPLES     0 TO     2 IN THE STUDY.   CANNOT PERFORM TRANSFER."},
      {"first after last", FiveReadingRows(), 3, 2, "",
       "NO SAMPLES     3 TO     2 IN THE STUDY.   CANNOT PERFORM TRANSFER."},
      {"beyond the last sample", FiveReadingRows(), 2, 4, "",
       "NO SAMPLES     2 TO     4 IN THE STUDY.   CANNOT PERFORM TRANSFER."},
      {"a reading too wide", wide, 1, 3, "<F1>",
       "SAMPLE     3, CHAR.  2: READING TOO WIDE.   CANNOT PERFORM TRANSFER."},
      {"a minus sign too many", negative, 1, 3, "<F1>",
       "SAMPLE     2, CHAR.  1: READING TOO WIDE.   CANNOT PERFORM TRANSFER."},
  };
  for (const Case& c : cases) {
    for (bool existing : {true, false}) {
      Study(kFormats, 5, c.rows);
      if (existing)
        dir.Write("OUT.TXT", "OLD CONTENT\r\n");
      else
        std::remove((dir.path() + "/OUT.TXT").c_str());
      st.firstSampleNo = static_cast<std::int16_t>(c.first);
      st.lastSampleNo = static_cast<std::int16_t>(c.last);
      RunResult r = Run(kExport + std::string(c.keys) + "<snap><Enter><snap>");
      const Snapshot* refusal = testkit::FindSnapshot(r, c.message);
      ASSERT_NE(refusal, nullptr) << c.what << "\n" << r.last_text();
      EXPECT_EQ(RunResult::Row(*refusal, 10).find(c.message), 9u) << c.what;
      EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos) << c.what;
      EXPECT_EQ(dir.Read("OUT.TXT"), existing ? "OLD CONTENT\r\n" : "") << c.what;
    }
  }
}

// A longer file of the name is emptied first: it holds the new lines only.
TEST_F(FixedTest, ExistingFileIsReplaced) {
  Study({{1, 1}}, 1, {{"03-01-1991", "07:10", "", "T", {{2.5f}}}});
  dir.Write("OUT.TXT", std::string(10000, 'x') + "\r\n");
  Run(kExport + std::string("<F1>"));
  EXPECT_EQ(dir.Read("OUT.TXT"), "03-01-199107:10" + std::string(20, ' ') + "T 2.5\r\n");
}

// A failed write shows the error line; F10 writes the file again from its start.
TEST_F(FixedTest, FailedWriteIsRetriedFromTheStart) {
  Study(kFormats, 5, FiveReadingRows());
  int writes = 0;
  RunResult r = Run(kExport + std::string("<F1><snap><F10><snap>"), [&](Platform& p) {
    p.files.SetFaultHook([&](FileOp op, const std::string& path) {
      if (op == FileOp::kWrite && path.find("OUT.TXT") != std::string::npos && ++writes == 2)
        return EIO;
      return 0;
    });
  });
  ASSERT_NE(testkit::FindSnapshot(r, "CORRECT AND PRESS <F10>"), nullptr) << r.last_text();
  const std::string file = dir.Read("OUT.TXT");
  EXPECT_EQ(file.size(), 3u * 94u);
  EXPECT_EQ(file.substr(0, 15), "03-01-199107:10");
  EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos) << r.last_text();
}

}  // namespace
}  // namespace tv
