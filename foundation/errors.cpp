/*
 * Runs an operation and turns a SystemError it throws into a verdict: run it again, skip it, leave
 * or quit. Attempt asks the trap installed in the slot, and Guard wraps Attempt to end the program
 * on a quit. Both traps here report on screen row 25 and wait for a key where the user has a
 * choice. ModuleTrap passes its state through ReportError and reads the verdict back from ErrNum,
 * while Row25Trap decides directly from the error table and its style.
 */
#include "foundation/errors.h"

#include "foundation/format.h"
#include "foundation/pc_chars.h"
#include "platform/keys.h"

namespace tv {
namespace {

// Waits for a key and returns it upper-cased (the kit's AnyChar, without the routine hook: an
// error line must not change RtnName).
std::string ErrorKey(Platform& p) { return ToUpper(WaitKey(*p.keyboard)); }

}  // namespace

// A retry calls op again from its beginning, so op must tolerate being repeated after a partial
// run. With no trap installed the error goes on to the caller, already stamped with the step.
Outcome Attempt(TrapSlot& slot, int step, const std::function<void()>& op) {
  for (;;) {
    try {
      op();
      return {};
    } catch (SystemError& e) {
      // A step set closer to the failure is kept; Row25Trap prints this number as the line.
      if (e.step() == 0) e.set_step(step);
      ErrorTrap* trap = slot.installed();
      if (trap == nullptr) throw;
      const Verdict verdict = trap->Handle(e);
      if (verdict != Verdict::kRetry) return {false, verdict, e.number()};
    }
  }
}

// False covers both a skip and a leave-to-exit, so a caller that must tell them apart needs
// Attempt.
bool Guard(TrapSlot& slot, int step, const std::function<void()>& op) {
  const Outcome outcome = Attempt(slot, step, op);
  if (outcome.Is(Verdict::kQuit)) throw ProgramEnd{kExitError};
  return outcome.done;
}

// ---- FORMPLOT's verdict scheme -------------------------------------------------------------

void ShowErrorLine(Platform& p, FormplotErrorState& state, int err_no) {
  Screen& s = p.screen;
  s.Locate(25, 1);
  if (state.ErrFlag == 2) {
    s.Print("Set up file not found or invalid.");
    // The -1 suppresses a second message below, and clearing ErrFlag makes a later failure be
    // reported by its own number.
    state.ErrNum = -1;
    state.ErrFlag = 0;
  }
  const int n = static_cast<int>(state.ErrNum);
  const ErrorEntry* e = FindError(n);
  if (n == 0 || n == -1) {
  } else if (e != nullptr && !e->module_line.empty()) {
    s.Print(std::string(e->module_line));
  } else {
    s.Print(FormatUsing("System error ## occured, ", {static_cast<double>(err_no)}));
  }
  if (e != nullptr && e->module_offers_f10)
    s.Print(" <F10> CONTINUE, <esc> QUIT TO DOS");
  else
    s.Print("   <esc> Quit to DOS");
  s.PrintAt(25, 49, "Mod " + state.ModName + " Rtn " + state.RtnName);
}

// ErrNum goes in as the error number and comes out as the answer: 0 to retry, 2 to skip, -1 to
// quit. ErrFlag 1 skips without showing anything or waiting for a key.
void ReportError(Platform& p, const Profile& profile, FormplotErrorState& state, int err_no) {
  if (state.ErrFlag == 1) {
    state.ErrNum = 2;
    return;
  }
  const ErrorEntry* e = FindError(static_cast<int>(state.ErrNum));
  if (state.ErrFlag == 2 || (e != nullptr && e->module_retries)) {
    if (profile.colour()) p.screen.SetColour(profile.FrameFg, profile.FrameBg);
    ShowErrorLine(p, state, err_no);
    for (;;) {
      std::string k = ErrorKey(p);
      if (k == key::kEsc) {
        state.ErrNum = -1;
        return;
      }
      if (k == key::kF10) break;
    }
    Screen& s = p.screen;
    // Repairs the bottom frame that the message overwrote: the corner in column 1, 78 line
    // characters in columns 2 to 79, then the tee in column 48.
    s.PrintAt(25, 1, std::string(1, pc::kBottomLeft));
    s.PrintAt(25, 2, std::string(78, pc::kHorizontal));
    s.PrintAt(25, 48, std::string(1, pc::kTeeUp));
    state.ErrNum = 0;
    if (profile.colour()) p.screen.SetColour(profile.TextFg, profile.TextBg);
    return;
  }
  ShowErrorLine(p, state, err_no);
  ErrorKey(p);
  state.ErrNum = -1;
}

Verdict ModuleTrap::Handle(const SystemError& error) {
  state_.ModName = mod_name_;
  state_.ErrNum = static_cast<float>(error.number());
  ReportError(p_, profile_, state_, error.number());
  if (state_.ErrNum == 0) return Verdict::kRetry;
  if (state_.ErrNum == 2) return Verdict::kSkip;
  p_.screen.Clear();
  return Verdict::kQuit;
}

// ---- the row-25 scheme ----------------------------------------------------------------------

bool IsDeviceClassError(int n) {
  const ErrorEntry* e = FindError(n);
  return e != nullptr && e->row25_device;
}

Verdict Row25Trap::Handle(const SystemError& error) {
  Verdict verdict = Verdict::kQuit;
  // A special handler that returns true replaces all of the handling below, and its verdict stays
  // kQuit unless it sets another.
  if (special_ && special_(error, verdict)) return verdict;
  Screen& s = p_.screen;
  const int n = error.number();
  const bool colours = style_.ownColours && profile_.colour();
  auto working_colours = [&] {
    if (colours) s.SetColour(style_.workingFg, style_.workingBg);
  };
  if (colours) s.SetColour(style_.errorFg, style_.errorBg);
  s.Locate(25, style_.column);
  if (IsDeviceClassError(n)) {
    // The lookup cannot be null here, because IsDeviceClassError has just found the same entry.
    s.Print(std::string(FindError(n)->row25_line) + std::string(style_.deviceSuffix) +
            std::string(static_cast<std::size_t>(style_.suffixBlanks), ' '));
    for (;;) {
      std::string k = WaitKey(*p_.keyboard);
      if (k == key::kF10) break;
      if (style_.f2LeavesToExit && k == key::kF2) {
        working_colours();
        return Verdict::kLeaveToExit;
      }
    }
    if (style_.redrawsFrame) {
      if (colours) s.SetColour(profile_.FrameFg, profile_.FrameBg);
      // The line ends in column 79 whatever the start: from column 2, 80 - 2 = 78 characters.
      s.PrintAt(25, style_.column,
                std::string(static_cast<std::size_t>(80 - style_.column), pc::kHorizontal));
      working_colours();
    } else {
      s.PrintAt(25, 1, std::string(79, ' '));
    }
    return Verdict::kRetry;
  }
  s.Print("SYSTEM ERROR # " + NumberStyle(static_cast<double>(n)) + " AT LINE # " +
          NumberStyle(static_cast<double>(error.step())) + ".  PRESS ANY KEY TO EXIT.");
  WaitKey(*p_.keyboard);
  working_colours();
  return Verdict::kQuit;
}

}  // namespace tv
