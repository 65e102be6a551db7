// Key scripts of the headless mode. A script is text: every character is typed as it stands, except
// that line ends are ignored (so a script may be spread over lines) and "<" starts a token:
//   <Enter> <Esc> <Bksp> <Tab> <Space> <F1> ... <F10> <Home> <End> <Up> <Down> <Left> <Right>
//   <PgUp> <PgDn> <Ins> <Del>     a named key of the key table (names are case-insensitive)
//   <<                            a literal "<"
//   <byte:N>                      the one-byte key N (0..255)
//   <snap>                        write a snapshot of the screen when the script reaches it
//   <ahead>                       the next key is already waiting in the type-ahead buffer: a plain
//                                 poll sees it, and emptying the buffer drops it
//   <# any text>                  a comment
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tv {

/// One step of a key script.
struct ScriptItem {
  enum class Kind { kKey, kSnap };
  Kind kind = Kind::kKey;
  std::string key;     ///< the key's code: one byte or "\0" + code letter
  bool ahead = false;  ///< already waiting in the type-ahead buffer
  bool operator==(const ScriptItem&) const = default;
};

/// Parses a key script; throws std::invalid_argument naming the offset of a bad token.
std::vector<ScriptItem> ParseKeyScript(std::string_view script);

}  // namespace tv
