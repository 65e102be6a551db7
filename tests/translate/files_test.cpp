// The transfer files TRANSLATE refuses: files of the suite under any name that reaches them, for
// every routine, before anything is opened or created.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "foundation/database_names.h"
#include "tests/translate/study_fixture.h"
#include "translate/menu.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testkit::RunResult;

// Every file below a folder: its bytes, or the target of a symbolic link.
std::map<std::string, std::string> Tree(const testkit::WorkDir& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = fs::relative(e.path(), dir.path()).string();
    if (name == "starts.log") continue;
    if (e.is_symlink())
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      files[name] = dir.Read(name);
    else if (e.is_directory())
      files[name] = "<folder>";
  }
  return files;
}

class SuiteFilesTest : public translate_test::StudyFixture {
 protected:
  void SetUp() override {
    WriteStudy("CTL", Chars(1), 2, 3);
    dir.Write("CTLDATA/A/CTL-1.2", dir.Read("CTLDATA/A/CTL-1.1"));  // another study of product 1
    dir.Write("platform.conf", "paper = a4\n");
    dir.Write("PRINT/JOB-0001.pdf", "%PDF-1.4\n");
    dir.Write("OK.CSV", "\"D\",\"T\",\"C\",1,2\r\n");
    dir.Write("MYCTLDATA/OK.CSV", "\"D\",\"T\",\"C\",1,2\r\n");
    dir.Write(".tvtmp-12345", "");
    dir.Write(".tolvane-session", "12345\n");
    auto link = [&](const std::string& target, const std::string& name) {
      ASSERT_EQ(::symlink(target.c_str(), (dir.path() + "/" + name).c_str()), 0) << name;
    };
    link("CTLDATA/A/CTL-1.1", "MYLINK.CSV");
    link("CTLDATA/A/CTL-1.9", "DANGLING.CSV");
    link("CTLDATA/A", "LINKDIR");
    link("SPCHUB", "TOOL");
    link("LINK2.CSV", "LINK1.CSV");
    link("CTLDATA/CTL-LIB.A", "LINK2.CSV");
    ASSERT_EQ(
        ::link((dir.path() + "/CTLDATA/CTL-LIB.A").c_str(), (dir.path() + "/HARD.CSV").c_str()), 0);
    dir.Write("TVSTATE.DAT", EncodeSharedState(st));
  }
};

// Routines 1 to 5 with each name: the name is refused on the file name screen (row 12), which asks
// again, and no file is made, changed or removed.
TEST_F(SuiteFilesTest, RefusedForEveryRoutineWithNothingTouched) {
  const char* const refused[] = {
      "CTLDATA\\A\\CTL-1.1",  // the study's own sample file, in DOS form
      "ctldata/a/ctl-1.2",    // another study's, in another case
      "CTLDATA/CTL-LIB.A",    // the product library
      "CTLDATA/A/CTL-1",      // the characteristic file
      "CTLDATA/Vol-LBL",      // not there: a name in a database folder
      "CTLDATA/A/CTL-1.7",    // not there: a study that does not exist yet
      "SP.DAT",
      "PLATFORM.CONF",
      "TVSTATE.DAT",
      "SPCHUB",           // a program of the suite
      "TOOL",             // a link to one
      "MYLINK.CSV",       // a link to the sample file
      "LINK1.CSV",        // a link to a link to the library
      "HARD.CSV",         // the library under a second name
      "DANGLING.CSV",     // a link to a study file not made yet
      "LINKDIR/NEW.CSV",  // a new name in a database folder reached by a link
      "PRINT/JOB-0001.pdf",
      "PRINT/NEW.TXT",     // a new name in the print folder
      ".TVTMP-12345",      // a temporary file of the I/O layer
      ".TOLVANE-SESSION",  // the session file the tolvane command locks
      "CTLDATA",           // the folder itself
  };
  const auto before = Tree(dir);
  for (const char* routine : {"1", "2", "3", "4", "5"}) {
    for (const char* name : refused) {
      SCOPED_TRACE(std::string("routine ") + routine + ", " + name);
      RunResult r = Run(std::string(routine) + "<Enter>" + name + "<Enter><snap>");
      ASSERT_FALSE(r.snapshots.empty());
      const Snapshot& shown = r.snapshots.back();
      EXPECT_EQ(translate_test::Cols(shown, 12).find(translate::kSuiteFileRefusal), 48u)
          << shown.text;
      EXPECT_NE(shown.text.find("ENTER FILE NAME"), std::string::npos);
      EXPECT_EQ(r.exit_code, kExitScriptEnded);
      EXPECT_EQ(Tree(dir), before);
    }
  }
}

// Names beside the suite's files are taken; the refusal is cleared at the next name.
TEST_F(SuiteFilesTest, OrdinaryNamesAreTaken) {
  for (const char* name : {"OK.CSV", "MYCTLDATA/OK.CSV"}) {
    RunResult r = Run(std::string("5<Enter>") + name + "<Enter><snap>");
    EXPECT_NE(r.last_text().find("THE FIRST SUBGROUP OF THE SOURCE FILE IS SHOWN"),
              std::string::npos)
        << name << "\n"
        << r.last_text();
  }
  RunResult r = Run("2<Enter>SP.DAT<Enter>NOFOLDER/X.DIF<Enter><snap>");
  EXPECT_EQ(translate_test::Cols(r.snapshots.back(), 12).find("CANNOT"), std::string::npos)
      << r.last_text();
  EXPECT_NE(r.last_text().find("ENTER FILE NAME"), std::string::npos);
  // An export to an ordinary new name goes on to write it.
  r = Run("2<Enter>NEW.DIF<Enter>");
  EXPECT_TRUE(dir.Exists("NEW.DIF"));
}

// "~/" names a file in the home folder.
TEST_F(SuiteFilesTest, TildeIsTheHomeFolder) {
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  ::setenv("HOME", (dir.path() + "/MYCTLDATA").c_str(), 1);
  RunResult r = Run("5<Enter>~/ok.csv<Enter><snap>");
  if (home)
    ::setenv("HOME", saved.c_str(), 1);
  else
    ::unsetenv("HOME");
  EXPECT_NE(r.last_text().find("THE FIRST SUBGROUP OF THE SOURCE FILE IS SHOWN"), std::string::npos)
      << r.last_text();
}

// The study locked by another program at the open of the transfer (after the mapping screen), and
// a disk without locks: the import is refused on its result screen with nothing appended, and the
// routine selection follows. Every import routine.
TEST_F(SuiteFilesTest, LockedStudyIsRefusedAtTheTransfer) {
  struct Import {
    const char* routine;
    const char* file;
    std::string content;
    const char* keys;
  };
  // clang-format off
  const Import imports[] = {
      {"5", "LOT.CSV", "\"D\",\"T\",\"C\",1,2\r\n", "<Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter>"},
      {"1", "LOT.DIF",
       "TABLE\n0,1\n\"\"\nVECTORS\n0,5\n\"\"\nTUPLES\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n1,0\n\"D\"\n"
       "1,0\n\"T\"\n1,0\n\"C\"\n0,1\nV\n0,2\nV\n-1,0\nEOD\n",
       "<Enter>1<Enter>2<Enter>3<Enter><F10>4<Enter>5<Enter>"},
      {"3", "LOT.TXT", "  1   2\r\n", "<Enter><F9><F9><F9><F10><F1><Right><Right><F1><Right><Right><F1><Right><Right><F1>"},
  };
  // clang-format on
  struct Case {
    const char* what;
    int lock_errno;  // from the fault hook; 0: a real lock held by another open of the file
    const char* line;
  };
  // clang-format off
  const Case cases[] = {
      {"held by another program", 0, "THE STUDY IS IN USE BY ANOTHER PROGRAM.   CANNOT PERFORM TRANSFER."},
      {"no locks on the disk", ENOLCK, "NO FILE LOCKING ON THIS DISK.   CANNOT PERFORM TRANSFER."},
  };
  // clang-format on
  dir.settings["lock_wait_ms"] = "20";
  for (const Import& im : imports) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("routine ") + im.routine + ", " + c.what);
      dir.Write(im.file, im.content);
      const std::string before = dir.Read(SampleFileName());
      Settings settings = Settings::FromValues({});
      FileSystem files(settings);
      RandomFile holder = files.OpenRandom(dir.path() + "/" + SampleFileName(), 1);
      // The other program takes its lock while the operator is on the mapping screen: just
      // before the transfer opens the source file for the third time (after the name check and
      // the first record).
      const std::string source = dir.path() + "/" + im.file;
      int opens = 0;
      bool held = false;
      RunResult r =
          Run(std::string(im.routine) + "<Enter>" + im.file + "<Enter>" + im.keys +
                  "<snap><Enter><snap>",
              [&](Platform& p) {
                p.files.SetFaultHook([&](FileOp op, const std::string& path) {
                  if (op == FileOp::kOpen && path == source && ++opens == 3 && c.lock_errno == 0)
                    held = holder.Lock(LockKind::kExclusive, 0);
                  return op == FileOp::kLock ? c.lock_errno : 0;
                });
              });
      holder.Close();
      EXPECT_EQ(held, c.lock_errno == 0);
      const Snapshot* shown = testkit::FindSnapshot(r, c.line);
      ASSERT_NE(shown, nullptr) << r.last_text();
      EXPECT_EQ(RunResult::Row(*shown, 10).find(c.line), 9u);
      EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos);
      EXPECT_EQ(dir.Read(SampleFileName()), before);
    }
  }
}

// The shared state against the product in the library, before anything of the study is read or
// written: a state that does not fit is refused by every routine with its reason, nothing is
// appended and no export file is made.
TEST_F(SuiteFilesTest, StateThatDoesNotFitTheProductIsRefused) {
  struct Case {
    const char* what;
    std::function<void(SuiteFilesTest&)> change;
    const char* line;
  };
  // clang-format off
  const Case cases[] = {
      {"three characteristics for one", [](SuiteFilesTest& f) { f.st.charCount = 3; },
       "PRODUCT HAS 1 CHARACTERISTICS, NOT 3.   CANNOT PERFORM TRANSFER."},
      {"subgroups of five for two", [](SuiteFilesTest& f) { f.st.subgroupSize = 5; },
       "PRODUCT HAS SUBGROUPS OF 2, NOT 5.   CANNOT PERFORM TRANSFER."},
      {"a product past the end", [](SuiteFilesTest& f) { f.st.productNo = 70; },
       "NO PRODUCT 70 IN THE LIBRARY.   CANNOT PERFORM TRANSFER."},
      {"a deleted slot",
       [](SuiteFilesTest& f) {
         std::string library = f.dir.Read("CTLDATA/CTL-LIB.A");
         library.replace(0, 3, "DLT");
         f.dir.Write("CTLDATA/CTL-LIB.A", library);
       },
       "PRODUCT 1 IS DELETED.   CANNOT PERFORM TRANSFER."},
      {"no library", [](SuiteFilesTest& f) { std::remove((f.dir.path() + "/CTLDATA/CTL-LIB.A").c_str()); },
       "THE PRODUCT LIBRARY IS MISSING.   CANNOT PERFORM TRANSFER."},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const char* routine : {"1", "2", "3", "4", "5"}) {
      SCOPED_TRACE(std::string(c.what) + ", routine " + routine);
      WriteStudy("CTL", Chars(1), 2, 3);
      c.change(*this);
      const auto before = Tree(dir);
      RunResult r = Run(std::string(routine) + "<Enter>OK.CSV<Enter><snap><Enter><snap>");
      const Snapshot* shown = testkit::FindSnapshot(r, c.line);
      ASSERT_NE(shown, nullptr) << r.last_text();
      EXPECT_EQ(RunResult::Row(*shown, 10).find(c.line), 9u);
      EXPECT_NE(r.last_text().find("ROUTINE SELECTION"), std::string::npos);
      auto after = Tree(dir);
      after.erase("TVSTATE.DAT");
      auto want = before;
      want.erase("TVSTATE.DAT");
      EXPECT_EQ(after, want);
    }
  }
}

}  // namespace
}  // namespace tv
