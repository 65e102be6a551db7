// The platform layer's own settings: where the printer output goes, which serial device stands for
// COM1, which directory stands for each DOS drive, and the headless mode. They come from the file
// "platform.conf" in the working directory ("key = value" lines, "#" comments), and most can be
// overridden by an environment variable TOLVANE_<KEY> (upper case). No setting of the system
// itself lives here: its configuration stays SP.DAT.
//
// The keys are one table (SettingKeys): Load takes every key of it from the file and the
// environment, every reader names its key by the table's Setting, and docs/platform-settings.md
// describes each one; a key that is not in the table cannot be read.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace tv {

/// The keys of platform.conf (see docs/platform-settings.md).
enum class Setting {
  kWorkDir,            ///< the directory relative names are taken from (never from the environment)
  kHeadless,           ///< 1: keys from a script, screens to snapshots
  kKeys,               ///< the key script file (headless)
  kKeyText,            ///< a key script given as text, before the file's (headless)
  kSnapshots,          ///< the snapshot directory (headless); empty: in memory only
  kSnapshotOnPresent,  ///< 1: a snapshot at every present of long work where the screen changed
  kRecordStarts,       ///< a file that records program starts instead of performing them
  kRecordMissingOk,    ///< 1: a recorded start does not need the program file
  kDate,               ///< a fixed date "MM-DD-YYYY[ HH:MM[:SS]]" in place of the machine's clock
  kPrinterDir,         ///< where printed output goes
  kPrinterCommand,     ///< the command each finished print file is handed to
  kPaper,              ///< a4 or letter
  kSerialDevice,       ///< the device file for COM1
  kSerialTimeoutMs,    ///< the serial port's wait for each answer and write
  kLockWaitMs,         ///< how long a file lock is waited for
  kRzFormat,           ///< page format of the print utility stand-ins: png or pdf
  kChartRules,         ///< the signal rules of the control chart programs
  kDrive,              ///< drive_a … drive_z: the directory that stands for a DOS drive
};

/// One key of the table.
struct SettingKey {
  Setting setting;
  std::string_view name;  ///< the key in platform.conf; for kDrive the start of drive_a … drive_z
  std::string_view fallback;  ///< the value when it is not set (empty: none, or the reader's own)
  bool from_environment;      ///< whether TOLVANE_<KEY> overrides it
};

/// Every key, in the order of Setting.
std::span<const SettingKey> SettingKeys();
const SettingKey& KeyOf(Setting setting);

class Settings {
 public:
  /// Reads platform.conf from dir (missing file: all defaults) and the environment overrides of
  /// the keys that have one.
  static Settings Load(const std::string& dir = ".");
  /// Settings from the given values only (tests); every name must be a key of the table.
  static Settings FromValues(std::map<std::string, std::string> values);

  /// The value of a key, or the table's fallback when it is unset.
  std::string Get(Setting key) const;
  /// The value of a key, or fallback when it is unset (a fallback the reader works out).
  std::string Get(Setting key, const std::string& fallback) const;
  /// A switch: on for a value starting with 1, y or t (either case); fallback when unset or empty.
  bool GetBool(Setting key, bool fallback = false) const;
  /// The directory of the setting drive_<drive> (the letter in either case), empty when unset.
  std::string GetDrive(char drive) const;
  void Set(Setting key, const std::string& value);
  /// A host path taken relative to the working directory of the setting "work_dir" (when it is
  /// set and path is relative); otherwise path as it stands.
  std::string Path(const std::string& path) const;

 private:
  const std::string* Find(const std::string& name) const;
  std::map<std::string, std::string> values_;
};

}  // namespace tv
