/*
 * Keeps the platform settings as a map from key name to text and interprets a value only when it
 * is read. Load fills the map from platform.conf first and from the environment second, so a
 * variable wins over the file. Table fallbacks are applied at lookup and not stored, which keeps
 * an unset key distinct from one set to an empty value. The key table doubles as an array indexed
 * by Setting, so its row order and the enum must change together.
 */
#include "platform/settings.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/io.h"
#include "platform/system_error.h"

namespace tv {
namespace {

constexpr std::array kKeys = {
    SettingKey{Setting::kWorkDir, "work_dir", "", false},
    SettingKey{Setting::kHeadless, "headless", "", true},
    SettingKey{Setting::kKeys, "keys", "", true},
    SettingKey{Setting::kKeyText, "key_text", "", true},
    SettingKey{Setting::kSnapshots, "snapshots", "snapshots", true},
    SettingKey{Setting::kSnapshotOnPresent, "snapshot_on_present", "", true},
    SettingKey{Setting::kRecordStarts, "record_starts", "", true},
    SettingKey{Setting::kRecordMissingOk, "record_missing_ok", "", true},
    SettingKey{Setting::kDate, "date", "", true},
    SettingKey{Setting::kPrinterDir, "printer_dir", "PRINT", true},
    SettingKey{Setting::kPrinterCommand, "printer_command", "", true},
    SettingKey{Setting::kPaper, "paper", "a4", true},
    SettingKey{Setting::kSerialDevice, "serial_device", "/dev/ttyS0", true},
    SettingKey{Setting::kSerialTimeoutMs, "serial_timeout_ms", "", true},
    SettingKey{Setting::kLockWaitMs, "lock_wait_ms", "", true},
    SettingKey{Setting::kRzFormat, "rz_format", "", true},
    SettingKey{Setting::kChartRules, "chart_rules", "", true},
    SettingKey{Setting::kDrive, "drive_", "", true},
};

// The table is indexed by Setting.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < kKeys.size(); ++i)
    if (static_cast<std::size_t>(kKeys[i].setting) != i) return false;
  return true;
}
static_assert(InOrder(), "the setting keys are in the order of Setting");
// InOrder checks only the rows that exist, so a table lacking its final rows would still pass it.
// Comparing the last row with kDrive closes that gap, as long as kDrive stays the last enumerator.
static_assert(kKeys.back().setting == Setting::kDrive, "every Setting has its key");

// The carriage return counts as a blank, so a file with CRLF line ends gives the same values as
// one with LF.
std::string TrimBlanks(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The letter is folded to lower case, so 'C' and 'c' both give "drive_c", the spelling under which
// values are stored.
std::string DriveName(char drive) {
  return std::string(KeyOf(Setting::kDrive).name) +
         static_cast<char>(std::tolower(static_cast<unsigned char>(drive)));
}

// Whether name is a key of the table (drive_a … drive_z for the drives).
bool IsKeyName(const std::string& name) {
  for (const SettingKey& key : kKeys) {
    if (key.setting == Setting::kDrive) {
      // Exactly one lower-case letter must follow the prefix: "drive_c" passes, while "drive_",
      // "drive_C" and "drive_cd" do not.
      if (name.size() == key.name.size() + 1 && name.compare(0, key.name.size(), key.name) == 0 &&
          name.back() >= 'a' && name.back() <= 'z')
        return true;
    } else if (name == key.name) {
      return true;
    }
  }
  return false;
}

// platform.conf holds a few dozen lines.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;

}  // namespace

std::span<const SettingKey> SettingKeys() { return kKeys; }

const SettingKey& KeyOf(Setting setting) { return kKeys[static_cast<std::size_t>(setting)]; }

Settings Settings::Load(const std::string& dir) {
  Settings s;
  // Read without waiting and within a bound: a FIFO, a device or a huge file in its place is
  // passed over with a line on the error output, as if there were none.
  const std::string path = dir + "/platform.conf";
  std::string content;
  try {
    content = ReadRegularFile(path, kMaxConfigBytes);
  } catch (const SystemError& e) {
    // A missing file is normal and stays silent. After any SystemError content is still empty, so
    // the line loop does nothing and the environment is still applied.
    if (e.number() != err::kFileNotFound && e.number() != err::kPathNotFound)
      std::fprintf(stderr, "%s ignored: %s\n", path.c_str(), e.what());
  }
  for (std::size_t at = 0; at < content.size();) {
    std::size_t end = content.find('\n', at);
    if (end == std::string::npos) end = content.size();
    const std::string line = content.substr(at, end - at);
    // For a last line without a newline end equals the size, so at moves past it and the loop
    // stops.
    at = end + 1;
    std::string t = TrimBlanks(line);
    if (t.empty() || t[0] == '#') continue;
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    // Only the first '=' separates, so "printer_command = x a=b" stores "x a=b". A '#' inside a
    // value is kept, and a repeated key takes its last value.
    s.values_[TrimBlanks(t.substr(0, eq))] = TrimBlanks(t.substr(eq + 1));
  }
  auto override_from_env = [&s](const std::string& name) {
    std::string env = "TOLVANE_";
    for (char c : name)
      env.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    // A variable that is set but empty still replaces the file's value: with an empty
    // TOLVANE_PAPER, Get returns "" and not "a4".
    if (const char* v = std::getenv(env.c_str())) s.values_[name] = v;
  };
  for (const SettingKey& key : kKeys) {
    if (!key.from_environment) continue;
    if (key.setting == Setting::kDrive) {
      for (char d = 'a'; d <= 'z'; ++d) override_from_env(DriveName(d));
    } else {
      override_from_env(std::string(key.name));
    }
  }
  return s;
}

Settings Settings::FromValues(std::map<std::string, std::string> values) {
  // All names are checked before the map is moved, so an unknown name throws without a Settings
  // object being made.
  for (const auto& [name, value] : values)
    if (!IsKeyName(name)) throw std::invalid_argument("\"" + name + "\" is no platform setting");
  Settings s;
  s.values_ = std::move(values);
  return s;
}

const std::string* Settings::Find(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

std::string Settings::Get(Setting key) const { return Get(key, std::string(KeyOf(key).fallback)); }

// For kDrive the name looked up is the bare prefix "drive_"; the value for one letter comes from
// GetDrive.
std::string Settings::Get(Setting key, const std::string& fallback) const {
  const std::string* v = Find(std::string(KeyOf(key).name));
  return v == nullptr ? fallback : *v;
}

std::string Settings::GetDrive(char drive) const {
  const std::string* v = Find(DriveName(drive));
  return v == nullptr ? "" : *v;
}

void Settings::Set(Setting key, const std::string& value) {
  values_[std::string(KeyOf(key).name)] = value;
}

// With work_dir "/data", "PRINT" becomes "/data/PRINT" and "." becomes "/data"; an empty path
// stays empty and does not turn into the directory.
std::string Settings::Path(const std::string& path) const {
  const std::string dir = Get(Setting::kWorkDir);
  if (dir.empty() || path.empty() || path[0] == '/') return path;
  if (path == ".") return dir;
  return dir + "/" + path;
}

// The table's fallback is not consulted here, only the argument. A non-empty value with another
// first character is false even when fallback is true.
bool Settings::GetBool(Setting key, bool fallback) const {
  const std::string* v = Find(std::string(KeyOf(key).name));
  if (v == nullptr || v->empty()) return fallback;
  char c = static_cast<char>(std::tolower(static_cast<unsigned char>((*v)[0])));
  return c == '1' || c == 'y' || c == 't';
}

}  // namespace tv
