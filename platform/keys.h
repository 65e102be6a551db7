// The keys of the system: ordinary keys are one byte; extended keys are a zero byte followed by a
// code letter. This table is the only place that names them: the terminal key translator and the
// key-script parser both use it.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tv {

/// One named key and its code as the programs receive it.
struct KeyName {
  std::string_view name;  ///< as written in key scripts, without the angle brackets
  std::string_view code;  ///< one byte, or "\0" + code letter
};

/// Every named key: F1..F10, Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del, Enter, Esc,
/// Bksp, Tab, Space, and Alt+A..Alt+Z (the zero byte and the letter's PC scan code: Q..P 16..25,
/// A..L 30..38, Z..M 44..50).
std::span<const KeyName> KeyTable();

/// The code of a named key ("F2" -> "\0<"), case-insensitive; nullopt for an unknown name.
std::optional<std::string> KeyCode(std::string_view name);

/// The name of a key code, or the code itself for a printable one-byte key.
std::string KeyNameOf(std::string_view code);

/// The code letters of the extended keys: the second byte of their two-byte code. The key table
/// and the named keys below are built from these; nothing else writes a code letter.
namespace code_letter {
constexpr char kF1 = ';';
constexpr char kF2 = '<';
constexpr char kF3 = '=';
constexpr char kF4 = '>';
constexpr char kF5 = '?';
constexpr char kF6 = '@';
constexpr char kF7 = 'A';
constexpr char kF8 = 'B';
constexpr char kF9 = 'C';
constexpr char kF10 = 'D';
constexpr char kHome = 'G';
constexpr char kUp = 'H';
constexpr char kPgUp = 'I';
constexpr char kLeft = 'K';
constexpr char kRight = 'M';
constexpr char kEnd = 'O';
constexpr char kDown = 'P';
constexpr char kPgDn = 'Q';
constexpr char kIns = 'R';
constexpr char kDel = 'S';
}  // namespace code_letter

/// The two-byte code of an extended key with this code letter.
inline std::string ExtendedKey(char code_letter) { return std::string(1, '\0') + code_letter; }

/// The code letter of an extended key ("\0<" -> '<'); 0 for a one-byte key or no key.
inline char CodeLetterOf(std::string_view key) {
  return key.size() == 2 && key[0] == '\0' ? key[1] : '\0';
}

/// The string of code letters of a set of extended keys, as routines take their exit keys
/// (CodeLetters({key::kF2, key::kPgDn}) == "<Q").
std::string CodeLetters(std::initializer_list<std::string_view> extended_keys);

/// Named constants for the keys the programs test.
namespace key {
inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";
inline const std::string kBackspace = "\b";
inline const std::string kF1 = ExtendedKey(code_letter::kF1);
inline const std::string kF2 = ExtendedKey(code_letter::kF2);
inline const std::string kF3 = ExtendedKey(code_letter::kF3);
inline const std::string kF4 = ExtendedKey(code_letter::kF4);
inline const std::string kF5 = ExtendedKey(code_letter::kF5);
inline const std::string kF6 = ExtendedKey(code_letter::kF6);
inline const std::string kF7 = ExtendedKey(code_letter::kF7);
inline const std::string kF8 = ExtendedKey(code_letter::kF8);
inline const std::string kF9 = ExtendedKey(code_letter::kF9);
inline const std::string kF10 = ExtendedKey(code_letter::kF10);
inline const std::string kHome = ExtendedKey(code_letter::kHome);
inline const std::string kUp = ExtendedKey(code_letter::kUp);
inline const std::string kPgUp = ExtendedKey(code_letter::kPgUp);
inline const std::string kLeft = ExtendedKey(code_letter::kLeft);
inline const std::string kRight = ExtendedKey(code_letter::kRight);
inline const std::string kEnd = ExtendedKey(code_letter::kEnd);
inline const std::string kDown = ExtendedKey(code_letter::kDown);
inline const std::string kPgDn = ExtendedKey(code_letter::kPgDn);
inline const std::string kIns = ExtendedKey(code_letter::kIns);
inline const std::string kDel = ExtendedKey(code_letter::kDel);
}  // namespace key

}  // namespace tv
