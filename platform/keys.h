// The keys of the system: ordinary keys are one byte; extended keys are a zero byte followed by a
// code letter. This table is the only place that names them: the terminal key translator and the
// key-script parser both use it.
#pragma once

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
/// Bksp, Tab, Space.
std::span<const KeyName> KeyTable();

/// The code of a named key ("F2" -> "\0<"), case-insensitive; nullopt for an unknown name.
std::optional<std::string> KeyCode(std::string_view name);

/// The name of a key code, or the code itself for a printable one-byte key.
std::string KeyNameOf(std::string_view code);

/// The two-byte code of an extended key with this code letter.
inline std::string ExtendedKey(char code_letter) { return std::string(1, '\0') + code_letter; }

/// Named constants for the keys the programs test.
namespace key {
inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";
inline const std::string kBackspace = "\b";
inline const std::string kF1 = ExtendedKey(';');
inline const std::string kF2 = ExtendedKey('<');
inline const std::string kF3 = ExtendedKey('=');
inline const std::string kF4 = ExtendedKey('>');
inline const std::string kF5 = ExtendedKey('?');
inline const std::string kF6 = ExtendedKey('@');
inline const std::string kF7 = ExtendedKey('A');
inline const std::string kF8 = ExtendedKey('B');
inline const std::string kF9 = ExtendedKey('C');
inline const std::string kF10 = ExtendedKey('D');
inline const std::string kHome = ExtendedKey('G');
inline const std::string kUp = ExtendedKey('H');
inline const std::string kPgUp = ExtendedKey('I');
inline const std::string kLeft = ExtendedKey('K');
inline const std::string kRight = ExtendedKey('M');
inline const std::string kEnd = ExtendedKey('O');
inline const std::string kDown = ExtendedKey('P');
inline const std::string kPgDn = ExtendedKey('Q');
inline const std::string kIns = ExtendedKey('R');
inline const std::string kDel = ExtendedKey('S');
}  // namespace key

}  // namespace tv
