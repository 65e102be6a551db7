// Key scripts are outside input of the headless mode: parsing never crashes, and what it accepts
// delivers every key through the keyboard without reading past the script. Snapshots are only
// counted, never made: a wait that finds no key ready and every <snap> ask for one.
// max_len: 4096
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/headless/headless.h"
#include "platform/headless/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string script(reinterpret_cast<const char*>(data), size);
  std::vector<tv::ScriptItem> items;
  try {
    items = tv::ParseKeyScript(script);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  std::size_t snapshots = 0;
  tv::ScriptKeyboard keyboard(items, [&snapshots] { ++snapshots; });
  std::size_t keys = 0, typed = 0, snap_tokens = 0;
  for (const tv::ScriptItem& i : items) {
    if (i.kind == tv::ScriptItem::Kind::kKey) ++keys;
    if (i.kind == tv::ScriptItem::Kind::kKey && !i.ahead) ++typed;
    if (i.kind == tv::ScriptItem::Kind::kSnap) ++snap_tokens;
  }
  std::size_t got = 0;
  try {
    for (;;) {
      keyboard.WaitForKey(0);
      std::string k = keyboard.Poll();
      if (k.empty() || k.size() > 2) __builtin_trap();
      ++got;
    }
  } catch (const tv::ScriptEnded&) {
  }
  if (got != keys) __builtin_trap();
  // One snapshot per <snap>, per typed key (its wait found none ready) and at the script's end.
  if (snapshots != snap_tokens + typed + 1) __builtin_trap();
  return 0;
}
