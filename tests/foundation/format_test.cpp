// Tests of the shared number and text helpers: integer conversion, the number style, output
// templates, lenient number reading and comma-separated items.

#include "foundation/format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/system_error.h"

namespace tv {
namespace {

// The value standing for a missing reading. Number style shows it as 5E-10, while template fields
// round it to zero.
constexpr float kNoValue = 5.0E-10f;

// Expects the call to raise the platform's overflow error.
template <typename F>
void ExpectOverflow(F&& call, const std::string& what) {
  try {
    call();
    // Reached only if the call returned normally. An exception of another type is not caught here
    // and fails the test through the framework, and a SystemError with another number fails the
    // check below.
    ADD_FAILURE() << what << ": no error raised";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.number(), err::kOverflow) << what;
  }
}

// ---- Conversion to integers (halves to even) ----

struct IntCase {
  double value;
  // An int is wide enough for both conversions, so one table can test ToInt16 and ToInt32 side by
  // side.
  int expected;
};

TEST(FormatToInt, HalvesGoToTheEvenNeighbour) {
  // clang-format off
  const IntCase cases[] = {
      {12.5, 12},      {13.5, 14},      {-2.5, -2},     {-3.5, -4},         {0.5, 0},
      {1.5, 2},        {-0.5, 0},       {2.4999, 2},    {2.5001, 3},        {-7.6, -8},
      {0.49999999999999994, 0},         {32767.4, 32767}, {-32768.5, -32768}, {0.0, 0},
  };
  // clang-format on
  for (const IntCase& c : cases) {
    EXPECT_EQ(ToInt16(c.value), c.expected) << c.value;
    EXPECT_EQ(ToInt32(c.value), c.expected) << c.value;
  }
  EXPECT_EQ(ToInt32(2147483647.4), 2147483647);
  EXPECT_EQ(ToInt32(-2147483648.5), std::numeric_limits<std::int32_t>::min());
  // Also beyond 16 bits, which shows that the 32-bit conversion does not pass through the smaller
  // type; the half goes down because 100000 is even.
  EXPECT_EQ(ToInt32(100000.5), 100000);
}

TEST(FormatToInt, OutOfRangeOrNaNRaisesOverflow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The nearest failures on each side: 32767.5 goes to the even 32768, one too many, and -32768.6
  // goes to -32769. NaN and the infinities must raise the same error, not yield some integer.
  for (double v : {32767.5, 32768.0, -32768.6, -40000.0, nan, inf, -inf}) {
    ExpectOverflow([v] { ToInt16(v); }, "ToInt16(" + std::to_string(v) + ")");
  }
  // As in the 16-bit case, 2147483647.5 is a half whose even neighbour, 2147483648, no longer
  // fits.
  for (double v : {2147483647.5, -2147483648.6, 1e10, nan, inf, -inf}) {
    ExpectOverflow([v] { ToInt32(v); }, "ToInt32(" + std::to_string(v) + ")");
  }
}

// ---- Number style ----

struct StyleCase {
  double value;
  // Includes the first position, a blank or a minus sign, and the blank that follows the number;
  // both belong to the style.
  const char* expected;
};

TEST(FormatNumberStyle, PlainWhileSevenDigitsSufficeOtherwiseExponent) {
  // clang-format off
  const StyleCase cases[] = {
      {5E-10, " 5E-10 "},
      {1.5E+07, " 1.5E+07 "},
      {.25, " .25 "},
      {-0.25, "-.25 "},
      {12, " 12 "},
      {0, " 0 "},
      {-0.0, " 0 "},
      {100, " 100 "},
      {-3, "-3 "},
      {1234567, " 1234567 "},
      {9999999, " 9999999 "},
      {-9999999, "-9999999 "},
      {10000000, " 1E+07 "},
      {12345678, " 1.234568E+07 "},
      {9999999.6, " 1E+07 "},
      {123.456789, " 123.4568 "},
      {1.0 / 3.0, " .3333333 "},
      {2.0 / 3.0, " .6666667 "},
      {0.01, " .01 "},
      {0.0000001, " .0000001 "},
      {0.00000015, " 1.5E-07 "},
      {1.0 / 300.0, " 3.333333E-03 "},
      {0.1 + 0.2, " .3 "},
      {-1e100, "-1E+100 "},
      {2.5e-5, " .000025 "},
      {1.0000004, " 1 "},
      {1.0000005, " 1.000001 "},
      // Exact halves at the eighth digit go away from zero.
      {10000005, " 1.000001E+07 "},
      {12345665, " 1.234567E+07 "},
      {-12345665, "-1.234567E+07 "},
      {2.0000005, " 2.000001 "},  // the double lies just above the half
  };
  // clang-format on
  for (const StyleCase& c : cases) EXPECT_EQ(NumberStyle(c.value), c.expected) << c.value;
}

TEST(FormatNumberStyle, SingleValuesUseTheirSevenDigits) {
  EXPECT_EQ(NumberStyle(0.1f), " .1 ");
  EXPECT_EQ(NumberStyle(2.675f), " 2.675 ");
  EXPECT_EQ(NumberStyle(kNoValue), " 5E-10 ");
  EXPECT_EQ(NumberStyle(3.14159265f), " 3.141593 ");
  // 16777216 is exact as a single, but has eight digits. It therefore takes the exponent form and
  // is rounded to seven.
  EXPECT_EQ(NumberStyle(16777216.0f), " 1.677722E+07 ");
  EXPECT_EQ(NumberStyle(-12.75f), "-12.75 ");
  // A single passed as a double gives the same text.
  EXPECT_EQ(NumberStyle(static_cast<double>(0.1f)), " .1 ");
}

// A single whose shortest text has 8 digits is written from its exact binary value, rounded once:
// the shortest text's final 5 says nothing about which side of the half the value lies.
TEST(FormatNumberStyle, EightDigitSinglesRoundTheirExactValueOnce) {
  // clang-format off
  struct SingleCase {
    float value;
    const char* expected;  // the exact value in the comment
  } cases[] = {
      {4719.3335f, " 4719.333 "},        // 4719.33349609375
      {-4719.3335f, "-4719.333 "},       // -4719.33349609375
      {2.0000005f, " 2 "},               // 2.000000476837158...
      {123.45675f, " 123.4567 "},        // 123.45674896240234375
      {0.12345675f, " .1234567 "},       // .12345674633979797...
      {0.00012345675f, " 1.234567E-04 "},  // .00012345674622338...
      {1.2345675f, " 1.234568 "},        // 1.23456752300262451...
      {12.345675f, " 12.34568 "},        // 12.34567546844482421875
      {10000005.0f, " 1.000001E+07 "},   // exactly 10000005, a half
      {12345665.0f, " 1.234567E+07 "},   // exactly 12345665, a half
  };
  // clang-format on
  for (const SingleCase& c : cases) EXPECT_EQ(NumberStyle(c.value), c.expected) << c.expected;
}

// The digits of the number style for singles across their whole range, against the rule worked
// out here from the single's exact decimal value (at most 150 digits after the first): its
// shortest text when that has at most 7 digits, otherwise the exact value rounded once to 7
// digits with halves away from zero. The text is compared by the value it reads back as.
TEST(FormatNumberStyle, SinglesAcrossTheirRangeFollowTheSevenDigitRule) {
  auto expected_value = [](float f) {
    char shortest[64];
    const char* end =
        std::to_chars(shortest, shortest + sizeof shortest, f, std::chars_format::scientific).ptr;
    const std::string s(static_cast<const char*>(shortest), end);
    const std::size_t e = s.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
      if (s[i] >= '0' && s[i] <= '9') digits += s[i];
    if (digits.size() <= 7) return std::strtod(s.c_str(), nullptr);
    char exact[256];
    end = std::to_chars(exact, exact + sizeof exact, static_cast<double>(f),
                        std::chars_format::scientific, 150)
              .ptr;
    const std::string x(static_cast<const char*>(exact), end);
    const std::size_t xe = x.find('e');
    std::string all;
    for (std::size_t i = 0; i < xe; ++i)
      if (x[i] >= '0' && x[i] <= '9') all += x[i];
    int exponent = std::atoi(x.c_str() + xe + 1);
    long kept = std::stol(all.substr(0, 7));
    if (all[7] >= '5') ++kept;  // the digits beyond the seventh are at least the half
    std::string text = std::to_string(kept) + "e" + std::to_string(exponent - 6);
    if (f < 0) text = "-" + text;
    return std::strtod(text.c_str(), nullptr);
  };
  std::mt19937 random(19910315);
  for (int i = 0; i < 200000; ++i) {
    std::uint32_t bits = static_cast<std::uint32_t>(random());
    // Exponents of the singles from about 1E-30 to 1E+30, where the digits have any length.
    bits = (bits & 0x807FFFFFu) | ((27u + bits % 200u) << 23);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    const std::string text = NumberStyle(f);
    const double got = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(got, expected_value(f)) << text << " for the single with bits " << std::hex << bits;
  }
}

// The number text of a single read from a text, written from the text's own digits where they
// are the single's shortest, is the number text of that single: for texts of every length, with
// the point anywhere, exponents, signs, blanks and zeros around the digits, and texts the short
// way does not take (too many digits or decimals, other characters).
TEST(FormatNumberStyle, SingleTextFromItsSourceDigitsIsTheSinglesText) {
  auto check = [](const std::string& text) {
    const double v = ReadNumber(text);
    if (!(std::fabs(v) <= std::numeric_limits<float>::max())) return;
    const float f = static_cast<float>(v);
    std::string got = "PA";
    AppendSingleNumberText(got, f, text);
    ASSERT_EQ(got, "PA" + NumberText(f)) << "[" << text << "]";
  };
  for (const char* text :
       {"10.913",    "11",      "-0",         "0.000",     "33554430", "33554428",   "16777217",
        "8388607.5", "0.1",     "1.00000005", "123456",    "1234567",  "0.00000001", "0.000000001",
        "999999",    "9999995", "1E15",       "1E16",      "1.5D3",    "2.5e-3",     " 7.25 ",
        "12.5x",     "+.5",     "-.000125",   "100000000", "4.2E+07",  "1e-8",       "1.23456e-3"})
    check(text);
  std::mt19937 random(20270102);
  const char* const letters[] = {"E", "e", "D", "d"};
  for (int i = 0; i < 300000; ++i) {
    std::string digits;
    for (int d = 0, count = 1 + static_cast<int>(random() % 9); d < count; ++d)
      digits += static_cast<char>('0' + random() % 10);
    std::string text =
        std::string(random() % 4 == 0 ? "00" : "") + digits + std::string(random() % 3, '0');
    const std::size_t point = random() % (text.size() + 1);
    if (random() % 4 != 0) text.insert(point, ".");
    if (random() % 3 == 0)
      text += std::string(letters[random() % 4]) + (random() % 2 ? "-" : "+") +
              std::to_string(random() % 20);
    if (random() % 2) text.insert(0, "-");
    if (random() % 8 == 0) text = " " + text + " ";
    check(text);
  }
}

TEST(FormatNumberStyle, TextFormKeepsSignPositionWithoutTrailingBlank) {
  // The leading blank stays because it is the place of the sign, so positive and negative numbers
  // of equal length line up.
  EXPECT_EQ(NumberText(12.0), " 12");
  EXPECT_EQ(NumberText(-0.25), "-.25");
  EXPECT_EQ(NumberText(0.1f), " .1");
  EXPECT_EQ(NumberText(5E-10), " 5E-10");
}

TEST(FormatNumberStyle, WholeNumbersAndReadBackAcrossMagnitudes) {
  for (int k = -1000; k <= 1000; ++k) {
    ASSERT_EQ(NumberStyle(static_cast<double>(k)), (k < 0 ? "" : " ") + std::to_string(k) + " ");
  }
  // The text reads back as the value to 7 significant digits, across the plain/exponent border.
  // clang-format off
  for (int e = -15; e <= 15; ++e) {
    for (double m : {1.0, 1.234567, 3.3333333, 9.9999994, 5.5}) {
      for (double sign : {1.0, -1.0}) {
        const double v = sign * m * std::pow(10.0, e);
        const std::string text = NumberText(v);
        EXPECT_NEAR(ReadNumber(text), v, std::fabs(v) * 6e-7) << text;
        EXPECT_LE(text.size(), 14u) << text;
      }
    }
  }
  // clang-format on
}

// The number style appended to a text writes the same digits after what stands there.
TEST(FormatNumberStyle, AppendedAfterTheTextAlreadyWritten) {
  for (const double v : {0.0, -0.5, 12345678.0, 5E-10, 4719.33349609375, 1.0 / 3.0, -1500.0,
                         std::numeric_limits<double>::infinity()}) {
    std::string line = "PA";
    AppendNumberStyle(line, v);
    AppendNumberText(line, v);
    EXPECT_EQ(line, "PA" + NumberStyle(v) + NumberText(v)) << v;
  }
}

// ---- Output templates ----

struct UsingCase {
  const char* pattern;
  // Values may be numbers or text, mixed in one list, and are taken by the fields from left to
  // right.
  std::vector<TemplateValue> values;
  std::string expected;
};

class FormatUsingTest : public ::testing::TestWithParam<UsingCase> {};

TEST_P(FormatUsingTest, WritesTheTemplate) {
  const UsingCase& c = GetParam();
  EXPECT_EQ(FormatUsing(c.pattern, c.values), c.expected) << "template \"" << c.pattern << "\"";
}

// A template parsed once writes the same every time it is used, appended after what stands in
// the text, and for one number without a list of values.
TEST_P(FormatUsingTest, ParsedTemplateWritesTheSameEveryTime) {
  const UsingCase& c = GetParam();
  const ParsedTemplate parsed(c.pattern);
  EXPECT_EQ(parsed.Format(c.values), c.expected) << "template \"" << c.pattern << "\"";
  std::string line = "PA";
  parsed.AppendTo(line, c.values);
  parsed.AppendTo(line, c.values);
  EXPECT_EQ(line, "PA" + c.expected + c.expected) << "template \"" << c.pattern << "\"";
  if (c.values.size() == 1 && std::holds_alternative<double>(c.values[0])) {
    EXPECT_EQ(parsed.Format(std::get<double>(c.values[0])), c.expected)
        << "template \"" << c.pattern << "\"";
  }
}

// FormatUsing keeps the templates it parsed last: many templates in turn, more than it keeps,
// each still writes its own text (none is taken for another of the same length).
TEST(FormatUsingTemplates, ManyTemplatesInTurnEachWriteTheirOwn) {
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 40; ++i) {
      const int k = round == 1 ? 39 - i : i;
      const std::string pattern =
          "T" + std::to_string(k % 10) + std::string(1 + k / 10, '#') + ".#";
      const std::string body = std::to_string(k) + ".5";
      const std::string expected =
          "T" + std::to_string(k % 10) + std::string(1 + k / 10 + 2 - body.size(), ' ') + body;
      ASSERT_EQ(FormatUsing(pattern, {k + 0.5}), expected) << pattern << " round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    NumberFields, FormatUsingTest,
    ::testing::Values(UsingCase{"###", {5.0}, "  5"}, UsingCase{"##.###", {1.5}, " 1.500"},
                      UsingCase{"##", {-5.0}, "-5"}, UsingCase{"##.#", {-1.234}, "-1.2"},
                      UsingCase{"#####", {12.0}, "   12"}, UsingCase{"###.", {5.0}, "  5."},
                      // A zero stands before the point when a position is free for it.
                      UsingCase{"##.##", {0.5}, " 0.50"}, UsingCase{"#.##", {-0.5}, "-.50"},
                      UsingCase{".##", {0.5}, ".50"}, UsingCase{"#", {0.3}, "0"},
                      // NoValue readings come out as zero.
                      UsingCase{"###.##", {static_cast<double>(kNoValue)}, "  0.00"},
                      UsingCase{"#####", {static_cast<double>(kNoValue)}, "    0"},
                      // A value that rounds to zero has no minus sign.
                      UsingCase{"##.##", {-0.001}, " 0.00"},
                      // Halves away from zero, on the value as written in decimal.
                      UsingCase{"##", {2.5}, " 3"}, UsingCase{"##", {-2.5}, "-3"},
                      UsingCase{"#.##", {2.675}, "2.68"},
                      UsingCase{"#.##", {static_cast<double>(2.675f)}, "2.68"},
                      UsingCase{"#.##", {static_cast<double>(1.005f)}, "1.01"},
                      UsingCase{"##.###", {1.0 / 3.0}, " 0.333"},
                      UsingCase{"##.#", {9.96}, "10.0"}));

INSTANTIATE_TEST_SUITE_P(
    Overflow, FormatUsingTest,
    ::testing::Values(UsingCase{"##", {123.0}, "%123"}, UsingCase{"##.#", {1234.5}, "%1234.5"},
                      UsingCase{"##.#", {1234.56}, "%1234.6"}, UsingCase{"#", {10.0}, "%10"},
                      UsingCase{"##", {-10.0}, "%-10"}, UsingCase{"#", {-1.0}, "%-1"},
                      UsingCase{"##.##", {99.996}, "%100.00"}, UsingCase{".##", {-0.5}, "%-0.50"},
                      UsingCase{
                          "TRANSFER DATA FOR CHAR #  ?", {12.0}, "TRANSFER DATA FOR CHAR %12  ?"},
                      UsingCase{"##", {std::numeric_limits<double>::quiet_NaN()}, "%NaN"},
                      UsingCase{"##", {-std::numeric_limits<double>::infinity()}, "%-Inf"}));

INSTANTIATE_TEST_SUITE_P(
    TextFields, FormatUsingTest,
    ::testing::Values(UsingCase{"\\  \\", {std::string("ABCDEF")}, "ABCD"},
                      UsingCase{"\\  \\", {std::string("AB")}, "AB  "},
                      UsingCase{"\\\\", {std::string("ABC")}, "AB"},
                      UsingCase{"&", {std::string("HELLO WORLD")}, "HELLO WORLD"},
                      UsingCase{"!", {std::string("TEXT")}, "T"},
                      UsingCase{"!", {std::string()}, " "},
                      UsingCase{"& TO &",
                                {std::string("01-02-1991"), std::string("03-04-1991")},
                                "01-02-1991 TO 03-04-1991"},
                      // A backslash without a closing one is an ordinary character.
                      UsingCase{"A\\ B", {}, "A\\ B"}, UsingCase{"\\", {std::string("X")}, "\\"}));

INSTANTIATE_TEST_SUITE_P(Literals, FormatUsingTest,
                         ::testing::Values(UsingCase{"_#", {}, "#"},
                                           UsingCase{"_#_&_!_\\_", {}, "#&!\\_"},
                                           UsingCase{"N_,#_,#", {7.0, 2.0}, "N,7,2"},
                                           UsingCase{"HELLO", {1.0}, "HELLO"},
                                           UsingCase{"", {1.0}, ""}));

INSTANTIATE_TEST_SUITE_P(
    SystemTemplates, FormatUsingTest,
    ::testing::Values(UsingCase{"STUDY NO. : ###", {12.0}, "STUDY NO. :  12"},
                      UsingCase{"CP. INDEX : ##.###", {1.33333}, "CP. INDEX :  1.333"},
                      UsingCase{"System error ## occured, ", {53.0}, "System error 53 occured, "},
                      UsingCase{"% < SPEC. : ##.##  ACT.", {2.5}, "% < SPEC. :  2.50  ACT."},
                      UsingCase{"### \\              \\  \\      \\",
                                {3.0, std::string("PART-1"), std::string("IDENTIFICATION")},
                                "  3 PART-1            IDENTIFI"},
                      UsingCase{"\\        \\:  \\        \\",
                                {std::string("OPERATOR"), std::string("J. SMITH")},
                                "OPERATOR  :  J. SMITH  "},
                      UsingCase{"# READINGS      N_,#_,#     FOR CHAR ##",
                                {5.0, 7.0, 2.0, 1.0},
                                "5 READINGS      N,7,2     FOR CHAR  1"},
                      UsingCase{"!##", {std::string("NUMERIC"), 7.0}, "N 7"},
                      UsingCase{"LB##.##&", {1.5, std::string("\x03")}, "LB 1.50\x03"},
                      // Two cell formats with a backslash and a blank between them.
                      UsingCase{"##.###\\ ##.###", {1.25, 1.75}, " 1.250\\  1.750"},
                      UsingCase{"NO. ##### TO NO. #####", {1.0, 25.0}, "NO.     1 TO NO.    25"}));

INSTANTIATE_TEST_SUITE_P(ValuesAndFields, FormatUsingTest,
                         ::testing::Values(
                             // More values than fields: the template starts again.
                             UsingCase{"## ", {1.0, 2.0, 3.0}, " 1  2  3 "},
                             UsingCase{"[#]", {1.0, 2.0}, "[1][2]"},
                             // Values run out: writing stops at the next field.
                             UsingCase{"A ## B ## C", {1.0}, "A  1 B "},
                             UsingCase{"STUDY NO. : ###", {}, "STUDY NO. : "},
                             // A value of the other kind is converted.
                             UsingCase{"###", {std::string(" 12")}, " 12"},
                             UsingCase{"&", {5.0}, " 5"}));

// ---- Reading numbers ----

struct ReadCase {
  const char* text;
  double expected;
};

TEST(FormatReadNumber, StopsAtTheFirstCharacterThatCannotContinue) {
  // clang-format off
  const ReadCase cases[] = {
      {" 12.5abc", 12.5}, {"abc", 0},       {"-.5", -0.5},    {"1E3", 1000},  {"+3", 3},
      {"1.2.3", 1.2},     {"", 0},          {"5E", 5},        {"5E+", 5},     {"5e-1", 0.5},
      {"1D2", 100},       {".", 0},         {"-", 0},         {"E5", 0},      {"12 34", 12},
      {"\t7", 7},         {"1,000", 1},     {"3.E2", 300},    {"0.000", 0},   {"  -12.5E-1x", -1.25},
      {"--5", 0},         {"1e-400", 0},    {"007", 7},       {"-0", 0},      {"2.5E+1.5", 25},
  };
  // clang-format on
  for (const ReadCase& c : cases) EXPECT_DOUBLE_EQ(ReadNumber(c.text), c.expected) << c.text;
}

TEST(FormatReadNumber, BeyondTheRangeOfRealsRaisesOverflow) {
  ExpectOverflow([] { ReadNumber("1E400"); }, "1E400");
  ExpectOverflow([] { ReadNumber("-9" + std::string(400, '9')); }, "400 nines");
  // Only the finished value is judged. The digits alone stand for 1E-401, which is too small for a
  // double, and the exponent alone is too large, but together they are 0.1.
  EXPECT_DOUBLE_EQ(ReadNumber("0." + std::string(400, '0') + "1E400"), 1e-1);
}

// TryReadNumber is empty exactly where ReadNumber overflows; text without a number, a number too
// small for a double and the largest doubles still give their values.
TEST(FormatReadNumber, TryReadNumberIsEmptyOnlyWhereReadNumberOverflows) {
  struct TryCase {
    std::string text;
    std::optional<double> expected;
  };
  // clang-format off
  const TryCase cases[] = {
      {"1E400", std::nullopt},
      {"-1D309", std::nullopt},
      {"-9" + std::string(400, '9'), std::nullopt},
      {"  2E999999 junk", std::nullopt},
      {"1.7976931348623157E308", 1.7976931348623157e308},
      {"-1.7976931348623157E308", -1.7976931348623157e308},
      {"1E-400", 0.0},
      {"0." + std::string(400, '0') + "1E400", 1e-1},
      {"ABC", 0.0},
      {"", 0.0},
      {"E400", 0.0},
      {"1E", 1.0},
      {" -12.5E-1x", -1.25},
  };
  // clang-format on
  for (const TryCase& c : cases) {
    const std::optional<double> got = TryReadNumber(c.text);
    const std::string what = c.text.substr(0, 30);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << what;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.expected) << what;
      EXPECT_DOUBLE_EQ(ReadNumber(c.text), *got) << what;
    } else {
      ExpectOverflow([&] { ReadNumber(c.text); }, what);
    }
  }
}

// Every reading is converted exactly: the double nearest the decimal value of its digits (the
// conversion of the C++ library, std::from_chars, is the reference), whether the value is taken
// by the short way for a handful of digits or by the library. The cases are the edges of the
// short way (15 and 16 digits, 2^53, powers of ten up to 10^22 and beyond) and numbers whose
// nearest double is hard to find (halfway between two doubles, just beside the half).
TEST(FormatReadNumber, EveryNumberIsTheNearestDouble) {
  const char* const cases[] = {
      "10.913",
      "0.1",
      "0.3",
      "2.675",
      "11.000",
      "0000123.4500",
      "98.7654321",
      "123456789012345",
      "999999999999999",
      "9007199254740993",
      "9007199254740992.5",
      "1234567890123456",
      "0.000000000000000000001",
      "1e22",
      "1e23",
      "8.5e22",
      "12345e-22",
      "12345e-23",
      "1.5e-22",
      "4.9406564584124654e-324",
      "2.2250738585072011e-308",
      "1.7976931348623157e308",
      "9.007199254740993e15",
      "0.1000000000000000055511151231257827",
      "3.4028235e38",
      "1.00000005960464477539062",
      "1.000000059604644775390625",
      "1.000000059604644775390624",
      "5e-324",
      "123.456e-5",
      "7.0e+3",
      "100000000000000000000000",
      "1.5d3",
  };
  for (const char* text : cases) {
    std::string reference(text);
    for (char& c : reference)
      if (c == 'd') c = 'e';
    double expected = 0;
    std::from_chars(reference.data(), reference.data() + reference.size(), expected);
    const double got = ReadNumber(text);
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
        << text << ": " << got << " not " << expected;
    EXPECT_EQ(ReadNumber(std::string("-") + text), -expected) << text;
  }
  // And numbers of 1 to 17 random digits with the point anywhere and an exponent or none.
  std::mt19937_64 random(20270102);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    const int digits = 1 + static_cast<int>(random() % 17);
    const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 3 == 0) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const double got = ReadNumber(text);
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
        << text << ": " << got << " not " << expected;
  }
}

// ---- Comma-separated items ----

struct SplitCase {
  const char* text;
  std::vector<std::string> expected;
};

TEST(FormatSplitItems, CommaRule) {
  // clang-format off
  const SplitCase cases[] = {
      {"A,B,C", {"A", "B", "C"}},
      {"  A  ,  B  ", {"A", "B"}},
      {"\"X, Y\",Z", {"X, Y", "Z"}},
      {" \"  padded  \" ", {"  padded  "}},
      {"\"Q\"  ,R", {"Q", "R"}},
      {"1,2\r\n3,4\r\n", {"1", "2", "3", "4"}},
      {"1\n2\n", {"1", "2"}},
      {"a\rb", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"", {}},
      {"\r\n", {""}},
      {"\"unterminated\nNEXT", {"unterminated", "NEXT"}},
      {"TABLE\r\n0,1\r\n\"EXCEL\"\r\n", {"TABLE", "0", "1", "EXCEL"}},
      {"C:\\TV\\DATA\\,C,M,\"ACME, INC.\"\r\n", {"C:\\TV\\DATA\\", "C", "M", "ACME, INC."}},
  };
  // clang-format on
  for (const SplitCase& c : cases) EXPECT_EQ(SplitItems(c.text), c.expected) << c.text;
}

// ---- Text helpers ----

TEST(FormatText, PadUpperTrim) {
  EXPECT_EQ(PadRight("ABC", 5), "ABC  ");
  // The width is exact, not a minimum: longer text loses its end, and width 0 gives an empty
  // string.
  EXPECT_EQ(PadRight("ABCDEF", 3), "ABC");
  EXPECT_EQ(PadRight("", 2, '*'), "**");
  EXPECT_EQ(PadRight("AB", 0), "");
  // Only the letters a to z change. The byte above the ASCII range passes through untouched, as do
  // digits and punctuation.
  EXPECT_EQ(ToUpper("abc-Xyz 1\x82"), "ABC-XYZ 1\x82");
  // Blanks inside the text are kept; only those at both ends go, and a text of nothing but blanks
  // becomes empty.
  EXPECT_EQ(Trim("  A B  "), "A B");
  EXPECT_EQ(Trim("    "), "");
  EXPECT_EQ(Trim(""), "");
}

}  // namespace
}  // namespace tv
