// The keyboard service: a non-blocking poll and a wait for a key with a time-out, which every
// waiting loop of the programs uses instead of spinning on the poll.
#pragma once

#include <stdexcept>
#include <string>

namespace tv {

/// Thrown by the headless keyboard when the key script has run out while a program waits for a
/// key; the program harness ends the program with kExitScriptEnded.
class ScriptEnded : public std::runtime_error {
 public:
  ScriptEnded() : std::runtime_error("key script ended") {}
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// Reads one key without waiting: "" when none is waiting, one byte, or "\0" + code letter.
  virtual std::string Poll() = 0;
  /// Presents the screen and waits until a key is waiting or timeout_ms has passed; the key stays
  /// in the buffer for the next Poll. Returns whether a key is waiting.
  virtual bool WaitForKey(int timeout_ms) = 0;
  /// Empties the type-ahead buffer.
  virtual void Flush() = 0;
  /// Turns Caps Lock, Num Lock, Scroll Lock and Insert off (a no-op where the terminal keeps no
  /// such state).
  virtual void ResetLockStates() = 0;
  /// Switches the function-key label line off and clears the strings of F1..F10 (a no-op where
  /// the terminal has none: function keys always deliver their two-byte codes).
  virtual void ClearFunctionKeyLabels() = 0;
};

/// Waits for a key and reads it (the common "poll until a key arrives" loop).
std::string WaitKey(Keyboard& keyboard);

}  // namespace tv
