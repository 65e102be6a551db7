// Key decoding at the terminal: byte strings as terminals send them, and the key codes the
// programs receive.
#include "platform/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace tv::terminal {
namespace {

// One input and what decoding must give. With complete false more input may still arrive, so an
// unfinished sequence is held back; with complete true it has to be settled now. consumed counts
// the units of input used up, dropped ones included, not the keys.
struct DecodeCase {
  const char* what;
  std::u32string input;
  bool complete;
  std::vector<std::string> keys;
  std::size_t consumed;
};

// GoogleTest finds this by its name and prints the description for a failing case in place of the
// raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

const std::string kCtrlC = "\x03";
const std::string kTab = "\t";

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesTheKeysOfTheKeyTable) {
  const DecodeCase& c = GetParam();
  const DecodedInput got = DecodeTerminalInput(c.input, c.complete);
  EXPECT_EQ(got.keys, c.keys);
  // The caller keeps whatever lies beyond consumed for the next call. For "q" and an unfinished
  // Esc [ 1 ; 5 it is 1, so the five units of the sequence stay to be completed.
  EXPECT_EQ(got.consumed, c.consumed);
}

// Kept apart from the text that follows and joined with +, because inside one literal a digit or a
// letter a to f after \x1b would be read as part of the hex number.
const std::u32string kEsc = U"\x1b";

// Codes of two bytes start with zero, so they are built with an explicit length. Alt+d and Alt+h
// guard against using the letter itself as second byte: F10 is 0 and 0x44, the letter D, and Up is
// 0 and 0x48, the letter H. A sequence that is whole but unknown gives no key yet is consumed to
// its end; the huge key number takes 2 + 11 + 1 = 14 units and is too large for a 32-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Keys, DecodeTest,
    ::testing::Values(
        DecodeCase{"plain letters", U"aZ", true, {"a", "Z"}, 2},
        DecodeCase{"carriage return is Enter", U"\r", true, {key::kEnter}, 1},
        DecodeCase{"line feed is Enter", U"\n", true, {key::kEnter}, 1},
        DecodeCase{"DEL is Backspace", U"\x7f", true, {key::kBackspace}, 1},
        DecodeCase{"BS is Backspace", U"\b", true, {key::kBackspace}, 1},
        DecodeCase{"Ctrl-C passes through as byte 3", U"\x03", true, {kCtrlC}, 1},
        DecodeCase{"Tab passes through", U"\t", true, {kTab}, 1},
        DecodeCase{"zero byte is dropped", std::u32string(1, U'\0') + U"x", true, {"x"}, 2},
        DecodeCase{"lone Esc once nothing follows", kEsc, true, {key::kEsc}, 1},
        DecodeCase{"lone Esc waits while more may come", kEsc, false, {}, 0},
        DecodeCase{"keys before an Esc still arriving", U"ab" + kEsc, false, {"a", "b"}, 2},
        DecodeCase{"Alt+1 is F1", kEsc + U"1", true, {key::kF1}, 2},
        DecodeCase{"Alt+5 is F5", kEsc + U"5", false, {key::kF5}, 2},
        DecodeCase{"Alt+9 is F9", kEsc + U"9", true, {key::kF9}, 2},
        DecodeCase{"Alt+0 is F10", kEsc + U"0", true, {key::kF10}, 2},
        DecodeCase{"Alt+digit between letters", U"a" + kEsc + U"2b", true, {"a", key::kF2, "b"}, 4},
        DecodeCase{"Alt+a is 0 and scan code 30", kEsc + U"a", true, {std::string("\0\x1e", 2)}, 2},
        DecodeCase{
            "Alt+Shift+Q is 0 and scan code 16", kEsc + U"Q", false, {std::string("\0\x10", 2)}, 2},
        DecodeCase{"Alt+d is not F10", kEsc + U"d", true, {std::string("\0\x20", 2)}, 2},
        DecodeCase{"Alt+h is not Up", kEsc + U"h", true, {std::string("\0\x23", 2)}, 2},
        DecodeCase{"Alt+o is a letter, Esc O a sequence",
                   kEsc + U"o" + kEsc + U"OP",
                   true,
                   {std::string("\0\x18", 2), key::kF1},
                   5},
        DecodeCase{"Esc O broken off is both keys", kEsc + U"O", true, {key::kEsc, "O"}, 2},
        DecodeCase{"Esc then a sign is both keys", kEsc + U"-", true, {key::kEsc, "-"}, 2},
        DecodeCase{"Esc then a blank is both keys", kEsc + U" ", true, {key::kEsc, " "}, 2},
        DecodeCase{
            "Esc then a PC letter is both keys", kEsc + U"\u00e9", true, {key::kEsc, "\x82"}, 2},
        DecodeCase{"two Escs", kEsc + kEsc, true, {key::kEsc, key::kEsc}, 2},
        DecodeCase{"Esc before an Esc still arriving", kEsc + kEsc, false, {key::kEsc}, 1},
        DecodeCase{"CSI cursor up", kEsc + U"[A", true, {key::kUp}, 3},
        DecodeCase{"CSI cursor keys",
                   kEsc + U"[B" + kEsc + U"[C" + kEsc + U"[D",
                   true,
                   {key::kDown, key::kRight, key::kLeft},
                   9},
        DecodeCase{
            "CSI Home and End", kEsc + U"[H" + kEsc + U"[F", true, {key::kHome, key::kEnd}, 6},
        DecodeCase{"SS3 cursor up (application mode)", kEsc + U"OA", true, {key::kUp}, 3},
        DecodeCase{"modifier ignored", kEsc + U"[1;5A", true, {key::kUp}, 6},
        DecodeCase{"SS3 F1..F4", kEsc + U"OP" + kEsc + U"OS", true, {key::kF1, key::kF4}, 6},
        DecodeCase{"VT220 Ins Del PgUp PgDn",
                   kEsc + U"[2~" + kEsc + U"[3~" + kEsc + U"[5~" + kEsc + U"[6~",
                   true,
                   {key::kIns, key::kDel, key::kPgUp, key::kPgDn},
                   16},
        DecodeCase{
            "VT220 Home End", kEsc + U"[1~" + kEsc + U"[4~", true, {key::kHome, key::kEnd}, 8},
        DecodeCase{
            "VT220 F5 and F10", kEsc + U"[15~" + kEsc + U"[21~", true, {key::kF5, key::kF10}, 10},
        DecodeCase{"F6 with a modifier", kEsc + U"[17;2~", true, {key::kF6}, 7},
        DecodeCase{"F12 has no code: dropped whole", kEsc + U"[24~x", true, {"x"}, 6},
        DecodeCase{"unknown final byte dropped whole", kEsc + U"[5z", true, {}, 4},
        DecodeCase{"sequence still arriving", U"q" + kEsc + U"[1;5", false, {"q"}, 1},
        DecodeCase{
            "broken-off sequence delivered as typed", kEsc + U"[", true, {key::kEsc, "["}, 2},
        DecodeCase{"huge key number dropped", kEsc + U"[99999999999~", true, {}, 14},
        DecodeCase{"PC letter from Unicode", U"\u00e9", true, {"\x82"}, 1},
        DecodeCase{"box line from Unicode", U"\u2554", true, {"\xc9"}, 1},
        DecodeCase{"character outside the PC set dropped", U"\u4e00z", true, {"z"}, 2}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and requires them
      // to be unique, so two descriptions must differ in more than their signs and blanks.
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// Alt with each letter gives the letter key's scan code on the PC keyboard, whose letter rows
// start at these codes.
TEST(AltLetterTest, EveryLetterGivesItsPcScanCode) {
  // Within a row the scan codes rise by one from key to key, so the first code and the position
  // are enough: E is at index 2 of the first row, 16 + 2 = 18.
  const struct {
    const char* row;
    int first_code;
  } rows[] = {{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
  int letters = 0;
  for (const auto& r : rows) {
    // clang-format off
    for (int i = 0; r.row[i] != '\0'; ++i, ++letters) {
      const char upper = r.row[i];
      // The brace list makes a string of exactly two characters, the leading zero byte included.
      const std::string want = {'\0', static_cast<char>(r.first_code + i)};
      // The name of the key and the bytes typed for it are checked against the same code, so the
      // name table and the decoder have to agree.
      EXPECT_EQ(KeyCode(std::string("Alt+") + upper), want) << upper;
      const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(upper)));
      // Typed as a terminal sends Alt with an unshifted letter: Esc, then the small letter.
      EXPECT_EQ(DecodeTerminalInput(kEsc + std::u32string(1, static_cast<char32_t>(lower)), true).keys,
                std::vector<std::string>{want})
          << lower;
    }
    // clang-format on
  }
  // Counts over all three rows, so a letter left out of the row strings fails the test instead of
  // going unchecked.
  EXPECT_EQ(letters, 26);
}

TEST(KeyUnitTest, CarriesTheKeysTheTerminalLibraryRecognised) {
  // "f10" is written small to show that the case of a name does not matter.
  struct {
    const char* name;
    std::string code;
  } cases[] = {{"F1", key::kF1},      {"f10", key::kF10}, {"Home", key::kHome},
               {"PgDn", key::kPgDn},  {"Del", key::kDel}, {"Bksp", key::kBackspace},
               {"Enter", key::kEnter}};
  for (const auto& c : cases) {
    // A recognised key travels as one char32_t at or above kKeyUnitBase, so it can stand in the
    // same string as typed characters and keep its place in the order.
    const char32_t unit = KeyUnit(c.name);
    ASSERT_GE(unit, kKeyUnitBase) << c.name;
    EXPECT_EQ(DecodeTerminalInput(std::u32string(1, unit), true).keys,
              std::vector<std::string>{c.code})
        << c.name;
  }
  // A key without a code gives 0 and no unit, just as F12 gives no key when it arrives as a
  // sequence.
  EXPECT_EQ(KeyUnit("F11"), 0u);
}

TEST(KeyUnitTest, RecognisedKeyAfterEscIsNotAnAltDigit) {
  // Esc joins with a typed digit or letter after it, but a recognised key is already whole, so
  // both keys are delivered in order.
  const std::u32string input = kEsc + std::u32string(1, KeyUnit("Up"));
  EXPECT_EQ(DecodeTerminalInput(input, true).keys, (std::vector<std::string>{key::kEsc, key::kUp}));
}

TEST(KeyUnitTest, UnitBeyondTheTableGivesNoKey) {
  const std::u32string input(1, kKeyUnitBase + 1000);
  const DecodedInput got = DecodeTerminalInput(input, true);
  EXPECT_TRUE(got.keys.empty());
  // The unit is used up although it gives no key; left unconsumed, it would come back at the head
  // of the next input.
  EXPECT_EQ(got.consumed, 1u);
}

}  // namespace
}  // namespace tv::terminal
