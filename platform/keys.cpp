/*
 * Translates between key names and the byte codes programs receive, by scanning one constant table
 * in order. Lookup by name ignores case, while lookup by code compares exact bytes. Nothing here
 * changes after compilation, so the functions need no set-up and no order of calls.
 */
#include "platform/keys.h"

#include <array>
#include <cctype>

namespace tv {
namespace {

using namespace std::string_view_literals;

// The two-byte code of the extended key with code letter L, kept for the table's string views.
template <char L>
constexpr char kExtended[2] = {'\0', L};

template <char L>
constexpr std::string_view Extended() {
  // The length is given explicitly because the code starts with a zero byte: a view built from the
  // pointer alone would stop there and be empty.
  return {kExtended<L>, 2};
}

namespace cl = code_letter;

// The count must equal the number of rows. Too small fails to compile; too large leaves rows with
// empty name and code, which an empty string would then match.
constexpr std::array<KeyName, 51> kKeys = {{
    {"F1", Extended<cl::kF1>()},
    {"F2", Extended<cl::kF2>()},
    {"F3", Extended<cl::kF3>()},
    {"F4", Extended<cl::kF4>()},
    {"F5", Extended<cl::kF5>()},
    {"F6", Extended<cl::kF6>()},
    {"F7", Extended<cl::kF7>()},
    {"F8", Extended<cl::kF8>()},
    {"F9", Extended<cl::kF9>()},
    {"F10", Extended<cl::kF10>()},
    {"Home", Extended<cl::kHome>()},
    {"Up", Extended<cl::kUp>()},
    {"PgUp", Extended<cl::kPgUp>()},
    {"Left", Extended<cl::kLeft>()},
    {"Right", Extended<cl::kRight>()},
    {"End", Extended<cl::kEnd>()},
    {"Down", Extended<cl::kDown>()},
    {"PgDn", Extended<cl::kPgDn>()},
    {"Ins", Extended<cl::kIns>()},
    {"Del", Extended<cl::kDel>()},
    {"Enter", "\r"sv},
    {"Esc", "\x1b"sv},
    {"Bksp", "\b"sv},
    {"Tab", "\t"sv},
    {"Space", " "sv},
    // Alt with a letter: the zero byte and the letter key's PC scan code.
    {"Alt+A", Extended<30>()},
    {"Alt+B", Extended<48>()},
    {"Alt+C", Extended<46>()},
    {"Alt+D", Extended<32>()},
    {"Alt+E", Extended<18>()},
    {"Alt+F", Extended<33>()},
    {"Alt+G", Extended<34>()},
    {"Alt+H", Extended<35>()},
    {"Alt+I", Extended<23>()},
    {"Alt+J", Extended<36>()},
    {"Alt+K", Extended<37>()},
    {"Alt+L", Extended<38>()},
    {"Alt+M", Extended<50>()},
    {"Alt+N", Extended<49>()},
    {"Alt+O", Extended<24>()},
    {"Alt+P", Extended<25>()},
    {"Alt+Q", Extended<16>()},
    {"Alt+R", Extended<19>()},
    {"Alt+S", Extended<31>()},
    {"Alt+T", Extended<20>()},
    {"Alt+U", Extended<22>()},
    {"Alt+V", Extended<47>()},
    {"Alt+W", Extended<17>()},
    {"Alt+X", Extended<45>()},
    {"Alt+Y", Extended<21>()},
    {"Alt+Z", Extended<44>()},
}};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The unsigned char casts matter: std::tolower is undefined for negative values other than EOF,
  // which a plain char above 127 can become.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::span<const KeyName> KeyTable() { return kKeys; }

std::optional<std::string> KeyCode(std::string_view name) {
  for (const KeyName& k : kKeys)
    if (SameName(k.name, name)) return std::string(k.code);
  return std::nullopt;
}

std::string CodeLetters(std::initializer_list<std::string_view> extended_keys) {
  std::string letters;
  // Order and repeats are kept, and one-byte keys drop out: F2, Enter, PgDn gives "<Q".
  for (std::string_view k : extended_keys)
    if (char c = CodeLetterOf(k); c != '\0') letters += c;
  return letters;
}

std::string KeyNameOf(std::string_view code) {
  // Space is passed over so that it comes back as a plain blank, whereas "\r" becomes "<Enter>".
  for (const KeyName& k : kKeys)
    if (k.code == code && k.name != "Space") return "<" + std::string(k.name) + ">";
  // Two-byte codes absent from the table also end here, returned with their zero byte.
  return std::string(code);
}

}  // namespace tv
