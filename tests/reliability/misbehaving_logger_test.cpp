// LOGGERIN against a logger that misbehaves in every way the line allows, on a real
// pseudo-terminal: silence at each step of the conversation, garbage bytes, items of 7 and 8
// characters, a wrong end item, a line cut in the middle, a channel sending more than its share,
// hang-ups, the device going away in the middle of a channel, answers flooding in unpaced. Whatever
// happens the run ends where the operator chose to leave (or after a retry), the sample file holds
// its old bytes and whole samples only, each saved sample holds the readings the logger sent, and
// the companion file covers exactly the samples saved.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/database_records.h"
#include "foundation/format.h"
#include "loggerin/transfer.h"
#include "tests/loggerin/loggerin_run.h"

namespace tv::loggerin {
namespace {

using digimatic::Fault;
using test::Items;
using test::LoggerinFixture;
using test::LoggerRun;
using test::Row;
using testkit::FindSnapshot;

constexpr const char* kDeviceLine = "DEVICE ERROR, CORRECT AND PRESS <F10>  or  <F2> EXIT";
constexpr const char* kFailed = "** TRANSFER FAILED **";
constexpr int kExisting = 4;  // samples in the study before the run
constexpr int kSubgroup = 2;

// The assignment of channel 1 and 2 to the two characteristics, then the start of the transfer.
constexpr const char* kStart = "1<Enter>2<Enter><Enter>";

enum class Shows { kNothing, kDeviceLine, kFailedScreen };

struct Case {
  const char* name;
  Fault fault = Fault::kNone;
  int channel = 0;  // the channel the fault applies to (0: every one, or the start command)
  std::string keys;
  Shows shows = Shows::kNothing;
  int saved = 0;  // samples saved at the end
  // Changes to the logger beyond the fault (its readings are Items(6) per channel otherwise).
  std::function<void(digimatic::SimulatorConfig&)> logger = {};
  // The logger sends a line of garbage first on each channel: an item of 16 bytes without a
  // number, which is a reading of 0.
  bool garbage_first = false;
};

// The value a reading item is saved as, with the three decimals of the test characteristics.
float Saved(const std::string& item) {
  return ConvertReading(static_cast<float>(ReadNumber(item)), 0, 1, 3);
}

void CheckRun(const Case& c, LoggerinFixture& f, const LoggerRun& r, const std::string& before) {
  SCOPED_TRACE(c.name);
  // The operator left through the data-entry program: the script did not run out on a screen
  // that offered no way on, and nothing crashed.
  EXPECT_EQ(r.run.keys_left, 0u);
  EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
  switch (c.shows) {
    case Shows::kDeviceLine: {
      const Snapshot* line = FindSnapshot(r.run, kDeviceLine);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(Row(*line, 25).substr(2, 52), kDeviceLine);
      break;
    }
    case Shows::kFailedScreen:
      EXPECT_NE(FindSnapshot(r.run, kFailed), nullptr);
      break;
    case Shows::kNothing:
      EXPECT_EQ(FindSnapshot(r.run, kDeviceLine), nullptr);
      EXPECT_EQ(FindSnapshot(r.run, kFailed), nullptr);
      break;
  }
  // The old bytes stay, and what follows is whole samples only.
  const std::string after = f.dir.Read(f.SampleFilePath());
  ASSERT_GE(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(after.size() % static_cast<std::size_t>(f.RecordLength()), 0u);
  ASSERT_EQ(f.SampleRecordCount(), 1 + kExisting + c.saved);
  EXPECT_EQ(
      f.dir.Read(f.CompanionFilePath()).size() % static_cast<std::size_t>(kCompanionRecordLength),
      0u);
  EXPECT_EQ(f.CompanionRecordCount(), kExisting + c.saved);
  // Each saved sample holds the readings the logger sent for it, in order.
  // clang-format off
  for (int k = 1; k <= c.saved; ++k) {
    const SampleRecord s = f.Sample(kExisting + k);
    for (int ch = 1; ch <= 2; ++ch) {
      std::vector<std::string> items = f.logger.readings[ch];
      if (c.garbage_first) items.insert(items.begin(), "+0000.000");
      for (int j = 0; j < kSubgroup; ++j) {
        const std::size_t n = static_cast<std::size_t>((k - 1) * kSubgroup + j);
        ASSERT_LT(n, items.size());
        EXPECT_EQ(s.blocks[static_cast<std::size_t>(ch - 1)].reading[static_cast<std::size_t>(j)], Saved(items[n]))
            << "sample " << k << " channel " << ch << " reading " << j;
      }
    }
  }
  // clang-format on
}

TEST(MisbehavingLogger, NeverSavesAPartialSampleAndAlwaysLetsTheOperatorRetryOrLeave) {
  const std::string retry_leave = std::string(kStart) + "<F10><F2>";
  const std::string leave = std::string(kStart) + "<F2>";
  const std::string failed_leave = std::string(kStart) + "<Enter><F2>";
  const std::string save = std::string(kStart) + "<Enter>";
  // clang-format off
  const Case cases[] = {
      {"silent on the start command", Fault::kSilence, 0, retry_leave, Shows::kDeviceLine},
      {"silent after the first item of the start answer", Fault::kNone, 0, retry_leave, Shows::kDeviceLine, 0,
       [](digimatic::SimulatorConfig& l) { l.first_answer = {"DL-10"}; }},
      {"silent on the first channel's command", Fault::kSilence, 1, retry_leave, Shows::kDeviceLine},
      {"silent on the last channel's command", Fault::kSilence, 2, retry_leave, Shows::kDeviceLine},
      {"silent between two readings", Fault::kStopMid, 2, retry_leave, Shows::kDeviceLine},
      {"line cut inside a reading", Fault::kCutLine, 1, retry_leave, Shows::kDeviceLine},
      {"a garbage line read as a reading of no number", Fault::kGarbage, 0, save, Shows::kNothing, 3,
       {}, true},
      {"short garbage ends the channel without its end item", Fault::kNone, 0, failed_leave,
       Shows::kFailedScreen, 0,
       [](digimatic::SimulatorConfig& l) {
         l.readings[2].insert(l.readings[2].begin() + 3, std::string("\x1b[2J\x07\x00\xff", 7));
       }},
      {"garbage item longer than any item", Fault::kNone, 0, leave, Shows::kDeviceLine, 0,
       [](digimatic::SimulatorConfig& l) { l.readings[1].insert(l.readings[1].begin() + 1, std::string(300, '\xaa')); }},
      {"garbage item longer than any item, then F10", Fault::kNone, 0, std::string(kStart) + "<F10><Enter><F2>",
       Shows::kDeviceLine, 0,
       [](digimatic::SimulatorConfig& l) { l.readings[1].insert(l.readings[1].begin() + 1, std::string(300, '\xaa')); }},
      {"binary bytes, quotes and commas inside one reading", Fault::kNone, 0, failed_leave, Shows::kFailedScreen, 0,
       [](digimatic::SimulatorConfig& l) { l.readings[2].back() = std::string("\"\xfe,\x01\x02", 5); }},
      {"items of 7 characters", Fault::kShortItem, 2, failed_leave, Shows::kFailedScreen},
      {"items of 8 characters are readings", Fault::kNone, 0, save, Shows::kNothing, 3,
       [](digimatic::SimulatorConfig& l) {
         l.readings[1] = {"+012.345", "+012.346", "-001.500", "+000.001", "+099.999", "+012.000"};
         l.readings[2] = {"+001.000", "+002.000", "+003.000", "+004.000", "+005.000", "+006.000"};
       }},
      {"end item other than 8", Fault::kWrongEnd, 2, failed_leave, Shows::kFailedScreen},
      {"a channel sending more than its share", Fault::kTooMany, 1, failed_leave, Shows::kFailedScreen},
      {"hang-up in the middle of a channel, then leave", Fault::kHangUpMid, 2, leave, Shows::kDeviceLine},
      {"hang-up in the middle of a channel, then retry", Fault::kHangUpMid, 2, std::string(kStart) + "<F10><Enter>",
       Shows::kDeviceLine, 3},
      {"hang-up on every start command", Fault::kHangUpFirst, 0, retry_leave, Shows::kDeviceLine, 0,
       [](digimatic::SimulatorConfig& l) { l.fault_count = 10; }},
      {"device gone in the middle of a channel", Fault::kVanishMid, 2, std::string(kStart) + "<F10><F10><F2>",
       Shows::kDeviceLine},
      {"flood faster than the line", Fault::kFlood, 0, save, Shows::kNothing, 3,
       [](digimatic::SimulatorConfig& l) { l.pace = true; }},
      {"flood of a full share on each channel", Fault::kFlood, 0, save, Shows::kNothing, 249,
       [](digimatic::SimulatorConfig& l) {
         l.pace = true;
         l.readings[1] = Items(499, 1.0, 0.001);
         l.readings[2] = Items(499, 2.0, 0.001);
       }},
  };
  // clang-format on
  for (const Case& c : cases) {
    LoggerinFixture f;
    f.timeout_ms = 100;
    f.study.subgroupSize = kSubgroup;
    f.study.existingSamples = kExisting;
    f.logger.readings[1] = Items(6, 1.0, 0.125);
    f.logger.readings[2] = Items(6, 2.0, 0.25);
    f.logger.fault = c.fault;
    f.logger.fault_channel = c.channel;
    if (c.logger) c.logger(f.logger);
    f.WriteStudy();
    const std::string before = f.dir.Read(f.SampleFilePath());
    const auto start = std::chrono::steady_clock::now();
    LoggerRun r = f.Run(c.keys);
    // Every wait on the line is bounded by the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name;
    CheckRun(c, f, r, before);
  }
}

}  // namespace
}  // namespace tv::loggerin
