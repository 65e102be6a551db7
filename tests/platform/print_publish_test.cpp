// The printer's documents as published files: a failed write anywhere in a PDF or a screen print,
// its sync or its rename is the printer's device fault and leaves no document and the job open; a
// kill while a document is written leaves none under a final name; sessions printing into one
// printer folder keep their jobs apart; a job a session that has ended left open is closed on its
// own; the printer command's failures say why.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/shared_state.h"
#include "platform/files.h"
#include "platform/io.h"
#include "platform/printer.h"
#include "platform/publish.h"
#include "platform/system_error.h"
#include "tests/testkit/error_of.h"
#include "tests/testkit/fault_hold.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/pdf_read.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

Settings SessionSettings(const std::string& work, const std::string& printer_dir,
                         std::map<std::string, std::string> more = {}) {
  more["printer_dir"] = printer_dir;
  more["work_dir"] = work;
  return Settings::FromValues(std::move(more));
}

// The files of a folder whose names start with prefix, in name order.
std::vector<std::string> Named(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

using testkit::ErrorOf;

// Sets the process's hook for a scope.
struct ProcessHook {
  explicit ProcessHook(FaultHook hook) { SetProcessFaultHook(std::move(hook)); }
  ~ProcessHook() { SetProcessFaultHook(nullptr); }
};

// Sets an environment variable for a scope.
struct Environment {
  Environment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~Environment() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  std::string old_;
  bool had_ = false;
};

bool InPrintFolder(const std::string& path, const std::string& folder) {
  return path.rfind(folder + "/", 0) == 0;
}

// Every write of a print job's PDF, its sync and its rename failing in turn, with a full disk and
// with an I/O error: each is error 25, no document, no temporary, and the job stays open whole,
// so the form feed sent again makes the document.
TEST(PrintDocumentFailure, EveryWriteSyncAndRenameOfThePdfIsADeviceFaultThatLeavesNoDocument) {
  testkit::WorkDir dir;
  const std::string print = dir.path() + "/PRINT";
  const Settings settings = SessionSettings(dir.path(), print);
  std::string report;
  for (int line = 1; line <= 70; ++line)
    report += "LINE " + std::to_string(line) + " OF THE REPORT\r\n";
  // How many writes one document takes.
  int writes = 0;
  {
    ProcessHook count([&](FileOp op, const std::string& path) {
      if (op == FileOp::kWrite && InPrintFolder(path, print) &&
          IsTemporaryName(fs::path(path).filename().string()))
        ++writes;
      return 0;
    });
    SpoolPrinter printer(settings);
    printer.Write(report + "\f");
  }
  ASSERT_GT(writes, 20);
  RecordProperty("writes", writes);
  ASSERT_EQ(Named(print, "JOB-"), std::vector<std::string>{"JOB-0001.pdf"});
  const std::string whole = dir.Read("PRINT/JOB-0001.pdf");
  fs::remove(print + "/JOB-0001.pdf");

  struct Step {
    FileOp op;
    int nth;
  };
  std::vector<Step> steps;
  for (int i = 1; i <= writes; ++i) steps.push_back({FileOp::kWrite, i});
  steps.push_back({FileOp::kSync, 1});
  steps.push_back({FileOp::kRename, 1});
  steps.push_back({FileOp::kCreate, 1});
  SpoolPrinter printer(settings);
  printer.Write(report);
  const std::string job = dir.Read("PRINT/OPENJOB.DAT");
  for (const Step& step : steps) {
    for (const int e : {ENOSPC, EIO}) {
      if (e == EIO && step.op == FileOp::kWrite && step.nth % 16 != 1)
        continue;  // a sample of them
      int seen = 0;
      {
        ProcessHook fail([&](FileOp op, const std::string& path) {
          return op == step.op && InPrintFolder(path, print) && ++seen == step.nth ? e : 0;
        });
        EXPECT_EQ(ErrorOf([&] { printer.Write("\f"); }), err::kDeviceFault)
            << static_cast<int>(step.op) << " #" << step.nth << " errno " << e;
      }
      EXPECT_EQ(Named(print, "JOB-"), std::vector<std::string>{}) << step.nth;
      EXPECT_EQ(Named(print, std::string(kTemporaryPrefix)), std::vector<std::string>{})
          << step.nth;
      EXPECT_EQ(dir.Read("PRINT/OPENJOB.DAT"), job) << step.nth;
    }
  }
  printer.Write("\f");
  ASSERT_EQ(Named(print, "JOB-"), std::vector<std::string>{"JOB-0001.pdf"});
  EXPECT_EQ(dir.Read("PRINT/JOB-0001.pdf").size(), whole.size());
  EXPECT_FALSE(dir.Exists("PRINT/OPENJOB.DAT"));
}

TEST(PrintDocumentFailure, ScreenPrintFailingAtAnyStepLeavesNoPicture) {
  testkit::WorkDir dir;
  const std::string print = dir.path() + "/PRINT";
  Screen screen;
  screen.SetMode(ScreenMode::kHercules);
  screen.canvas().Set(10, 10, true);
  SpoolPrinter printer(SessionSettings(dir.path(), print));
  for (const FileOp op : {FileOp::kCreate, FileOp::kWrite, FileOp::kSync, FileOp::kRename}) {
    {
      ProcessHook fail([&](FileOp o, const std::string& path) {
        return o == op && InPrintFolder(path, print) ? ENOSPC : 0;
      });
      EXPECT_EQ(ErrorOf([&] { printer.PrintScreen(screen); }), err::kDeviceFault)
          << static_cast<int>(op);
    }
    EXPECT_EQ(Named(print, "SCREEN-"), std::vector<std::string>{}) << static_cast<int>(op);
    EXPECT_EQ(Named(print, std::string(kTemporaryPrefix)), std::vector<std::string>{})
        << static_cast<int>(op);
  }
  printer.PrintScreen(screen);
  EXPECT_EQ(Named(print, "SCREEN-"), std::vector<std::string>{"SCREEN-0001.png"});
}

// The state file is replaced whole: a failure at its creation, write or rename leaves the old
// state as it was and no temporary.
TEST(StateFileFailure, AnyFailedStepKeepsTheOldState) {
  testkit::WorkDir dir;
  FileSystem files(Settings::FromValues({{"work_dir", dir.path()}}));
  SharedState old_state;
  old_state.productNo = 3;
  WriteSharedStateFile(files, "TVSTATE.DAT", old_state);
  const std::string before = dir.Read("TVSTATE.DAT");
  SharedState next = old_state;
  next.productNo = 4;
  for (const FileOp op : {FileOp::kCreate, FileOp::kWrite, FileOp::kRename}) {
    for (const int e : {ENOSPC, EIO}) {
      files.SetFaultHook([&](FileOp o, const std::string& path) {
        return o == op && path == dir.path() + "/TVSTATE.DAT" ? e : 0;
      });
      EXPECT_NE(ErrorOf([&] { WriteSharedStateFile(files, "TVSTATE.DAT", next); }), 0)
          << static_cast<int>(op);
      EXPECT_EQ(dir.Read("TVSTATE.DAT"), before) << static_cast<int>(op);
      EXPECT_EQ(Named(dir.path(), std::string(kTemporaryPrefix)), std::vector<std::string>{});
    }
  }
  files.SetFaultHook(nullptr);
  // A program of this machine killed while it wrote the state left its temporary; the next one
  // to replace a file in the folder removes it, and leaves another machine's alone.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  char host[256] = "";
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const std::string stale =
      std::string(kTemporaryPrefix) + host + "-" + std::to_string(gone) + "-0-0000abcd";
  const std::string foreign =
      std::string(kTemporaryPrefix) + "other-station-" + std::to_string(gone) + "-0-0000abcd";
  dir.Write(stale, "half a state");
  dir.Write(foreign, "another machine's");
  FileSystem next_program(Settings::FromValues({{"work_dir", dir.path()}}));
  WriteSharedStateFile(next_program, "TVSTATE.DAT", next);
  EXPECT_EQ(ReadSharedStateFile(next_program, "TVSTATE.DAT").productNo, 4);
  EXPECT_EQ(Named(dir.path(), std::string(kTemporaryPrefix)), std::vector<std::string>{foreign});
}

// A program killed while it writes a print job's document: no file under a final name, the job
// still open for the next program, and the next program removes the killed one's temporary (and
// only what is stale: another machine's temporary stays).
TEST(PrintKill, KilledWhileWritingTheDocumentLeavesNoDocumentAndTheJob) {
  testkit::WorkDir dir;
  const std::string print = dir.path() + "/PRINT";
  const Settings settings = SessionSettings(dir.path(), print);
  {
    SpoolPrinter printer(settings);
    printer.Write("THE REPORT\r\n");
  }
  const std::string job = dir.Read("PRINT/OPENJOB.DAT");
  for (const FileOp op : {FileOp::kWrite, FileOp::kSync, FileOp::kRename}) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      // Stops at the operation and tells the parent, which kills it there.
      SetProcessFaultHook([&](FileOp o, const std::string& path) {
        if (o == op && InPrintFolder(path, print)) {
          const char c = 'x';
          if (::write(ready[1], &c, 1) != 1) ::_exit(3);
          ::pause();
        }
        return 0;
      });
      SpoolPrinter printer(settings);
      try {
        printer.Write("\f");
      } catch (...) {
      }
      ::_exit(2);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << static_cast<int>(op);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Named(print, "JOB-"), std::vector<std::string>{}) << static_cast<int>(op);
    EXPECT_EQ(Named(print, std::string(kTemporaryPrefix)).size(), 1u) << static_cast<int>(op);
    EXPECT_EQ(dir.Read("PRINT/OPENJOB.DAT"), job);
  }
  dir.Write("PRINT/" + std::string(kTemporaryPrefix) + "elsewhere-1-0-00000000",
            "another machine's");
  SpoolPrinter next(settings);
  next.Write("\f");
  EXPECT_EQ(Named(print, "JOB-"), std::vector<std::string>{"JOB-0001.pdf"});
  EXPECT_EQ(testkit::PdfText(testkit::PdfWords(print + "/JOB-0001.pdf")), "THE REPORT\n");
  EXPECT_EQ(Named(print, std::string(kTemporaryPrefix)),
            std::vector<std::string>{std::string(kTemporaryPrefix) + "elsewhere-1-0-00000000"});
}

// Two sessions print into one printer folder at once: session A's summary report of three
// characteristics, each line begun by the report (columns 1 to 47) and finished from column 48 by
// the next program, while session B prints a whole report between every two steps of A's. Each
// comes out as its own document: A's lines continue at column 48, B's report whole.
TEST(SharedPrinterFolder, TwoSessionsKeepTheirJobsApart) {
  testkit::WorkDir a, b, shared;
  const std::string folder = shared.path() + "/PRINTERS";
  auto session_b_prints = [&](int n) {
    Environment session("TOLVANE_SESSION", "B");
    SpoolPrinter printer(SessionSettings(b.path(), folder));
    printer.Write("B REPORT " + std::to_string(n) + " LINE 1\r\n");
    SpoolPrinter next_program(SessionSettings(b.path(), folder));
    next_program.Write("B REPORT " + std::to_string(n) + " LINE 2\r\n\f");
  };
  // clang-format off
  for (int c = 1; c <= 3; ++c) {
    {
      Environment session("TOLVANE_SESSION", "A");
      SpoolPrinter report(SessionSettings(a.path(), folder));
      report.Write("CHAR-" + std::to_string(c));
      report.Tab(20);
      report.Write("DIA");
    }
    session_b_prints(c);
    {
      Environment session("TOLVANE_SESSION", "A");
      SpoolPrinter analysis(SessionSettings(a.path(), folder));
      EXPECT_EQ(analysis.column(), 23);
      analysis.Tab(48);
      analysis.Write("CPK-" + std::to_string(c) + "\r\n");
    }
  }
  // clang-format on
  {
    Environment session("TOLVANE_SESSION", "A");
    SpoolPrinter report(SessionSettings(a.path(), folder));
    report.Write("\f");
  }
  const std::vector<std::string> documents = Named(folder, "JOB-");
  ASSERT_EQ(documents.size(), 4u);
  int a_documents = 0;
  for (const std::string& name : documents) {
    const auto words = testkit::PdfWords(folder + "/" + name);
    const std::string text = testkit::PdfText(words);
    if (text.rfind("CHAR-", 0) == 0) {
      ++a_documents;
      EXPECT_EQ(text, "CHAR-1 DIA CPK-1\nCHAR-2 DIA CPK-2\nCHAR-3 DIA CPK-3\n");
      for (const auto& w : words) {
        if (w.text.rfind("CPK-", 0) == 0) {
          EXPECT_NEAR(w.x, 36 + 47 * (595.276 - 72) / 80, 0.5) << w.text;
        }
      }
    } else {
      EXPECT_EQ(text.substr(0, 8), "B REPORT") << text;
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
      EXPECT_NE(text.find("LINE 1\nB REPORT"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(a_documents, 1);
  // The job files stay in each session's own folder, never in the shared one.
  EXPECT_FALSE(fs::exists(folder + "/OPENJOB.DAT"));
  EXPECT_FALSE(fs::exists(folder + "/PRINTER.TXT"));
  EXPECT_TRUE(a.Read("PRINT/PRINTER.TXT").find("CPK-3") != std::string::npos);
  EXPECT_TRUE(b.Read("PRINT/PRINTER.TXT").find("B REPORT 3") != std::string::npos);
}

// A job left open by a session that has ended is closed as a document of its own at the next
// session's first print; while its session runs (its session file locked and naming it), the job
// is that session's and goes on.
TEST(AbandonedJob, IsClosedOnItsOwnOnceItsSessionHasEnded) {
  testkit::WorkDir dir;
  const Settings settings = SessionSettings(dir.path(), dir.path() + "/PRINT");
  {
    Environment session("TOLVANE_SESSION", "OLD");
    SpoolPrinter killed_report(settings);
    killed_report.Write("HALF A REPORT\r\n");
  }
  EXPECT_EQ(dir.Read("PRINT/OPENJOB.SES"), "OLD\n");
  // While the old session runs, a program started outside any session goes on with its job.
  dir.Write(".tolvane-session", "OLD\n");
  {
    UniqueFd held = OpenRegular(dir.path() + "/.tolvane-session", O_RDONLY);
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    SpoolPrinter outside(settings);
    EXPECT_EQ(outside.column(), 1);
    EXPECT_TRUE(Named(dir.path() + "/PRINT", "JOB-").empty());
    EXPECT_TRUE(dir.Exists("PRINT/OPENJOB.DAT"));
  }
  // The old session has ended (nobody holds its file): the new session's report is its own.
  Environment session("TOLVANE_SESSION", "NEW");
  SpoolPrinter next(settings);
  next.Write("NEW REPORT\r\n\f");
  const std::vector<std::string> documents = Named(dir.path() + "/PRINT", "JOB-");
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(testkit::PdfText(testkit::PdfWords(dir.path() + "/PRINT/" + documents[0])),
            "HALF A REPORT\n");
  EXPECT_EQ(testkit::PdfText(testkit::PdfWords(dir.path() + "/PRINT/" + documents[1])),
            "NEW REPORT\n");
  EXPECT_FALSE(dir.Exists("PRINT/OPENJOB.SES"));
}

// A printer command that cannot be started or fails says why, and its output is in its log.
TEST(PrinterCommand, FailureNamesTheCause) {
  testkit::WorkDir dir;
  dir.Write("page.png", "data");
  // clang-format off
  struct Case {
    const char* command;
    const char* why;
  } cases[] = {
      {"lp", "lp: command not found; install cups-client"},
      {"lpr -P office", "lpr: command not found; install cups-bsd"},
      {"no-such-print-command", "no-such-print-command: command not found"},
      {"false", "false failed with exit status 1"},
  };
  // clang-format on
  // No lp or lpr on the search path, whatever the machine has.
  Environment path("PATH", "/bin:/usr/bin/nonexistent-for-the-test");
  for (const Case& c : cases) {
    if (std::string(c.command) == "false" && !fs::exists("/bin/false")) continue;
    if (std::string(c.command).rfind("lp", 0) == 0 && fs::exists(std::string("/bin/") + c.command))
      continue;
    SpoolPrinter printer(
        SessionSettings(dir.path(), dir.path() + "/PRINT", {{"printer_command", c.command}}));
    try {
      printer.PrintFile(dir.path() + "/page.png");
      ADD_FAILURE() << c.command;
    } catch (const SystemError& e) {
      EXPECT_EQ(e.number(), err::kDeviceFault);
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

// One number series per prefix across extensions: a PDF page after PNG pages takes the next number.
TEST(PageNumbers, OneSeriesAcrossExtensions) {
  testkit::WorkDir dir;
  SpoolPrinter printer(SessionSettings(dir.path(), dir.path() + "/PRINT"));
  dir.Write("PRINT/CHART-0001.png", "a");
  dir.Write("PRINT/CHART-0002.png", "b");
  EXPECT_EQ(printer.NextFileName("CHART", ".pdf"), dir.path() + "/PRINT/CHART-0003.pdf");
}

}  // namespace
}  // namespace tv
