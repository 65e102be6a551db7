// LOGGERIN when the logger or its line misbehaves: silence, hang-ups on the first answer and in
// the middle of a channel, a line cut part way, a port that cannot be opened. Every case ends on
// the row-25 line with F10 and F2, or restarts, and never writes a partial sample.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

#include "foundation/format.h"
#include "tests/loggerin/loggerin_run.h"
#include "tests/testkit/operator_keyboard.h"

namespace tv::loggerin {
namespace {

using digimatic::Fault;
using test::Items;
using test::LoggerinFixture;
using test::LoggerRun;
using test::Row;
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
    // The reason and the device on the row above.
    EXPECT_EQ(Trim(Row(*line, 24).substr(1, 78)), "NO ANSWER FROM THE LOGGER ON " + f.logger.link)
        << c.name;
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
    LoggerRun r =
        f.Run(std::string("1<Enter>2<Enter><Enter>") + (hangups == 1 ? "<Enter>" : "<F2>"));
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
  EXPECT_EQ(r.commands, (std::vector<std::string>{"S1A0001", "S1A1000", "S1B1000", "S1A0001",
                                                  "S1A1000", "S1B1000"}));
  ASSERT_EQ(f.SampleRecordCount(), 3);
  EXPECT_EQ(f.Sample(2).blocks[0].reading[1], 4.0f);
  EXPECT_EQ(f.Sample(2).blocks[1].reading[1], 5.0f);
  EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
}

// A port that cannot be opened is "device unavailable": F10 tries the open again, and once the
// operator has connected the logger the transfer goes on.
TEST(SerialErrors, PortThatCannotBeOpenedOffersRetry) {
  LoggerinFixture f;
  f.logger.readings[1] = Items(5);
  f.logger.readings[2] = Items(5);
  f.WriteStudy();
  const std::string later = f.dir.path() + "/LATER.TTY";
  f.device = later;
  std::unique_ptr<testkit::OperatorKeyboard> hands;
  int lines_seen = 0;
  LoggerRun r = f.Run("1<Enter>2<Enter><Enter><F10><F10><Enter>", [&](Platform& p) {
    hands = std::make_unique<testkit::OperatorKeyboard>(*p.keyboard, [&p, &f, &later, &lines_seen] {
      if (p.screen.RowBytes(25).find(kDeviceLine) == std::string::npos) return;
      if (++lines_seen == 2) {
        ASSERT_EQ(::symlink(f.logger.link.c_str(), later.c_str()), 0);
      }
    });
    p.keyboard = hands.get();
  });
  EXPECT_EQ(DeviceLines(r), 2);
  const Snapshot* line = FindSnapshot(r.run, kDeviceLine);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(Trim(Row(*line, 24).substr(1, 78)), "NO SUCH DEVICE " + later);
  // Once the open succeeded the reason is gone with the line.
  const Snapshot* saving = FindSnapshot(r.run, "ALL DATA TRANSFERED");
  ASSERT_NE(saving, nullptr);
  EXPECT_EQ(Trim(Row(*saving, 24).substr(1, 78)), "");
  EXPECT_EQ(r.commands, (std::vector<std::string>{"S1A0001", "S1A1000", "S1B1000"}));
  EXPECT_EQ(f.SampleRecordCount(), 2);
  EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
}

// Why a device error happened, as the row above the row-25 line tells it: the device that is
// missing, not a device, not a serial port, or a logger that does not answer, and so on.
TEST(SerialErrors, TheReasonTellsTheCauseApart) {
  testkit::WorkDir dir;
  dir.Write("PLAIN.TXT", "not a device");
  const std::string missing = dir.path() + "/ttyUSB9";
  const std::string plain = dir.path() + "/PLAIN.TXT";
  auto error = [](int number, int step) {
    SystemError e(number, "test");
    e.set_step(step);
    return e;
  };
  // clang-format off
  struct Case {
    SystemError error;
    std::string device;
    bool rejected;
    std::string reason;
  } cases[] = {
      {error(err::kDeviceUnavailable, kStepOpenPort), missing, false, "NO SUCH DEVICE " + missing},
      {error(err::kDeviceUnavailable, kStepOpenPort), plain, false, "NOT A SERIAL DEVICE " + plain},
      {error(err::kDeviceUnavailable, kStepOpenPort), dir.path(), false, "NOT A SERIAL DEVICE " + dir.path()},
      {error(err::kDeviceUnavailable, kStepOpenPort), "/dev/null", false, "CANNOT USE AS A SERIAL PORT /dev/null"},
      {error(err::kDeviceTimeout, kStepFirstAnswer), "/dev/ttyUSB0", false, "NO ANSWER FROM THE LOGGER ON /dev/ttyUSB0"},
      {error(err::kDeviceTimeout, kStepReading), "", false, "NO ANSWER FROM THE LOGGER"},
      {error(err::kDeviceTimeout, kStepChannelCommand), "/dev/ttyS0", false,
       "THE LINE DOES NOT TAKE THE COMMAND ON /dev/ttyS0"},
      {error(err::kDeviceIo, kStepReading), "/dev/ttyS0", false, "THE LINE HUNG UP ON /dev/ttyS0"},
      {error(err::kCommBufferOverflow, kStepReading), "/dev/ttyS0", false,
       "INPUT FROM THE LOGGER WAS LOST ON /dev/ttyS0"},
      {error(err::kDeviceFault, kStepReading), "/dev/ttyS0", true,
       "AN ITEM LONGER THAN 255 CHARACTERS ON /dev/ttyS0"},
      {error(err::kDeviceFault, kStepReading), "/dev/ttyS0", false, "FAULT ON THE SERIAL LINE ON /dev/ttyS0"},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(DeviceErrorReason(c.error, c.device, c.rejected), c.reason) << c.reason;
}

// The items of a logger whose channel 2 sends an item of 270 digits between two readings.
std::vector<std::string> WithOverlongItem(std::vector<std::string> items) {
  items.insert(items.begin() + 2, std::string(270, '1'));
  return items;
}

// An item too long for the reader gives the row-25 line with its reason; F10 drops the rest of it
// and fails the transfer (reading on from its middle would save its last digits as a reading and
// move every later reading into the wrong sample); a transfer after it saves what the logger sent.
// The logger here is a port on bytes handed out one at a time (the open of the next transfer run
// drops what was received and not read): the second run reads on right after the dropped rest.
TEST(SerialErrors, OverlongItemFailsTheTransferAfterF10) {
  LoggerinFixture f;
  f.study.subgroupSize = 2;
  f.WriteStudy();
  auto items = [](const std::vector<std::string>& list) {
    std::string bytes;
    for (const std::string& item : list) bytes += item + "\r";
    return bytes;
  };
  const std::vector<std::string> one = Items(4, 1.0, 1.0);
  const std::vector<std::string> two = Items(4, 5.0, 1.0);
  const std::string answer = items({"DL-10", "0001"});
  // The first run ends with the item: what the logger sent after it is not read any more.
  BufferSerialPort port(answer + items(one) + "8\r" +
                            items({two[0], two[1], std::string(270, '1')}) + answer + items(one) +
                            "8\r" + items(two) + "8\r",
                        1);
  LoggerRun r = f.Run("1<Enter>2<Enter><Enter><F10><Enter>1<Enter>2<Enter><Enter><Enter>",
                      [&port](Platform& p) { p.serial = &port; });
  const Snapshot* line = FindSnapshot(r.run, kDeviceLine);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(Trim(Row(*line, 24).substr(1, 78)), "AN ITEM LONGER THAN 255 CHARACTERS");
  EXPECT_EQ(DeviceLines(r), 1);
  EXPECT_NE(FindSnapshot(r.run, "** TRANSFER FAILED **"), nullptr);
  EXPECT_EQ(port.written(), "S1A0001\rS1A1000\rS1B1000\rS1A0001\rS1A1000\rS1B1000\r");
  ASSERT_EQ(f.SampleRecordCount(), 3);
  for (int k = 1; k <= 2; ++k)
    // clang-format off
    for (int j = 0; j < 2; ++j) {
      EXPECT_EQ(f.Sample(k).blocks[0].reading[static_cast<std::size_t>(j)], static_cast<float>(2 * k - 1 + j));
      EXPECT_EQ(f.Sample(k).blocks[1].reading[static_cast<std::size_t>(j)], static_cast<float>(2 * k + 3 + j));
    }
  // clang-format on
  EXPECT_EQ(r.run.keys_left, 0u);
}

// The same on the pseudo-terminal: F10 on the line fails the transfer with the failure screen,
// nothing is saved and no command goes out after the one whose answer held the item.
TEST(SerialErrors, OverlongItemOnTheLineFailsTheTransferAfterF10) {
  LoggerinFixture f;
  f.study.subgroupSize = 2;
  f.logger.readings[1] = Items(4, 1.0, 1.0);
  f.logger.readings[2] = WithOverlongItem(Items(4, 5.0, 1.0));
  f.WriteStudy();
  const std::string before = f.dir.Read(f.SampleFilePath());
  LoggerRun r = f.Run("1<Enter>2<Enter><Enter><F10><Enter><F2>");
  EXPECT_EQ(DeviceLines(r), 1);
  const Snapshot* failed = FindSnapshot(r.run, "** TRANSFER FAILED **");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(Trim(Row(*failed, 24).substr(1, 78)), "");
  EXPECT_EQ(r.commands, (std::vector<std::string>{"S1A0001", "S1A1000", "S1B1000"}));
  EXPECT_EQ(f.dir.Read(f.SampleFilePath()), before);
  EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
  EXPECT_EQ(r.run.keys_left, 0u);
}

}  // namespace
}  // namespace tv::loggerin
