// The platform layer's own settings: where the printer output goes, which serial device stands for
// COM1, which directory stands for each DOS drive, and the headless mode. They come from the file
// "platform.conf" in the working directory ("key = value" lines, "#" comments), and each can be
// overridden by an environment variable TOLVANE_<KEY> (upper case) for tests. No setting of the
// system itself lives here: its configuration stays SP.DAT.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tv {

class Settings {
 public:
  /// Reads platform.conf from dir (missing file: all defaults) and the environment overrides.
  static Settings Load(const std::string& dir = ".");
  /// Settings from the given values only (tests).
  static Settings FromValues(std::map<std::string, std::string> values);

  /// The value of a key, or fallback when unset.
  std::string Get(const std::string& key, const std::string& fallback = "") const;
  bool GetBool(const std::string& key, bool fallback = false) const;
  void Set(const std::string& key, const std::string& value) { values_[key] = value; }
  /// A host path taken relative to the working directory of the setting "work_dir" (when it is
  /// set and path is relative); otherwise path as it stands.
  std::string Path(const std::string& path) const;

  // Known keys (see docs/platform-settings.md):
  //   work_dir         the directory relative names are taken from, default the process's own
  //   headless         1: keys from a script, screens to snapshots
  //   keys             key script file (headless)
  //   snapshots        snapshot directory (headless), default "snapshots"
  //   snapshot_on_present  1: a snapshot at every present of long work where the screen changed
  //   record_starts    file that records program starts instead of performing them
  //   date             fixed date "MM-DD-YYYY[ HH:MM[:SS]]" instead of the machine's clock
  //   printer_dir      where printed output is written, default "PRINT"
  //   printer_command  command (argument vector, split at blanks) each finished print file (the
  //                    PDF of a print job, a chart page) is handed to, for example "lp"
  //   paper            a4 or letter: the paper of print jobs and chart pages
  //   serial_device    device file for COM1, default "/dev/ttyS0"
  //   serial_timeout_ms  how long the serial port waits for each answer and each write, default
  //                    10000
  //   drive_<x>        directory that stands for DOS drive x, default the working directory
  //   rz_format        page format of the print utility stand-ins: png or pdf
  //   rz_hp2xx, rz_gs  the HP-GL renderer and PostScript converter they run
  //   lock_wait_ms     how long a writer waits for a lock another program holds, default 2000

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace tv
