// LOGGERIN when the logger or its line misbehaves: silence, hang-ups on the first answer and in
// the middle of a channel, a line cut part way, a port that cannot be opened. Every case ends on
// the row-25 line with F10 and F2, or restarts, and never writes a partial sample.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

#include "tests/loggerin/loggerin_run.h"

namespace tv::loggerin {
namespace {

using digimatic::Fault;
using test::Items;
using test::Row;
using test::LoggerinFixture;
using test::LoggerRun;
using testkit::FindSnapshot;

constexpr const char* kDeviceLine = "DEVICE ERROR, CORRECT AND PRESS <F10>  or  <F2> EXIT";

int DeviceLines(const LoggerRun& r) {
  int n = 0;
  for (const Snapshot& s : r.run.snapshots)
    if (Row(s, 25).find(kDeviceLine) != std::string::npos) ++n;
  return n;
}

// A silent logger, or one that stops in the middle of a line, reaches the row-25 line within the
// time-out; F2 there leaves for the data-entry program without saving.
TEST(SerialErrors, SilenceReachesTheRowTwentyFiveLineWithinTheTimeout) {
  struct Case {
    const char* name;
    Fault fault;
    int channel;
  } cases[] = {{"silent on the start command", Fault::kSilence, 0},
               {"silent on a channel", Fault::kSilence, 2},
               {"line cut part way", Fault::kCutLine, 1}};
  for (const Case& c : cases) {
    LoggerinFixture f;
    f.timeout_ms = 200;
    f.logger.fault = c.fault;
    f.logger.fault_channel = c.channel;
    f.logger.readings[1] = Items(5);
    f.logger.readings[2] = Items(5);
    f.WriteStudy();
    const auto start = std::chrono::steady_clock::now();
    LoggerRun r = f.Run("1<Enter>2<Enter><Enter><F1><F2>");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    const Snapshot* line = FindSnapshot(r.run, kDeviceLine);
    ASSERT_NE(line, nullptr) << c.name;
    EXPECT_EQ(Row(*line, 25).substr(2, 52), kDeviceLine) << c.name;
    EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"}) << c.name;
    EXPECT_EQ(f.SampleRecordCount(), 1) << c.name;
    EXPECT_EQ(r.run.keys_left, 0u) << c.name;
  }
}

// F10 after a time-out waits for the same answer again: a logger that is silent once and then
// answers is read on.
TEST(SerialErrors, F10AfterATimeoutRetriesTheRead) {
  LoggerinFixture f;
  f.timeout_ms = 200;
  f.logger.fault = Fault::kSilence;
  f.logger.fault_channel = 0;
  f.WriteStudy();
  LoggerRun r = f.Run("1<Enter>2<Enter><Enter><F10><F10><F2>");
  EXPECT_EQ(DeviceLines(r), 3);
  EXPECT_EQ(r.commands, std::vector<std::string>{"S1A0001"});
}

// A hang-up on the logger's first answer restarts the transfer once by itself; a second one
// reaches the row-25 line.
TEST(SerialErrors, HangUpOnTheFirstAnswerRestartsOnce) {
  for (int hangups : {1, 2}) {
    LoggerinFixture f;
    f.logger.fault = Fault::kHangUpFirst;
    f.logger.fault_count = hangups;
    f.logger.readings[1] = Items(5);
    f.logger.readings[2] = Items(5);
    f.WriteStudy();
    LoggerRun r = f.Run(std::string("1<Enter>2<Enter><Enter>") + (hangups == 1 ? "<Enter>" : "<F2>"));
    EXPECT_EQ(r.hangups, hangups);
    if (hangups == 1) {
      EXPECT_EQ(DeviceLines(r), 0);
      EXPECT_EQ(r.commands, (std::vector<std::string>{"S1A0001", "S1A0001", "S1A1000", "S1B1000"}));
      EXPECT_EQ(f.SampleRecordCount(), 2);
    } else {
      EXPECT_EQ(DeviceLines(r), 1);
      EXPECT_EQ(r.commands, (std::vector<std::string>{"S1A0001", "S1A0001"}));
      EXPECT_EQ(f.SampleRecordCount(), 1);
    }
  }
}

// F10 after a hang-up cannot re-read a line that is gone: it opens the port again and starts the
// transfer run afresh from the start command, the readings so far discarded.
TEST(SerialErrors, F10AfterAHangUpRestartsTheTransferRun) {
  LoggerinFixture f;
  f.study.subgroupSize = 2;
  f.logger.fault = Fault::kHangUpMid;
  f.logger.fault_channel = 2;
  f.logger.readings[1] = Items(4, 1.0, 1.0);
  f.logger.readings[2] = Items(6, 2.0, 1.0);
  f.WriteStudy();
  LoggerRun r = f.Run("1<Enter>2<Enter><Enter><F10><Enter>");
  EXPECT_EQ(DeviceLines(r), 1);
  EXPECT_EQ(r.commands,
            (std::vector<std::string>{"S1A0001", "S1A1000", "S1B1000", "S1A0001", "S1A1000", "S1B1000"}));
  ASSERT_EQ(f.SampleRecordCount(), 3);
  EXPECT_EQ(f.Sample(2).blocks[0].reading[1], 4.0f);
  EXPECT_EQ(f.Sample(2).blocks[1].reading[1], 5.0f);
  EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
}

// The operator's hands while LOGGERIN waits for a key: an action at every key wait, before the
// scripted key arrives.
class OperatorKeyboard : public Keyboard {
 public:
  OperatorKeyboard(Keyboard& inner, std::function<void()> act) : inner_(inner), act_(std::move(act)) {}
  std::string Poll() override { return inner_.Poll(); }
  bool WaitForKey(int timeout_ms) override {
    act_();
    return inner_.WaitForKey(timeout_ms);
  }
  void Flush() override { inner_.Flush(); }
  void ResetLockStates() override { inner_.ResetLockStates(); }
  void ClearFunctionKeyLabels() override { inner_.ClearFunctionKeyLabels(); }

 private:
  Keyboard& inner_;
  std::function<void()> act_;
};

// A port that cannot be opened is "device unavailable": F10 tries the open again, and once the
// operator has connected the logger the transfer goes on.
TEST(SerialErrors, PortThatCannotBeOpenedOffersRetry) {
  LoggerinFixture f;
  f.logger.readings[1] = Items(5);
  f.logger.readings[2] = Items(5);
  f.WriteStudy();
  const std::string later = f.dir.path() + "/LATER.TTY";
  f.device = later;
  std::unique_ptr<OperatorKeyboard> hands;
  int lines_seen = 0;
  LoggerRun r = f.Run("1<Enter>2<Enter><Enter><F10><F10><Enter>", [&](Platform& p) {
    hands = std::make_unique<OperatorKeyboard>(*p.keyboard, [&p, &f, &later, &lines_seen] {
      if (p.screen.RowBytes(25).find(kDeviceLine) == std::string::npos) return;
      if (++lines_seen == 2) {
        ASSERT_EQ(::symlink(f.logger.link.c_str(), later.c_str()), 0);
      }
    });
    p.keyboard = hands.get();
  });
  EXPECT_EQ(DeviceLines(r), 2);
  EXPECT_EQ(r.commands, (std::vector<std::string>{"S1A0001", "S1A1000", "S1B1000"}));
  EXPECT_EQ(f.SampleRecordCount(), 2);
  EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
}

}  // namespace
}  // namespace tv::loggerin
