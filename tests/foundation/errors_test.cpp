// The two error schemes: FORMPLOT's verdicts with module and routine names, and the row-25 scheme,
// each on a real platform failure injected through the file service.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "tests/testkit/headless_run.h"

namespace tv {
namespace {

using testkit::RunResult;
using testkit::WorkDir;

// Fills in only DisplayType; every other field keeps its default, so the tests below share one
// profile and differ only in the error raised and the keys typed.
Profile Colour() {
  Profile p;
  p.DisplayType = "C";
  return p;
}

// Fails the next `failures` opens of any file with errno_value.
struct Injector {
  int failures;
  int errno_value;
  int calls = 0;
  // The hook captures this, so the Injector has to stay alive and in place for as long as files
  // are opened through it.
  FaultHook hook() {
    return [this](FileOp op, const std::string&) {
      // Returning 0 lets the operation proceed. Operations other than an open leave before the
      // counter, so calls holds the number of open attempts and nothing else.
      if (op != FileOp::kOpen) return 0;
      ++calls;
      // The count is raised first, so with failures = 1 call 1 gets the errno and call 2 gets 0.
      // That is what lets a single retry succeed.
      return calls <= failures ? errno_value : 0;
    };
  }
};

std::string Row25(const Snapshot& s) { return RunResult::Row(s, 25); }

// ---- FORMPLOT's scheme -----------------------------------------------------------------------

struct FormplotRun {
  RunResult run;
  // Receives Guard's result. It stays false both when the operation is skipped and when the
  // program ends inside Guard, so the tests read it together with the exit code.
  bool done = false;
  int opens = 0;
  // The trap works on this very object, which is why a test can read ErrNum here after the run: 0
  // after a retry, 2 after a silent skip, -1 after quitting.
  FormplotErrorState state;
};

FormplotRun RunFormplotGuard(int errno_value, int failures, const std::string& keys,
                             float err_flag = 0) {
  WorkDir dir;
  FormplotRun out;
  Injector inj{failures, errno_value};
  Profile profile = Colour();
  out.run = dir.Run(
      [&](Platform& p) {
        p.files.SetFaultHook(inj.hook());
        out.state.RtnName = "ChartReport";
        out.state.ErrFlag = err_flag;
        ModuleTrap trap(p, profile, out.state, "TV-PLOT");
        TrapSlot slot;
        slot.Install(&trap);
        out.done = Guard(slot, 7, [&] { p.files.OpenRandom("PLOT.DAT", 10); });
        return 0;
      },
      keys);
  out.opens = inj.calls;
  return out;
}

TEST(FormplotScheme, DeviceFaultLineThenF10Retries) {
  // Two keys mean two waits and so two snapshots: the first is taken before x is read, the second
  // before F10.
  FormplotRun r = RunFormplotGuard(EIO, 1, "x<F10>");  // EIO is error 57, a device error
  ASSERT_EQ(r.run.exit_code, 0);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.opens, 2);
  std::string line = Row25(r.run.snapshots.at(0));
  // The message is 47 characters long: 13 for DEVICE ERROR with its comma, 16 for the F10 part and
  // 18 for the Esc part. The module text starts at index 48, so the index between them is not
  // checked.
  EXPECT_EQ(line.substr(0, 47), "DEVICE ERROR, <F10> CONTINUE, <esc> QUIT TO DOS");
  EXPECT_EQ(line.substr(48, 27), "Mod TV-PLOT Rtn ChartReport");
  // A key other than Esc and F10 does nothing: the line is still there at the second wait.
  EXPECT_EQ(Row25(r.run.snapshots.at(1)), line);
  // After the retry the frame's bottom line is back.
  EXPECT_EQ(Row25(r.run.final_screen).rfind("╚══", 0), 0u);
  EXPECT_EQ(r.state.ErrNum, 0);
}

TEST(FormplotScheme, EscQuitsAndClearsTheScreen) {
  FormplotRun r = RunFormplotGuard(EIO, 1, "<Esc>");
  EXPECT_EQ(r.run.exit_code, kExitError);
  EXPECT_FALSE(r.done);
  // Finding no character other than blanks and line breaks in the whole text shows that the entire
  // screen was cleared, not just row 25.
  EXPECT_EQ(r.run.final_screen.text.find_first_not_of(" \n"), std::string::npos);
  EXPECT_EQ(r.state.ErrNum, -1);
}

TEST(FormplotScheme, ErrFlagOneSkipsSilently) {
  // The key script is empty on purpose: with ErrFlag 1 the trap must not wait. The empty snapshot
  // list confirms it, because a snapshot belongs to a wait for a key.
  FormplotRun r = RunFormplotGuard(EIO, 1, "", 1);
  EXPECT_EQ(r.run.exit_code, 0);
  // False together with exit code 0 is the mark of a skip: the operation was given up, but the
  // program went on after Guard.
  EXPECT_FALSE(r.done);
  EXPECT_TRUE(r.run.snapshots.empty());
  EXPECT_EQ(r.state.ErrNum, 2);
}

TEST(FormplotScheme, UnknownErrorEndsAfterAnyKey) {
  FormplotRun r = RunFormplotGuard(ENOSPC, 1, "x");  // disk full, 61: not recoverable here
  EXPECT_EQ(r.run.exit_code, kExitError);
  EXPECT_EQ(Row25(r.run.snapshots.at(0)).substr(0, 45),
            "System error 61 occured,    <esc> Quit to DOS");
}

TEST(FormplotScheme, FileNotFoundIsRetriedWithF10ThoughTheLineOffersOnlyEsc) {
  FormplotRun r = RunFormplotGuard(ENOENT, 1, "<F10>");
  EXPECT_TRUE(r.done);
  EXPECT_EQ(Row25(r.run.snapshots.at(0)).substr(0, 45),
            "System error 53 occured,    <esc> Quit to DOS");
}

// The error lines as the operator sees them, for the cases the screens must show exactly.
TEST(FormplotScheme, ErrorLinesMatchGolden) {
  struct Case {
    int err;
    float flag;
    const char* golden;
  } cases[] = {{25, 0, "errors/formplot_25.txt"},
               {69, 0, "errors/formplot_69.txt"},
               {53, 2, "errors/formplot_setup.txt"}};
  for (const Case& c : cases) {
    WorkDir dir;
    FormplotErrorState state;
    state.ModName = "FORMPLOT";
    state.RtnName = "Setup";
    state.ErrNum = static_cast<float>(c.err);
    state.ErrFlag = c.flag;
    RunResult r = dir.Run(
        [&](Platform& p) {
          ShowErrorLine(p, state, c.err);
          return 0;
        },
        "");
    EXPECT_EQ(testkit::CompareGolden(c.golden, Row25(r.final_screen) + "\n"), "") << c.err;
    if (c.err == 69) {
      EXPECT_EQ(Row25(r.final_screen).substr(43, 4), "QUIT");
    }
    // clang-format off
    if (c.flag == 2) {
      EXPECT_EQ(state.ErrNum, -1);
      EXPECT_EQ(state.ErrFlag, 0);
    }
    // clang-format on
  }
}

// ---- the row-25 scheme -----------------------------------------------------------------------

struct Row25Run {
  RunResult run;
  bool done = false;
  int opens = 0;
};

// The counterpart of RunFormplotGuard for the row-25 trap. This scheme keeps no error state, so
// the outcome is only the run, Guard's result and the number of opens.
Row25Run RunRow25Guard(int errno_value, int failures, const std::string& keys) {
  WorkDir dir;
  Row25Run out;
  Injector inj{failures, errno_value};
  Profile profile = Colour();
  out.run = dir.Run(
      [&](Platform& p) {
        p.files.SetFaultHook(inj.hook());
        Row25Trap trap(p, profile);
        TrapSlot slot;
        slot.Install(&trap);
        // The step number 120 is not just a label: the trap prints it as the line number when the
        // error cannot be retried.
        out.done = Guard(slot, 120, [&] { p.files.OpenRandom("DATA.DAT", 10); });
        return 0;
      },
      keys);
  out.opens = inj.calls;
  return out;
}

TEST(Row25Scheme, DiskErrorWaitsForF10AndRetries) {
  // Enter and Esc come first to show that neither ends the wait. Only F10 leads to the second
  // open, hence the two opens expected below.
  Row25Run r = RunRow25Guard(ENOMEDIUM, 1, "<Enter><Esc><F10>");  // no medium: disk not ready, 71
  EXPECT_EQ(r.run.exit_code, 0);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.opens, 2);
  EXPECT_EQ(testkit::CompareGolden("errors/row25_71.txt", Row25(r.run.snapshots.at(0)) + "\n"), "");
  EXPECT_EQ(Row25(r.run.final_screen).substr(0, 79), std::string(79, ' '));
}

TEST(Row25Scheme, OtherErrorShowsNumberAndStepThenEnds) {
  Row25Run r = RunRow25Guard(ENOSPC, 1, "q");
  EXPECT_EQ(r.run.exit_code, kExitError);
  EXPECT_FALSE(r.done);
  EXPECT_EQ(Row25(r.run.snapshots.at(0)).substr(0, 64),
            "SYSTEM ERROR #  61  AT LINE #  120 .  PRESS ANY KEY TO EXIT.    ");
}

TEST(Row25Scheme, ProgramCaseGoesFirst) {
  WorkDir dir;
  Profile profile = Colour();
  int special_calls = 0;
  // Starts as true so that the final check for false proves Guard returned and reported a skip; a
  // variable that began as false would pass even if Guard never returned.
  bool done = true;
  RunResult r = dir.Run(
      [&](Platform& p) {
        Injector inj{1, ENOENT};
        p.files.SetFaultHook(inj.hook());
        // The callback is asked before the scheme draws or waits, so the run needs no keys.
        // Returning true means the error has been dealt with and the verdict in v applies.
        Row25Trap trap(p, profile, {}, [&](const SystemError& e, Verdict& v) {
          ++special_calls;
          EXPECT_EQ(e.number(), err::kFileNotFound);
          // The open raised the error without knowing any step, so finding 5 here shows that the
          // number given to Guard reaches the handler along with the error.
          EXPECT_EQ(e.step(), 5);
          v = Verdict::kSkip;
          return true;
        });
        TrapSlot slot;
        slot.Install(&trap);
        done = Guard(slot, 5, [&] { p.files.OpenRandom("X", 10); });
        return 0;
      },
      "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(special_calls, 1);
  EXPECT_FALSE(done);
}

TEST(Row25Scheme, LoggerinOffersF2AndUsesItsColumnAndColours) {
  WorkDir dir;
  Profile profile = Colour();
  bool left = false;
  RunResult r = dir.Run(
      [&](Platform& p) {
        Injector inj{1, EIO};
        p.files.SetFaultHook(inj.hook());
        Row25Trap trap(p, profile, kLoggerinRow25);
        TrapSlot slot;
        slot.Install(&trap);
        const Outcome o = Attempt(slot, 5, [&] { p.files.OpenRandom("X", 10); });
        EXPECT_FALSE(o.done);
        EXPECT_EQ(o.error, err::kDeviceIo);
        left = o.Is(Verdict::kLeaveToExit);
        return 0;
      },
      "<F2>");
  EXPECT_TRUE(left);
  EXPECT_EQ(Row25(r.snapshots.at(0)).substr(2, 52),
            "DEVICE ERROR, CORRECT AND PRESS <F10>  or  <F2> EXIT");
}

// ---- every error number through both schemes --------------------------------------------------

// What each scheme shows and does for one error number, written out here independently of the
// error table so that a changed line or class in the table fails.
struct SchemeCase {
  int number;
  const char* module_line;  // FORMPLOT's message; nullptr: "System error ## occured, "
  bool module_offers_f10;
  bool module_retries;
  const char* row25_line;  // the row-25 device-class message; nullptr: not a device-class error
};

// clang-format off
constexpr SchemeCase kSchemeCases[] = {
    {6, nullptr, false, false, nullptr},
    {7, nullptr, false, false, nullptr},
    {9, nullptr, false, false, nullptr},
    {11, nullptr, false, false, nullptr},
    {23, nullptr, false, false, nullptr},
    {24, "DEVICE ERROR,", true, true, "DEVICE ERROR,"},
    {25, "DEVICE ERROR,", true, true, "DEVICE ERROR,"},
    {27, "OUT OF PAPER,", false, true, "OUT OF PAPER,"},
    {53, nullptr, false, true, nullptr},
    {54, nullptr, false, false, nullptr},
    {57, "DEVICE ERROR,", true, true, "DEVICE ERROR,"},
    {58, nullptr, false, false, nullptr},
    {59, nullptr, false, false, nullptr},
    {61, nullptr, false, false, nullptr},
    {62, nullptr, false, false, nullptr},
    {63, nullptr, false, false, nullptr},
    {64, "BAD FILE/DIRECTORY NAME,", true, true, nullptr},
    {67, nullptr, false, false, nullptr},
    {68, "DEVICE ERROR,", true, true, "DEVICE ERROR,"},
    {69, "COMMUNICATION ERROR,", true, true, "COMMUNICATION ERROR,"},
    {70, "DISK WRITE PROTECT,", true, true, "DISK ERROR,"},
    {71, "DISK NOT READY,", true, true, "DISK ERROR,"},
    {72, nullptr, true, true, "DISK ERROR,"},
    {75, nullptr, false, false, nullptr},
    {76, "PATH NOT FOUND,", true, true, nullptr},
    {81, "FILE IN USE,", true, true, "FILE IN USE,"},
    {82, "FILE LOCKING NOT AVAILABLE,", false, true, "FILE LOCKING NOT AVAILABLE,"},
    {5, nullptr, false, false, nullptr},   // numbers no handler knows
    {99, nullptr, false, false, nullptr},
};
// clang-format on

// Runs one operation that raises `number` once under the trap make_trap builds, with the keys
// of the script (F10 unless given).
struct SchemeRun {
  RunResult run;
  bool done = false;
  int attempts = 0;
  Outcome outcome;
};

template <typename MakeTrap>
SchemeRun RunScheme(int number, MakeTrap make_trap, const std::string& keys = "<F10>") {
  WorkDir dir;
  SchemeRun out;
  out.run = dir.Run(
      [&](Platform& p) {
        auto trap = make_trap(p);
        TrapSlot slot;
        slot.Install(trap.get());
        out.outcome = Attempt(slot, 42, [&] {
          if (++out.attempts == 1) throw SystemError(number, "injected");
        });
        out.done = out.outcome.done;
        return out.outcome.Is(Verdict::kQuit) ? kExitError : 0;
      },
      keys);
  return out;
}

// Brings both sides of a comparison to 80 characters, so trailing blanks cannot make a difference.
// It counts bytes and cuts longer text, which suits the plain ASCII message lines it is used on.
std::string Padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

TEST(ErrorSchemes, EveryNumberOfTheTableHasItsCase) {
  for (const ErrorEntry& e : ErrorTable()) {
    bool found = false;
    // Looks only from the table to the cases: a number added to the table fails here until it gets
    // a row above, while extra rows are allowed.
    for (const SchemeCase& c : kSchemeCases) found = found || c.number == e.number;
    EXPECT_TRUE(found) << e.number << " " << e.name;
  }
}

TEST(ErrorSchemes, ModuleSchemeLineAndVerdictForEveryNumber) {
  const Profile profile = Colour();
  for (const SchemeCase& c : kSchemeCases) {
    FormplotErrorState state;
    state.RtnName = "COMMUN";
    SchemeRun r = RunScheme(c.number, [&](Platform& p) {
      return std::make_unique<ModuleTrap>(p, profile, state, "TV-PLOT");
    });
    std::string line = c.module_line != nullptr
                           ? c.module_line
                           : "System error " + std::string(c.number < 10 ? " " : "") +
                                 std::to_string(c.number) + " occured, ";
    line += c.module_offers_f10 ? " <F10> CONTINUE, <esc> QUIT TO DOS" : "   <esc> Quit to DOS";
    std::string expected = Padded(line);
    expected.replace(48, 22, "Mod TV-PLOT Rtn COMMUN");
    ASSERT_FALSE(r.run.snapshots.empty()) << c.number;
    EXPECT_EQ(Padded(Row25(r.run.snapshots.at(0))), expected) << c.number;
    EXPECT_EQ(r.done, c.module_retries) << c.number;
    EXPECT_EQ(r.attempts, c.module_retries ? 2 : 1) << c.number;
    EXPECT_EQ(r.run.exit_code, c.module_retries ? 0 : kExitError) << c.number;
  }
}

TEST(ErrorSchemes, Row25SchemeLineAndVerdictForEveryNumber) {
  const Profile profile = Colour();
  for (const SchemeCase& c : kSchemeCases) {
    SchemeRun r =
        RunScheme(c.number, [&](Platform& p) { return std::make_unique<Row25Trap>(p, profile); });
    std::string expected = c.row25_line != nullptr
                               ? std::string(c.row25_line) + " CORRECT AND PRESS <F10>"
                               : "SYSTEM ERROR #  " + std::to_string(c.number) +
                                     "  AT LINE #  42 .  PRESS ANY KEY TO EXIT.";
    ASSERT_FALSE(r.run.snapshots.empty()) << c.number;
    EXPECT_EQ(Padded(Row25(r.run.snapshots.at(0))), Padded(expected)) << c.number;
    const bool retries = c.row25_line != nullptr;
    EXPECT_EQ(r.done, retries) << c.number;
    EXPECT_EQ(r.run.exit_code, retries ? 0 : kExitError) << c.number;
  }
}

// The keys each scheme takes for every number. FORMPLOT: on a retried number only Esc (quit) and
// F10 (retry) act, any other number ends with the first key. Row 25: on a device-class number
// only F10 acts (LOGGERIN's F2 too, which leaves to its exit step); any other number ends with
// the first key. The line stays unchanged while keys outside the set are typed.
TEST(ErrorSchemes, ModuleSchemeKeySetForEveryNumber) {
  const Profile profile = Colour();
  auto trap = [&profile](FormplotErrorState& state) {
    return [&profile, s = &state](Platform& p) {
      return std::make_unique<ModuleTrap>(p, profile, *s, "TV-PLOT");
    };
  };
  for (const SchemeCase& c : kSchemeCases) {
    FormplotErrorState state;
    state.RtnName = "COMMUN";
    SchemeRun typed = RunScheme(c.number, trap(state), "x<Enter><F2><F1><F10>");
    ASSERT_FALSE(typed.run.snapshots.empty()) << c.number;
    const std::string line = Row25(typed.run.snapshots.at(0));
    if (c.module_retries) {
      EXPECT_TRUE(typed.done) << c.number;
      EXPECT_EQ(typed.attempts, 2) << c.number;
      EXPECT_EQ(typed.run.keys_left, 0u) << c.number;
      ASSERT_GE(typed.run.snapshots.size(), 5u) << c.number;
      for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(Row25(typed.run.snapshots[i]), line) << c.number;
    } else {
      EXPECT_FALSE(typed.done) << c.number;
      EXPECT_EQ(typed.attempts, 1) << c.number;
      EXPECT_EQ(typed.run.exit_code, kExitError) << c.number;
      EXPECT_EQ(typed.run.keys_left, 4u) << c.number;
    }
    // Esc quits whatever the number.
    FormplotErrorState esc_state;
    SchemeRun esc = RunScheme(c.number, trap(esc_state), "<Esc><F10>");
    EXPECT_FALSE(esc.done) << c.number;
    EXPECT_EQ(esc.attempts, 1) << c.number;
    EXPECT_EQ(esc.run.exit_code, kExitError) << c.number;
    EXPECT_EQ(esc.run.keys_left, 1u) << c.number;
    EXPECT_EQ(esc_state.ErrNum, -1) << c.number;
  }
}

TEST(ErrorSchemes, Row25SchemeKeySetForEveryNumber) {
  const Profile profile = Colour();
  for (const SchemeCase& c : kSchemeCases) {
    const bool device = c.row25_line != nullptr;
    SchemeRun r = RunScheme(
        c.number, [&](Platform& p) { return std::make_unique<Row25Trap>(p, profile); },
        "x<Enter><Esc><F2><F1><F10>");
    ASSERT_FALSE(r.run.snapshots.empty()) << c.number;
    if (device) {
      EXPECT_TRUE(r.done) << c.number;
      EXPECT_EQ(r.attempts, 2) << c.number;
      EXPECT_EQ(r.run.keys_left, 0u) << c.number;
      ASSERT_GE(r.run.snapshots.size(), 6u) << c.number;
      for (std::size_t i = 1; i < 6; ++i) {
        EXPECT_EQ(Row25(r.run.snapshots[i]), Row25(r.run.snapshots[0])) << c.number;
      }
      // F10 clears the message.
      EXPECT_EQ(Row25(r.run.final_screen).substr(0, 79), std::string(79, ' ')) << c.number;
    } else {
      EXPECT_FALSE(r.done) << c.number;
      EXPECT_EQ(r.attempts, 1) << c.number;
      EXPECT_EQ(r.run.exit_code, kExitError) << c.number;
      EXPECT_EQ(r.run.keys_left, 5u) << c.number;
    }
  }
}

TEST(ErrorSchemes, LoggerinRow25LineAndKeySetForEveryNumber) {
  const Profile profile = Colour();
  auto trap = [&](Platform& p) { return std::make_unique<Row25Trap>(p, profile, kLoggerinRow25); };
  for (const SchemeCase& c : kSchemeCases) {
    const bool device = c.row25_line != nullptr;
    const std::string expected =
        "  " + (device ? std::string(c.row25_line) + " CORRECT AND PRESS <F10>  or  <F2> EXIT"
                       : "SYSTEM ERROR #  " + std::to_string(c.number) +
                             "  AT LINE #  42 .  PRESS ANY KEY TO EXIT.");
    SchemeRun left = RunScheme(c.number, trap, "x<Enter><Esc><F1><F2><F10>");
    ASSERT_FALSE(left.run.snapshots.empty()) << c.number;
    EXPECT_EQ(Padded(Row25(left.run.snapshots.at(0))), Padded(expected)) << c.number;
    EXPECT_FALSE(left.done) << c.number;
    EXPECT_EQ(left.attempts, 1) << c.number;
    if (device) {
      // F2 leaves to the exit step: the operation is skipped, the program goes on.
      EXPECT_TRUE(left.outcome.Is(Verdict::kLeaveToExit)) << c.number;
      EXPECT_EQ(left.run.exit_code, 0) << c.number;
      EXPECT_EQ(left.run.keys_left, 1u) << c.number;
    } else {
      EXPECT_TRUE(left.outcome.Is(Verdict::kQuit)) << c.number;
      EXPECT_EQ(left.run.exit_code, kExitError) << c.number;
      EXPECT_EQ(left.run.keys_left, 5u) << c.number;
    }
    SchemeRun retried = RunScheme(c.number, trap, "x<F10>");
    EXPECT_EQ(retried.done, device) << c.number;
    EXPECT_EQ(retried.attempts, device ? 2 : 1) << c.number;
    if (device) {
      // F10 redraws the frame line from column 3.
      std::string frame;
      for (int i = 0; i < 77; ++i) frame += "═";
      EXPECT_EQ(Row25(retried.run.final_screen).substr(2, frame.size()), frame) << c.number;
    }
  }
}

// A trap that gives the verdicts of a list in turn.
class ScriptedTrap : public ErrorTrap {
 public:
  explicit ScriptedTrap(std::vector<Verdict> verdicts) : verdicts_(std::move(verdicts)) {}
  Verdict Handle(const SystemError&) override { return verdicts_.at(next_++); }

 private:
  std::vector<Verdict> verdicts_;
  std::size_t next_ = 0;
};

// Each verdict as Attempt hands it to the caller and as Guard acts on it: retry runs the
// operation again, every other verdict gives it up with the failure's number (Guard: quit ends
// the program, skip and leave to the exit step give false).
TEST(Guard, EachVerdictAsAttemptReturnsItAndGuardActsOnIt) {
  struct Case {
    const char* what;
    std::vector<Verdict> verdicts;  // the trap's verdicts, one per failure
    int failures;                   // the operation fails this many times, then succeeds
    int attempts;                   // how often it runs
    bool done;
    Verdict given_up_by;  // when not done
    bool guard_ends_program;
  };
  // clang-format off
  const Case cases[] = {
      {"retried until it succeeds", {Verdict::kRetry, Verdict::kRetry}, 2, 3, true, Verdict::kRetry, false},
      {"quit after a retry", {Verdict::kRetry, Verdict::kQuit}, 5, 2, false, Verdict::kQuit, true},
      {"skipped", {Verdict::kSkip}, 5, 1, false, Verdict::kSkip, false},
      {"left to the exit step after a retry", {Verdict::kRetry, Verdict::kLeaveToExit}, 5, 2, false,
       Verdict::kLeaveToExit, false},
      {"no failure", {}, 0, 1, true, Verdict::kRetry, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string what = c.what;
    for (const bool through_guard : {false, true}) {
      ScriptedTrap trap(c.verdicts);
      TrapSlot slot;
      slot.Install(&trap);
      int attempts = 0;
      auto op = [&] {
        if (++attempts <= c.failures) throw SystemError(err::kDeviceTimeout, "injected");
      };
      if (!through_guard) {
        const Outcome o = Attempt(slot, 9, op);
        EXPECT_EQ(o.done, c.done) << what;
        if (!c.done) {
          EXPECT_TRUE(o.Is(c.given_up_by)) << what;
          EXPECT_EQ(o.error, err::kDeviceTimeout) << what;
        }
      } else if (c.guard_ends_program) {
        try {
          Guard(slot, 9, op);
          ADD_FAILURE() << what << ": Guard returned on quit";
        } catch (const ProgramEnd& end) {
          EXPECT_EQ(end.exit_code, kExitError) << what;
        }
      } else {
        EXPECT_EQ(Guard(slot, 9, op), c.done) << what;
      }
      EXPECT_EQ(attempts, c.attempts) << what << (through_guard ? " (Guard)" : " (Attempt)");
    }
  }
}

TEST(Guard, WithoutATrapTheErrorReachesTheCaller) {
  TrapSlot slot;
  // With nothing installed there is no one to give a verdict, so Guard must pass the error on and
  // not swallow it or report a skip.
  EXPECT_THROW(Guard(slot, 1, [] { throw SystemError(err::kDiskFull, "full"); }), SystemError);
}

}  // namespace
}  // namespace tv
