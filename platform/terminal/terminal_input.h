// Terminal key decoding: what the terminal sends (characters, escape sequences, and keys the
// terminal library has already recognised) turned into the system's key codes of the key table.
// The input is a stream of units: a Unicode character, or a recognised key carried above the
// Unicode range (KeyUnit). Nothing here talks to the terminal, so the decoding is testable alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tv::terminal {

/// First unit value above the Unicode range; units from here on stand for named keys of the key
/// table (KeyTable()[unit - kKeyUnitBase]).
constexpr char32_t kKeyUnitBase = 0x110000;

/// The unit for a named key of the key table ("F1", "Home", "Bksp", ...), case-insensitive; 0 for a
/// name the table does not hold.
char32_t KeyUnit(std::string_view key_name);

/// Keys decoded from the front of an input stream.
struct DecodedInput {
  std::vector<std::string> keys;  ///< key codes as the programs receive them, in order
  std::size_t consumed = 0;       ///< units used; the rest is an escape sequence still arriving
};

/// Decodes terminal input into key codes.
///
/// - Enter (13, 10) gives 13, Backspace (8, 127) gives 8, Esc alone gives 27; other control bytes
///   pass through, except the zero byte, which is dropped (it would start an extended key).
/// - Esc followed by '1' .. '9', '0' (Alt+1 .. Alt+0) gives F1 .. F10, for terminals that keep F1
///   and F10 for themselves.
/// - Esc followed by an ASCII letter (Alt+letter, either case; not the 'O' that starts a sequence)
///   gives the zero byte and the letter key's PC scan code, as the key table's Alt+A .. Alt+Z.
/// - Escape sequences the terminal library did not recognise (CSI "Esc [" and SS3 "Esc O") are
///   decoded for the cursor keys, Home, End, Ins, Del, PgUp, PgDn and F1 .. F10, modifiers ignored;
///   other complete sequences are dropped.
/// - Esc followed by any other character gives 27 and then that character.
/// - Characters beyond ASCII give their PC character-set byte, or nothing where the set has none.
///
/// When `complete` is false and the stream ends inside an escape sequence (a lone Esc included),
/// decoding stops before it so that the caller can wait briefly for the rest; when true, what has
/// arrived is decoded as it stands (a lone Esc is the Esc key).
DecodedInput DecodeTerminalInput(std::u32string_view input, bool complete);

}  // namespace tv::terminal
