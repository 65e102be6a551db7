// The field editor driven by key scripts on the headless platform.
#include <gtest/gtest.h>

#include "foundation/getinp.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

// Drives GETINP with scripted keys and checks the edited text, the key that ended the field and
// what is left on the screen. A FieldCase goes to RunField, which calls GETINP once in a fresh
// work directory on the headless platform, and the parameterised test compares the outcome with
// the case's expected values. The tests after the table look at what it leaves out: the drawn row,
// the poll-only mode and the Hercules cursor block. Text, key and poll flag are all passed as
// variables because GETINP writes its results back through them.
struct FieldCase {
  const char* name;
  std::string text_in;
  int max_len;
  // Lists the special keys that may end the field: in the cases "<" admits F2 and "B" admits F8,
  // while an unlisted F3 is ignored.
  std::string exit_keys;
  std::string field_type;
  // Decides who gets a listed key that also edits: with "K" listed, Left ends the field under "Y"
  // but moves the cursor under "N".
  std::string exit_first;
  std::string keys;
  std::string text_out;
  std::string key_out;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

// Runs GETINP once at row 5, column 10 with the case's arguments.
struct FieldRun {
  std::string text;
  std::string key;
  std::string row_text;  // row 5, columns 10.. of the last screen
  int exit_code = 0;
};

// The lambda's return value becomes the exit code, so 0 means that GETINP came back by itself.
FieldRun RunField(const FieldCase& c, const std::string& display = "C") {
  testkit::WorkDir dir;
  FieldRun out;
  out.text = c.text_in;
  auto r = dir.Run(
      [&](Platform& p) {
        Profile profile;
        profile.DisplayType = display;
        Kit kit{p, profile, nullptr, {}, nullptr};
        // Zero makes GETINP wait for keys.
        float poll_only = 0;
        GETINP(kit, 5, 10, out.text, c.max_len, c.exit_keys, c.field_type, out.key, display,
               c.exit_first, poll_only);
        return 0;
      },
      c.keys);
  out.exit_code = r.exit_code;
  // The row is UTF-8, so callers convert it to CP437 before they count columns by bytes.
  out.row_text = testkit::RunResult::Row(r.final_screen, 5);
  return out;
}

class GetinpCases : public ::testing::TestWithParam<FieldCase> {};

TEST_P(GetinpCases, EditsAndEnds) {
  const FieldCase& c = GetParam();
  FieldRun r = RunField(c);
  ASSERT_EQ(r.exit_code, 0) << "the script ran out before the field ended";
  EXPECT_EQ(r.text, c.text_out);
  // Compared by name, so that a mismatch prints a readable key rather than raw control bytes.
  EXPECT_EQ(KeyNameOf(r.key), KeyNameOf(c.key_out));
}

const std::string F2 = key::kF2;

// The values follow the field order of FieldCase. Type "N" filters characters but does not check
// the number: "1a b-+.2" loses a, the blank and b and gives "1-+.2". At width one, typing 2 over
// "5" fills the field, so the 3 that follows is refused. Case names become test names, so they
// must be unique and use letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Field, GetinpCases,
    ::testing::Values(
        FieldCase{"numeric_ignores_letters_and_blanks", "", 8, "", "N", "N", "1a b-+.2<Enter>",
                  "1-+.2", "\r"},
        FieldCase{"character_upper_cases_typed", "", 10, "", "C", "N", "abc<Enter>", "ABC", "\r"},
        FieldCase{"character_upper_cases_untouched_text", "lower", 10, "", "C", "N", "<Enter>",
                  "LOWER", "\r"},
        FieldCase{"width_one_overwrites_then_full", "5", 1, "", "N", "N", "23<Enter>", "2", "\r"},
        FieldCase{"width_one_backspace_then_type", "5", 1, "", "N", "N", "2<Bksp>7<Enter>", "7",
                  "\r"},
        FieldCase{"del_only_character_gives_empty", "X", 1, "", "C", "N", "<Del><Enter>", "", "\r"},
        FieldCase{"exit_first_left_ends_input", "AB", 4, "K", "C", "Y", "<End><Left>", "AB",
                  key::kLeft},
        FieldCase{"left_moves_without_exit_first", "AB", 4, "K", "C", "N", "<End><Left>X<Enter>",
                  "AX", "\r"},
        FieldCase{"f8_ignored_unless_exit_key", "", 4, "<", "C", "N", "<F8>A<F2>", "A", F2},
        FieldCase{"f8_ends_when_exit_key", "", 4, "B", "C", "N", "A<F8>", "A", key::kF8},
        FieldCase{"backspace_is_always_editing", "", 4, "B", "C", "Y", "AB<Bksp><Enter>", "A",
                  "\r"},
        FieldCase{"ins_inserts_blank_at_cursor", "AC", 4, "", "C", "N", "<Right><Ins>B<Enter>",
                  "ABC", "\r"},
        FieldCase{"ins_refused_when_full", "ABCD", 4, "", "C", "N", "<Ins><Enter>", "ABCD", "\r"},
        FieldCase{"home_and_end", "ABC", 5, "", "C", "N", "<End>D<Home>Z<Enter>", "ZBCD", "\r"},
        FieldCase{"right_stops_at_length", "A", 5, "", "C", "N", "<Right><Right><Right>B<Enter>",
                  "AB", "\r"},
        FieldCase{"esc_ends_input", "A", 3, "", "C", "N", "B<Esc>", "B", "\x1b"},
        FieldCase{"other_field_type_takes_no_characters", "", 3, "", "X", "N", "abc<Enter>", "",
                  "\r"},
        FieldCase{"text_longer_than_width_is_cut", "ABCDEFG", 3, "", "C", "N", "<Enter>", "ABC",
                  "\r"},
        FieldCase{"unlisted_function_key_ignored", "", 3, "<", "N", "N", "<F3>1<F2>", "1", F2}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(Getinp, DrawsTextAndFillCharacters) {
  // The name and the expected values stay empty because RunField does not read them.
  FieldRun r = RunField(FieldCase{"", "AB", 5, "", "C", "N", "<Enter>", "", ""});
  // Columns 10..14: the text, then three small squares.
  EXPECT_EQ(Utf8ToCp437(r.row_text).substr(9, 5), "AB\xFE\xFE\xFE");
}

TEST(Getinp, PollOnlyReturnsAtOnceAndResets) {
  testkit::WorkDir dir;
  std::string text = "abc";
  // A marker value: finding "" afterwards proves that GETINP cleared the key itself.
  std::string key = "unchanged";
  float poll_only = 1;
  auto r = dir.Run(
      [&](Platform& p) {
        Profile profile;
        profile.DisplayType = "C";
        Kit kit{p, profile, nullptr, {}, nullptr};
        GETINP(kit, 3, 3, text, 5, "", kTextField, key, "C", kEditingFirst, poll_only);
        return 0;
      },
      "X");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(key, "");
  EXPECT_EQ(poll_only, 0);
  EXPECT_EQ(text, "abc");  // not upper-cased after a poll-only return
  // The "X" was still to come when GETINP polled, so it must remain in the script.
  EXPECT_EQ(r.keys_left, 1u);
}

// "<ahead>" has F1 waiting before the poll. The exit list is empty, yet F1 is returned.
TEST(Getinp, PollOnlySeesAKeyAlreadyWaiting) {
  testkit::WorkDir dir;
  std::string text;
  std::string key;
  float poll_only = 1;
  dir.Run(
      [&](Platform& p) {
        Profile profile;
        profile.DisplayType = "C";
        Kit kit{p, profile, nullptr, {}, nullptr};
        GETINP(kit, 3, 3, text, 5, "", kTextField, key, "C", kEditingFirst, poll_only);
        return 0;
      },
      "<ahead><F1>");
  EXPECT_EQ(key, key::kF1);
}

TEST(Getinp, HerculesFlashesABlockAndRestoresABlankPastTheText) {
  testkit::WorkDir dir;
  std::string text = "AB";
  std::string key;
  auto r = dir.Run(
      [&](Platform& p) {
        Profile profile;
        profile.DisplayType = "H";
        Kit kit{p, profile, nullptr, {}, nullptr};
        // SETSCR is not called here, so the test sets the graphics mode itself before the field is
        // drawn.
        p.screen.SetMode(ScreenMode::kHercules);
        float poll_only = 0;
        GETINP(kit, 5, 10, text, 4, "", kTextField, key, "H", kEditingFirst, poll_only);
        return 0;
      },
      "<End><Enter>");
  // One snapshot is taken for each wait, and the script has two keys.
  ASSERT_EQ(r.snapshots.size(), 2u);
  // While waiting, the block stands at the cursor: first on "A", then after the text.
  EXPECT_EQ(Utf8ToCp437(testkit::RunResult::Row(r.snapshots[0], 5)).substr(9, 4),
            "\xDB"
            "B\xFE\xFE");
  // Index 9 is column 10. After End the cursor stands at column 12, on the first fill character.
  EXPECT_EQ(Utf8ToCp437(testkit::RunResult::Row(r.snapshots[1], 5)).substr(9, 4), "AB\xDB\xFE");
  // After the flash a blank, not the fill character, is left beyond the end of the text.
  EXPECT_EQ(Utf8ToCp437(testkit::RunResult::Row(r.final_screen, 5)).substr(9, 4), "AB \xFE");
  EXPECT_TRUE(r.snapshots[0].graphics);
}

}  // namespace
}  // namespace tv
