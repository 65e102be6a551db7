// Terminal key decoding: a small state machine over the input units, with one table of the escape
// sequences that terminals send for the system's extended keys.
#include "platform/terminal/terminal_input.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace tv::terminal {

namespace {

constexpr char32_t kEscUnit = 0x1B;

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string CodeOf(std::string_view key_name) { return KeyCode(key_name).value_or(""); }

// The final byte of a CSI sequence without a number, or of an SS3 sequence, and its key.
struct FinalKey {
  char32_t final_byte;
  std::string_view key_name;
};
// clang-format off
constexpr FinalKey kFinalKeys[] = {
    {'A', "Up"},   {'B', "Down"}, {'C', "Right"}, {'D', "Left"}, {'H', "Home"},
    {'F', "End"},  {'P', "F1"},   {'Q', "F2"},    {'R', "F3"},   {'S', "F4"},
    {'M', "Enter"},
};
// clang-format on

// The number of a "CSI n ~" sequence and its key (the VT220 and xterm numbering).
struct TildeKey {
  int number;
  std::string_view key_name;
};
// clang-format off
constexpr TildeKey kTildeKeys[] = {
    {1, "Home"},  {2, "Ins"},   {3, "Del"},   {4, "End"},   {5, "PgUp"},  {6, "PgDn"},
    {7, "Home"},  {8, "End"},   {11, "F1"},   {12, "F2"},   {13, "F3"},   {14, "F4"},
    {15, "F5"},   {17, "F6"},   {18, "F7"},   {19, "F8"},   {20, "F9"},   {21, "F10"},
};
// clang-format on

// The key of a complete escape sequence: introducer '[' or 'O', its parameter text and final
// byte; "" for a sequence that stands for no key of the system.
std::string SequenceKey(char32_t introducer, std::u32string_view params, char32_t final_byte) {
  if (final_byte == '~' && introducer == '[') {
    int number = 0;
    for (char32_t c : params) {
      if (c < '0' || c > '9') break;  // ";modifier" follows the key number
      number = number * 10 + static_cast<int>(c - '0');
      if (number > 1000) return "";
    }
    for (const TildeKey& k : kTildeKeys) {
      if (k.number == number) return CodeOf(k.key_name);
    }
    return "";
  }
  for (const FinalKey& k : kFinalKeys) {
    if (k.final_byte == final_byte) return CodeOf(k.key_name);
  }
  return "";
}

// The key code of one plain character unit; "" when it gives no key.
std::string CharacterKey(char32_t unit) {
  if (unit >= kKeyUnitBase) {
    const auto table = KeyTable();
    const std::size_t index = unit - kKeyUnitBase;
    return index < table.size() ? std::string(table[index].code) : "";
  }
  if (unit == 0) return "";
  if (unit == '\r' || unit == '\n') return key::kEnter;
  if (unit == 0x7F || unit == 0x08) return key::kBackspace;
  if (unit < 0x80) return std::string(1, static_cast<char>(unit));
  const std::uint8_t pc = UnicodeToCp437(unit);
  if (pc == '?' || pc == 0) return "";
  return std::string(1, static_cast<char>(pc));
}

bool IsAltDigit(char32_t unit) { return unit >= '0' && unit <= '9'; }

std::string AltDigitKey(char32_t digit) {
  const int n = digit == '0' ? 10 : static_cast<int>(digit - '0');
  return CodeOf("F" + std::to_string(n));
}

// Alt with a letter, through the key table: the zero byte and the letter key's scan code.
std::string AltLetterKey(char32_t letter) {
  return CodeOf(std::string("Alt+") + static_cast<char>(std::toupper(static_cast<int>(letter))));
}

// An escape sequence at the front of the input: how many units it takes and the keys it gives.
struct Sequence {
  std::size_t length;
  std::vector<std::string> keys;
};

// Reads the escape sequence at the front of `in` (which starts with Esc); nullopt while more
// units are needed to tell what it is.
std::optional<Sequence> ReadEscape(std::u32string_view in, bool complete) {
  if (in.size() < 2) {
    if (!complete) return std::nullopt;
    return Sequence{1, {key::kEsc}};
  }
  const char32_t second = in[1];
  if (IsAltDigit(second)) return Sequence{2, {AltDigitKey(second)}};
  // Esc with an ASCII letter other than the 'O' of a sequence is Alt with that letter.
  const bool letter = (second >= 'a' && second <= 'z') || (second >= 'A' && second <= 'Z');
  if (letter && second != 'O') return Sequence{2, {AltLetterKey(second)}};
  if (second == '[' || second == 'O') {
    // CSI: parameter bytes 0x30..0x3F, intermediate bytes 0x20..0x2F, a final byte 0x40..0x7E.
    // SS3: one final byte (some terminals put a modifier number before it).
    std::size_t i = 2;
    while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x3F) ++i;
    if (i == in.size()) {
      if (!complete) return std::nullopt;
      // Broken off: Esc, and what followed it is decoded as typed.
      return Sequence{1, {key::kEsc}};
    }
    const char32_t final_byte = in[i];
    if (final_byte < 0x40 || final_byte > 0x7E) {
      // Not a sequence after all: Esc, and the rest is decoded as typed.
      return Sequence{1, {key::kEsc}};
    }
    std::string k = SequenceKey(second, in.substr(2, i - 2), final_byte);
    Sequence seq{i + 1, {}};
    if (!k.empty()) seq.keys.push_back(std::move(k));
    return seq;
  }
  // Esc with any other unit (a second Esc included): the Esc key on its own; the next unit is
  // decoded afresh.
  return Sequence{1, {key::kEsc}};
}

}  // namespace

char32_t KeyUnit(std::string_view key_name) {
  const auto table = KeyTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (SameName(table[i].name, key_name)) return kKeyUnitBase + static_cast<char32_t>(i);
  }
  return 0;
}

DecodedInput DecodeTerminalInput(std::u32string_view input, bool complete) {
  DecodedInput out;
  std::size_t pos = 0;
  while (pos < input.size()) {
    if (input[pos] == kEscUnit) {
      std::optional<Sequence> seq = ReadEscape(input.substr(pos), complete);
      if (!seq) break;
      for (std::string& k : seq->keys) out.keys.push_back(std::move(k));
      pos += seq->length;
      continue;
    }
    std::string k = CharacterKey(input[pos]);
    if (!k.empty()) out.keys.push_back(std::move(k));
    ++pos;
  }
  out.consumed = pos;
  return out;
}

}  // namespace tv::terminal
