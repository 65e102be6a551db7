// How a program's run ends: whatever escapes it (a platform error, memory running out, a library
// exception) becomes exit code 1 and one line on the error output, with the terminal restored,
// never an abort.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

TEST(ProgramEnd, AnythingEscapingTheRunIsExitCode1WithOneLineAndTheTerminalRestored) {
  struct Case {
    const char* what;
    std::function<int(Platform&)> run;
    int exit_code;
    const char* line;  // the error output; "" for none
  };
  // clang-format off
  const Case cases[] = {
      {"normal end", [](Platform&) { return kExitOk; }, kExitOk, ""},
      {"program end", [](Platform&) -> int { throw ProgramEnd{kExitError}; }, kExitError, ""},
      {"platform error", [](Platform&) -> int { throw SystemError(err::kDiskFull, "PLOT.PLT"); }, kExitError,
       "Disk full (PLOT.PLT)\n"},
      {"memory", [](Platform&) -> int { throw std::bad_alloc(); }, kExitError,
       "Out of memory: the program ended\n"},
      {"length", [](Platform&) -> int { throw std::length_error("basic_string::_M_create"); }, kExitError,
       "The program ended on an internal error: basic_string::_M_create\n"},
      {"range", [](Platform&) -> int { throw std::out_of_range("vector index 70000"); }, kExitError,
       "The program ended on an internal error: vector index 70000\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::WorkDir dir;
    int releases = 0;
    ::testing::internal::CaptureStderr();
    const testkit::RunResult r =
        dir.Run(c.run, "", {}, [&](Platform& p) { p.release_terminal = [&] { ++releases; }; });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(err, c.line);
    EXPECT_EQ(releases, 1);
  }
}

}  // namespace
}  // namespace tv
