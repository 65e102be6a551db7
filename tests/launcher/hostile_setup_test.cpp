// LAUNCHER with a setup file that is not a file or is out of bounds: it stops at once with the
// platform's message, before its menu, as for a missing SP.DAT; nothing waits on a FIFO or reads a
// device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "launcher/launcher.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

void WriteHost(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(LauncherHostileSetup, SetupFileNotAFileOrOutOfBoundsStopsWithThePlatformMessage) {
  const std::string values = "C:\\SPC\\\r\nC\r\n\r\nACME TOOLING\r\n6.0\r\n";
  // clang-format off
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;  // given SP.DAT's host path
    const char* message;
  } cases[] = {
      {"a FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, "Path/File access error"},
      {"a link to /dev/zero", [](const std::string& f) { ASSERT_EQ(::symlink("/dev/zero", f.c_str()), 0); },
       "Path/File access error"},
      {"a link loop", [](const std::string& f) { ASSERT_EQ(::symlink(f.c_str(), f.c_str()), 0); },
       "Path/File access error"},
      {"over 64 KiB", [&](const std::string& f) { WriteHost(f, values + std::string(65536, ' ')); },
       "Out of memory"},
      {"a value of 256 characters",
       [&](const std::string& f) { WriteHost(f, std::string(256, 'P') + values); },
       "Line buffer overflow"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::WorkDir dir;
    dir.MakeProgram("SPCHUB");
    const std::string sp = dir.path() + "/SP.DAT";
    std::remove(sp.c_str());
    c.make(sp);
    ::testing::internal::CaptureStderr();
    const testkit::RunResult r = dir.Run(launcher::Run, "1<Enter>");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.exit_code, kExitError);
    EXPECT_EQ(testkit::FindSnapshot(r, "OPTION SELECTION"), nullptr);
    EXPECT_NE(r.last_text().find(std::string(c.message) + " (SP.DAT)"), std::string::npos)
        << r.last_text();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_TRUE(r.starts.empty());
  }
}

}  // namespace
}  // namespace tv
