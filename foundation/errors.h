// The error trap of a program. A failing platform operation raises SystemError with its error
// number; the call site runs it through Guard with a stable step code, and the installed trap
// gives its verdict: retry repeats exactly the operation that failed, skip goes on after it, quit
// ends the program. Two traps are built on this: FORMPLOT's verdict scheme (ReportError with
// ModName, RtnName, ErrNum, ErrFlag) and the row-25 scheme of the other programs, each with a hook
// for the program's own cases.
#pragma once

#include <functional>
#include <string>

#include "foundation/profile.h"
#include "platform/platform.h"
#include "platform/system_error.h"

namespace tv {

/// What the operator decided about a failed operation.
enum class Verdict { kRetry, kSkip, kQuit };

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

/// Runs op; on SystemError asks the installed trap (rethrows when none is installed). Retry runs
/// op again, skip returns false, quit throws ProgramEnd{kExitError}. Returns true once op has
/// succeeded.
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

/// The row-25 handler of LAUNCHER, SPREADSTAT, TRANSLATE and LOGGERIN. A program's own cases go
/// first through `special`, which returns true (and sets the verdict) when it handled the error.
struct Row25Options {
  int column = 1;         ///< LOGGERIN writes from column 3
  bool loggerin = false;  ///< LOGGERIN's texts, colours and F2 exit
};

class Row25Trap : public ErrorTrap {
 public:
  using Options = Row25Options;
  using Special = std::function<bool(const SystemError&, Verdict&)>;

  Row25Trap(Platform& p, const Profile& profile, Options options = {}, Special special = {})
      : p_(p), profile_(profile), options_(options), special_(std::move(special)) {}
  Verdict Handle(const SystemError& error) override;
  /// LOGGERIN: set when the operator left a device error with F2.
  bool left_with_f2() const { return left_with_f2_; }

 private:
  Platform& p_;
  const Profile& profile_;
  Options options_;
  Special special_;
  bool left_with_f2_ = false;
};

/// Whether an error number is one of the row-25 scheme's device-class errors.
bool IsDeviceClassError(int number);

}  // namespace tv
