// The error trap of a program, the one way a failure is reported. A failing platform operation
// raises SystemError with its error number; the call site runs it through Guard (or Attempt) with
// a stable step code, and the installed trap gives its verdict: retry repeats exactly the
// operation that failed, quit ends the program, skip goes on after it, leave to the exit step goes
// to the program's exit step. A retry is done inside Guard; every other verdict comes back to the
// guarded call's caller, which acts on it. Two traps are built on this: FORMPLOT's verdict scheme
// (ReportError with ModName, RtnName, ErrNum, ErrFlag) and the row-25 scheme of the other
// programs, each with a hook for the program's own cases.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "foundation/profile.h"
#include "platform/platform.h"
#include "platform/system_error.h"

namespace tv {

/// What the operator (or a program's own case) decided about a failed operation.
enum class Verdict {
  kRetry,        ///< the operation runs again
  kQuit,         ///< the program ends
  kSkip,         ///< the operation is given up; the program goes on after it
  kLeaveToExit,  ///< the operation is given up; the program goes to its exit step (LOGGERIN's F2)
};

/// An error trap: shows the failure and returns the verdict.
class ErrorTrap {
 public:
  virtual ~ErrorTrap() = default;
  virtual Verdict Handle(const SystemError& error) = 0;
};

/// The trap slot of a program: routines install their trap; Guard uses the installed one.
class TrapSlot {
 public:
  void Install(ErrorTrap* trap) { trap_ = trap; }
  ErrorTrap* installed() const { return trap_; }

 private:
  ErrorTrap* trap_ = nullptr;
};

/// How a guarded operation ended for its caller: done, or given up by a verdict other than retry
/// on the failure numbered `error`.
struct Outcome {
  bool done = true;
  Verdict verdict = Verdict::kRetry;  ///< when not done: kQuit, kSkip or kLeaveToExit
  int error = 0;                      ///< when not done: the failure's error number

  /// Given up with the verdict v.
  bool Is(Verdict v) const { return !done && verdict == v; }
};

/// Runs op; on SystemError (its step set to `step` unless it has one) asks the installed trap
/// (rethrows when none is installed). Retry runs op again; any other verdict is returned, for the
/// caller to act on. Nothing is thrown for a verdict.
Outcome Attempt(TrapSlot& slot, int step, const std::function<void()>& op);

/// Attempt for a caller that has nothing of its own to do on quit: quit throws
/// ProgramEnd{kExitError}. Returns true once op has succeeded, false when it was given up (skip,
/// leave to the exit step).
bool Guard(TrapSlot& slot, int step, const std::function<void()>& op);

// ---- FORMPLOT's verdict scheme -------------------------------------------------------------

/// FORMPLOT's error state, shared by all its modules.
struct FormplotErrorState {
  std::string ModName;
  std::string RtnName;
  float ErrNum = 0;   ///< error number on entry to ReportError; verdict on return (0, -1, 2)
  float ErrFlag = 0;  ///< 0 normal, 1 skip silently, 2 reading the setup file
};

/// Writes FORMPLOT's row-25 message for the state's ErrNum and ErrFlag (err_no is the platform's
/// current error number, shown by the "System error ## occured, " template).
void ShowErrorLine(Platform& p, FormplotErrorState& state, int err_no);

/// FORMPLOT's ReportError: classifies, shows the message, waits for the operator and leaves the
/// verdict in state.ErrNum (0 retry, -1 quit, 2 skip).
void ReportError(Platform& p, const Profile& profile, FormplotErrorState& state, int err_no);

/// The error trap of one FORMPLOT module: sets ModName, calls ReportError and acts on the verdict
/// (quit: the files are closed, the screen cleared, ProgramEnd is thrown).
class ModuleTrap : public ErrorTrap {
 public:
  ModuleTrap(Platform& p, const Profile& profile, FormplotErrorState& state, std::string mod_name)
      : p_(p), profile_(profile), state_(state), mod_name_(std::move(mod_name)) {}
  Verdict Handle(const SystemError& error) override;
  const std::string& mod_name() const { return mod_name_; }

 private:
  Platform& p_;
  const Profile& profile_;
  FormplotErrorState& state_;
  std::string mod_name_;
};

// ---- the row-25 scheme ----------------------------------------------------------------------

/// How a program's row-25 line looks and which keys it takes besides F10. LAUNCHER, SPREADSTAT and
/// TRANSLATE use kRow25Plain; LOGGERIN's is kLoggerinRow25.
struct Row25Style {
  int column = 1;  ///< where the message starts
  /// On a colour display: the message in errorFg on errorBg, and workingFg on workingBg set after
  /// it; without, the current colours stay.
  bool ownColours = false;
  int errorFg = 0;
  int errorBg = 0;
  int workingFg = 0;
  int workingBg = 0;
  /// Written after a device-class error's message, then suffixBlanks blanks.
  std::string_view deviceSuffix = " CORRECT AND PRESS <F10>";
  int suffixBlanks = 0;
  /// F2 on a device-class error leaves to the program's exit step.
  bool f2LeavesToExit = false;
  /// F10 redraws the frame line from `column` to column 79 (in the frame colours) instead of
  /// blanking columns 1-79.
  bool redrawsFrame = false;
  /// The program's own line for a full disk (shown by the program's own case), empty for none.
  std::string_view diskFullLine = {};
};

inline constexpr Row25Style kRow25Plain{};

/// LOGGERIN's row-25 line: from column 3, black on dark grey, light grey on blue after it; F2
/// leaves to the exit step; F10 redraws the frame line; a full disk has its own line.
inline constexpr Row25Style kLoggerinRow25{3,
                                           true,
                                           0,
                                           8,
                                           7,
                                           1,
                                           " CORRECT AND PRESS <F10>  or  <F2> EXIT",
                                           25,
                                           true,
                                           true,
                                           "DATA DISK IS FULL. <F10> TO CONTINUE."};

/// The row-25 handler of LAUNCHER, SPREADSTAT, TRANSLATE and LOGGERIN, in the program's style. A
/// program's own cases go first through `special`, which returns true (and sets the verdict) when
/// it handled the error.
class Row25Trap : public ErrorTrap {
 public:
  using Special = std::function<bool(const SystemError&, Verdict&)>;

  Row25Trap(Platform& p, const Profile& profile, const Row25Style& style = kRow25Plain,
            Special special = {})
      : p_(p), profile_(profile), style_(style), special_(std::move(special)) {}
  /// A device-class error: retry on F10 (leave to the exit step on F2 where the style says so);
  /// any other: quit after one key.
  Verdict Handle(const SystemError& error) override;
  const Row25Style& style() const { return style_; }

 private:
  Platform& p_;
  const Profile& profile_;
  Row25Style style_;
  Special special_;
};

/// Whether an error number is one of the row-25 scheme's device-class errors.
bool IsDeviceClassError(int number);

}  // namespace tv
