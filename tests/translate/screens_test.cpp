// TRANSLATE end to end on the headless platform: the routine selection and file name screens,
// leaving to the module menu or SPCHUB, the program-disk prompt, the mapping screen with its
// checks, the delimited import and its result screen, and what the sample file holds afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "platform/system_error.h"
#include "tests/translate/study_fixture.h"
#include "translate/import_steps.h"

namespace tv {
namespace {

using testkit::RunResult;
using testkit::WorkDir;
using translate_test::Cols;

// A study of product 1, study 1 of volume A with `samples` samples, and the shared state that
// names it.
class TranslateTest : public translate_test::StudyFixture {
 public:
  // Tests that loop over cases call this again at the top of the loop and count on the sample file
  // being written anew: KeysTypedAheadDoNotDismissAFailure expects 4 samples after both of its
  // cases, 3 from here and 1 imported. `n` is the subgroup size; the tests pass 1 for a capability
  // study. Change `st` after this call, not before, when a test needs a state that differs from
  // the study on disk.
  void Study(const std::string& type, int charCount, int n, int samples = 5) {
    WriteStudy(type, Chars(charCount), n, samples);
    st.further = "FIELDS OF OTHER PROGRAMS";
  }
  // ExpectMappingSteps is a free function and not a test of this fixture, so it goes through this
  // public method to run its scripts.
  RunResult RunKeys(const std::string& keys) { return Run(keys); }
  // The sample file holds what it held before, then only whole records.
  void ExpectPrefixAndWholeRecords(const std::string& before, std::size_t appended) const {
    const std::string after = dir.Read(SampleFileName());
    // The record length depends on the study type and the number of characteristics, so both must
    // still be those of the study last written.
    const std::size_t reclen = static_cast<std::size_t>(SampleRecordLength(type_, st.charCount));
    // This comes before the subtraction below, which is unsigned: a shrunken file would wrap round
    // to a huge growth. A failed ASSERT leaves this helper but not the test that called it, so the
    // caller's later checks still run.
    ASSERT_GE(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before);
    // Exact equality is what rules out a partial record: with 2 samples appended the file must
    // have grown by 2 * reclen bytes, and one byte more or less fails.
    EXPECT_EQ(after.size() - before.size(), appended * reclen);
  }
};

// The keys to the mapping screen of routine 5 for a file, past its instructions.
std::string ToMapping(const std::string& file, const std::string& routine = "5") {
  // For LOT.CSV this gives "5<Enter>LOT.CSV<Enter><Enter>": the routine, the file name, and a last
  // Enter that puts away the instructions. A script that wants to see the instructions has to
  // spell out its own keys, as MappingScreenShowsTheFirstRecord does.
  return routine + "<Enter>" + file + "<Enter><Enter>";
}

// CompareGolden gives an empty text when the screen matches, so comparing with "" puts its account
// of the difference into the failure output. Text and colours have separate golden files, and a
// change to the screen may need both renewed.
TEST_F(TranslateTest, RoutineSelectionScreen) {
  Study("CTL", 2, 3);
  RunResult r = Run("<F2>");
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(testkit::CompareGolden("translate/routine_selection.txt", r.snapshots[0].text), "");
  EXPECT_EQ(testkit::CompareGolden("translate/routine_selection.colours", r.snapshots[0].colours),
            "");
  EXPECT_NE(r.snapshots[0].text.find("STUDY NO. :   1"), std::string::npos);
  // The blanks after the name belong to the check: the machine name is shown padded, not trimmed.
  EXPECT_NE(r.snapshots[0].text.find("MACHINE   :  LATHE 4   "), std::string::npos);
}

TEST_F(TranslateTest, RoutineSelectionOnAHerculesDisplay) {
  Study("CTL", 2, 3);
  st.DisplayType = "H";
  RunResult r = Run("<F2>");
  ASSERT_FALSE(r.snapshots.empty());
  const Snapshot& screen = r.snapshots[0];
  // The display type is named in the first line of the colours, so the search is cut at the first
  // line end. A match further down would not count.
  EXPECT_NE(screen.colours.substr(0, screen.colours.find('\n')).find("hercules"), std::string::npos)
      << screen.colours.substr(0, 60);
  EXPECT_EQ(testkit::CompareGolden("translate/routine_selection_hercules.txt", screen.text), "");
}

// The choices depend on the study type: the delimited import is routine 3 here but routine 5 for a
// control study, and 4 is refused here. Tests that run over several types have to pick the number
// to match.
TEST_F(TranslateTest, RoutineSelectionOfACapabilityStudy) {
  Study("CAP", 3, 1);
  RunResult r = Run("4<Enter><snap>3<Enter><snap>");
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(testkit::CompareGolden("translate/routine_selection_cap.txt", r.snapshots[0].text), "");
  // 4 is asked again; 3 is the delimited import.
  const Snapshot* name = testkit::FindSnapshot(r, "DATA TRANSLATION");
  ASSERT_NE(name, nullptr);
  // Positions from find count from 0 while the screen's columns count from 1, so 4 means the title
  // starts in column 5. The same shift holds for the other position checks in these tests.
  EXPECT_EQ(Cols(*name, 5).find("ASCII DELIMITED to TOLVANE"), 4u);
  // `name` points into r.snapshots, so comparing addresses ends the walk at that very screen. The
  // loop variable has to stay a reference; a copy would have another address and the walk would
  // run on into the screen itself.
  for (const Snapshot& s : r.snapshots) {
    if (&s == name) break;
    EXPECT_EQ(s.text.find("DATA TRANSLATION"), std::string::npos);
  }
}

TEST_F(TranslateTest, ChoicesOutOfRangeAreAskedAgain) {
  Study("CTL", 1, 2);
  // One number below the range, one above it, a lone sign, an empty entry and a lone point: the
  // last three hold no digit at all.
  for (const char* keys : {"0<Enter>", "6<Enter>", "-<Enter>", "<Enter>", ".<Enter>"}) {
    RunResult r = Run(std::string(keys) + "<snap>");
    // This exit code shows that the program was still waiting for a key when the script ran out,
    // so the choice neither ended it nor moved it on.
    EXPECT_EQ(r.exit_code, kExitScriptEnded) << keys;
    EXPECT_EQ(r.last_text().find("DATA TRANSLATION"), std::string::npos) << keys;
    // The 20 characters from column 49 are the prompt and one blank after the question mark, where
    // the choice is typed. A choice left standing, such as the 6, would take the place of that
    // blank.
    EXPECT_EQ(Cols(r.snapshots.back(), 15).substr(48, 20), "ENTER SELECTION:  ? ")
        << keys << ": the field is drawn empty again";
  }
  // The same 3 that opens the delimited import for a capability study opens the fixed length
  // import here.
  RunResult r = Run("3<Enter><snap>");
  EXPECT_EQ(Cols(r.snapshots.back(), 5).find("ASCII FIXED LENGTH to TOLVANE"), 4u) << r.last_text();
}

// F2 goes back to the module the study type belongs to and passes the state in TVSTATE.DAT; F10
// starts SPCHUB afresh, with no state file named. Control and capability studies share CHARTHUB,
// while MVG returns to MOVEHUB.
TEST_F(TranslateTest, LeavingHandsTheStateBack) {
  struct Case {
    const char* type;
    const char* keys;
    const char* start;
  };
  const Case cases[] = {{"CTL", "<F2>", "state CHARTHUB TVSTATE.DAT"},
                        {"MVG", "<F2>", "state MOVEHUB TVSTATE.DAT"},
                        {"CAP", "<F2>", "state CHARTHUB TVSTATE.DAT"},
                        {"CTL", "<F10>", "afresh SPCHUB"}};
  for (const Case& c : cases) {
    Study(c.type, 2, std::string(c.type) == "CAP" ? 1 : 3);
    // The value is set after Study, which passed 1 for the capability case, so the change back to
    // 1 can be seen in what is handed over. For the other types the 3 has to come back as it was.
    st.subgroupSize = 3;  // a capability study's subgroup size becomes 1
    RunResult r = Run(c.keys);
    EXPECT_EQ(r.exit_code, kExitOk) << c.type << c.keys;
    // The whole list is compared, so a second start, or one in another order, fails as well as a
    // wrong name.
    EXPECT_EQ(r.starts, std::vector<std::string>{c.start}) << c.type << c.keys;
    // clang-format off
    if (std::string(c.keys) == "<F2>") {
      EXPECT_NE(r.final_screen.text.find("LOADING MAIN MODULE"), std::string::npos);
      SharedState back = DecodeSharedState(dir.Read("TVSTATE.DAT"));
      // The expected state is a copy of the one given to the run with at most one field altered,
      // so a field the program changes by mistake shows up in the comparison without being named
      // here.
      SharedState expected = st;
      if (std::string(c.type) == "CAP") expected.subgroupSize = 1;
      EXPECT_EQ(back, expected) << c.type;
    }
    // clang-format on
  }
}

// A program control whose programs are missing for the first checks.
class MissingPrograms : public ProgramControl {
 public:
  // `missing` counts checks, not programs: the names asked for are ignored, and the count runs
  // down over the life of the object. A run that needs the full count needs a new object.
  explicit MissingPrograms(int missing) : missing_(missing) {}
  void StartAfresh(const std::string& name) override { starts.push_back("afresh " + name); }
  void StartWithState(const std::string& name, const std::string&) override {
    starts.push_back("state " + name);
  }
  int RunChild(const std::vector<std::string>&) override { return 0; }
  // The value is compared before it is lowered. Starting from 2, the first check compares 2 and
  // the second 1, and both say missing; the third compares 0 and says found. Later checks go below
  // zero and keep saying found.
  bool ProgramExists(const std::string&) override { return missing_-- <= 0; }
  std::vector<std::string> starts;

 private:
  int missing_;
};

TEST_F(TranslateTest, MissingProgramAsksForTheProgramDisk) {
  Study("CTL", 1, 2);
  for (const char* keys : {"<F10>", "<F2>"}) {
    // Two failed checks are used up by the leaving key and the first F10, so the second F10 is the
    // third check and succeeds. If Enter or F1 also checked, the program would be found sooner and
    // keys would be left over, which the keys_left check below catches.
    MissingPrograms programs(2);
    // The set-up function puts the stand-alone program control into the platform by pointer, so
    // `programs` has to outlive the run. It is declared before the run and read after it.
    RunResult r = Run(std::string(keys) + "<Enter><F1><F10><F10>",
                      [&](Platform& p) { p.programs = &programs; });
    const Snapshot* prompt = testkit::FindSnapshot(r, "PLACE PROGRAM DISK #1 IN DRIVE A");
    ASSERT_NE(prompt, nullptr) << keys;
    EXPECT_EQ(RunResult::Row(*prompt, 13).find("PLACE PROGRAM DISK #1 IN DRIVE A"), 28u);
    EXPECT_EQ(RunResult::Row(*prompt, 14).find("AND PRESS <F10>"), 37u);
    // Enter and F1 do nothing; each F10 checks again, and the second finds the program.
    EXPECT_EQ(r.exit_code, kExitOk) << keys;
    EXPECT_EQ(programs.starts.size(), 1u) << keys;
    EXPECT_EQ(r.keys_left, 0u) << keys;
  }
}

TEST_F(TranslateTest, FileNameScreenAsksAgainForWhatCannotBeRead) {
  Study("CTL", 1, 2);
  dir.Write("Data/Lot7.csv", "1,2\r\n");
  dir.Write("FOLDER/x", "");
  // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
  // does here. A name check that simply opened the file would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir.path() + "/PIPE.CSV").c_str(), 0644), 0);
  // This run stops at the untouched file name screen. Its text is the measure for the refused
  // names below, so a message, or a name left in the field, makes those comparisons fail.
  RunResult shown = Run("5<Enter>");
  EXPECT_EQ(testkit::CompareGolden("translate/file_name.txt", shown.last_text()), "");
  // A missing file, a folder, a FIFO, a device and an empty name give the empty field again, no
  // message.
  for (const char* name :
       {"MISSING.CSV", "FOLDER", "PIPE.CSV", "NOFOLDER/X.CSV", "/dev/null", ""}) {
    RunResult r = Run(std::string("5<Enter>") + name + "<Enter>");
    EXPECT_EQ(r.last_text(), shown.last_text()) << name;
    EXPECT_EQ(r.exit_code, kExitScriptEnded) << name;
  }
  // Folder and file name both differ in case from what was written, so the search has to match
  // each part of the path and not just the last one.
  RunResult r = Run("5<Enter>data/lot7.CSV<Enter>");
  EXPECT_NE(r.last_text().find("THE FIRST SUBGROUP OF THE SOURCE FILE IS SHOWN"), std::string::npos)
      << "the name typed in another case finds Data/Lot7.csv";
}

TEST_F(TranslateTest, AbsolutePathInAnyCase) {
  Study("CTL", 1, 2);
  dir.Write("In/lot7.csv", "1,2\r\n");
  // The whole path is put in capitals, the work directory's own part included, so the folders
  // above the test's files have to be found without regard to case too.
  const std::string typed = ToUpper(dir.path() + "/in/LOT7.csv");
  // The field takes 35 characters and "/IN/LOT7.CSV" needs 12 of them, which leaves 23 for the
  // work directory. With a longer one the name could not be typed in full, so the test is skipped
  // rather than failed.
  if (typed.size() > 35) GTEST_SKIP() << "the work directory's path is longer than the field";
  RunResult r = Run("5<Enter>" + typed + "<Enter><snap>");
  EXPECT_NE(r.last_text().find("THE FIRST SUBGROUP OF THE SOURCE FILE IS SHOWN"),
            std::string::npos);
}

TEST_F(TranslateTest, F2OnTheFileNameScreenGoesBack) {
  Study("CTL", 1, 2);
  RunResult r = Run("5<Enter><F2><snap>");
  EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos);
}

TEST_F(TranslateTest, MappingScreenShowsTheFirstRecord) {
  Study("CTL", 2, 3);
  // The first record has four fields: the comma inside the quotes does not split "LOT 7, A", and
  // the two commas in a row make an empty third field that still takes a number. The second record
  // must not appear in the grid.
  dir.Write("LOT.CSV", "12.5,\"LOT 7, A\",,3\r\n1,2,3,4\r\n");
  RunResult r = Run("5<Enter>LOT.CSV<Enter><snap><Enter><snap>");
  const Snapshot* grid = testkit::FindSnapshot(r, "THE FIRST SUBGROUP");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(testkit::CompareGolden("translate/mapping_instructions.txt", grid->text), "");
  EXPECT_EQ(testkit::CompareGolden("translate/mapping_date.txt", r.snapshots.back().text), "");
}

TEST_F(TranslateTest, MappingScreenOfOneHundredFields) {
  Study("CTL", 1, 1);
  std::string record;
  // Field f holds f * 11, from 11 up to 1100, so on the screen a field's value cannot be mistaken
  // for its number. One hundred is the most a record may have;
  // ImportsRefusedBeforeTheMappingScreen covers 101.
  for (int f = 1; f <= 100; ++f) record += (f > 1 ? "," : "") + std::to_string(f * 11);
  dir.Write("WIDE.CSV", record + "\r\n");
  RunResult r = Run("5<Enter>WIDE.CSV<Enter><snap>");
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(testkit::CompareGolden("translate/mapping_100_fields.txt", r.snapshots.back().text),
            "");
}

// The prompt and the message of the mapping screen after each step of a script.
struct MappingStep {
  // These are only the keys this step adds. ExpectMappingSteps puts them after those of the steps
  // before, so a step cannot be moved or removed without changing what the later ones see.
  const char* keys;
  const char* prompt;   // row 23 from column 10
  const char* message;  // right-aligned at row 23, column 44
  const char* legend;   // row 25 from column 10
};

// Each step is checked on the screen the program waits on after the keys up to it.
void ExpectMappingSteps(TranslateTest& t, const std::string& file,
                        const std::vector<MappingStep>& steps, const std::string& routine = "5") {
  // The script grows and is run again from the start for each step. Both lists of steps stop
  // before the last item is mapped, so no run gets as far as a transfer and the sample file is the
  // same for the next one. A list that completed the mapping would append samples on later runs.
  std::string keys = ToMapping(file, routine);
  for (const MappingStep& s : steps) {
    keys += s.keys;
    RunResult r = t.RunKeys(keys);
    ASSERT_FALSE(r.snapshots.empty());
    const std::string row23 = Cols(r.snapshots.back(), 23);
    EXPECT_EQ(row23.find(s.prompt), 9u) << keys << "\n" << row23;
    const std::string msg = s.message;
    // The message stands right-aligned in columns 44 to 78; the next prompt's blanks take back
    // columns 44 to 49.
    EXPECT_EQ(row23.substr(49, 29), (std::string(35 - msg.size(), ' ') + msg).substr(6)) << keys;
    // Only the start of the legend is compared, so a step can give as much of it as tells one kind
    // of prompt from another.
    EXPECT_EQ(Cols(r.snapshots.back(), 25).find(s.legend), 9u) << keys;
  }
}

TEST_F(TranslateTest, MappingChecksOfAControlStudy) {
  // Two characteristics with subgroups of three: 11 items; 24 fields.
  Study("CTL", 2, 3);
  std::string record = "\"D\",\"T\",\"C\"";
  // Fields 4 to 24 each hold their own number, and the first three are text. That gives the steps
  // a wrong type in both directions, and 25 is the first number out of range.
  for (int f = 4; f <= 24; ++f) record += "," + std::to_string(f);
  dir.Write("LOT.CSV", record + "\r\n");
  // The 11 items are 3 texts, 2 questions about transferring a characteristic and 6 readings. F9
  // leaves out a text or answers no to a question, but is refused at a reading. Answering no for
  // characteristic 1 skips its three readings, so the next prompt is the question for
  // characteristic 2. A refused entry keeps the same prompt.
  ExpectMappingSteps(
      *this, "LOT.CSV",
      {
          {"", "<= DATE: Text", "", "<##> Item      <F2> Exit      <F9> Omit"},
          {"<F10>", "<= DATE: Text", "CAN'T USE THIS FUNCTION KEY", "<##> Item"},
          {"25<Enter>", "<= DATE: Text", "ITEM OUT OF RANGE", "<##> Item"},
          {"4<Enter>", "<= DATE: Text", "ITEM MUST BE TEXT", "<##> Item"},
          {"1<Enter>", "<= TIME: Text", "", "<##> Item"},
          {"<F9>", "<= COMMENT: Text", "", "<##> Item"},
          {"3<Enter>", "<= CHAR  1: Transfer Data?", "",
           "               <F2> Exit      <F9> No        <F10> Yes"},
          {"5<Enter>", "<= CHAR  1: Transfer Data?", "MUST USE A FUNCTION KEY",
           "               <F2> Exit      <F9> No"},
          {"<F9>", "<= CHAR  2: Transfer Data?", "", "               <F2> Exit      <F9> No"},
          {"<F10>", "<= VALUE, CHAR  2, READING 1: Numeric", "", "<##> Item      <F2> Exit"},
          {"<F9>", "<= VALUE, CHAR  2, READING 1: Numeric", "CAN'T USE THIS FUNCTION KEY",
           "<##> Item"},
          {"2<Enter>", "<= VALUE, CHAR  2, READING 1: Numeric", "ITEM MUST BE NUMERIC",
           "<##> Item"},
          {"24<Enter>", "<= VALUE, CHAR  2, READING 2: Numeric", "", "<##> Item"},
      });
}

// A capability study is asked for neither date, time nor comment and has no transfer question: the
// mapping starts at the first value. With one value per characteristic the prompt also leaves out
// the reading number.
TEST_F(TranslateTest, MappingOfACapabilityStudy) {
  Study("CAP", 3, 1);
  dir.Write("LOT.CSV", "1,\"X\",3\r\n");
  ExpectMappingSteps(
      *this, "LOT.CSV",
      {
          {"", "<= VALUE, CHAR  1: Numeric", "", "<##> Item      <F2> Exit    "},
          {"<F9>", "<= VALUE, CHAR  1: Numeric", "CAN'T USE THIS FUNCTION KEY", "<##> Item"},
          {"1<Enter>", "<= VALUE, CHAR  2: Numeric", "", "<##> Item"},
          {"2<Enter>", "<= VALUE, CHAR  2: Numeric", "ITEM MUST BE NUMERIC", "<##> Item"},
      },
      "3");
}

TEST_F(TranslateTest, F2OnTheMappingScreenGoesBackToTheFileName) {
  Study("CTL", 1, 2);
  dir.Write("LOT.CSV", "1,2\r\n");
  const std::string before = dir.Read(SampleFileName());
  RunResult r = Run(ToMapping("LOT.CSV") + "<F2><snap>");
  EXPECT_NE(r.last_text().find("ENTER FILE NAME"), std::string::npos);
  // Leaving halfway through must not have touched the sample file, not even to append an empty
  // record.
  EXPECT_EQ(dir.Read(SampleFileName()), before);
}

// Mapping keys: date 1, time 2, comment 3, then characteristic 1 with fields 4 and 5 (n = 2).
const char kControlMapping[] = "1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter>";

TEST_F(TranslateTest, ImportAppendsOneSamplePerRecord) {
  Study("CTL", 1, 2, 3);
  // The two records cover the forms a field can take: a time with seconds, a comma within quotes,
  // a number in quotes, empty texts, an exponent with a sign, and a number between blanks. Empty
  // texts are accepted here, whereas an empty reading stops a transfer.
  dir.Write("LOT.CSV",
            "\"03-16-1991\",\"10:45:12\",\"LOT 7, A\",25.004,\"7\"\r\n"
            "\"03-17-1991\",\"\",\"\",-1E-3, 8 \r\n");
  const std::string before = dir.Read(SampleFileName());
  // The snapshot before Enter holds the result screen, and the one after it shows that Enter led
  // back to the routine selection.
  RunResult r = Run(ToMapping("LOT.CSV") + kControlMapping + "<snap><Enter><snap>");
  const Snapshot* result = testkit::FindSnapshot(r, "TRANSFERRED SUCCESSFULLY");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(testkit::CompareGolden("translate/result_success.txt", result->text), "");
  EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos);
  ExpectPrefixAndWholeRecords(before, 2);
  const std::vector<SampleRecord> samples = Samples();
  // The study starts with 3 samples, so the imported ones are at index 3 and 4.
  ASSERT_EQ(samples.size(), 5u);
  EXPECT_EQ(samples[3].sampleDate, "03-16-1991");
  EXPECT_EQ(samples[3].sampleTime, "10:45") << "seconds are cut off";
  EXPECT_EQ(samples[3].sampleComment, PadRight("LOT 7, A", 20));
  EXPECT_EQ(samples[3].blocks[0].charFlag, 'T');
  // Readings are stored in single precision, so the expected value needs the f suffix: 25.004 as a
  // double is a different number and would not compare equal.
  EXPECT_EQ(samples[3].blocks[0].reading[0], 25.004f);
  EXPECT_EQ(samples[3].blocks[0].reading[1], 7.0f) << "a number in quotes";
  EXPECT_EQ(samples[4].sampleComment, std::string(20, ' ')) << "an empty text is blanks";
  EXPECT_EQ(samples[4].blocks[0].reading[0], -1E-3f);
  EXPECT_EQ(samples[4].blocks[0].reading[1], 8.0f) << "blanks around a number";
}

TEST_F(TranslateTest, OneHundredRecords) {
  // Starting without samples makes the index and the record number line up: record 100 is
  // samples[99], with date D100, filled up to 10 characters, and readings 100.5 and -100.
  Study("CTL", 1, 2, 0);
  std::string file;
  for (int k = 1; k <= 100; ++k)
    file += "\"D" + std::to_string(k) + "\",\"T\",\"C\"," + std::to_string(k) + ".5," +
            std::to_string(-k) + "\r\n";
  dir.Write("LOT.CSV", file);
  RunResult r = Run(ToMapping("LOT.CSV") + kControlMapping + "<snap>");
  EXPECT_NE(r.last_text().find("100 SAMPLES TRANSFERRED SUCCESSFULLY"), std::string::npos)
      << r.last_text();
  EXPECT_NE(r.last_text().find("SAMPLE 100"), std::string::npos);
  const std::vector<SampleRecord> samples = Samples();
  ASSERT_EQ(samples.size(), 100u);
  EXPECT_EQ(samples[99].sampleDate, PadRight("D100", 10));
  EXPECT_EQ(samples[99].blocks[0].reading[1], -100.0f);
}

TEST_F(TranslateTest, CapabilityImport) {
  Study("CAP", 3, 1, 2);
  dir.Write("LOT.CSV", "40.1,\"X\",5.5,1.25\r\n40.2,\"Y\",5.6,1.26\r\n");
  const std::string before = dir.Read(SampleFileName());
  // Fields 1, 3 and 4 go to the three characteristics, and the text in field 2 is passed over
  // without being an error. Each value lands in reading 0 of its own block, so the second record
  // becomes 40.2, 5.6 and 1.26 in blocks 0 to 2 of samples[3].
  RunResult r = Run(ToMapping("LOT.CSV", "3") + "1<Enter>3<Enter>4<Enter><snap>");
  EXPECT_NE(r.last_text().find("  2 SAMPLES TRANSFERRED SUCCESSFULLY"), std::string::npos)
      << r.last_text();
  ExpectPrefixAndWholeRecords(before, 2);
  const std::vector<SampleRecord> samples = Samples();
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(samples[3].blocks[0].reading[0], 40.2f);
  EXPECT_EQ(samples[3].blocks[1].reading[0], 5.6f);
  EXPECT_EQ(samples[3].blocks[2].reading[0], 1.26f);
}

// Transfers that stop at a record: the result line, and the samples before it kept whole.
TEST_F(TranslateTest, TransferStopsAtTheFirstRecordThatCannotBeTaken) {
  std::string wide = "\"D\",\"T\",\"C\",1,2";
  // Five fields and 96 more make 101, one over the limit.
  for (int f = 6; f <= 101; ++f) wide += ",0";
  struct Case {
    const char* what;
    std::string file;
    // These are the records taken before the one that stops the transfer, so the sample number in
    // the message is one higher. That number counts records of the source file: the third record
    // is SAMPLE 3 although the study already held 3 samples.
    std::size_t appended;
    // Some causes are less plain than their names. In 1,234.5 the unquoted comma makes two
    // numbers, so the record has six fields against five. A missing last field is treated as an
    // empty reading, and so reported as a wrong type. 1E39 is a proper number but lies beyond the
    // largest single, about 3.4E38.
    const char* line;
  };
  // clang-format off
  const Case cases[] = {
      {"a date that turns numeric", "\"D\",\"T\",\"C\",1,2\r\n\"D\",\"T\",\"C\",3,4\r\n7,\"T\",\"C\",5,6\r\n",
       2, "DATE FIELD HAS WRONG TYPE, SAMPLE   3"},
      {"a time that turns numeric", "\"D\",\"T\",\"C\",1,2\n\"D\",1045,\"C\",1,2\n", 1,
       "TIME FIELD HAS WRONG TYPE, SAMPLE   2"},
      {"a reading that turns text", "\"D\",\"T\",\"C\",1,2\n\"D\",\"T\",\"C\",1,\"2X\"\n", 1,
       "SAMPLE FIELD HAS WRONG TYPE, SAMPLE   2, CHAR.  1, READ.  2"},
      {"letters where a reading is", "\"D\",\"T\",\"C\",1,2\n\"D\",\"T\",\"C\",ABC,2\n", 1,
       "SAMPLE FIELD HAS WRONG TYPE, SAMPLE   2, CHAR.  1, READ.  1"},
      {"an empty reading", "\"D\",\"T\",\"C\",1,2\n\"D\",\"T\",\"C\",1,\n", 1,
       "SAMPLE FIELD HAS WRONG TYPE, SAMPLE   2, CHAR.  1, READ.  2"},
      {"a short record has its missing fields empty", "\"D\",\"T\",\"C\",1,2\n\"D\",\"T\",\"C\",1\n", 1,
       "SAMPLE FIELD HAS WRONG TYPE, SAMPLE   2, CHAR.  1, READ.  2"},
      {"a record with more fields than the first",
       "\"D\",\"T\",\"C\",1,2\n\"D\",\"T\",\"C\",1,234.5,2\n", 1,
       "RECORD HAS MORE FIELDS THAN THE FIRST, SAMPLE   2"},
      {"a later record of 101 fields", "\"D\",\"T\",\"C\",1,2\n" + wide + "\n", 1,
       "RECORD HAS MORE THAN 100 FIELDS, SAMPLE   2"},
      {"a later record too long",
       "\"D\",\"T\",\"C\",1,2\n\"D\",\"T\",\"C\",1," + std::string(9000, '2') + "\n", 1,
       "RECORD IS TOO LONG, SAMPLE   2"},
      {"a reading beyond a single", "\"D\",\"T\",\"C\",1,2\n\"D\",\"T\",\"C\",1E39,2\n", 1,
       "SAMPLE FIELD OUT OF RANGE, SAMPLE   2, CHAR.  1, READ.  1"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study("CTL", 1, 2, 3);
    dir.Write("LOT.CSV", c.file);
    const std::string before = dir.Read(SampleFileName());
    RunResult r = Run(ToMapping("LOT.CSV") + kControlMapping + "<snap>");
    const std::string row10 = RunResult::Row(r.snapshots.back(), 10);
    // The line has to start in column 10 of row 10, so a message with other words in front of it
    // does not pass.
    EXPECT_EQ(row10.find(c.line), 9u) << c.what << "\n" << row10;
    EXPECT_NE(RunResult::Row(r.snapshots.back(), 25).find("PRESS <Enter> to continue"),
              std::string::npos);
    ExpectPrefixAndWholeRecords(before, c.appended);
    EXPECT_EQ(r.exit_code, kExitScriptEnded) << c.what << ": the program goes on";
  }
}

TEST_F(TranslateTest, LineEndsAndTheEndOfFileMark) {
  struct Case {
    const char* what;
    // In the case where Ctrl-Z stands before more data, nothing after it is read, so one sample is
    // taken and the last reading is 2. In the literal the quote has to follow \x1a directly: a hex
    // escape takes in the hex digits after it, and a bare D would become part of it.
    std::string file;
    std::size_t appended;
    // Without a final line end the last reading is 45, not a single digit, so losing the last byte
    // of the file would show up as 4.
    float last;  // reading 2 of the last sample
  };
  // clang-format off
  const Case cases[] = {
      {"LF line ends", "\"D\",\"T\",\"C\",1,2\n\"D\",\"T\",\"C\",3,4\n", 2, 4},
      {"no line end after the last record", "\"D\",\"T\",\"C\",1,2\r\n\"D\",\"T\",\"C\",3,45", 2,
       45},
      {"empty lines", "\r\n\"D\",\"T\",\"C\",1,2\r\n\r\n\n\"D\",\"T\",\"C\",3,4\r\n\r\n", 2, 4},
      {"Ctrl-Z at the end", "\"D\",\"T\",\"C\",1,2\r\n\"D\",\"T\",\"C\",3,4\r\n\x1a", 2, 4},
      {"Ctrl-Z before more", "\"D\",\"T\",\"C\",1,2\r\n\x1a\"D\",\"T\",\"C\",3,4\r\n", 1, 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study("CTL", 1, 2, 0);
    dir.Write("LOT.CSV", c.file);
    RunResult r = Run(ToMapping("LOT.CSV") + kControlMapping + "<snap>");
    EXPECT_NE(r.last_text().find(std::to_string(c.appended) + " SAMPLES TRANSFERRED"),
              std::string::npos)
        << c.what << "\n"
        << r.last_text();
    const std::vector<SampleRecord> samples = Samples();
    // This has to stop the test on a wrong count, since back() on an empty list is undefined.
    ASSERT_EQ(samples.size(), c.appended) << c.what;
    EXPECT_EQ(samples.back().blocks[0].reading[1], c.last) << c.what;
  }
}

TEST_F(TranslateTest, ImportsRefusedBeforeTheMappingScreen) {
  std::string wide = "1";
  for (int f = 2; f <= 101; ++f) wide += "," + std::to_string(f);
  struct Case {
    const char* what;
    const char* type;
    // With 0 records the header is missing. A capability study needs a second record, its study
    // record, so 1 is too few for it; a control study with 1 passes these checks and is refused
    // for its source file instead.
    int records;  // records left in the sample file (-1: none, the file is missing)
    std::string file;
    const char* line;
  };
  // clang-format off
  const Case cases[] = {
      {"an empty sample file", "CTL", 0, "1,2\r\n",
       "THE STUDY HAS NO HEADER RECORD.   CANNOT PERFORM TRANSFER."},
      {"no sample file", "MVG", -1, "1,2\r\n",
       "THE STUDY HAS NO HEADER RECORD.   CANNOT PERFORM TRANSFER."},
      {"a capability study without its study record", "CAP", 1, "1,2\r\n",
       "THE STUDY HAS NO STUDY RECORD.   CANNOT PERFORM TRANSFER."},
      {"a first record of 101 fields", "CTL", 1, wide + "\r\n",
       "FIRST RECORD HAS MORE THAN 100 FIELDS.   CANNOT PERFORM TRANSFER."},
      {"a first record too long", "CTL", 1, std::string(8193, '1') + "\r\n",
       "FIRST RECORD IS TOO LONG.   CANNOT PERFORM TRANSFER."},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study(c.type, 2, std::string(c.type) == "CAP" ? 1 : 2, 0);
    const std::size_t reclen = static_cast<std::size_t>(SampleRecordLength(c.type, 2));
    // The missing file must be dealt with first: -1 times the unsigned record length would give a
    // huge size. Otherwise the file is cut to the wanted number of whole records, counted from its
    // start.
    if (c.records < 0)
      std::remove((dir.path() + "/" + SampleFileName()).c_str());
    else
      dir.Write(SampleFileName(), dir.Read(SampleFileName()).substr(0, reclen * c.records));
    dir.Write("LOT.CSV", c.file);
    RunResult r = Run(std::string(std::string(c.type) == "CAP" ? "3" : "5") +
                      "<Enter>LOT.CSV<Enter><snap><Enter><snap>");
    const Snapshot* refusal = testkit::FindSnapshot(r, c.line);
    ASSERT_NE(refusal, nullptr) << c.what << "\n" << r.last_text();
    EXPECT_EQ(RunResult::Row(*refusal, 10).find(c.line), 9u) << c.what;
    EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos) << c.what;
    // A refused import may neither create the missing sample file nor change the length of the one
    // that is there.
    if (c.records < 0)
      EXPECT_FALSE(dir.Exists(SampleFileName())) << c.what << ": no file made";
    else
      EXPECT_EQ(dir.Read(SampleFileName()).size(), reclen * c.records) << c.what;
  }
}

// An empty file, or one of empty lines and blanks, has no first record: every import refuses it
// and goes back to the routine selection.
TEST_F(TranslateTest, EmptyFileIsRefused) {
  for (const char* routine : {"1", "3", "5"}) {
    // In turn: nothing at all, line ends alone, an end-of-file mark alone, lines of blanks and a
    // tab, and a UTF-8 byte order mark before an empty line. The mark must not be taken for the
    // first character of a record.
    for (const char* content : {"", "\r\n\r\n", "\x1a", "   \r\n \t \n", "\xEF\xBB\xBF\r\n"}) {
      Study("CTL", 1, 2);
      dir.Write("EMPTY.CSV", content);
      const std::string before = dir.Read(SampleFileName());
      RunResult r = Run(std::string(routine) + "<Enter>EMPTY.CSV<Enter><snap><Enter><snap>");
      // At least two snapshots are needed, because the index size() - 2 below is unsigned and
      // would wrap with fewer.
      ASSERT_GE(r.snapshots.size(), 2u) << routine;
      // The last snapshot is the one after Enter, so the refusal is the one before it.
      const Snapshot& refusal = r.snapshots[r.snapshots.size() - 2];
      EXPECT_EQ(RunResult::Row(refusal, 10).find(translate::kNoFirstRecord), 9u) << routine << "\n"
                                                                                 << refusal.text;
      EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos) << routine;
      EXPECT_EQ(r.exit_code, kExitScriptEnded);
      EXPECT_EQ(dir.Read(SampleFileName()), before);
    }
  }
}

// A file removed between the mapping screen and the transfer: nothing appended, the result screen
// says so, and the program goes on.
TEST_F(TranslateTest, FileGoneBeforeTheTransfer) {
  struct Case {
    const char* routine;
    std::string content;
    // These keys begin with the Enter that ToMapping would otherwise supply, because the routines
    // differ in what follows. The last key completes the mapping or marking and so starts the
    // transfer. Routine 3 marks columns with the arrow keys and F1 instead of typing field
    // numbers.
    const char* keys;  // the mapping or marking, up to the transfer
  };
  // clang-format off
  const Case cases[] = {
      {"5", "\"D\",\"T\",\"C\",1,2\r\n", "<Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter>"},
      {"1",
       "TABLE\n0,1\n\"\"\nVECTORS\n0,5\n\"\"\nTUPLES\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n1,0\n\"D\"\n"
       "1,0\n\"T\"\n1,0\n\"C\"\n0,1\nV\n0,2\nV\n-1,0\nEOD\n",
       "<Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter>"},
      {"3", "  1   2\r\n", "<Enter><F9><F9><F9><F10><F1><Right><Right><F1><Right><Right><F1><Right><Right><F1>"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The trace adds the routine to each failure in this pass, including those without a message
    // of their own.
    SCOPED_TRACE(std::string("routine ") + c.routine);
    Study("CTL", 1, 2, 3);
    dir.Write("LOT.TXT", c.content);
    const std::string before = dir.Read(SampleFileName());
    // The hook compares whole paths, so the name is typed exactly as the file was written.
    const std::string gone = dir.path() + "/LOT.TXT";
    // The file is removed just before the transfer opens it: its third open, after the name
    // check and the first record.
    int opens = 0;
    RunResult r =
        Run(std::string(c.routine) + "<Enter>LOT.TXT<Enter>" + c.keys + "<snap><Enter><snap>",
            [&](Platform& p) {
              p.files.SetFaultHook([&](FileOp op, const std::string& path) {
                // The count goes up only for opens of this file, since the conditions before it
                // are tested first. The hook returns 0 and so injects no error: the third open
                // itself finds the file gone.
                if (op == FileOp::kOpen && path == gone && ++opens == 3) ::unlink(gone.c_str());
                return 0;
              });
            });
    // If a change to the program adds or drops an open, the file would vanish at another step and
    // the test would no longer reach the transfer as meant. This check makes that visible.
    EXPECT_EQ(opens, 3);
    const Snapshot* result = testkit::FindSnapshot(r, "FILE NOT FOUND,   0 SAMPLES TRANSFERRED");
    ASSERT_NE(result, nullptr) << r.last_text();
    EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos);
    EXPECT_EQ(dir.Read(SampleFileName()), before);
  }
}

// The transfers and exports show their progress as they go, without reading a key: every count
// is presented in turn before the result.
TEST_F(TranslateTest, ProgressIsShownDuringLongWork) {
  // Progress screens do not wait for a key, so snapshots tied to the script would miss them. With
  // this setting each screen presented is recorded, and it holds for all three runs below.
  dir.settings["snapshot_on_present"] = "1";
  Study("CTL", 1, 2, 3);
  dir.Write("LOT.CSV",
            "\"D\",\"T\",\"C\",1,2\r\n\"D\",\"T\",\"C\",3,4\r\n\"D\",\"T\",\"C\",5,6\r\n");
  RunResult r = Run(ToMapping("LOT.CSV") + kControlMapping + "<Enter>");
  EXPECT_EQ(testkit::ShownInOrder(r, {"SAMPLE   1", "SAMPLE   2", "SAMPLE   3",
                                      "  3 SAMPLES TRANSFERRED SUCCESSFULLY"}),
            "");
  // The export by routine 2 is given a new name and then serves as the source for routine 1, so
  // one study covers both kinds of progress display.
  r = Run("2<Enter>OUT.DIF<Enter>");
  EXPECT_EQ(testkit::ShownInOrder(r, {"TRANSFERING SAMPLE NO.   1", "TRANSFERING SAMPLE NO.   2",
                                      "TRANSFERING SAMPLE NO.   3", "ROUTINE SELECTION"}),
            "");
  dir.Write("SHEET.DIF", dir.Read("OUT.DIF"));
  // In the exported file the readings are mapped from fields 5 and 6, not from 4 and 5 as in
  // LOT.CSV, so kControlMapping does not fit here.
  r = Run("1<Enter>SHEET.DIF<Enter><Enter>1<Enter>2<Enter>3<Enter><F10>5<Enter>6<Enter><Enter>");
  EXPECT_EQ(testkit::ShownInOrder(r, {"Sample Number   1", "Sample Number   2", "Sample Number   3",
                                      "  3 SAMPLES TRANSFERRED SUCCESSFULLY"}),
            "");
}

// A key typed while a transfer runs does not dismiss the screen of a failure: the keys waiting are
// dropped before it is shown. A success is dismissed by the key as before.
TEST_F(TranslateTest, KeysTypedAheadDoNotDismissAFailure) {
  struct Case {
    const char* file;
    const char* line;
    // True where the key typed ahead is expected to close the result screen, which is the case for
    // a success.
    bool dismissed;
  };
  // clang-format off
  const Case cases[] = {
      {"\"D\",\"T\",\"C\",1,2\r\n\"D\",\"T\",\"C\",ABC,2\r\n",
       "SAMPLE FIELD HAS WRONG TYPE, SAMPLE   2, CHAR.  1, READ.  1", false},
      {"\"D\",\"T\",\"C\",1,2\r\n", "  1 SAMPLES TRANSFERRED SUCCESSFULLY", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study("CTL", 1, 2, 3);
    dir.Write("LOT.CSV", c.file);
    // The Enter after <ahead> is already waiting while the transfer runs; there is no further key
    // to close a screen that dropped it.
    RunResult r = Run(ToMapping("LOT.CSV") + kControlMapping + "<ahead><Enter>");
    // The result screen takes a key waiting at once, so it is seen only when the key was dropped.
    EXPECT_EQ(testkit::FindSnapshot(r, c.line) != nullptr, !c.dismissed) << r.last_text();
    EXPECT_EQ(r.last_text().find("ROUTINE SELECTION") != std::string::npos, c.dismissed)
        << r.last_text();
    // Both cases end with 4 samples: the 3 there before and one record taken, which in the failing
    // case is the one ahead of the bad record.
    EXPECT_EQ(Samples().size(), 4u);
  }
}

// The samples go to the file in pieces of whole records. A failed write cuts its piece back: a full
// disk at the second piece stops the transfer with the first piece's samples, whole, and the result
// screen says how many; a device error is retried with F10 and the transfer goes on without losing
// or doubling a sample; the samples are synced once, before the result.
TEST_F(TranslateTest, FailedAppendsLeaveWholeRecords) {
  const std::size_t reclen = static_cast<std::size_t>(SampleRecordLength("CTL", 1));
  // The division drops the remainder, so this is the number of whole records in one piece. With
  // 100 more than that, the import needs exactly two writes, the second one short. A piece of 1000
  // records, for example, would give writes of 1000 and 100.
  const std::size_t piece = kAppendPieceBytes / reclen;
  const std::size_t total = piece + 100;
  struct Case {
    const char* what;
    int error;
    // After a full disk, Enter closes the result screen. After the device error, F10 tries the
    // write again, and only then is there a result to capture and close.
    const char* keys;
    std::size_t appended;
  };
  // clang-format off
  const Case cases[] = {
      {"disk full", ENOSPC, "<Enter>", piece},
      {"device error, F10", EIO, "<F10><snap><Enter>", total},
  };
  // clang-format on
  for (const Case& c : cases) {
    Study("CTL", 1, 2, 3);
    std::string file;
    for (std::size_t k = 1; k <= total; ++k)
      file += "\"D\",\"T\",\"C\"," + std::to_string(k) + ",0\r\n";
    dir.Write("LOT.CSV", file);
    const std::string before = dir.Read(SampleFileName());
    int writes = 0, syncs = 0;
    bool failed = false;
    RunResult r = Run(ToMapping("LOT.CSV") + kControlMapping + "<snap>" + c.keys, [&](Platform& p) {
      p.files.SetFaultHook([&](FileOp op, const std::string& path) {
        // Only operations on the study's sample file are counted; writes to other files would
        // shift which one is the second.
        if (path.find("CTL-1.1") == std::string::npos) return 0;
        if (op == FileOp::kSync) ++syncs;
        if (op != FileOp::kWrite) return 0;
        // Write 1 is the first piece and passes, write 2 is the second piece and gets the error,
        // and after F10 the repeated piece is write 3 and passes. Returning 0 lets an operation
        // through, and an error number makes it fail.
        if (++writes == 2 && !failed) {
          failed = true;
          return c.error;
        }
        return 0;
      });
    });
    EXPECT_TRUE(failed) << c.what;
    EXPECT_EQ(r.exit_code, kExitScriptEnded) << c.what;
    if (c.error == ENOSPC) {
      EXPECT_NE(
          testkit::FindSnapshot(r, "DISK FULL, " + std::to_string(piece) + " SAMPLES TRANSFERRED"),
          nullptr)
          << r.last_text();
    } else {
      EXPECT_NE(
          testkit::FindSnapshot(r, std::to_string(total) + " SAMPLES TRANSFERRED SUCCESSFULLY"),
          nullptr)
          << r.last_text();
      EXPECT_EQ(syncs, 1) << "one sync per transfer";
    }
    ExpectPrefixAndWholeRecords(before, c.appended);
    const std::vector<SampleRecord> samples = Samples();
    // Record k + 1 carries k + 1 as its first reading, behind the 3 samples already there. A
    // sample lost or written twice at the seam between the pieces would shift the values from
    // there on, even if the total came out right.
    for (std::size_t k = 0; k < c.appended; ++k)
      ASSERT_EQ(samples[3 + k].blocks[0].reading[0], static_cast<float>(k + 1)) << c.what << k;
  }
}

TEST_F(TranslateTest, SubgroupSizeOutOfRangeIsRefusedBeforeTheFirstScreen) {
  Study("CTL", 1, 2);
  // The sample file was written with a valid size of 2 and only the shared state is wrong, so the
  // refusal has to come from checking the state. The F2 in the script is not what ends the run:
  // the exit code is the error one, and no screen is shown and no program started.
  st.subgroupSize = 7;
  RunResult r = Run("<F2>");
  EXPECT_EQ(r.exit_code, kExitError);
  EXPECT_TRUE(r.snapshots.empty());
  EXPECT_TRUE(r.starts.empty());
}

}  // namespace
}  // namespace tv
