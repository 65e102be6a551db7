// The platform a program runs on: every service behind its interface, built either for the
// terminal (ncursesw) or headless (keys from a script, screens to snapshot files). A program is a
// function int Run(Platform&); its main() only calls RunProgram.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/program_control.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "platform/settings.h"

namespace tv {

/// Exit codes of a program run.
constexpr int kExitOk = 0;
/// The program stopped on an error it could not go on from (its message was shown).
constexpr int kExitError = 1;
/// Headless: the key script ran out while the program waited for a key.
constexpr int kExitScriptEnded = 3;

/// Thrown to end a program from inside a routine (for example after an error trap's quit verdict,
/// once the files are closed and the screen cleared). RunOn turns it into the exit code.
struct ProgramEnd {
  int exit_code = kExitOk;
};

/// The services a program uses. The platform owns them; a program only borrows them.
struct Platform {
  Settings settings;
  std::vector<std::string> args;  ///< the program's arguments after its name
  Screen screen;
  FileSystem files{settings};
  Clock* clock = nullptr;
  Keyboard* keyboard = nullptr;
  Printer* printer = nullptr;
  ProgramControl* programs = nullptr;
  SerialPort* serial =
      nullptr;  ///< null unless given (tests); else the program makes one (MakeSerialPort)

  /// Shows the screen during long work that waits for no key (a serial transfer, a save loop, an
  /// export), without reading the keyboard: keys typed meanwhile stay in the type-ahead buffer for
  /// the next prompt. At the terminal the screen is drawn when it changed and 40 ms have passed
  /// since it was last drawn; headless, with the setting "snapshot_on_present" on, a snapshot is
  /// taken when the screen changed since the last one (no time rule). Key waits and program
  /// starts present as before.
  void PresentIfChanged();

  /// Writes a snapshot of the screen (headless; no-op at the terminal).
  std::function<void()> snapshot;
  /// The backend's part of PresentIfChanged (empty: nothing to do).
  std::function<void()> present;
  /// Restores the terminal before the program ends or another program starts.
  std::function<void()> release_terminal;
};

/// Owns the backend objects behind a Platform.
class PlatformHost {
 public:
  virtual ~PlatformHost() = default;
  virtual Platform& platform() = 0;
};

/// The clock of the settings: FixedClock when "date" is set, SystemClock otherwise.
std::unique_ptr<Clock> MakeClock(const Settings& settings);
/// The program control of the settings: recording when "record_starts" is set, exec otherwise.
std::unique_ptr<ProgramControl> MakeProgramControl(const Settings& settings);

/// Builds the terminal platform (platform/terminal): ncursesw presentation and keys.
std::unique_ptr<PlatformHost> CreateTerminalPlatform(Settings settings,
                                                     std::vector<std::string> args = {});

/// Builds the platform from the settings in the working directory: headless when the setting
/// "headless" is 1, the terminal otherwise.
std::unique_ptr<PlatformHost> CreatePlatform(int argc, char** argv);

/// Builds a headless platform directly (tests): settings give the key script, snapshot directory,
/// recorded starts and date.
std::unique_ptr<PlatformHost> CreateHeadlessPlatform(Settings settings,
                                                     std::vector<std::string> args = {});

/// Runs a program on a platform and turns its end into an exit code: a ScriptEnded becomes
/// kExitScriptEnded after a last snapshot; an uncaught SystemError shows the platform's message
/// and gives kExitError.
int RunOn(Platform& platform, const std::function<int(Platform&)>& run);

/// main() of every program: CreatePlatform + RunOn.
int RunProgram(int argc, char** argv, const std::function<int(Platform&)>& run);

}  // namespace tv
