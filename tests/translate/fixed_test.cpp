// The fixed-length files end to end on the headless platform. The export: the FILE STRUCTURE
// screen and its hard copy, the lines written for a range of samples byte for byte, and the
// exports refused before a line is written. The import: the marking screen, its pointer and its
// marks, the samples built from the marked places of each line, where a transfer stops, the
// imports refused before the marking screen, and the round trip through both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "platform/system_error.h"
#include "tests/translate/study_fixture.h"
#include "translate/import_steps.h"

namespace tv {
namespace {

using testkit::RunResult;
using translate_test::Cols;
using Row = translate_test::StoredSample;

// The display format of a characteristic: digits before the point and decimals.
struct Format {
  int intDigits, decimals;
};

class FixedTest : public translate_test::StudyFixture {
 public:
  // A control study with characteristics of the given formats and the samples.
  void Study(const std::vector<Format>& formats, int n, const std::vector<Row>& rows) {
    std::vector<testkit::TestChar> chars = Chars(static_cast<int>(formats.size()));
    for (std::size_t c = 0; c < formats.size(); ++c) {
      chars[c].intDigits = formats[c].intDigits;
      chars[c].decimals = formats[c].decimals;
    }
    WriteStudy("CTL", chars, n, 0);
    AppendSamples(rows);
  }
};

// Two characteristics of five readings in the formats ###.## and #####: a line of
// 5 x (6 + 5) + 2 + 35 = 92 characters.
const std::vector<Format> kFormats = {{2, 2}, {4, 0}};

std::vector<Row> FiveReadingRows() {
  return {
      {"03-01-1991",
       "07:10",
       "LOT 1",
       "TT",
       {{12.5f, -1.234f, 0, 999.99f, -99.99f}, {1, -2, 12345, -1234, 0.5f}}},
      {"03-02-1991",
       "07:20",
       "A COMMENT OF TWENTY.",
       "SF",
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
  const std::string expected = std::string(
                                   "03-01-199107:10LOT 1               "
                                   "T 12.50 -1.23  0.00999.99-99.99"
                                   "T    1   -212345-1234    1\r\n"
                                   "03-02-199107:20A COMMENT OF TWENTY."
                                   "S  0.00  0.00  0.00  0.00  0.00"
                                   "F    3    499999    7    8\r\n"
                                   "03-03-1991") +
                               std::string(25, ' ') +
                               "T  1.00  2.00  3.00  4.00  5.00"
                               "T    6    7    8    9   10\r\n";
  EXPECT_EQ(dir.Read("OUT.TXT"), expected);
  for (std::size_t at = 0; at < expected.size(); at += 94)
    EXPECT_EQ(expected.substr(at + 92, 2), "\r\n");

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
  EXPECT_EQ(printed.find("CORRECT AND PRESS"), std::string::npos)
      << "the page is the screen before the error";
  EXPECT_NE(r.last_text().find("<P> PRINT ON PAPER"), std::string::npos) << r.last_text();
}

// F2 goes back to the file name screen, and from there to the routine selection; any other entry
// than P is asked again.
TEST_F(FixedTest, FileStructureKeys) {
  Study(kFormats, 5, FiveReadingRows());
  RunResult r = Run(kExport + std::string("X<Enter>"));
  EXPECT_NE(r.last_text().find("FILE STRUCTURE"), std::string::npos);
  EXPECT_EQ(Cols(r.snapshots.back(), 17).substr(48, 20), "ENTER SELECTION:  ? ")
      << "drawn empty again";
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
  // clang-format off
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
  // clang-format on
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

// A failed write shows the error line; F10 writes the file again from its start. The lines go out
// in pieces: 1500 lines of 94 bytes are three, and the second fails.
TEST_F(FixedTest, FailedWriteIsRetriedFromTheStart) {
  std::vector<Row> rows;
  for (int k = 1; k <= 1500; ++k) {
    Row row = FiveReadingRows()[0];
    row.readings[0][0] = static_cast<float>(k % 1000);
    rows.push_back(row);
  }
  Study(kFormats, 5, rows);
  int writes = 0;
  RunResult r = Run(kExport + std::string("<F1><snap><F10><snap>"), [&](Platform& p) {
    p.files.SetFaultHook([&](FileOp op, const std::string& path) {
      // The file is written under a temporary name in its folder, then renamed.
      if (op == FileOp::kWrite && path.find("/.tvtmp-") != std::string::npos && ++writes == 2)
        return EIO;
      return 0;
    });
  });
  ASSERT_NE(testkit::FindSnapshot(r, "CORRECT AND PRESS <F10>"), nullptr) << r.last_text();
  EXPECT_EQ(writes, 5) << "two pieces, then the three again";
  const std::string file = dir.Read("OUT.TXT");
  ASSERT_EQ(file.size(), 1500u * 94u);
  // clang-format off
  for (std::size_t k = 0; k < 1500; ++k) {
    ASSERT_EQ(file.compare(k * 94 + 92, 2, "\r\n"), 0) << k;
    ASSERT_EQ(std::stof(file.substr(k * 94 + 36, 6)), static_cast<float>((k + 1) % 1000)) << k;
  }
  // clang-format on
  EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos) << r.last_text();
}

// ---- import -----------------------------------------------------------------------------------

// Keys of the marking screen that move the pointer from `pointer` to `to` and mark it.
std::string MarkAt(int& pointer, int to) {
  std::string keys;
  for (; pointer < to; ++pointer) keys += "<Right>";
  for (; pointer > to; --pointer) keys += "<Left>";
  return keys + "<F1>";
}
// Marks the places from ... to of an item.
std::string Mark(int& pointer, int from, int to) {
  std::string keys = MarkAt(pointer, from);
  return keys + MarkAt(pointer, to);
}

// The keys to the marking screen of a file, past its instructions.
std::string ToMarking(const std::string& file) { return "3<Enter>" + file + "<Enter><Enter>"; }

// A line of 300 characters: "0123456789" over and over with a letter at every 64th place, and
// "x" after place 256.
std::string LongLine() {
  std::string line;
  for (int i = 1; i <= 300; ++i)
    line += i > 256       ? 'x'
            : i % 64 == 0 ? static_cast<char>('A' + i / 64 - 1)
                          : static_cast<char>('0' + i % 10);
  return line;
}

TEST_F(FixedTest, MarkingScreenShowsTheFirst256Places) {
  Study(kFormats, 5, {});
  dir.Write("LOT.TXT", LongLine() + "\r\n");
  RunResult r = Run("3<Enter>LOT.TXT<Enter><snap><Enter><snap>");
  const Snapshot* instructions =
      testkit::FindSnapshot(r, "THE FIRST SUBGROUP OF THE SOURCE FILE IS SHOWN");
  ASSERT_NE(instructions, nullptr) << r.last_text();
  EXPECT_EQ(testkit::CompareGolden("translate/marking_instructions.txt", instructions->text), "");
  EXPECT_EQ(testkit::CompareGolden("translate/marking_date.txt", r.last_text()), "");
  // Places 193 to 256 in the fourth band, nothing of 257 to 300.
  EXPECT_EQ(Cols(r.snapshots.back(), 16).substr(8, 64), LongLine().substr(192, 64));
  EXPECT_EQ(Cols(r.snapshots.back(), 16).substr(72), "?       ");
  for (int row = 1; row <= 17; ++row)
    EXPECT_EQ(Cols(r.snapshots.back(), row).find('x'), std::string::npos) << "no place after 256";
}

// The pointer moves over the 256 places and wraps at both ends; it is drawn at its place, and
// the place it left is blanked.
TEST_F(FixedTest, PointerWrapsAround) {
  Study(kFormats, 5, {});
  dir.Write("LOT.TXT", LongLine() + "\r\n");
  struct Case {
    const char* keys;
    const char* position;
    int row, col;
  };
  // clang-format off
  const Case cases[] = {
      {"", "POSITION   1", 2, 9},
      {"<Left>", "POSITION 256", 14, 72},
      {"<Left><Right>", "POSITION   1", 2, 9},
      {"<Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right>"
       "<Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right>"
       "<Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right>"
       "<Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right>"
       "<Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right>",
       "POSITION  65", 6, 9},
      {"<Left><Left>", "POSITION 255", 14, 71},
  };
  // clang-format on
  for (const Case& c : cases) {
    RunResult r = Run(ToMarking("LOT.TXT") + c.keys);
    const Snapshot& screen = r.snapshots.back();
    EXPECT_EQ(Cols(screen, 18).substr(49, 12), c.position) << c.keys;
    const std::string arrow = "\xE2\x86\x93";  // the pointer, byte 25 of the PC characters
    const std::size_t at = RunResult::Row(screen, c.row).find(arrow);
    ASSERT_NE(at, std::string::npos) << c.keys;
    EXPECT_EQ(Cols(screen, c.row).substr(static_cast<std::size_t>(c.col) - 1, 1), "?") << c.keys;
    EXPECT_EQ(screen.text.find(arrow, screen.text.find(arrow) + 1), std::string::npos)
        << c.keys << ": the place left is blanked";
    for (int row : {2, 6, 10, 14})
      for (int col = 9; col <= 72; ++col)
        if (row != c.row || col != c.col) {
          EXPECT_EQ(Cols(screen, row)[static_cast<std::size_t>(col) - 1], ' ')
              << c.keys << " " << row << " " << col;
        }
  }
}

// The prompt, the mark asked and the key legend after each step; an end before the start is not
// taken, F9 at a reading is passed over, and No for a characteristic skips its readings.
TEST_F(FixedTest, MarkingPromptsAndKeys) {
  Study({{2, 2}, {2, 2}}, 4, {});
  dir.Write("LOT.TXT", LongLine() + "\r\n");
  struct Step {
    const char* keys;
    const char* prompt;  // row 22 from column 5
    const char* mark;    // row 23 from column 5
    std::string legend;  // row 25 from column 10
  };
  // Row 25 from column 10 with texts at columns 10, 25, 40 and 60.
  auto legend = [](const char* mark, const char* omit, bool move) {
    std::string row = PadRight(mark, 15) + PadRight("<F2> Exit", 15);
    return move ? row + PadRight(omit, 20) + "<\?\?> Move Pos" : row + omit;
  };
  const std::string kTextLegend = legend("<F1> Mark", "<F9> Omit", true);
  const std::string kQuestionLegend = legend("", "<F9> No        <F10> Yes", false);
  const std::string kValueLegend = legend("<F1> Mark", "", true);
  // clang-format off
  const Step steps[] = {
      {"", "MARK DATE", "START POSITION", kTextLegend},
      {"<Right><Right><Right><Right><F1>", "MARK DATE", "END POSITION  ", kTextLegend},
      {"<Left><Left><F1>", "MARK DATE", "END POSITION  ", kTextLegend},  // 3 is before 5
      {"<Right><Right><F1>", "MARK TIME", "START POSITION", kTextLegend},  // 5 to 5
      {"<F9>", "MARK COMMENT", "START POSITION", kTextLegend},
      {"<F1><F9>", "TRANSFER DATA FOR CHAR 1  ?", "                ", kQuestionLegend},
      {"<F1><Left>", "TRANSFER DATA FOR CHAR 1  ?", "                ", kQuestionLegend},
      {"<F9>", "TRANSFER DATA FOR CHAR 2  ?", "                ", kQuestionLegend},
      {"<F10>", "MARK VALUE, CHAR  2, READING 1", "START POSITION", kValueLegend},
      {"<F9><F10>", "MARK VALUE, CHAR  2, READING 1", "START POSITION", kValueLegend},
      {"<F1><F1>", "MARK VALUE, CHAR  2, READING 2", "START POSITION", kValueLegend},
  };
  // clang-format on
  std::string keys = ToMarking("LOT.TXT");
  for (const Step& step : steps) {
    keys += step.keys;
    RunResult r = Run(keys);
    ASSERT_EQ(r.exit_code, kExitScriptEnded) << keys;
    const Snapshot& screen = r.snapshots.back();
    EXPECT_EQ(Cols(screen, 22).substr(4, 35), PadRight(step.prompt, 35)) << keys;
    EXPECT_EQ(Cols(screen, 23).substr(4, 16), PadRight(step.mark, 16)) << keys;
    EXPECT_EQ(Cols(screen, 25).substr(9, 68), PadRight(step.legend, 68)) << keys;
  }
  // The pointer stays where it was from item to item.
  RunResult r = Run(keys);
  EXPECT_EQ(Cols(r.snapshots.back(), 18).substr(49, 12), "POSITION   5");
}

// Characteristic 10 is asked with its two digits.
TEST_F(FixedTest, QuestionForCharacteristicTen) {
  Study(std::vector<Format>(10, {2, 2}), 1, {});
  dir.Write("LOT.TXT", "1\r\n");
  RunResult r = Run(ToMarking("LOT.TXT") + "<F9><F9><F9><F9><F9><F9><F9><F9><F9><F9><F9><F9>");
  EXPECT_EQ(Cols(r.snapshots.back(), 22).substr(4, 27), "TRANSFER DATA FOR CHAR 10 ?");
}

// The marks of a study with one characteristic of four readings: date 1-10, time 11-15, comment
// omitted; characteristic 1 either transferred, its readings at 16-20, 21-25, 26-30, 31-35, or
// not (F9).
std::string FourReadingMarks(bool transferred) {
  int p = 1;
  std::string keys = Mark(p, 1, 10);
  keys += Mark(p, 11, 15) + "<F9>";
  if (!transferred) return keys + "<F9>";
  keys += "<F10>";
  for (int r = 0; r < 4; ++r) keys += Mark(p, 16 + 5 * r, 20 + 5 * r);
  return keys;
}

// One sample per line from the marked places: the texts as they stand (shorter where the line is),
// the readings read leniently with no type check, a line too short for a reading's places gives
// 0, a characteristic not transferred is S with no-value readings.
TEST_F(FixedTest, ImportBuildsSamplesFromTheMarkedPlaces) {
  const std::string lines = std::string("03-16-1991") + "07:45" + " 12.5" + "-1E1 " + " abc " +
                            " .25 " + "\r\n" +  // "abc" is text: 0
                            "03-17-1991" + "     " + "  1.5" + "12xyz" + "   +3" + "  -.5" +
                            "\r\n" +       // "12xyz" reads as 12
                            "03-18\r\n" +  // a short date, readings 0
                            "03-19-1991" + "x:y:z" + "5E-10" + "5E-10" + "5E-10" + "5E-10" +
                            "\r\n";  // all no-value marks: S
  struct Case {
    bool transferred;
    std::vector<std::vector<float>> readings;
    std::string flags;
  };
  // clang-format off
  const Case cases[] = {
      {true, {{12.5f, -10, 0, .25f}, {1.5f, 12, 3, -.5f}, {0, 0, 0, 0}, {NoValue, NoValue, NoValue, NoValue}},
       "TTTS"},
      {false, std::vector<std::vector<float>>(4, std::vector<float>(4, NoValue)), "SSSS"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study({{2, 2}}, 4, {});
    dir.Write("LOT.TXT", lines);
    RunResult r = Run(ToMarking("LOT.TXT") + FourReadingMarks(c.transferred) + "<snap>");
    const Snapshot& result = r.snapshots.back();
    EXPECT_EQ(Cols(result, 10).substr(9, 36), "  4 SAMPLES TRANSFERRED SUCCESSFULLY")
        << r.last_text();
    EXPECT_EQ(Cols(result, 25).substr(9, 25), "Press <Enter> to continue");
    EXPECT_EQ(Cols(result, 7).substr(9, 17), "Sample Number   4");
    EXPECT_EQ(Cols(result, 5).substr(9, 35), "Please wait while transferring data");
    const std::vector<SampleRecord> s = Samples();
    ASSERT_EQ(s.size(), 4u);
    const char* dates[] = {"03-16-1991", "03-17-1991", "03-18     ", "03-19-1991"};
    const char* times[] = {"07:45", "     ", "     ", "x:y:z"};
    // clang-format off
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(s[k].sampleDate, dates[k]) << k;
      EXPECT_EQ(s[k].sampleTime, times[k]) << k;
      EXPECT_EQ(s[k].sampleComment, std::string(20, ' ')) << k << ": omitted";
      EXPECT_EQ(s[k].blocks[0].charFlag, c.flags[k]) << k;
      for (std::size_t j = 0; j < 4; ++j)
        EXPECT_EQ(s[k].blocks[0].reading[j], c.readings[k][j]) << "sample " << k << " reading " << j;
    }
    // clang-format on
  }
}

// Bare LF ends a line as CR LF does; empty lines are passed over; a Ctrl-Z ends the file; the last
// line needs no line end.
TEST_F(FixedTest, LineEndsAndTheEndOfFileMark) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<float> first;  // reading 1 of each sample
  };
  const std::string a = "03-16-199107:45    1    2    3    4";
  const std::string b = "03-17-199107:50    5    6    7    8";
  // clang-format off
  const Case cases[] = {
      {"LF line ends", a + "\n" + b + "\n", {1, 5}},
      {"no line end after the last line", a + "\r\n" + b, {1, 5}},
      {"empty lines", "\r\n" + a + "\r\n\n\r\n" + b + "\r\n\r\n", {1, 5}},
      {"Ctrl-Z at the end", a + "\r\n" + b + "\r\n\x1a", {1, 5}},
      {"Ctrl-Z before more", a + "\r\n\x1a" + b + "\r\n", {1}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study({{2, 2}}, 4, {});
    dir.Write("LOT.TXT", c.file);
    RunResult r = Run(ToMarking("LOT.TXT") + FourReadingMarks(true) + "<snap>");
    EXPECT_NE(
        r.last_text().find(std::to_string(c.first.size()) + " SAMPLES TRANSFERRED SUCCESSFULLY"),
        std::string::npos)
        << c.what << "\n"
        << r.last_text();
    const std::vector<SampleRecord> s = Samples();
    ASSERT_EQ(s.size(), c.first.size()) << c.what;
    // clang-format off
    for (std::size_t k = 0; k < s.size(); ++k) {
      EXPECT_EQ(s[k].blocks[0].reading[0], c.first[k]) << c.what;
      EXPECT_EQ(s[k].blocks[0].reading[3], c.first[k] + 3) << c.what;
    }
    // clang-format on
  }
}

// Where a transfer stops: the samples before the line that cannot be taken stay, whole, and the
// result screen names it by its number in the file.
TEST_F(FixedTest, TransferStopsAtALineThatCannotBeTaken) {
  const std::string good = "03-16-199107:45    1    2    3    4\r\n";
  struct Case {
    const char* what;
    std::string file;
    std::size_t appended;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"a reading beyond a single", good + "03-16-199107:45 1E39    2    3    4\r\n" + good, 1,
       "SAMPLE FIELD OUT OF RANGE, SAMPLE   2, CHAR.  1, READ.  1"},
      {"a line over the bound", good + good + std::string(9000, '1') + "\r\n" + good, 2,
       "RECORD IS TOO LONG, SAMPLE   3"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study({{2, 2}}, 4, {{"03-01-1991", "07:00", "", "T", {{1, 2, 3, 4}}}});
    dir.Write("LOT.TXT", c.file);
    const std::string before = dir.Read(SampleFileName());
    RunResult r = Run(ToMarking("LOT.TXT") + FourReadingMarks(true) + "<snap>");
    EXPECT_NE(testkit::FindSnapshot(r, c.message), nullptr) << c.what << "\n" << r.last_text();
    const std::string after = dir.Read(SampleFileName());
    EXPECT_EQ(after.substr(0, before.size()), before) << c.what;
    EXPECT_EQ(after.size() - before.size(),
              c.appended * static_cast<std::size_t>(SampleRecordLength("CTL", 1)))
        << c.what;
  }
}

// F2 on the marking screen goes back to the file name screen; the next marking starts afresh.
TEST_F(FixedTest, F2OnTheMarkingScreenGoesBackToTheFileName) {
  Study({{2, 2}}, 4, {});
  dir.Write("LOT.TXT", "03-16-199107:45    1    2    3    4\r\n");
  RunResult r = Run(ToMarking("LOT.TXT") + "<Right><F1><F2><snap>");
  EXPECT_NE(r.last_text().find("ASCII FIXED LENGTH to TOLVANE"), std::string::npos);
  EXPECT_NE(r.last_text().find("FILE NAME:"), std::string::npos);
  r = Run(ToMarking("LOT.TXT") + "<Right><F1><F2>LOT.TXT<Enter><Enter>" + FourReadingMarks(true) +
          "<snap>");
  EXPECT_NE(r.last_text().find("  1 SAMPLES TRANSFERRED SUCCESSFULLY"), std::string::npos)
      << r.last_text();
  ASSERT_EQ(Samples().size(), 1u);
  EXPECT_EQ(Samples()[0].sampleDate, "03-16-1991");
  EXPECT_TRUE(Samples().size() == 1 &&
              dir.Read(SampleFileName()).size() ==
                  2 * static_cast<std::size_t>(SampleRecordLength("CTL", 1)));
}

// Imports refused before their mapping or marking screen, with nothing appended: a sample file
// without its header record (where the first sample would take its place), a first line over the
// bound; an empty file ends the program through the error trap.
TEST_F(FixedTest, ImportsRefusedBeforeTheMarkingScreen) {
  const char* kNoHeader = "THE STUDY HAS NO HEADER RECORD.   CANNOT PERFORM TRANSFER.";
  struct Case {
    const char* what;
    const char* routine;
    bool header;
    std::string file;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"fixed length, no header record", "3", false, "03-16-1991\r\n", kNoHeader},
      {"DIF, no header record", "1", false,
       "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,1\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n",
       kNoHeader},
      {"a first line over the bound", "3", true, std::string(8193, '1') + "\r\n",
       "FIRST RECORD IS TOO LONG.   CANNOT PERFORM TRANSFER."},
      {"an empty file", "3", true, "\r\n\x1a", translate::kNoFirstRecord},
      {"a file of blanks", "3", true, "   \r\n    \r\n", translate::kNoFirstRecord},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study({{2, 2}}, 4, {});
    if (!c.header) dir.Write(SampleFileName(), "");
    dir.Write("LOT.TXT", c.file);
    const std::string before = dir.Read(SampleFileName());
    RunResult r = Run(std::string(c.routine) + "<Enter>LOT.TXT<Enter><snap><Enter><snap>");
    EXPECT_NE(testkit::FindSnapshot(r, c.message), nullptr) << c.what << "\n" << r.last_text();
    EXPECT_EQ(testkit::FindSnapshot(r, "THE FIRST SUBGROUP OF THE SOURCE FILE IS SHOWN"), nullptr)
        << c.what;
    EXPECT_EQ(dir.Read(SampleFileName()), before) << c.what;
  }
}

// Samples whose blocks are all "T" exported as fixed-length lines and imported again through the
// marks of the FILE STRUCTURE come back field for field (texts with their trailing blanks, readings
// with the format's decimals). A line carries its flag but the import reads none: an "F" block
// comes back as "T", an "S" block as "T" with the zeros it was written with.
TEST_F(FixedTest, ExportThenImportRoundTrip) {
  // clang-format off
  std::vector<Row> rows = {
      {"03-01-1991", "07:10", "LOT 1 OF TWO  ", "TT",
       {{12.5f, -1.23f, 0, 999.99f, -99.99f}, {1, -2, 12345, -1234, 7}}},
      {"03-02-1991", "", "A COMMENT OF TWENTY.", "TT", {{.01f, 2, 3, 4, 5}, {6, 7, 8, 9, 99999}}},
      {"03-03-1991", "23:59", "", "FS", {{1, 2, 3, 4, 5}, {NoValue, NoValue, NoValue, NoValue, NoValue}}},
  };
  // clang-format on
  Study(kFormats, 5, rows);
  Run(kExport + std::string("<F1>"));
  ASSERT_EQ(dir.Read("OUT.TXT").size(), 3u * 94u);
  // Date 1-10, time 11-15, comment 16-35; characteristic 1 (its flag at 36) readings of 6 places
  // from 37, characteristic 2 (its flag at 67) readings of 5 places from 68.
  int p = 1;
  std::string keys = Mark(p, 1, 10);
  keys += Mark(p, 11, 15);
  keys += Mark(p, 16, 35) + "<F10>";
  for (int j = 0; j < 5; ++j) keys += Mark(p, 37 + 6 * j, 42 + 6 * j);
  keys += "<F10>";
  for (int j = 0; j < 5; ++j) keys += Mark(p, 68 + 5 * j, 72 + 5 * j);
  RunResult r = Run(ToMarking("OUT.TXT") + keys + "<snap>");
  EXPECT_NE(r.last_text().find("  3 SAMPLES TRANSFERRED SUCCESSFULLY"), std::string::npos)
      << r.last_text();
  const std::vector<SampleRecord> s = Samples();
  ASSERT_EQ(s.size(), 6u);
  // clang-format off
  for (std::size_t k = 0; k < 3; ++k) {
    const SampleRecord& a = s[k];
    const SampleRecord& b = s[3 + k];
    EXPECT_EQ(b.sampleDate, a.sampleDate) << k;
    EXPECT_EQ(b.sampleTime, a.sampleTime) << k;
    EXPECT_EQ(b.sampleComment, a.sampleComment) << k;
    for (std::size_t c = 0; c < 2; ++c) {
      EXPECT_EQ(b.blocks[c].charFlag, 'T') << k << " " << c;
      for (std::size_t j = 0; j < 5; ++j) {
        const float expected = a.blocks[c].charFlag == 'S' ? 0 : a.blocks[c].reading[j];
        EXPECT_EQ(b.blocks[c].reading[j], expected) << k << " " << c << " " << j;
      }
    }
  }
  // clang-format on
}

}  // namespace
}  // namespace tv
