// The headless backend: a complete platform whose keys come from a key script and whose screens
// are written as snapshots. A snapshot is taken at every key wait that finds no key ready and at
// every <snap> token: the text grid as UTF-8 (NNNN.txt), its colours and cursor (NNNN.colours)
// and, for a graphics screen, its pixels (NNNN.png), numbered from 0001 in the snapshot directory.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/key_script.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

namespace tv {

/// One snapshot as kept in memory.
struct Snapshot {
  std::string text;     ///< 25 lines of 80 characters, UTF-8, each ended by "\n"
  std::string colours;  ///< cursor line, then 25 lines "FFFF... BBBB..." (hex digit per cell)
  bool graphics = false;
};

/// Writes and keeps snapshots of a screen.
class SnapshotWriter {
 public:
  /// dir empty: keep them in memory only.
  SnapshotWriter(const Screen& screen, std::string dir) : screen_(screen), dir_(std::move(dir)) {}
  void Take();
  const std::vector<Snapshot>& taken() const { return taken_; }

 private:
  const Screen& screen_;
  std::string dir_;
  std::vector<Snapshot> taken_;
};

/// The text and colour forms of a screen, as snapshots hold them.
Snapshot MakeSnapshot(const Screen& screen);

/// Delivers scripted keys at key waits.
class ScriptKeyboard : public Keyboard {
 public:
  ScriptKeyboard(std::vector<ScriptItem> items, SnapshotWriter& snapshots)
      : items_(items.begin(), items.end()), snapshots_(snapshots) {}
  std::string Poll() override;
  bool WaitForKey(int timeout_ms) override;
  void Flush() override { buffer_.clear(); }
  void ResetLockStates() override { ++lock_resets_; }
  void ClearFunctionKeyLabels() override { ++label_clears_; }
  int lock_resets() const { return lock_resets_; }
  int label_clears() const { return label_clears_; }
  /// Keys of the script not yet delivered.
  std::size_t remaining() const { return items_.size() + buffer_.size(); }

 private:
  void Pump();
  std::deque<ScriptItem> items_;
  std::deque<std::string> buffer_;
  SnapshotWriter& snapshots_;
  int lock_resets_ = 0;
  int label_clears_ = 0;
};

/// The headless platform host; tests reach its keyboard and snapshots.
class HeadlessHost : public PlatformHost {
 public:
  HeadlessHost(Settings settings, std::vector<std::string> args);
  Platform& platform() override { return platform_; }
  ScriptKeyboard& keyboard() { return *keyboard_; }
  SnapshotWriter& snapshots() { return *snapshots_; }

 private:
  Platform platform_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<ProgramControl> programs_;
  std::unique_ptr<SpoolPrinter> printer_;
  std::unique_ptr<SnapshotWriter> snapshots_;
  std::unique_ptr<ScriptKeyboard> keyboard_;
};

}  // namespace tv
