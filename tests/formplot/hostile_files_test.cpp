// FORMPLOT with files that exist but cannot be read as files: a folder or a FIFO in place of a
// characteristic or sample file, and a setup file that is not a file or is out of bounds. Each is
// the error scheme at once, never a missing file (no chart, or a chart from stored limits alone,
// without a word) and never a wait on a FIFO.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "formplot/formplot.h"
#include "foundation/format.h"
#include "platform/file_lock.h"
#include "tests/formplot/plot_labels.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/operator_keyboard.h"

namespace tv::formplot {
namespace {

using testkit::CapturingPrograms;

enum class Standin { kFolder, kFifo };

void Replace(const testkit::WorkDir& dir, const std::string& name, Standin what) {
  const std::string host = dir.path() + "/" + name;
  ASSERT_EQ(std::remove(host.c_str()), 0) << host;
  if (what == Standin::kFolder)
    ASSERT_EQ(::mkdir(host.c_str(), 0755), 0);
  else
    ASSERT_EQ(::mkfifo(host.c_str(), 0644), 0);
}

struct Outcome {
  testkit::RunResult run;
  std::size_t charts = 0;
};

Outcome RunFormplot(const testkit::WorkDir& dir, const std::string& keys) {
  auto programs = std::make_shared<CapturingPrograms>(dir.path());
  Outcome o;
  o.run = dir.Run(formplot::Run, keys, {}, [&](Platform& p) { p.programs = programs.get(); });
  o.charts = programs->plots.size();
  return o;
}

TEST(FormplotHostileFiles, UnreadableCharacteristicOrSampleFileIsError75) {
  // clang-format off
  struct Case {
    const char* what;
    std::string file;
    Standin standin;
    const char* module;  // the module whose routine reads the file
  } cases[] = {
      {"sample file as a folder", "CTLDATA/A/CTL-1.1", Standin::kFolder, "Mod TV-REPT"},
      {"sample file as a FIFO", "CTLDATA/A/CTL-1.1", Standin::kFifo, "Mod TV-REPT"},
      {"characteristic file as a folder", "CTLDATA/A/CTL-1", Standin::kFolder, "Mod TV=SPRT"},
      {"characteristic file as a FIFO", "CTLDATA/A/CTL-1", Standin::kFifo, "Mod TV=SPRT"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::WorkDir dir;
    testkit::WriteStandardSetup(dir);
    // Stored limits: a chart could be drawn from them alone if the samples were taken as missing.
    testkit::TestProduct p = testkit::SimpleProduct("SHAFT");
    p.chars[0].storedLcl = 10.0f;
    p.chars[0].storedUcl = 12.0f;
    p.chars[0].storedRangeUcl = 3.0f;
    testkit::WriteVolume(dir, "A", {p});
    Replace(dir, c.file, c.standin);
    // The error line offers only Esc; the key after it ends the program.
    const Outcome o = RunFormplot(dir, "1<Enter><F4><Esc><Esc>");
    const Snapshot* s = testkit::FindSnapshot(o.run, "System error 75 occured");
    ASSERT_NE(s, nullptr);
    const std::string row = testkit::RunResult::Row(*s, 25);
    EXPECT_NE(row.find("System error 75 occured,    <esc> Quit to DOS"), std::string::npos) << row;
    EXPECT_NE(row.find(c.module), std::string::npos) << row;
    EXPECT_EQ(o.charts, 0u);
    EXPECT_EQ(o.run.exit_code, kExitError);
  }
}

// A DataPath whose folder is missing (the likeliest set-up mistake) cannot hold the database
// folders; the volume label file is then "PATH NOT FOUND" with F10, not "System error 53".
TEST(FormplotHostileFiles, MissingDataPathFolderIsPathNotFound) {
  testkit::WorkDir dir;
  dir.settings["drive_c"] = dir.path();
  dir.WriteSetup({"C:\\SPC\\", "C", "", "TOLVANE WORKS"});
  const Outcome o = RunFormplot(dir, "<Esc>");
  const Snapshot* s = testkit::FindSnapshot(o.run, "PATH NOT FOUND,");
  ASSERT_NE(s, nullptr);
  const std::string row = testkit::RunResult::Row(*s, 25);
  // The module words from column 49 overwrite the end of the offer.
  EXPECT_EQ(
      row.rfind("PATH NOT FOUND, <F10> CONTINUE, <esc> QUIT TO DOMod TV-GENL Rtn VolumeLabel", 0),
      0u)
      << row;
  EXPECT_EQ(o.run.exit_code, kExitError);
}

// PLOT.PLT left as a link to another file: the chart goes into a new PLOT.PLT and the linked file
// keeps its bytes.
TEST(FormplotHostileFiles, PlotFileLinkIsReplacedNotWrittenThrough) {
  testkit::WorkDir dir;
  testkit::WriteStandardSetup(dir);
  testkit::WriteVolume(dir, "A", {testkit::SimpleProduct("SHAFT")});
  dir.Write("precious.txt", "KEEP");
  ASSERT_EQ(::symlink((dir.path() + "/precious.txt").c_str(), (dir.path() + "/PLOT.PLT").c_str()),
            0);
  auto programs = std::make_shared<CapturingPrograms>(dir.path());
  const testkit::RunResult r = dir.Run(formplot::Run, "1<Enter><F4><F2>Y", {},
                                       [&](Platform& p) { p.programs = programs.get(); });
  EXPECT_EQ(r.exit_code, kExitOk);
  ASSERT_EQ(programs->plots.size(), 1u);
  EXPECT_EQ(testing::ChartName(programs->plots[0]), "SHAFT/DIA");
  EXPECT_EQ(dir.Read("precious.txt"), "KEEP");
}

// FORMPLOT itself (the program file, as a user starts it) under a file-size limit (ulimit -f)
// smaller than a chart: the write of PLOT.PLT fails like a full disk, error 61 on the error line,
// and the program ends by its error scheme instead of the limit's signal ending it part way.
TEST(FormplotHostileFiles, PlotFileBeyondTheFileSizeLimitIsError61) {
  const char* bin = std::getenv("TV_BINARY_DIR");
  const std::string program = std::string(bin != nullptr ? bin : TV_BINARY_DIR) + "/FORMPLOT";
  ASSERT_TRUE(std::filesystem::exists(program)) << "FORMPLOT is not built: " << program;
  testkit::WorkDir dir;
  testkit::WriteStandardSetup(dir);
  testkit::WriteVolume(dir, "A", {testkit::SimpleProduct("SHAFT")});
  dir.Write("keys.txt", "1<Enter><F4><Esc>");
  // 16 blocks of 512 bytes: room for the snapshots, not for a chart.
  const std::string cmd = "cd '" + dir.path() + "' && ulimit -f 16 && TOLVANE_HEADLESS=1 " +
                          "TOLVANE_KEYS=keys.txt TOLVANE_SNAPSHOTS=snapshots " +
                          "TOLVANE_RECORD_STARTS=starts.log '" + program + "' >out.txt 2>err.txt";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status;
  EXPECT_EQ(WEXITSTATUS(status), kExitError) << dir.Read("err.txt");
  std::string last;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/snapshots")) {
    if (e.path().extension() == ".txt") last = std::max(last, e.path().filename().string());
  }
  ASSERT_FALSE(last.empty());
  const std::string text = dir.Read("snapshots/" + last);
  const std::size_t row25 = text.find("System error 61 occured,    <esc> Quit to DOS");
  ASSERT_NE(row25, std::string::npos) << text;
  EXPECT_NE(text.find("Mod TV-PLOT", row25), std::string::npos) << text;
}

// A setup file that is not a file, too large, or with an over-long value is the setup message.
TEST(FormplotHostileFiles, SetupFileNotAFileOrOutOfBoundsIsTheSetupMessage) {
  const std::string values = "\r\nC\r\n\r\nTOLVANE WORKS\r\n";
  // clang-format off
  struct Case {
    const char* what;
    std::function<void(const testkit::WorkDir&)> make;
  } cases[] = {
      {"a FIFO", [](const testkit::WorkDir& d) { Replace(d, "SP.DAT", Standin::kFifo); }},
      {"a folder", [](const testkit::WorkDir& d) { Replace(d, "SP.DAT", Standin::kFolder); }},
      {"a link to a device",
       [](const testkit::WorkDir& d) {
         std::remove((d.path() + "/SP.DAT").c_str());
         ASSERT_EQ(::symlink("/dev/zero", (d.path() + "/SP.DAT").c_str()), 0);
       }},
      {"over 64 KiB", [&](const testkit::WorkDir& d) { d.Write("SP.DAT", values + std::string(64 * 1024, ' ')); }},
      {"a value of 256 characters",
       [](const testkit::WorkDir& d) { d.Write("SP.DAT", "\r\nC\r\n\r\n" + std::string(256, 'W') + "\r\n"); }},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::WorkDir dir;
    testkit::WriteStandardSetup(dir);
    c.make(dir);
    const Outcome o = RunFormplot(dir, "<Esc>");
    const Snapshot* s = testkit::FindSnapshot(o.run, "Set up file not found or invalid.");
    ASSERT_NE(s, nullptr);
    EXPECT_NE(testkit::RunResult::Row(*s, 25).find("Mod FORMPLOT Rtn Setup"), std::string::npos);
    EXPECT_EQ(testkit::FindSnapshot(o.run, "PRODUCT SELECTION"), nullptr);
    EXPECT_EQ(o.run.exit_code, kExitError);
  }
  // A value of 255 characters is read.
  testkit::WorkDir dir;
  dir.Write("SP.DAT", "\r\nC\r\n\r\n" + std::string(255, 'W') + "\r\n");
  const Outcome o = RunFormplot(dir, "<snap><F2>Y");
  EXPECT_NE(testkit::FindSnapshot(o.run, "PRODUCT SELECTION"), nullptr);
  EXPECT_EQ(o.run.exit_code, kExitOk);
}

// Vol-LBL held by another program past the wait: FORMPLOT's line for a file in use ends by column
// 48, where the module words begin; F10, once the other program let go, reads the label and goes
// on to the product screen.
TEST(FormplotHostileFiles, VolumeLabelInUseIsItsOwnLineAndF10TriesAgain) {
  testkit::WorkDir dir;
  testkit::WriteStandardSetup(dir);
  testkit::WriteVolume(dir, "A", {testkit::SimpleProduct("SHAFT")});
  dir.Write("CTLDATA/Vol-LBL", "PLANT 1" + std::string(193, ' '));
  dir.settings["lock_wait_ms"] = "30";
  const std::string path = dir.path() + "/CTLDATA/Vol-LBL";
  const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_TRUE(LockWholeFile(other, LockKind::kExclusive, 0, path));
  std::unique_ptr<testkit::OperatorKeyboard> hands;
  testkit::RunResult r = dir.Run(formplot::Run, "<F10>", {}, [&](Platform& p) {
    hands = std::make_unique<testkit::OperatorKeyboard>(*p.keyboard, [&p, other] {
      if (p.screen.RowBytes(25).find("FILE IN USE,") != std::string::npos) UnlockWholeFile(other);
    });
    p.keyboard = hands.get();
  });
  ::close(other);
  const Snapshot* s = testkit::FindSnapshot(r, "FILE IN USE,");
  ASSERT_NE(s, nullptr);
  const std::string row = testkit::RunResult::Row(*s, 25);
  EXPECT_EQ(row.substr(0, 48), PadRight("FILE IN USE, <F10> CONTINUE, <esc> QUIT TO DOS", 48))
      << row;
  EXPECT_EQ(row.substr(48, 27), "Mod TV-GENL Rtn VolumeLabel") << row;
  EXPECT_EQ(testkit::ShownInOrder(r, {"FILE IN USE,", "VOL: A PLANT 1"}), "");
}

// Vol-LBL as a link, to a file or dangling: the first open refuses it (75), nothing is written
// through it and a dangling link's target is not made, though FORMPLOT's look-up makes a missing
// Vol-LBL.
TEST(FormplotHostileFiles, VolumeLabelThatIsALinkIsRefusedAndNothingIsMadeThroughIt) {
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    testkit::WorkDir dir;
    testkit::WriteStandardSetup(dir);
    testkit::WriteVolume(dir, "A", {testkit::SimpleProduct("SHAFT")});
    const std::string target = dir.path() + "/ELSEWHERE";
    if (!dangling) dir.Write("ELSEWHERE", "");
    std::remove((dir.path() + "/CTLDATA/Vol-LBL").c_str());
    ASSERT_EQ(::symlink(target.c_str(), (dir.path() + "/CTLDATA/Vol-LBL").c_str()), 0);
    const Outcome o = RunFormplot(dir, "<Esc>");
    EXPECT_NE(testkit::FindSnapshot(o.run, "System error 75 occured,"), nullptr)
        << o.run.last_text();
    EXPECT_EQ(o.run.exit_code, kExitError);
    if (dangling)
      EXPECT_FALSE(dir.Exists("ELSEWHERE"));
    else
      EXPECT_EQ(dir.Read("ELSEWHERE"), "");
  }
}

}  // namespace
}  // namespace tv::formplot
