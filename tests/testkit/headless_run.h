// The headless test kit: a fresh working directory with the files a program expects, a key script,
// and an in-process run of a program's Run (or of a chain of programs) on a headless platform, with
// its snapshots, its final screen and the program starts it recorded. The test process never
// changes its own working directory: the platform takes the work directory as its setting
// "work_dir".
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/testkit/program_controls.h"

namespace tv::testkit {

/// What a headless run left behind.
struct RunResult {
  int exit_code = 0;
  std::vector<Snapshot> snapshots;
  Snapshot final_screen;
  std::vector<std::string> starts;  ///< recorded program starts ("afresh SPCHUB", ...)
  std::vector<std::string> ran;     ///< RunChain: the programs run in place of one another
  int lock_resets = 0;
  int label_clears = 0;
  std::size_t keys_left = 0;

  /// The last snapshot's text (or the final screen when none was taken).
  const std::string& last_text() const {
    return snapshots.empty() ? final_screen.text : snapshots.back().text;
  }
  /// Row r (1-based) of a snapshot's text, without its line end.
  static std::string Row(const Snapshot& snap, int r);
};

/// A temporary working directory that a test runs programs in.
class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::string& path() const { return path_; }
  /// Writes a file below the directory (directories created as needed).
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  /// SP.DAT with these values, one per line, ended by CR LF.
  void WriteSetup(const std::vector<std::string>& values) const;
  /// An executable placeholder program file in the directory (for start checks).
  void MakeProgram(const std::string& name) const;

  /// Extra platform settings for every run.
  std::map<std::string, std::string> settings;

  /// Runs a program in the directory on a headless platform with the key script; starts are
  /// recorded, the date is fixed to 03-15-1991 10:30:00 unless set. Every snapshot is kept.
  RunResult Run(const std::function<int(Platform&)>& program, const std::string& keys,
                std::vector<std::string> args = {},
                const std::function<void(Platform&)>& prepare = {}) const;

  /// Runs the program `first` of `programs` and every program started in its place, as one chain
  /// driven by one key script (InProcessPrograms); children are run from `programs` as well.
  RunResult RunChain(const std::map<std::string, Program>& programs, const std::string& first,
                     const std::string& keys,
                     const std::function<void(Platform&)>& prepare = {}) const;

  /// The platform settings of a run in this directory with the given key script.
  Settings RunSettings(const std::string& keys) const;

 private:
  std::string path_;
};

/// The first snapshot whose text contains needle, or null.
const Snapshot* FindSnapshot(const RunResult& r, const std::string& needle);

/// Whether the run showed the texts in this order: each one in a snapshot later than the one that
/// showed the text before it. Empty when it did, otherwise which text was not seen where. With
/// dir.settings["snapshot_on_present"] = "1" the snapshots include every screen a long work loop
/// presented (Platform::PresentIfChanged), so a test can follow a transfer's progress.
std::string ShownInOrder(const RunResult& r, const std::vector<std::string>& texts);

/// Compares text with the golden file tests/golden/<name> (GENERATE=1 rewrites it); returns a
/// readable difference (the first differing lines), empty when equal.
std::string CompareGolden(const std::string& name, const std::string& text);

/// The host path of the golden file tests/golden/<name>, for a test that hands it to a tool.
std::string GoldenPath(const std::string& name);

}  // namespace tv::testkit
