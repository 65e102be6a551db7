// Hostile files into TRANSLATE's DIF and delimited imports: absurd counts, lines of megabytes,
// binary garbage, NUL bytes, too many fields, huge fields, and numbers beyond a single (1e39,
// -1e39) or no numbers at all (NaN, Inf). Every case ends with its message on the screen and
// TRANSLATE left the way the operator chose; the sample file holds its old bytes and whole samples
// only, exactly as many as the case takes, and every other database file is unchanged. (Peak
// memory per case is measured by bench/hostile_files_bench.)
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/database_records.h"
#include "tests/reliability/translate_study.h"

namespace tv {
namespace {

using reliability::kStudySampleFile;

// A DIF sheet as spreadsheet programs write it: the header with its TUPLES and VECTORS entries
// (as given, so they can lie), then one tuple per row of five items (date, time, comment as texts,
// then the two readings as the numbers line's values), then EOD unless `end` is false.
std::string Dif(const std::string& tuples, const std::string& vectors,
                const std::vector<std::vector<std::string>>& rows, bool end = true,
                const std::string& title = "\"sheet\"") {
  std::string dif = "TABLE\n0,1\n" + title + "\nVECTORS\n0," + vectors + "\n\"\"\nTUPLES\n0," +
                    tuples + "\n\"\"\nDATA\n0,0\n\"\"\n";
  for (const auto& row : rows) {
    dif += "-1,0\nBOT\n";
    for (std::size_t i = 0; i < row.size(); ++i)
      dif += i < 3 ? "1,0\n" + row[i] + "\n" : "0," + row[i] + "\nV\n";
  }
  if (end) dif += "-1,0\nEOD\n";
  return dif;
}

const std::vector<std::string> kRow = {"\"D\"", "\"T\"", "\"C\"", "1", "2"};

// Bytes from a fixed seed: the same garbage every run.
std::string Garbage(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<char>(seed >> 24);
  }
  return bytes;
}

std::string Fields(int count) {
  std::string line = "\"D\",\"T\",\"C\",1,2";
  for (int f = 6; f <= count; ++f) line += "," + std::to_string(f);
  return line + "\r\n";
}

const std::string kCsvRow = "\"D\",\"T\",\"C\",1,2\r\n";
const std::string kTenMegabytes(10 << 20, '7');

enum class Ends {
  kLeft,         // the result or refusal screen, then TRANSLATE left to CHARTHUB with F2
  kSystemError,  // the error trap's system error line, then the end of the program
};

struct Case {
  const char* name;
  const char* routine;  // "1" DIF, "5" delimited
  std::string content;
  bool mapped;          // the file gets as far as the mapping screen
  std::string message;  // shown on a screen of the run
  int appended;         // samples appended to the study
  Ends ends = Ends::kLeft;
  std::vector<float> readings = {};  // the readings of the first appended sample, when one is
  std::string keys = {};             // the keys after the file name, when not the usual ones
};

std::vector<Case> Cases() {
  const std::string bad_first = "UNABLE TO READ FIRST RECORD.   CANNOT PERFORM TRANSFER.";
  const std::string too_long = "FIRST RECORD IS TOO LONG.   CANNOT PERFORM TRANSFER.";
  using namespace std::string_literals;
  const std::string nul_csv = "\"\0D\0\",\"T\",\"C\",1\0005,2\r\n"s;
  return {
      // DIF
      {"DIF announcing 1,000,000,000 tuples and holding two", "1",
       Dif("1000000000", "5", {kRow, kRow}), true,
       "UNABLE TO READ FIRST RECORD.   CANNOT PERFORM TRANSFER.", 2},
      {"DIF announcing 1,000,000,000 tuples, ending after two without EOD", "1",
       Dif("1000000000", "5", {kRow, kRow}, false), true, bad_first, 2},
      {"DIF announcing 1e39 tuples", "1", Dif("1e39", "5", {kRow}), true, bad_first, 1},
      {"DIF announcing 1,000,000,000 vectors", "1", Dif("1", "1000000000", {kRow}), false,
       "THE DIF FILE MUST HAVE 1 TO 100 VECTORS.   CANNOT PERFORM TRANSFER.", 0},
      {"DIF with a 10 MB title line", "1", Dif("1", "5", {kRow}, true, kTenMegabytes), false,
       too_long, 0},
      {"DIF with a 10 MB line in its second tuple", "1",
       Dif("2", "5", {kRow, {"\"D\"", "\"T\"", "\"" + kTenMegabytes + "\"", "1", "2"}}), true,
       "RECORD IS TOO LONG, SAMPLE   2", 1},
      {"DIF with a text of 100,000 characters in its first tuple", "1",
       Dif("1", "5", {{"\"D\"", "\"T\"", "\"" + std::string(100000, 'C') + "\"", "1", "2"}}), false,
       too_long, 0},
      {"DIF of 64 KiB of binary garbage", "1", Garbage(64 << 10, 16), false, bad_first, 0},
      {"DIF with NUL bytes in its keywords", "1",
       std::string("TA\0BLE\n0,1\n\"\"\nDA\0TA\n0,0\n\"\"\n", 28), false, bad_first, 0},
      {"DIF with a reading of 1e39 in its second tuple", "1",
       Dif("2", "5", {kRow, {"\"D\"", "\"T\"", "\"C\"", "1e39", "2"}}), true,
       "SAMPLE FIELD OUT OF RANGE, SAMPLE   2, CHAR.  1, READ.  1", 1},
      {"DIF with a reading of -1e39 in its first tuple", "1",
       Dif("1", "5", {{"\"D\"", "\"T\"", "\"C\"", "1", "-1e39"}}), true,
       "SAMPLE FIELD OUT OF RANGE, SAMPLE   1, CHAR.  1, READ.  2", 0},
      {"DIF with readings NaN and Inf",
       "1",
       Dif("1", "5", {{"\"D\"", "\"T\"", "\"C\"", "NaN", "Inf"}}),
       true,
       "  1 SAMPLES TRANSFERRED SUCCESSFULLY",
       1,
       Ends::kLeft,
       {0, 0}},
      // Delimited
      {"CSV with a first line of 10 MB", "5", kTenMegabytes + "\r\n" + kCsvRow, false, too_long, 0},
      {"CSV of one line of 10 MB without a line end", "5", kTenMegabytes, false, too_long, 0},
      {"CSV with a second line of 10 MB", "5", kCsvRow + kTenMegabytes + "\r\n" + kCsvRow, true,
       "RECORD IS TOO LONG, SAMPLE   2", 1},
      {"CSV with a field of 100,000 characters", "5",
       "\"D\",\"T\",\"" + std::string(100000, 'C') + "\",1,2\r\n", false, too_long, 0},
      {"CSV whose first record has 101 fields", "5", Fields(101) + kCsvRow, false,
       "FIRST RECORD HAS MORE THAN 100 FIELDS.   CANNOT PERFORM TRANSFER.", 0},
      {"CSV whose second record has 101 fields", "5", kCsvRow + Fields(101), true,
       "RECORD HAS MORE THAN 100 FIELDS, SAMPLE   2", 1},
      {"CSV of 1 MiB of NUL bytes", "5", std::string(1 << 20, '\0'), false, too_long, 0},
      // A NUL byte inside a number makes it no number: the reading cannot be mapped to it, and the
      // operator leaves with F2.
      {"CSV with NUL bytes inside a text and a number",
       "5",
       nul_csv,
       true,
       "ITEM MUST BE NUMERIC",
       0,
       Ends::kLeft,
       {},
       "<Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter><F2><F2><F2>"},
      // Its first line is one field of bytes, no number: the date can be mapped to it, and the
      // operator leaves the mapping, the file name screen and TRANSLATE with F2.
      {"CSV of 64 KiB of binary garbage",
       "5",
       Garbage(64 << 10, 5),
       true,
       "<= TIME: Text",
       0,
       Ends::kLeft,
       {},
       "<Enter>1<Enter><F2><F2><F2>"},
      {"CSV with readings 1e39 and -1e39", "5", "\"D\",\"T\",\"C\",1e39,-1e39\r\n", true,
       "SAMPLE FIELD OUT OF RANGE, SAMPLE   1, CHAR.  1, READ.  1", 0},
      // NaN and Inf are no numbers: the readings cannot be mapped to them.
      {"CSV with readings NaN and Inf",
       "5",
       "\"D\",\"T\",\"C\",NaN,Inf\r\n",
       true,
       "ITEM MUST BE NUMERIC",
       0,
       Ends::kLeft,
       {},
       "<Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter><F2><F2><F2>"},
  };
}

TEST(HostileFiles, TranslateImportsRefuseOrTakeWholeSamplesWithAMessage) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string file = c.routine == std::string("1") ? "HOSTILE.DIF" : "HOSTILE.CSV";
    // After the mapping (when the file gets there) any key ends the result or refusal screen and
    // F2 leaves TRANSLATE; a system error line ends the program at its key.
    const std::string keys =
        std::string(c.routine) + "<Enter>" + file + "<Enter>" +
        (!c.keys.empty() ? c.keys
                         : (c.mapped ? std::string("<Enter>") + reliability::kStudyMapping : "") +
                               (c.ends == Ends::kLeft ? "<Enter><F2>" : "<Enter>"));
    std::map<std::string, std::string> before;
    const reliability::TranslateOutcome r =
        reliability::RunTranslate({{file, c.content}}, keys, {}, &before);
    EXPECT_NE(testkit::FindSnapshot(r.run, c.message), nullptr) << r.run.last_text();
    EXPECT_EQ(r.run.keys_left, 0u);
    if (c.ends == Ends::kLeft) {
      EXPECT_EQ(r.run.starts, std::vector<std::string>{"state CHARTHUB TVSTATE.DAT"});
    } else {
      EXPECT_TRUE(r.run.starts.empty());
      EXPECT_NE(r.run.exit_code, 0);
    }
    // The study: its old bytes, then exactly the samples the case takes.
    const std::string& old = before.at(kStudySampleFile);
    const std::string& now = r.files.at(kStudySampleFile);
    ASSERT_EQ(now.size(),
              old.size() + static_cast<std::size_t>(c.appended * reliability::StudyRecordLength()));
    EXPECT_EQ(now.substr(0, old.size()), old);
    std::map<std::string, std::string> rest_before = before, rest_after = r.files;
    rest_before.erase(kStudySampleFile);
    rest_after.erase(kStudySampleFile);
    EXPECT_TRUE(reliability::SameDatabase(rest_before, rest_after));
    if (!c.readings.empty()) {
      const SampleRecord s = DecodeSampleRecord(
          now.substr(old.size(), static_cast<std::size_t>(reliability::StudyRecordLength())),
          SampleLayout::kControl, 1);
      EXPECT_EQ(s.blocks.at(0).charFlag, 'T');
      for (std::size_t j = 0; j < c.readings.size(); ++j)
        EXPECT_EQ(s.blocks.at(0).reading.at(j), c.readings[j]);
    }
  }
}

}  // namespace
}  // namespace tv
