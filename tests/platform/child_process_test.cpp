// Child processes: what a child reads and where its output goes, how its end is reported, and the
// signals it gets back at their defaults.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

// A script in the directory that reports on its input and writes to both outputs.
std::string Script(const testkit::WorkDir& dir, const std::string& name, const std::string& body) {
  dir.Write(name, "#!/bin/sh\n" + body);
  const std::string path = dir.path() + "/" + name;
  std::system(("chmod +x '" + path + "'").c_str());
  return path;
}

TEST(RunChildProcess, InputIsEmptyAndOutputIsAppendedOrDiscarded) {
  testkit::WorkDir dir;
  const std::string child =
      Script(dir, "CHILD",
             "if read line; then echo \"READ $line\"; else echo NO INPUT; fi\n"
             "echo TO ERROR >&2\n");
  dir.Write("LOG", "EARLIER\n");
  const struct {
    const char* name;
    std::string output;  // below the directory; empty: discarded
    std::string log_after;
    // clang-format off
  } cases[] = {
      {"appended to the log", "LOG", "EARLIER\nNO INPUT\nTO ERROR\n"},
      {"discarded", "", "EARLIER\n"},
      {"a log that cannot be opened is discarded", "NOFOLDER/LOG", "EARLIER\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    dir.Write("LOG", "EARLIER\n");
    const std::string output = c.output.empty() ? "" : dir.path() + "/" + c.output;
    const ChildRun run = RunChildProcess(child, {"CHILD"}, output, false);
    EXPECT_EQ(run.start_error, 0) << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(dir.Read("LOG"), c.log_after) << c.name;
  }
}

TEST(RunChildProcess, ReportsHowTheChildEnded) {
  testkit::WorkDir dir;
  const struct {
    const char* name;
    std::string body;
    int status;
    // clang-format off
  } cases[] = {
      {"exit status", "exit 3\n", 3},
      {"killed by a signal", "kill -KILL $$\n", 128 + SIGKILL},
  };
  // clang-format on
  for (const auto& c : cases) {
    const std::string child = Script(dir, "CHILD", c.body);
    const ChildRun run = RunChildProcess(child, {"CHILD"}, "", false);
    EXPECT_EQ(run.start_error, 0) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
  }
  EXPECT_EQ(RunChildProcess(dir.path() + "/NOSUCH", {"NOSUCH"}, "", false).start_error, ENOENT);
  EXPECT_EQ(RunTool({"tv-no-such-tool-anywhere"}), kToolNotStarted);
  EXPECT_EQ(RunTool({"sh", "-c", "exit 4"}), 4);
}

// The signals a program ignores so that a failing write reports an error stay the program's own:
// a child gets them at their defaults.
TEST(RunChildProcess, ChildGetsTheWriteSignalsAtTheirDefaults) {
  struct sigaction old_pipe {};
  struct sigaction old_xfsz {};
  sigaction(SIGPIPE, nullptr, &old_pipe);
  sigaction(SIGXFSZ, nullptr, &old_xfsz);
  IgnoreWriteSignals();
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGXFSZ, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);

  testkit::WorkDir dir;
  const std::string child = Script(dir, "CHILD", "grep SigIgn /proc/$$/status\n");
  const ChildRun run = RunChildProcess(child, {"CHILD"}, dir.path() + "/LOG", false);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  sigaction(SIGXFSZ, &old_xfsz, nullptr);
  ASSERT_EQ(run.status, 0);
  std::istringstream line(dir.Read("LOG"));
  std::string label;
  unsigned long long ignored = 0;
  line >> label >> std::hex >> ignored;
  ASSERT_EQ(label, "SigIgn:") << dir.Read("LOG");
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << std::hex << ignored;
  EXPECT_EQ(ignored & (1ULL << (SIGXFSZ - 1)), 0u) << std::hex << ignored;
}

void CountSignal(int) {}

// A child starts with the signals the program handles at their defaults, the ones it ignores
// without being one of the write signals still ignored, and the program's blocked signals still
// blocked, as a program started by exec has them.
TEST(RunChildProcess, ChildGetsHandledSignalsAtTheirDefaultsAndTheMaskOfTheProgram) {
  struct sigaction old_usr1 {};
  struct sigaction old_hup {};
  struct sigaction handler {};
  handler.sa_handler = CountSignal;
  sigaction(SIGUSR1, &handler, &old_usr1);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &old_hup);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);

  testkit::WorkDir dir;
  // grep itself, not a shell: the shell sets its own mask and handlers.
  const ChildRun run =
      RunChildProcess("/bin/grep", {"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"},
                      dir.path() + "/LOG", false);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGUSR1, &old_usr1, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  ASSERT_EQ(run.start_error, 0);
  ASSERT_EQ(run.status, 0);
  std::istringstream lines(dir.Read("LOG"));
  std::string label;
  unsigned long long bits = 0;
  unsigned long long blk = 0, ign = 0;
  while (lines >> label >> std::hex >> bits) {
    if (label == "SigBlk:") blk = bits;
    if (label == "SigIgn:") ign = bits;
  }
  auto bit = [](int signal_number) { return 1ULL << (signal_number - 1); };
  EXPECT_NE(blk & bit(SIGUSR2), 0u) << dir.Read("LOG");
  EXPECT_EQ(blk & bit(SIGUSR1), 0u) << dir.Read("LOG");
  EXPECT_NE(ign & bit(SIGHUP), 0u) << dir.Read("LOG");
  EXPECT_EQ(ign & bit(SIGUSR1), 0u) << dir.Read("LOG");
}

// A start that fails in the child (a file that is not a program, a directory that is not there)
// is reported as the start's error, and the next start works.
TEST(RunChildProcess, FailedStartsReportTheirErrorAndLeaveNoChild) {
  testkit::WorkDir dir;
  dir.Write("PLAIN", "not a program\n");
  EXPECT_EQ(RunChildProcess(dir.path() + "/PLAIN", {"PLAIN"}, "", false).start_error, EACCES);
  EXPECT_EQ(RunChildProcess("CHILD", {"CHILD"}, "", false, dir.path() + "/NO-SUCH-DIR").start_error,
            ENOENT);
  const std::string child = Script(dir, "CHILD", "exit 3\n");
  const ChildRun run = RunChildProcess("./CHILD", {"CHILD"}, "", false, dir.path());
  EXPECT_EQ(run.start_error, 0);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child left behind
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace tv
