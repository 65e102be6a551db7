// The headless backend: a complete platform whose keys come from a key script and whose screens
// are written as snapshots. A snapshot is taken at every key wait that finds no key ready, at
// every <snap> token and, with the setting "snapshot_on_present" on, at every present during long
// work (Platform::PresentIfChanged) that finds the screen changed since the last snapshot: the
// text grid as UTF-8 (NNNN.txt), its colours and cursor (NNNN.colours) and, for a graphics screen,
// its pixels (NNNN.png), numbered from 0001 in the snapshot directory.
//
// One key script drives a whole chain of programs: before a program start the platform writes the
// script position, the type-ahead buffer and the snapshot number to the chain file named by the
// environment variable TOLVANE_CHAIN, and a program started by a headless program reads it back at
// start (a returning child's caller reads it again), so keys are typed once and snapshots are
// numbered on.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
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
  /// dir empty: keep every snapshot in memory only; otherwise write each to dir and keep only the
  /// last one in memory.
  SnapshotWriter(const Screen& screen, std::string dir) : screen_(screen), dir_(std::move(dir)) {}
  void Take();
  /// Takes a snapshot when the screen differs from the last one taken (its text, colours or
  /// cursor); returns whether it did.
  bool TakeIfChanged();
  /// The snapshots kept: all of them (in memory only) or the last one (written to a directory).
  const std::vector<Snapshot>& taken() const { return taken_; }
  /// The number of the last snapshot taken (0: none); the next one is count() + 1.
  int count() const { return count_; }
  /// Numbers the next snapshot last + 1 (a program of a chain goes on from its caller's).
  void ContinueAfter(int last) { count_ = last; }

 private:
  const Screen& screen_;
  std::string dir_;
  std::vector<Snapshot> taken_;
  int count_ = 0;
  std::uint64_t taken_revision_ = 0;  ///< the screen's revision at the last snapshot
};

/// Where a key script stands: how many of its items are used, the keys in the type-ahead buffer.
struct ScriptPosition {
  std::size_t used = 0;
  std::vector<std::string> ahead;
  bool operator==(const ScriptPosition&) const = default;
};

/// The text and colour forms of a screen, as snapshots hold them.
Snapshot MakeSnapshot(const Screen& screen);

/// Delivers scripted keys at key waits.
class ScriptKeyboard : public Keyboard {
 public:
  /// snapshot is called wherever the script takes a snapshot (a wait with no key ready, <snap>).
  ScriptKeyboard(std::vector<ScriptItem> items, std::function<void()> snapshot)
      : items_(items.begin(), items.end()), total_(items.size()), snapshot_(std::move(snapshot)) {}
  ScriptKeyboard(std::vector<ScriptItem> items, SnapshotWriter& snapshots)
      : ScriptKeyboard(std::move(items), [&snapshots] { snapshots.Take(); }) {}
  std::string Poll() override;
  bool WaitForKey(int timeout_ms) override;
  /// Empties the type-ahead buffer, with the <ahead> keys the script has reached: they were
  /// typed before the flush.
  void Flush() override;
  void ResetLockStates() override { ++lock_resets_; }
  void ClearFunctionKeyLabels() override { ++label_clears_; }
  int lock_resets() const { return lock_resets_; }
  int label_clears() const { return label_clears_; }
  /// Keys of the script not yet delivered.
  std::size_t remaining() const { return items_.size() + buffer_.size(); }
  /// Where the script stands now, and going on from a position (a started program's keyboard).
  ScriptPosition position() const;
  void Resume(const ScriptPosition& at);

 private:
  void Pump();
  std::deque<ScriptItem> items_;
  std::size_t total_ = 0;
  std::deque<std::string> buffer_;
  std::function<void()> snapshot_;
  int lock_resets_ = 0;
  int label_clears_ = 0;
};

/// The state a program of a chain hands on: the script position and the last snapshot's number.
struct ChainState {
  ScriptPosition position;
  int snapshots = 0;
  bool operator==(const ChainState&) const = default;
};

/// The chain file's text, and reading it back (false for a text that is no chain state).
std::string EncodeChainState(const ChainState& state);
bool DecodeChainState(const std::string& text, ChainState& state);

/// The headless platform host; tests reach its keyboard and snapshots.
class HeadlessHost : public PlatformHost {
 public:
  HeadlessHost(Settings settings, std::vector<std::string> args);
  Platform& platform() override { return platform_; }
  ScriptKeyboard& keyboard() { return *keyboard_; }
  SnapshotWriter& snapshots() { return *snapshots_; }

  /// Writes the chain file before a program start (creating it, and naming it in the environment,
  /// the first time), unless it holds that text already (it was read or written so and nothing
  /// was used since); reads it back after a child has returned.
  void SaveChain();
  void LoadChain();

 private:
  Platform platform_;
  std::string chain_file_;  ///< empty until a program of the chain is started
  std::string chain_text_;  ///< what the chain file holds, as read or written last ("" unknown)
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<ProgramControl> programs_;
  std::unique_ptr<ProgramControl> chain_programs_;
  std::unique_ptr<SpoolPrinter> printer_;
  std::unique_ptr<SnapshotWriter> snapshots_;
  std::unique_ptr<ScriptKeyboard> keyboard_;
};

}  // namespace tv
