// Child processes: what a child reads and where its output goes, how its end is reported, and the
// signals it gets back at their defaults.
#include "platform/child_process.h"

#include <gtest/gtest.h>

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
  const std::string child = Script(dir, "CHILD",
                                   "if read line; then echo \"READ $line\"; else echo NO INPUT; fi\n"
                                   "echo TO ERROR >&2\n");
  dir.Write("LOG", "EARLIER\n");
  const struct {
    const char* name;
    std::string output;  // below the directory; empty: discarded
    std::string log_after;
  } cases[] = {
      {"appended to the log", "LOG", "EARLIER\nNO INPUT\nTO ERROR\n"},
      {"discarded", "", "EARLIER\n"},
      {"a log that cannot be opened is discarded", "NOFOLDER/LOG", "EARLIER\n"},
  };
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
  } cases[] = {
      {"exit status", "exit 3\n", 3},
      {"killed by a signal", "kill -KILL $$\n", 128 + SIGKILL},
  };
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

}  // namespace
}  // namespace tv
