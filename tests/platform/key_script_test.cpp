// Key scripts and the headless keyboard's delivery of keys at waits.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

// Row 1 of a snapshot, its blanks at the end dropped.
std::string FirstRow(const Snapshot& snap) {
  std::string row = snap.text.substr(0, snap.text.find('\n'));
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

std::vector<std::string> Keys(const std::vector<ScriptItem>& items) {
  std::vector<std::string> out;
  for (const ScriptItem& i : items)
    out.push_back(i.kind == ScriptItem::Kind::kSnap ? "snap" : KeyNameOf(i.key));
  return out;
}

TEST(KeyScript, ParsesTextNamedKeysAndTokens) {
  auto items = ParseKeyScript("a1<Enter>\n<f10><PgDn><<<byte:3><snap><# note><Space>");
  std::vector<std::string> want = {"a", "1", "<Enter>", "<F10>", "<PgDn>", "<", "\x03", "snap"};
  auto got = Keys(items);
  ASSERT_GE(got.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 8), want);
}

TEST(KeyScript, EveryKeyOfTheTableParses) {
  for (const KeyName& k : KeyTable()) {
    auto items = ParseKeyScript("<" + std::string(k.name) + ">");
    ASSERT_EQ(items.size(), 1u) << k.name;
    EXPECT_EQ(items[0].key, k.code) << k.name;
  }
}

TEST(KeyScript, AltLetterIsTheZeroByteAndTheScanCode) {
  auto items = ParseKeyScript("<Alt+A><alt+q><ALT+M>");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].key, std::string("\0\x1e", 2));
  EXPECT_EQ(items[1].key, std::string("\0\x10", 2));
  EXPECT_EQ(items[2].key, std::string("\0\x32", 2));
}

TEST(KeyScript, BadTokensAreRefused) {
  for (const char* bad : {"<Nope>", "<Enter", "<byte:256>", "<byte:x>", "<Alt+1>", "<Alt+>"})
    EXPECT_THROW(ParseKeyScript(bad), std::invalid_argument) << bad;
}

TEST(ScriptKeyboard, KeysArriveAtWaitsAndAheadKeysAreAlreadyWaiting) {
  Screen screen;
  SnapshotWriter snaps(screen, "");
  ScriptKeyboard kb(ParseKeyScript("<ahead><F1>x<snap>y"), snaps);
  EXPECT_EQ(kb.Poll(), key::kF1);  // waiting in the buffer: a plain poll sees it
  EXPECT_EQ(kb.Poll(), "");        // "x" is typed only when the program waits
  EXPECT_TRUE(kb.WaitForKey(10));
  EXPECT_EQ(snaps.taken().size(), 1u);  // the wait found no key ready
  EXPECT_EQ(kb.Poll(), "x");
  EXPECT_EQ(kb.Poll(), "");  // the <snap> token is reached here
  EXPECT_EQ(snaps.taken().size(), 2u);
  EXPECT_TRUE(kb.WaitForKey(10));
  EXPECT_EQ(kb.Poll(), "y");
  EXPECT_THROW(kb.WaitForKey(10), ScriptEnded);
  EXPECT_EQ(snaps.taken().size(), 4u);  // the last wait leaves a last snapshot
}

// A flush drops what was typed before it: the keys in the buffer and the <ahead> keys the script
// has reached, whether or not a poll has taken them in yet. A key typed at a later wait stays.
TEST(ScriptKeyboard, FlushDropsTheTypeAheadBufferWithTheAheadKeysReached) {
  struct Case {
    const char* script;
    int polls_before;   // keys polled before the flush
    const char* after;  // the key delivered at the next wait ("" : the script has ended)
  };
  // clang-format off
  const Case cases[] = {
      {"<ahead><F1>z", 0, "z"},             // an ahead key not yet polled in
      {"<ahead>a<ahead>b c", 1, " "},       // the second ahead key behind a polled one
      {"<ahead>a<ahead>b<ahead>c", 0, ""},  // every one of them
  };
  // clang-format on
  for (const Case& c : cases) {
    Screen screen;
    SnapshotWriter snaps(screen, "");
    ScriptKeyboard kb(ParseKeyScript(c.script), snaps);
    for (int i = 0; i < c.polls_before; ++i) EXPECT_NE(kb.Poll(), "") << c.script;
    kb.Flush();
    EXPECT_EQ(kb.Poll(), "") << c.script;
    if (*c.after == '\0') {
      EXPECT_THROW(kb.WaitForKey(1), ScriptEnded) << c.script;
      continue;
    }
    EXPECT_TRUE(kb.WaitForKey(1));
    EXPECT_EQ(kb.Poll(), c.after) << c.script;
  }
  // A key typed at a later wait, and the ahead key behind it, survive a flush before that wait.
  Screen screen;
  SnapshotWriter snaps(screen, "");
  ScriptKeyboard kb(ParseKeyScript("x<ahead>y"), snaps);
  kb.Flush();
  EXPECT_TRUE(kb.WaitForKey(1));
  EXPECT_EQ(kb.Poll(), "x");
  EXPECT_EQ(kb.Poll(), "y");
}

// Presents during long work: with snapshot_on_present a snapshot is taken at each present that
// finds the screen changed since the last snapshot, and none otherwise; no key is read.
TEST(HeadlessPresent, SnapshotsAtPresentsWhereTheScreenChanged) {
  for (const bool on : {true, false}) {
    std::map<std::string, std::string> values = {
        {"headless", "1"}, {"snapshots", ""}, {"key_text", "<ahead>k"}};
    if (on) values["snapshot_on_present"] = "1";
    HeadlessHost host(Settings::FromValues(values), {});
    Platform& p = host.platform();
    p.screen.PrintAt(1, 1, "TRANSFERING CHAR.  1");
    p.PresentIfChanged();
    p.PresentIfChanged();                            // no change
    p.screen.PrintAt(1, 1, "TRANSFERING CHAR.  1");  // written again, the same
    p.PresentIfChanged();
    p.screen.PrintAt(1, 1, "TRANSFERING CHAR.  2");
    p.PresentIfChanged();
    p.screen.SetColour(4, 0);
    p.screen.PrintAt(1, 1, "TRANSFERING CHAR.  2");  // the same text in another colour
    p.PresentIfChanged();
    const std::vector<Snapshot>& taken = host.snapshots().taken();
    if (!on) {
      EXPECT_TRUE(taken.empty());
    } else {
      ASSERT_EQ(taken.size(), 3u);
      EXPECT_EQ(FirstRow(taken[0]), "TRANSFERING CHAR.  1");
      EXPECT_EQ(FirstRow(taken[1]), "TRANSFERING CHAR.  2");
      EXPECT_NE(taken[1].colours, taken[2].colours);
    }
    // The key typed ahead is still there for the next prompt.
    EXPECT_EQ(p.keyboard->Poll(), "k") << on;
  }
}

// A run of a program whose long work presents its progress: the test kit's snapshots follow it in
// order, between the screens of the key waits.
TEST(HeadlessPresent, ARunShowsTheProgressOfLongWorkInOrder) {
  const auto program = [](Platform& p) {
    p.screen.PrintAt(2, 1, "PRESS <Enter>");
    WaitKey(*p.keyboard);
    for (int channel = 1; channel <= 3; ++channel) {
      p.screen.PrintAt(2, 1, "TRANSFERING CHAR.  " + std::to_string(channel));
      p.PresentIfChanged();
    }
    p.screen.PrintAt(2, 1, "ALL DATA TRANSFERED");
    WaitKey(*p.keyboard);
    return 0;
  };
  testkit::WorkDir dir;
  dir.settings["snapshot_on_present"] = "1";
  const testkit::RunResult r = dir.Run(program, "<Enter><Enter>");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      testkit::ShownInOrder(r, {"PRESS <Enter>", "TRANSFERING CHAR.  1", "TRANSFERING CHAR.  2",
                                "TRANSFERING CHAR.  3", "ALL DATA TRANSFERED"}),
      "");
  EXPECT_EQ(r.snapshots.size(), 5u);
  EXPECT_NE(testkit::ShownInOrder(r, {"TRANSFERING CHAR.  2", "TRANSFERING CHAR.  1"}), "");

  // Without the setting only the key waits are seen.
  testkit::WorkDir plain;
  const testkit::RunResult q = plain.Run(program, "<Enter><Enter>");
  EXPECT_EQ(q.snapshots.size(), 2u);
  EXPECT_EQ(testkit::FindSnapshot(q, "TRANSFERING"), nullptr);
}

}  // namespace
}  // namespace tv
