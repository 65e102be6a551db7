// Key scripts and the headless keyboard's delivery of keys at waits.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/keys.h"

namespace tv {
namespace {

std::vector<std::string> Keys(const std::vector<ScriptItem>& items) {
  std::vector<std::string> out;
  for (const ScriptItem& i : items) out.push_back(i.kind == ScriptItem::Kind::kSnap ? "snap" : KeyNameOf(i.key));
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

TEST(ScriptKeyboard, FlushDropsTheTypeAheadBuffer) {
  Screen screen;
  SnapshotWriter snaps(screen, "");
  ScriptKeyboard kb(ParseKeyScript("<ahead><F1>z"), snaps);
  kb.Flush();  // nothing pumped yet: the ahead key is still in the script
  EXPECT_EQ(kb.Poll(), key::kF1);
  ScriptKeyboard kb2(ParseKeyScript("<ahead>a<ahead>b c"), snaps);
  EXPECT_EQ(kb2.Poll(), "a");
  kb2.Flush();
  EXPECT_EQ(kb2.Poll(), "");
  EXPECT_TRUE(kb2.WaitForKey(1));
  EXPECT_EQ(kb2.Poll(), " ");
}

}  // namespace
}  // namespace tv
