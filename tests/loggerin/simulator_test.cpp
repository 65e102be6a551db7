// The logger simulator's own input: the readings file and the fault names of its command line.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/serial.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"
#include "tests/testkit/served_logger.h"
#include "tools/digimatic-sim/simulator.h"

namespace tv::digimatic {
namespace {

TEST(Simulator, ReadingsFileGivesEachChannelItsItems) {
  // Channel 1 appears on two lines, so its items must join in file order, 12.345, 12.350, then
  // 12.355. The # line, the blank line and the CR before the line feed add nothing.
  const auto readings =
      ParseReadings("# shaft gauges\r\n1 +0012.345 +0012.350\n\n10 -0001.000\n1 +0012.355\n");
  ASSERT_EQ(readings.size(), 2u);
  EXPECT_EQ(readings.at(1), (std::vector<std::string>{"+0012.345", "+0012.350", "+0012.355"}));
  EXPECT_EQ(readings.at(10), std::vector<std::string>{"-0001.000"});
  // A channel must be a whole decimal number from 1 to 10. In the last case line one is good, yet
  // the bad second line still rejects the entire text.
  for (const char* bad : {"0 +0001.000\n", "11 +0001.000\n", "A +0001.000\n", "1 +1\n2x +1\n"})
    EXPECT_THROW(ParseReadings(bad), std::runtime_error) << bad;
}

TEST(Simulator, GeneratedReadingsAreItemsOfNineCharacters) {
  const auto readings = GenerateReadings(7, 30);
  ASSERT_EQ(readings.size(), 10u);
  for (const auto& [channel, items] : readings) {
    ASSERT_EQ(items.size(), 30u);
    for (const std::string& item : items) {
      // Nine characters are a sign, four digits, the point and three decimals, as in +0012.345.
      EXPECT_EQ(item.size(), 9u) << item;
      const double v = std::stod(item);
      EXPECT_NEAR(v, 10.0 * channel, 0.5) << item;
    }
  }
  // Equal arguments must repeat the same readings, while changing only the first argument must
  // change them.
  EXPECT_EQ(GenerateReadings(7, 30), readings);
  EXPECT_NE(GenerateReadings(8, 30), readings);
}

TEST(Simulator, ChannelsGivenARangeStayInsideIt) {
  std::map<int, ReadingRange> ranges;
  ASSERT_TRUE(ParseReadingRange("1:25:0.04", ranges));
  ASSERT_TRUE(ParseReadingRange("3:0.015:0.012", ranges));
  for (const char* bad :
       {"0:25:1", "11:25:1", "1:25", "1:25:-1", "1:x:1", "1:25:1x", "1::1", ":25:1"})
    EXPECT_FALSE(ParseReadingRange(bad, ranges)) << bad;
  const auto readings = GenerateReadings(1, 200, ranges);
  const auto plain = GenerateReadings(1, 200);
  for (const auto& [channel, items] : readings) {
    const ReadingRange range =
        ranges.count(channel) ? ranges.at(channel) : ReadingRange{10.0 * channel, 0.5};
    for (const std::string& item : items) {
      const double v = std::stod(item);
      // The 0.0005 allows for rounding to three decimals: channel 3 spans 0.003 to 0.027, so
      // 0.0025 to 0.0275 passes.
      EXPECT_GE(v, range.centre - range.spread - 0.0005) << channel << " " << item;
      EXPECT_LE(v, range.centre + range.spread + 0.0005) << channel << " " << item;
    }
    // A channel without a range reads as it always did.
    if (!ranges.count(channel)) {
      EXPECT_EQ(items, plain.at(channel)) << channel;
    }
  }
  // Channel 1 now lies around 25 instead of 10, so equal lists would mean its range was ignored.
  EXPECT_NE(readings.at(1), plain.at(1));
}

TEST(Simulator, FaultNamesReadBack) {
  for (Fault f : {Fault::kNone, Fault::kWrongEnd, Fault::kShortItem, Fault::kSilence,
                  Fault::kGarbage, Fault::kCutLine, Fault::kTooMany, Fault::kHangUpFirst,
                  Fault::kHangUpMid, Fault::kStopMid, Fault::kVanishMid, Fault::kFlood}) {
    Fault back = Fault::kNone;
    ASSERT_TRUE(ParseFault(FaultName(f), back)) << FaultName(f);
    EXPECT_EQ(back, f) << FaultName(f);
  }
  // Starting from a value other than kNone shows that a refused name leaves the output untouched.
  Fault f = Fault::kFlood;
  EXPECT_FALSE(ParseFault("hangup", f));
  EXPECT_EQ(f, Fault::kFlood);
}

// The handshake: channel 2's answer waits for the file; the other channels answer at once.
TEST(Simulator, HeldAnswerGoesOutOnceTheFileExists) {
  testkit::WorkDir dir;
  SimulatorConfig config;
  config.readings[1] = {"+0001.000"};
  config.readings[2] = {"+0002.000"};
  config.hold_channel = 2;
  config.hold_file = dir.path() + "/go";
  testkit::ServedLogger served(config);
  TermiosSerialPort port(served.sim().device());
  port.set_timeout_ms(2000);
  port.Open();
  port.WriteLine("S1A1000");
  EXPECT_EQ(port.ReadItem(), "+0001.000");
  EXPECT_EQ(port.ReadItem(), "8");
  port.WriteLine("S1B1000");
  // This wait is expected to run out, so it is kept short; the later one is long because it ends
  // as soon as the item arrives.
  port.set_timeout_ms(150);
  try {
    port.ReadItem();
    ADD_FAILURE() << "the held answer came before the file";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kDeviceTimeout);
  }
  // An empty file is enough, since only its existence matters. No command is sent again: the
  // answer still belongs to the S1B1000 written before the timeout.
  dir.Write("go", "");
  port.set_timeout_ms(10000);
  EXPECT_EQ(port.ReadItem(), "+0002.000");
  EXPECT_EQ(port.ReadItem(), "8");
}

}  // namespace
}  // namespace tv::digimatic
