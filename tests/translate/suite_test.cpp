// TRANSLATE in the suite: CSV files written by real tools, and the chain SPCHUB -> module menu ->
// TRANSLATE -> back to the module menu or SPCHUB.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "foundation/database_files.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "standins/standins.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/study_fixture.h"
#include "translate/translate.h"

namespace tv {
namespace {

using testkit::RunResult;
using testkit::WorkDir;

// One sample per row of the sheet: date, time, comment, then two characteristics of two readings.
struct SheetRow {
  const char* date;
  const char* time;
  const char* comment;
  double readings[4];
};
// clang-format off
const SheetRow kSheet[] = {
    {"03-16-1991", "06:45", "LOT 7, \"A\"", {25.004, 25.001, 118.1, 118.05}},
    {"03-16-1991", "07:00", "", {24.998, 25.0, 118.2, 118.0}},
    {"03-17-1991", "07:15", "say \"no\", ok", {-0.5, 1e-3, 118.0, 117.95}},
    {"03-17-1991", "07:30", "A COMMENT LONGER THAN TWENTY", {25.0, 25.0, 0, 12345.678}},
};
// clang-format on

// The sheet as Python literals.
std::string PythonRows() {
  std::ostringstream py;
  py.precision(17);
  py << "rows = [\n";
  for (const SheetRow& r : kSheet) {
    auto quoted = [](const std::string& s) {
      std::string q = "'";
      for (char c : s) q += c == '\'' ? std::string("\\'") : std::string(1, c);
      return q + "'";
    };
    py << "  [" << quoted(r.date) << ", " << quoted(r.time) << ", " << quoted(r.comment);
    for (double v : r.readings) py << ", " << v;
    py << "],\n";
  }
  py << "]\n";
  return py.str();
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && ::access((d + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

class SuiteTest : public ::testing::Test {
 protected:
  // A control study of two characteristics with subgroups of two and three samples.
  void SetUp() override {
    testkit::StudyFixture study;
    study.partNo = "SHAFT 40-118";
    study.chars = {{"DIAMETER"}, {"LENGTH"}};
    study.subgroupSize = 2;
    study.samples = 3;
    study.Write(dir);
    testkit::WriteStandardSetup(dir);
    st = study.State();
    dir.MakeProgram("CHARTHUB");
    dir.MakeProgram("SPCHUB");
  }

  // Imports a file through the mapping of the sheet's columns and checks what was stored.
  void ImportAndCheck(const std::string& file) {
    dir.Write("TVSTATE.DAT", EncodeSharedState(st));
    const std::string keys = "5<Enter>" + file +
                             "<Enter><Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter>"
                             "<F10>6<Enter>7<Enter>";
    RunResult r = dir.Run(translate::Run, keys, {"TVSTATE.DAT"});
    ASSERT_NE(r.last_text().find("  4 SAMPLES TRANSFERRED SUCCESSFULLY"), std::string::npos)
        << file << "\n"
        << r.last_text();
    Settings settings = Settings::FromValues({});
    FileSystem files(settings);
    SampleFile f = SampleFile::Open(files, dir.path() + "/", "CTL", "A", 1, 1, 2);
    ASSERT_EQ(f.SampleCount(), 7) << file;
    // clang-format off
    for (int k = 0; k < 4; ++k) {
      const SheetRow& row = kSheet[k];
      const SampleRecord s = f.ReadSample(4 + k);
      EXPECT_EQ(s.sampleDate, PadRight(row.date, 10)) << file << k;
      EXPECT_EQ(s.sampleTime, PadRight(row.time, 5)) << file << k;
      EXPECT_EQ(s.sampleComment, PadRight(row.comment, 20)) << file << k;
      for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(s.blocks[c].charFlag, 'T') << file << k;
        for (int j = 0; j < 2; ++j)
          EXPECT_EQ(s.blocks[c].reading[j], static_cast<float>(row.readings[2 * c + j]))
              << file << " sample " << k << " char " << c << " reading " << j;
      }
    }
    // clang-format on
  }

  WorkDir dir;
  SharedState st;
};

// Python's csv module quotes every text and no number (QUOTE_NONNUMERIC): texts with commas and
// doubled quotes, an empty text, CR LF and LF line ends.
TEST_F(SuiteTest, PythonCsvModuleFilesImport) {
  const char* python = "/usr/bin/python3";
  ASSERT_EQ(::access(python, X_OK), 0) << "tools/install-deps installs Debian's python3";
  dir.Write("make_csv.py",
            "import csv\n" + PythonRows() +
                "for name, end in (('CRLF.CSV', '\\r\\n'), ('LF.CSV', '\\n')):\n"
                "    with open(name, 'w', newline='') as f:\n"
                "        w = csv.writer(f, quoting=csv.QUOTE_NONNUMERIC, lineterminator=end)\n"
                "        w.writerows(rows)\n");
  const std::string command = "cd '" + dir.path() + "' && " + python + " make_csv.py";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_NE(dir.Read("LF.CSV").find("\"LOT 7, \"\"A\"\"\""), std::string::npos)
      << dir.Read("LF.CSV");
  ASSERT_NE(dir.Read("CRLF.CSV").find("\r\n"), std::string::npos);
  ImportAndCheck("CRLF.CSV");
  SetUp();
  ImportAndCheck("LF.CSV");
}

// LibreOffice Calc's text CSV export with "quote all text cells", from a sheet written as a flat
// OpenDocument spreadsheet.
TEST_F(SuiteTest, LibreOfficeCsvFilesImport) {
  if (!OnPath("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  std::string rows;
  auto text = [](const std::string& s) {
    std::string x;
    for (char c : s)
      x += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : std::string(1, c);
    return "<table:table-cell office:value-type=\"string\"><text:p>" + x +
           "</text:p></table:table-cell>";
  };
  for (const SheetRow& r : kSheet) {
    // An empty comment is an empty text cell, which Calc writes as "": a cell with nothing in it
    // comes out unquoted, a numeric field, which the comment cannot be mapped to.
    rows += "<table:table-row>" + text(r.date) + text(r.time) + text(r.comment);
    for (double v : r.readings) {
      std::ostringstream n;
      n.precision(17);
      n << v;
      rows += "<table:table-cell office:value-type=\"float\" office:value=\"" + n.str() +
              "\"><text:p>" + n.str() + "</text:p></table:table-cell>";
    }
    rows += "</table:table-row>\n";
  }
  dir.Write("SHEET.fods",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
            "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
            "<office:body><office:spreadsheet><table:table table:name=\"S\">\n" +
                rows + "</table:table></office:spreadsheet></office:body></office:document>\n");
  const std::string command = "cd '" + dir.path() + "' && HOME='" + dir.path() +
                              "' soffice --headless --convert-to "
                              "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false,true' "
                              "SHEET.fods >/dev/null 2>&1 && mv SHEET.csv CALC.CSV";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ImportAndCheck("CALC.CSV");
}

// From SPCHUB to a module menu, its TRANSLATE entry for a study of the database, the import, and
// back: F2 to the module menu with the shared state, F10 to SPCHUB afresh.
TEST_F(SuiteTest, ChainFromSpchubThroughTheModuleMenu) {
  testkit::TestProduct cap;
  cap.partNo = "SPRING 12X40";
  cap.subgroupSize = 1;
  cap.chars = {{"FREE LENGTH"}};
  cap.studies.push_back(testkit::SimpleStudy(2));
  testkit::WriteVolume(dir, "A", {cap}, "CAP");
  testkit::TestProduct mvg = cap;
  mvg.partNo = "MIXER BATCH M2";
  testkit::WriteVolume(dir, "A", {mvg}, "MVG");
  dir.Write("LOT.CSV", "\"D\",\"T\",\"C\",1,2,3,4\r\n\"E\",\"U\",\"V\",5,6,7,8\r\n");
  dir.Write("ONE.CSV", "\"D\",\"T\",\"C\",9.5\r\n");

  // clang-format off
  const std::map<std::string, testkit::Program> programs = {
      {"SPCHUB", standins::SpchubMain},   {"CHARTHUB", standins::CharthubMain},
      {"MOVEHUB", standins::MovehubMain}, {"TRANSLATE", translate::Run},
      {"LAUNCHER", [](Platform&) { return 0; }},
  };
  // clang-format on
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> ran;
    const char* type;
    float reading;  // reading 1 of characteristic 1 of the last sample
  };
  // clang-format off
  const Case cases[] = {
      {"control study, F2 back to CHARTHUB",
       "2<Enter>4<Enter><Enter><Enter><Enter>"
       "5<Enter>LOT.CSV<Enter><Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter><F10>6<Enter>7<Enter>"
       "<Enter><F2>9<Enter>9<Enter>",
       {"SPCHUB", "CHARTHUB", "TRANSLATE", "CHARTHUB", "SPCHUB", "LAUNCHER"}, "CTL", 5},
      {"capability study, F10 to SPCHUB",
       "2<Enter>5<Enter><Enter><Enter><Enter>3<Enter>ONE.CSV<Enter><Enter>4<Enter><Enter><F10>9<Enter>",
       {"SPCHUB", "CHARTHUB", "TRANSLATE", "SPCHUB", "LAUNCHER"}, "CAP", 9.5f},
      {"moving statistics study, F2 back to MOVEHUB",
       "3<Enter>2<Enter><Enter><Enter><Enter>5<Enter>ONE.CSV<Enter><Enter><F9><F9><F9><F10>4<Enter>"
       "<Enter><F2>9<Enter>9<Enter>",
       {"SPCHUB", "MOVEHUB", "TRANSLATE", "MOVEHUB", "SPCHUB", "LAUNCHER"}, "MVG", 9.5f},
  };
  // clang-format on
  for (const Case& c : cases) {
    RunResult r = dir.RunChain(programs, "SPCHUB", c.keys);
    EXPECT_EQ(r.ran, c.ran) << c.what << "\n" << r.last_text();
    EXPECT_EQ(r.keys_left, 0u) << c.what;
    ASSERT_NE(testkit::FindSnapshot(r, "TRANSFERRED SUCCESSFULLY"), nullptr) << c.what;
    const Snapshot* panel = testkit::FindSnapshot(r, "ROUTINE SELECTION");
    ASSERT_NE(panel, nullptr) << c.what;
    EXPECT_NE(panel->text.find("STUDY NO. :   1"), std::string::npos) << c.what;
    Settings settings = Settings::FromValues({});
    FileSystem files(settings);
    SampleFile f = SampleFile::Open(files, dir.path() + "/", c.type, "A", 1, 1,
                                    std::string(c.type) == "CTL" ? 2 : 1);
    EXPECT_EQ(f.ReadSample(f.SampleCount()).blocks[0].reading[0], c.reading) << c.what;
  }
}

}  // namespace
}  // namespace tv
