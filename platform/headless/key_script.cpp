/*
 * Turns script text into an ordered list of key and snapshot steps. One pass walks the characters:
 * plain ones become keys, line ends are dropped, and an opening bracket starts a token that runs
 * to the next closing one. A bad token throws, so no partial list comes back.
 */
#include "platform/headless/key_script.h"

#include <stdexcept>

#include "platform/keys.h"

namespace tv {

std::vector<ScriptItem> ParseKeyScript(std::string_view script) {
  std::vector<ScriptItem> items;
  // Set by the ahead token and cleared by the next key, not by a snapshot step in between, which
  // leaves it waiting for the key that follows.
  bool ahead = false;
  auto add_key = [&](std::string code) {
    items.push_back(ScriptItem{ScriptItem::Kind::kKey, std::move(code), ahead});
    ahead = false;
  };
  for (std::size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (c == '\n' || c == '\r') continue;
    if (c != '<') {
      add_key(std::string(1, c));
      continue;
    }
    if (i + 1 < script.size() && script[i + 1] == '<') {
      add_key("<");
      ++i;
      continue;
    }
    std::size_t close = script.find('>', i + 1);
    if (close == std::string_view::npos)
      throw std::invalid_argument("key script: unclosed '<' at offset " + std::to_string(i));
    std::string_view token = script.substr(i + 1, close - i - 1);
    std::size_t at = i;
    i = close;
    if (!token.empty() && token[0] == '#') continue;
    if (token == "snap") {
      items.push_back(ScriptItem{ScriptItem::Kind::kSnap, "", false});
      continue;
    }
    if (token == "ahead") {
      ahead = true;
      continue;
    }
    if (token.substr(0, 5) == "byte:") {
      std::string digits(token.substr(5));
      std::size_t used = 0;
      int value = -1;
      try {
        value = std::stoi(digits, &used);
      } catch (const std::exception&) {
        // Not a number: refused just below, with the offset.
      }
      // stoi stops at the first non-digit, so "12x" gives 12 with used 2 of 3 and is refused; a
      // failed parse leaves value at -1.
      if (used != digits.size() || value < 0 || value > 255)
        throw std::invalid_argument("key script: bad byte at offset " + std::to_string(at));
      add_key(std::string(1, static_cast<char>(value)));
      continue;
    }
    std::optional<std::string> code = KeyCode(token);
    if (!code)
      throw std::invalid_argument("key script: unknown key <" + std::string(token) +
                                  "> at offset " + std::to_string(at));
    add_key(*code);
  }
  return items;
}

}  // namespace tv
