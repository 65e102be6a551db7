// Key scripts are outside input of the headless mode: parsing never crashes, and what it accepts
// delivers every key through the keyboard without reading past the script.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string script(reinterpret_cast<const char*>(data), size);
  std::vector<tv::ScriptItem> items;
  try {
    items = tv::ParseKeyScript(script);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  tv::Screen screen;
  tv::SnapshotWriter snaps(screen, "");
  tv::ScriptKeyboard keyboard(items, snaps);
  std::size_t keys = 0;
  for (const tv::ScriptItem& i : items)
    if (i.kind == tv::ScriptItem::Kind::kKey) ++keys;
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
  return 0;
}
