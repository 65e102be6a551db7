// LOGGERIN's transfer run against the logger simulator on a pseudo-terminal: the conversion of
// the readings, the counts of complete samples, the end item, the share of the reading buffer,
// the channel assignment and the prompts around the transfer.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/database_records.h"
#include "foundation/format.h"
#include "loggerin/transfer.h"
#include "tests/loggerin/loggerin_run.h"

namespace tv::loggerin {
namespace {

using test::Items;
using test::LoggerinFixture;
using test::LoggerRun;
using test::Row;
using testkit::FindSnapshot;

// The "# SAMPLES" column of characteristic c on a screen.
std::string SamplesColumn(const Snapshot& s, int c) {
  std::string text = Row(s, 13 + c).substr(64, 6);
  return Trim(text);
}

TEST(ReadingConversion, SinglePrecisionWithHalvesAwayFromZero) {
  // clang-format off
  struct Case {
    const char* item;
    float offset, factor;
    int decimals;
    float expected;
  } cases[] = {
      {"+0012.345", 0, 1, 2, 12.35f},
      {"-0012.345", 0, 1, 2, -12.35f},
      {"+0001.250", 0.5f, 2, 0, 3.0f},
      // Single precision: 1.005 x 100 is 100.5 as a single, where a double gives 100.4999...
      {"+0001.005", 0, 1, 2, 1.01f},
      {"+0000.265", 0, 1, 2, 0.26f},
      {"+0012.345", 0, 1, 0, 12.0f},
      {"-0000.005", 0, 1, 2, -0.01f},
      {"+0000.000", 0, 1, 3, 0.0f},
  };
  // clang-format on
  for (const Case& c : cases) {
    const float raw = static_cast<float>(ReadNumber(c.item));
    EXPECT_EQ(ConvertReading(raw, c.offset, c.factor, c.decimals), c.expected)
        << c.item << " d" << c.decimals;
  }
}

TEST(ReadingConversion, BufferTextHasNoSignPosition) {
  EXPECT_EQ(ReadingText(12.35f), "12.35");
  EXPECT_EQ(ReadingText(-12.35f), "-12.35");
  EXPECT_EQ(ReadingText(0.5f), ".5");
  EXPECT_EQ(ReadingText(3.0f), "3");
}

// The readings arrive, are converted and saved: 23 and 17 readings with subgroups of five make 4
// and 3 complete samples, and 3 are saved.
TEST(Transfer, CountsCompleteSamplesAndSavesTheSmallest) {
  LoggerinFixture f;
  f.study.chars = {{"DIAMETER", 2}, {"LENGTH", 2}};
  f.logger.readings[1] = Items(23, 12.345, 1.0);
  f.logger.readings[1][1] = "-0012.345";
  f.logger.readings[2] = Items(17, 5.0, 0.25);
  f.WriteStudy();
  LoggerRun r = f.Run("1<Enter>2<Enter><Enter><Enter>");
  EXPECT_EQ(r.run.exit_code, 0);
  EXPECT_EQ(r.commands, (std::vector<std::string>{"S1A0001", "S1A1000", "S1B1000"}));
  const Snapshot* save = FindSnapshot(r.run, "ALL DATA TRANSFERED");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(SamplesColumn(*save, 1), "4");
  EXPECT_EQ(SamplesColumn(*save, 2), "3");
  EXPECT_EQ(Row(*save, 9).substr(1, 31), "NOTE,   3 SAMPLES WILL BE SAVED");
  ASSERT_EQ(f.SampleRecordCount(), 4);
  SampleRecord s1 = f.Sample(1);
  EXPECT_EQ(s1.blocks[0].charFlag, 'T');
  EXPECT_EQ(s1.blocks[0].reading[0], 12.35f);
  EXPECT_EQ(s1.blocks[0].reading[1], -12.35f);
  EXPECT_EQ(s1.blocks[0].reading[2], 14.35f);
  EXPECT_EQ(s1.blocks[1].reading[4], 6.0f);
  SampleRecord s3 = f.Sample(3);
  EXPECT_EQ(s3.blocks[0].reading[4], 26.35f);  // reading 15 of channel 1
  EXPECT_EQ(s3.blocks[1].reading[4], 8.5f);    // reading 15 of channel 2
  EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"});
}

// How the logger's lines look does not matter: CR LF, commas, blanks after the end item.
TEST(Transfer, LineFormsOfTheLoggerAllReadTheSame) {
  struct Case {
    const char* name;
    bool crlf, commas;
    std::string end_blank;
  } cases[] = {{"CR", false, false, ""},
               {"CR LF", true, false, ""},
               {"commas", false, true, ""},
               {"end item with a trailing blank", false, false, " "}};
  for (const Case& c : cases) {
    LoggerinFixture f;
    f.study.chars = {{"DIAMETER", 3}};
    f.study.subgroupSize = 2;
    f.logger.crlf = c.crlf;
    f.logger.commas = c.commas;
    f.logger.readings[4] = Items(4, 1.5, 0.5);
    if (!c.end_blank.empty()) {
      // The end item "8 " is sent in place of "8" by sending it as the channel's last item and
      // the simulator's own "8" never being read.
      f.logger.readings[4].push_back("8" + c.end_blank);
    }
    f.WriteStudy();
    LoggerRun r = f.Run("4<Enter><Enter><Enter>");
    EXPECT_EQ(f.SampleRecordCount(), 3) << c.name;
    EXPECT_EQ(f.Sample(2).blocks[0].reading[1], 3.0f) << c.name;
  }
}

TEST(Transfer, OnlyTheEndItemMakesNoSample) {
  LoggerinFixture f;
  f.logger.readings[1] = Items(10);
  f.WriteStudy();
  LoggerRun r = f.Run("1<Enter>2<Enter><Enter><Enter>");
  const Snapshot* save = FindSnapshot(r.run, "ALL DATA TRANSFERED");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(SamplesColumn(*save, 1), "2");
  EXPECT_EQ(SamplesColumn(*save, 2), "0");
  EXPECT_EQ(Row(*save, 9).substr(1, 31), "NOTE,   0 SAMPLES WILL BE SAVED");
  EXPECT_EQ(f.SampleRecordCount(), 1);
}

TEST(Transfer, EverythingSkippedSendsOnlyTheStartCommand) {
  LoggerinFixture f;
  f.WriteStudy();
  LoggerRun r = f.Run("0<Enter>0<Enter><Enter><Enter>");
  EXPECT_EQ(r.commands, std::vector<std::string>{"S1A0001"});
  const Snapshot* save = FindSnapshot(r.run, "ALL DATA TRANSFERED");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(SamplesColumn(*save, 1), "SKIP");
  EXPECT_EQ(SamplesColumn(*save, 2), "SKIP");
  EXPECT_EQ(Row(*save, 9).substr(1, 31), "NOTE,   0 SAMPLES WILL BE SAVED");
  EXPECT_EQ(f.SampleRecordCount(), 1);
}

// An item of 8 characters is a reading (one without a number is 0); one of 7 ends the channel,
// and unless it is "8" the transfer fails and the channel screen comes back.
TEST(Transfer, EndItemDecidesBetweenSuccessAndFailure) {
  // clang-format off
  struct Case {
    const char* name;
    std::vector<std::string> items;
    digimatic::Fault fault;
    bool fails;
  } cases[] = {
      {"8-character reading", {"+012.345", "ABCDEFGH"}, digimatic::Fault::kNone, false},
      {"7-character item", {"+012.345"}, digimatic::Fault::kShortItem, true},
      {"wrong end item", {"+0012.345"}, digimatic::Fault::kWrongEnd, true},
      {"garbage line before the readings", {"+0012.345"}, digimatic::Fault::kGarbage, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    LoggerinFixture f;
    f.study.chars = {{"DIAMETER", 3}};
    f.study.subgroupSize = 1;
    f.logger.readings[1] = c.items;
    f.logger.fault = c.fault;
    f.WriteStudy();
    // After a failure the assignment is asked again; F2 then leaves.
    LoggerRun r = f.Run("1<Enter><Enter><Enter>" + std::string(c.fails ? "<F2>" : ""));
    const Snapshot* failed = FindSnapshot(r.run, "** TRANSFER FAILED **");
    EXPECT_EQ(failed != nullptr, c.fails) << c.name;
    if (c.fails) {
      EXPECT_EQ(f.SampleRecordCount(), 1) << c.name;
      EXPECT_EQ(Row(r.run.snapshots.back(), 3).substr(1, 21), "<F2> Exit  <F3> Clear") << c.name;
    } else {
      const int readings =
          static_cast<int>(c.items.size()) + (c.fault == digimatic::Fault::kGarbage ? 1 : 0);
      EXPECT_EQ(f.SampleRecordCount(), 1 + readings) << c.name;
    }
  }
  LoggerinFixture f;
  f.study.chars = {{"DIAMETER", 3}};
  f.study.subgroupSize = 1;
  f.logger.readings[1] = {"+012.345", "ABCDEFGH"};
  f.WriteStudy();
  f.Run("1<Enter><Enter><Enter>");
  EXPECT_EQ(f.Sample(1).blocks[0].reading[0], 12.345f);
  EXPECT_EQ(f.Sample(2).blocks[0].reading[0], 0.0f);
}

// Ten characteristics share the buffer: 99 readings and the end item fit, 100 readings fail the
// transfer without writing past the share.
TEST(Transfer, TenCharacteristicsHaveRoomForNinetyNineReadings) {
  for (int count : {99, 100}) {
    LoggerinFixture f;
    f.study.chars.clear();
    for (int c = 1; c <= 10; ++c) f.study.chars.push_back({"CHAR " + std::to_string(c), 3});
    f.study.subgroupSize = 3;
    std::string keys;
    for (int c = 1; c <= 10; ++c) {
      f.logger.readings[c] = Items(count, c, 0.001);
      keys += std::to_string(c) + "<Enter>";
    }
    f.WriteStudy();
    LoggerRun r = f.Run(keys + "<Enter><Enter>" + (count == 100 ? "<F2>" : "<Enter>"));
    if (count == 99) {
      EXPECT_EQ(r.commands.size(), 11u);
      EXPECT_EQ(f.SampleRecordCount(), 1 + 33);
      EXPECT_EQ(f.Sample(33).blocks[9].reading[2], 10.098f);
    } else {
      EXPECT_NE(FindSnapshot(r.run, "** TRANSFER FAILED **"), nullptr);
      EXPECT_EQ(r.commands, (std::vector<std::string>{"S1A0001", "S1A1000"}));
      EXPECT_EQ(f.SampleRecordCount(), 1);
    }
  }
}

TEST(Transfer, OneCharacteristicTakesNineHundredNinetyNineReadings) {
  LoggerinFixture f;
  f.study.chars = {{"DIAMETER", 3}};
  f.study.subgroupSize = 1;
  f.logger.readings[1] = Items(999, 1.0, 0.001);
  f.logger.fault = digimatic::Fault::kFlood;
  f.WriteStudy();
  LoggerRun r = f.Run("1<Enter><Enter><Enter>");
  EXPECT_EQ(f.SampleRecordCount(), 1000);
  EXPECT_EQ(f.Sample(999).blocks[0].reading[0], 1.998f);
  // More than the share fails.
  LoggerinFixture g;
  g.study.chars = {{"DIAMETER", 3}};
  g.study.subgroupSize = 1;
  g.logger.fault = digimatic::Fault::kTooMany;
  g.WriteStudy();
  LoggerRun t = g.Run("1<Enter><Enter><Enter><F2>");
  EXPECT_NE(FindSnapshot(t.run, "** TRANSFER FAILED **"), nullptr);
  EXPECT_EQ(g.SampleRecordCount(), 1);
}

// The failure screen takes only Enter with nothing typed; typed text and extended keys are
// passed over.
TEST(Transfer, FailureScreenWaitsForEnterAlone) {
  LoggerinFixture f;
  f.study.chars = {{"DIAMETER", 3}};
  f.logger.fault = digimatic::Fault::kWrongEnd;
  f.WriteStudy();
  LoggerRun r = f.Run("1<Enter><Enter>x<Enter><F1><Enter><F2>");
  const std::vector<Snapshot>& snaps = r.run.snapshots;
  ASSERT_GE(snaps.size(), 4u);
  // Until the lone Enter the failure stays on the screen.
  int failed_screens = 0;
  for (const Snapshot& s : snaps)
    if (s.text.find("** TRANSFER FAILED **") != std::string::npos) ++failed_screens;
  EXPECT_EQ(failed_screens, 4);  // the first wait, after "x", after Enter, after F1
  EXPECT_EQ(snaps.back().text.find("TRANSFER FAILED"), std::string::npos);
  EXPECT_EQ(Row(snaps.back(), 3).substr(1, 21), "<F2> Exit  <F3> Clear");
}

TEST(ChannelAssignment, AcceptsOneToTenAndZeroOnlyForControlStudies) {
  // clang-format off
  struct Case {
    const char* name;
    std::string type;
    std::string keys;  // typed for the first characteristic
    std::string command;
  } cases[] = {
      {"eleven, a letter and empty asked again", "CTL", "11<Enter>A<Enter><Enter>3<Enter>", "S1C1000"},
      {"05 is channel 5", "CTL", "05<Enter>", "S1E1000"},
      {"10 is J", "CTL", "10<Enter>", "S1J1000"},
      {"extended key asked again", "CTL", "<F5><Up>7<Enter>", "S1G1000"},
      {"backspace edits the entry", "CTL", "9<Bksp>2<Enter>", "S1B1000"},
      {"capability study refuses 0", "CAP", "0<Enter>6<Enter>", "S1F1000"},
  };
  // clang-format on
  for (const Case& c : cases) {
    LoggerinFixture f;
    f.study.type = c.type;
    f.study.subgroupSize = 1;
    f.study.chars = {{"DIAMETER", 3}};
    f.WriteStudy();
    LoggerRun r = f.Run(c.keys + "<Enter><F2>");
    ASSERT_EQ(r.commands.size(), 2u) << c.name;
    EXPECT_EQ(r.commands[1], c.command) << c.name;
  }
}

TEST(ChannelAssignment, SkipLineOnlyForControlStudies) {
  for (std::string type : {"CTL", "CAP"}) {
    LoggerinFixture f;
    f.study.type = type;
    f.study.subgroupSize = 1;
    f.WriteStudy();
    LoggerRun r = f.Run("<F2>");
    ASSERT_FALSE(r.run.snapshots.empty());
    const std::string row7 = Row(r.run.snapshots.front(), 7).substr(1, 25);
    EXPECT_EQ(row7, type == "CTL" ? "(Enter 0 to specify SKIP)" : std::string(25, ' ')) << type;
    EXPECT_EQ(r.run.starts, std::vector<std::string>{
                                std::string("state ") +
                                (type == "CTL" ? "KEYINCHART" : "KEYINSPREAD") + " TVSTATE.DAT"});
    EXPECT_TRUE(r.commands.empty());
  }
}

// F3 on the third characteristic redraws the screen and asks again from the first.
TEST(ChannelAssignment, F3StartsAgainFromTheFirst) {
  LoggerinFixture f;
  f.study.chars = {{"A", 3}, {"B", 3}, {"C", 3}};
  f.WriteStudy();
  LoggerRun r = f.Run("1<Enter>2<Enter><F3>4<Enter>5<Enter>6<Enter><Enter><F2>Y");
  EXPECT_EQ(r.commands, (std::vector<std::string>{"S1A0001", "S1D1000", "S1E1000", "S1F1000"}));
  // The wait after F3 (one snapshot per key wait): the screen drawn afresh, the first entry
  // asked again and the second one's "2" gone.
  ASSERT_GT(r.run.snapshots.size(), 5u);
  const Snapshot& after = r.run.snapshots[5];
  EXPECT_EQ(Row(after, 14).substr(44, 2), "\xDB\xDB");
  EXPECT_EQ(Row(after, 15).substr(44, 2), "  ");
  EXPECT_EQ(Row(after, 3).substr(1, 21), "<F2> Exit  <F3> Clear");
}

TEST(Prompts, F1GoesOnLikeEnterAndF2Leaves) {
  // clang-format off
  struct Case {
    const char* name;
    std::string keys;
    int records;
    std::size_t commands;
  } cases[] = {
      {"F1 on readiness and save", "1<Enter>2<Enter><F1><F1>", 3, 3},
      {"typed text on readiness asks again", "1<Enter>2<Enter>x<Enter><Enter><Enter>", 3, 3},
      {"F2 on readiness", "1<Enter>2<Enter><F2>", 1, 0},
      {"F2 on the channel screen", "1<Enter><F2>", 1, 0},
      {"abandon confirmed", "1<Enter>2<Enter><Enter><F2>Y<Enter>", 1, 3},
      {"abandon, lower case", "1<Enter>2<Enter><Enter><F2>y<Enter>", 1, 3},
      {"abandon refused, then saved", "1<Enter>2<Enter><Enter><F2>n<Enter><Enter>", 3, 3},
      {"abandon ignores other keys", "1<Enter>2<Enter><Enter><F2>x<Enter><F1><Enter>N<Enter><F1>", 3, 3},
  };
  // clang-format on
  for (const Case& c : cases) {
    LoggerinFixture f;
    f.study.subgroupSize = 2;
    f.logger.readings[1] = Items(4);
    f.logger.readings[2] = Items(5);
    f.WriteStudy();
    LoggerRun r = f.Run(c.keys);
    EXPECT_EQ(r.run.exit_code, 0) << c.name;
    EXPECT_EQ(r.run.keys_left, 0u) << c.name;
    EXPECT_EQ(f.SampleRecordCount(), c.records) << c.name;
    EXPECT_EQ(r.commands.size(), c.commands) << c.name;
    EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"}) << c.name;
  }
}

// The screen is shown while the transfer and the save run, without a key read: the snapshots of
// every present show each characteristic's transfer in turn, then the save question and each
// sample being saved.
TEST(LiveScreen, TransferAndSaveAreShownAsTheyGo) {
  LoggerinFixture f;
  f.study.subgroupSize = 2;
  f.study.chars = {{"DIAMETER"}, {"LENGTH"}, {"WIDTH"}};
  f.logger.readings[1] = Items(6);
  f.logger.readings[2] = Items(6);
  f.logger.readings[3] = Items(6);
  f.WriteStudy();
  f.dir.settings["snapshot_on_present"] = "1";
  LoggerRun r = f.Run("1<Enter>2<Enter>3<Enter><Enter><Enter>");
  EXPECT_EQ(
      testkit::ShownInOrder(r.run, {"TRANSFERING CHAR.  1", "TRANSFERING CHAR.  2",
                                    "TRANSFERING CHAR.  3", "ALL DATA TRANSFERED",
                                    "SAVING SAMPLE   1", "SAVING SAMPLE   2", "SAVING SAMPLE   3"}),
      "");
  // Without the setting the same run shows only the screens that wait for a key.
  LoggerinFixture g;
  g.study = f.study;
  g.logger.readings = f.logger.readings;
  g.WriteStudy();
  LoggerRun plain = g.Run("1<Enter>2<Enter>3<Enter><Enter><Enter>");
  EXPECT_EQ(FindSnapshot(plain.run, "TRANSFERING CHAR.  2"), nullptr);
  EXPECT_EQ(g.SampleRecordCount(), 4);
}

}  // namespace
}  // namespace tv::loggerin
