// What the terminal sends is outside input: decoding never crashes, every key it gives is a key
// code the programs know (one non-zero byte, or a zero byte and a code letter of the key table),
// decoding a complete input uses all of it, and decoding in two parts (waiting for a sequence that
// is still arriving) gives the same keys as decoding at once.
// max_len: 256
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/terminal/terminal_input.h"

namespace {

bool KnownKey(const std::string& k) {
  if (k.size() == 1) return k[0] != '\0';
  if (k.size() != 2 || k[0] != '\0') return false;
  for (const tv::KeyName& named : tv::KeyTable())
    if (named.code == k) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Bytes below 0x80 are themselves; 0xE0 and up stand for keys the terminal library recognised
  // (some beyond the table); the rest for characters beyond ASCII.
  std::u32string input;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b < 0x80) {
      input.push_back(b);
    } else if (b >= 0xE0) {
      input.push_back(tv::terminal::kKeyUnitBase + (b - 0xE0));
    } else {
      input.push_back(0xA0 + static_cast<char32_t>(b) * 67);
    }
  }
  const tv::terminal::DecodedInput whole = tv::terminal::DecodeTerminalInput(input, true);
  if (whole.consumed != input.size()) __builtin_trap();
  for (const std::string& k : whole.keys)
    if (!KnownKey(k)) __builtin_trap();

  const tv::terminal::DecodedInput first = tv::terminal::DecodeTerminalInput(input, false);
  if (first.consumed > input.size()) __builtin_trap();
  const tv::terminal::DecodedInput rest =
      tv::terminal::DecodeTerminalInput(std::u32string_view(input).substr(first.consumed), true);
  std::vector<std::string> joined = first.keys;
  joined.insert(joined.end(), rest.keys.begin(), rest.keys.end());
  if (joined != whole.keys) __builtin_trap();
  return 0;
}
