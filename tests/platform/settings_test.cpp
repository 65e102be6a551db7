// The table of setting keys: Settings::Load reads every key of it from platform.conf and, where the
// table says so, from the environment; docs/platform-settings.md describes exactly the keys of the
// table; a name outside the table is refused where tests give settings.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

// The names a key stands for: its own, or drive_a … drive_z.
std::vector<std::string> NamesOf(const SettingKey& key) {
  if (key.setting != Setting::kDrive) return {std::string(key.name)};
  std::vector<std::string> names;
  for (char d = 'a'; d <= 'z'; ++d) names.push_back(std::string(key.name) + d);
  return names;
}

// The value a reader gets for the name through the table.
std::string ReadAs(const Settings& s, const SettingKey& key, const std::string& name) {
  return key.setting == Setting::kDrive ? s.GetDrive(name.back()) : s.Get(key.setting);
}

std::string EnvironmentName(const std::string& name) {
  std::string env = "TOLVANE_";
  for (char c : name) env.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return env;
}

TEST(SettingKeys, LoadReadsEveryKeyFromTheFileAndTheEnvironmentWhereAllowed) {
  testkit::WorkDir dir;
  std::string conf = "# every key of the table\n";
  for (const SettingKey& key : SettingKeys())
    for (const std::string& name : NamesOf(key)) conf += "  " + name + " =  file " + name + "  \n";
  conf += "not_a_key = 1\n";
  dir.Write("platform.conf", conf);

  // From the file alone.
  const Settings from_file = Settings::Load(dir.path());
  for (const SettingKey& key : SettingKeys())
    for (const std::string& name : NamesOf(key))
      EXPECT_EQ(ReadAs(from_file, key, name), "file " + name) << name;

  // The environment overrides every key the table lets it override, and no other.
  for (const SettingKey& key : SettingKeys())
    for (const std::string& name : NamesOf(key))
      ::setenv(EnvironmentName(name).c_str(), ("env " + name).c_str(), 1);
  const Settings with_env = Settings::Load(dir.path());
  for (const SettingKey& key : SettingKeys()) {
    for (const std::string& name : NamesOf(key)) {
      ::unsetenv(EnvironmentName(name).c_str());
      EXPECT_EQ(ReadAs(with_env, key, name), (key.from_environment ? "env " : "file ") + name)
          << name;
    }
  }
  EXPECT_FALSE(KeyOf(Setting::kWorkDir).from_environment);
}

TEST(SettingKeys, UnsetKeysGiveTheTableFallbackAndSwitchesReadTheirFirstCharacter) {
  const Settings none = Settings::FromValues({});
  for (const SettingKey& key : SettingKeys()) {
    EXPECT_EQ(KeyOf(key.setting).name, key.name);
    if (key.setting != Setting::kDrive) {
      EXPECT_EQ(none.Get(key.setting), key.fallback) << key.name;
    }
  }
  EXPECT_EQ(none.Get(Setting::kPaper), "a4");
  EXPECT_EQ(none.Get(Setting::kRzFormat, "png"), "png");  // a fallback the reader works out
  EXPECT_EQ(none.GetDrive('C'), "");
  struct Switch {
    const char* value;
    bool on;
  };
  for (const Switch& sw : {Switch{"1", true}, Switch{"yes", true}, Switch{"True", true},
                           Switch{"0", false}, Switch{"no", false}, Switch{"off", false}}) {
    EXPECT_EQ(Settings::FromValues({{"headless", sw.value}}).GetBool(Setting::kHeadless), sw.on)
        << sw.value;
  }
  EXPECT_TRUE(Settings::FromValues({{"headless", ""}}).GetBool(Setting::kHeadless, true));
  EXPECT_EQ(Settings::FromValues({{"drive_d", "/mnt/d"}}).GetDrive('D'), "/mnt/d");
}

TEST(SettingKeys, AGivenNameOutsideTheTableIsRefused) {
  for (const char* bad : {"snapshot_on_presnt", "Paper", "drive_", "drive_cc", "drive_1", ""})
    EXPECT_THROW(Settings::FromValues({{bad, "1"}}), std::invalid_argument) << bad;
}

// The names in the first column of the document's table of keys: "`a`", "`a`, `b`" and
// "`drive_a` … `drive_z`" (the drives).
std::set<std::string> DocumentedKeys(std::string& problems) {
  std::ifstream in(std::string(TV_SOURCE_DIR) + "/docs/platform-settings.md");
  std::set<std::string> keys;
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| key |", 0) == 0) {
      in_table = true;
      continue;
    }
    if (!in_table || line.rfind("|---", 0) == 0) continue;
    if (line.rfind("| `", 0) != 0) {
      if (!keys.empty()) break;
      continue;
    }
    const std::string cell = line.substr(2, line.find(" |", 2) - 2);
    std::vector<std::string> names;
    for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at + 1)) {
      const std::size_t end = cell.find('`', at + 1);
      names.push_back(cell.substr(at + 1, end - at - 1));
      at = end;
    }
    if (cell.find("\u2026") != std::string::npos) {
      if (names.size() != 2 || names[0] != "drive_a" || names[1] != "drive_z")
        problems += "odd range " + cell + "\n";
      keys.insert("drive_");
      continue;
    }
    for (const std::string& n : names) keys.insert(n);
  }
  return keys;
}

TEST(SettingKeys, TheDocumentDescribesExactlyTheKeysOfTheTable) {
  std::string problems;
  const std::set<std::string> documented = DocumentedKeys(problems);
  EXPECT_EQ(problems, "");
  std::set<std::string> table;
  for (const SettingKey& key : SettingKeys()) table.insert(std::string(key.name));
  for (const std::string& name : table)
    EXPECT_TRUE(documented.count(name)) << name << " is not in the document";
  for (const std::string& name : documented)
    EXPECT_TRUE(table.count(name)) << name << " is not in the table";
}

}  // namespace
}  // namespace tv
