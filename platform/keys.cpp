#include "platform/keys.h"

#include <array>
#include <cctype>

namespace tv {
namespace {

using namespace std::string_view_literals;

constexpr std::array<KeyName, 25> kKeys = {{
    {"F1", "\0;"sv}, {"F2", "\0<"sv}, {"F3", "\0="sv}, {"F4", "\0>"sv}, {"F5", "\0?"sv},
    {"F6", "\0@"sv}, {"F7", "\0A"sv}, {"F8", "\0B"sv}, {"F9", "\0C"sv}, {"F10", "\0D"sv},
    {"Home", "\0G"sv}, {"Up", "\0H"sv}, {"PgUp", "\0I"sv}, {"Left", "\0K"sv}, {"Right", "\0M"sv},
    {"End", "\0O"sv}, {"Down", "\0P"sv}, {"PgDn", "\0Q"sv}, {"Ins", "\0R"sv}, {"Del", "\0S"sv},
    {"Enter", "\r"sv}, {"Esc", "\x1b"sv}, {"Bksp", "\b"sv}, {"Tab", "\t"sv}, {"Space", " "sv},
}};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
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

std::string KeyNameOf(std::string_view code) {
  for (const KeyName& k : kKeys)
    if (k.code == code && k.name != "Space") return "<" + std::string(k.name) + ">";
  return std::string(code);
}

}  // namespace tv
