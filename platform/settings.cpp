#include "platform/settings.h"

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <sstream>

#include "platform/io.h"
#include "platform/system_error.h"

namespace tv {
namespace {

std::string TrimBlanks(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The settings an environment variable may override; drive_a .. drive_z are added below.
const char* const kKnownKeys[] = {"headless",        "keys",          "snapshots",
                                  "record_starts",   "date",          "printer_dir",
                                  "printer_command", "serial_device", "record_missing_ok",
                                  "rz_format",       "rz_hp2xx",      "rz_gs",
                                  "serial_timeout_ms", "lock_wait_ms", "snapshot_on_present"};

// platform.conf holds a few dozen lines.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;

}  // namespace

Settings Settings::Load(const std::string& dir) {
  Settings s;
  // Read without waiting and within a bound: a FIFO, a device or a huge file in its place is
  // passed over with a line on the error output, as if there were none.
  const std::string path = dir + "/platform.conf";
  std::string content;
  try {
    content = ReadRegularFile(path, kMaxConfigBytes);
  } catch (const SystemError& e) {
    if (e.number() != err::kFileNotFound && e.number() != err::kPathNotFound)
      std::fprintf(stderr, "%s ignored: %s\n", path.c_str(), e.what());
  }
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    std::string t = TrimBlanks(line);
    if (t.empty() || t[0] == '#') continue;
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    s.values_[TrimBlanks(t.substr(0, eq))] = TrimBlanks(t.substr(eq + 1));
  }
  auto override_from_env = [&s](const std::string& key) {
    std::string env = "TOLVANE_";
    for (char c : key) env.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (const char* v = std::getenv(env.c_str())) s.values_[key] = v;
  };
  for (const char* key : kKnownKeys) override_from_env(key);
  for (char d = 'a'; d <= 'z'; ++d) override_from_env(std::string("drive_") + d);
  return s;
}

Settings Settings::FromValues(std::map<std::string, std::string> values) {
  Settings s;
  s.values_ = std::move(values);
  return s;
}

std::string Settings::Get(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

std::string Settings::Path(const std::string& path) const {
  const std::string dir = Get("work_dir");
  if (dir.empty() || path.empty() || path[0] == '/') return path;
  if (path == ".") return dir;
  return dir + "/" + path;
}

bool Settings::GetBool(const std::string& key, bool fallback) const {
  auto it = values_.find(key);
  if (it == values_.end() || it->second.empty()) return fallback;
  char c = static_cast<char>(std::tolower(static_cast<unsigned char>(it->second[0])));
  return c == '1' || c == 'y' || c == 't';
}

}  // namespace tv
