// LOGGERIN: reads the measurements a Digimatic data logger recorded, over the serial line, and
// appends them to the study the shared state names as new samples; then starts the data-entry
// program of the study type (KEYINCHART for "CTL", KEYINSPREAD for "CAP") with the shared state.
//
// This header holds the program's values (Loggerin), its step codes and the routines of
// loggerin_main.cpp; every other module declares its routines in a header of its own name
// (transfer.h for transfer.cpp, ...), which a caller includes.
// Modules (each routine under its own name):
//   loggerin_main.cpp   Run, Start (start-up, product, characteristics, study), ExitStep, and
//                       LOGGERIN's own cases of the error trap
//   logger_field.cpp    LoggerField, ClearInstructions
//   channel_screen.cpp  ChannelScreen, ChannelAssignment, ReadinessPrompt
//   transfer.cpp        TransferRun, DownloadChar, ConvertReading, RoundSingle
//   saving.cpp          SavePrompt, AbandonConfirmation, SaveControlSamples,
//                       SaveCapabilitySamples
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/profile.h"
#include "foundation/screen_kit.h"
#include "foundation/shared_state.h"
#include "foundation/study.h"
#include "platform/platform.h"
#include "platform/serial.h"

namespace tv::loggerin {

/// Step codes of LOGGERIN's guarded operations (shown after " AT LINE # ").
enum Step : int {
  kStepProductLibrary = 6001,
  kStepCharacteristics = 6002,
  kStepSampleFile = 6003,
  kStepOpenPort = 6101,
  kStepStartCommand = 6102,
  kStepFirstAnswer = 6103,
  kStepChannelCommand = 6104,
  kStepReading = 6105,
  kStepSaveSample = 6201,
  kStepCompanion = 6202,
  kStepStartEntry = 6203,
  kStepLockStudy = 6204,
};

/// The row under the characteristic list that tells why a device error happened (the device and a
/// short reason), shown with the row-25 line.
constexpr int kReasonRow = 24;

/// The instruction window (upper left): rows 2-10, columns 2-44.
constexpr int kInstructionTop = 2;
constexpr int kInstructionBottom = 10;
constexpr int kInstructionLeft = 2;
constexpr int kInstructionWidth = 43;

/// The channel screen's title.
inline constexpr const char* kTitle = "DIGIMATIC DATA TRANSMISSION";

/// One characteristic as LOGGERIN keeps it.
struct Characteristic {
  std::string name;
  int decimals = 0;
  float readingOffset = 0;
  float readingFactor = 1;
};

/// Where LOGGERIN goes after a step of its run.
enum class Next {
  kGoOn,      ///< on with the run
  kExitStep,  ///< to the exit step (F2 on a prompt or on the row-25 line, a refused study)
  kEnd,       ///< LOGGERIN ends without the exit step (the trap's quit: a full disk, an error of no
              ///< known kind)
};

/// Where a guarded operation's outcome sends LOGGERIN: done goes on, quit ends, skip and leave to
/// the exit step go to the exit step.
Next NextAfter(const Outcome& outcome);

/// The program-wide state of LOGGERIN.
struct Loggerin {
  explicit Loggerin(Platform& platform);

  Platform& p;
  Profile profile;
  Kit kit;
  TrapSlot traps;
  SharedState state;

  // Kept by LOGGERIN itself.
  int subgroupSize = 0;
  int charCount = 0;
  std::vector<Characteristic> chars;  ///< chars[c - 1] is characteristic c
  int existingSamples = 0;            ///< the study's sample count at start
  std::vector<int> ChannelMap;  ///< ChannelMap[c]: logger channel 1-10, 0 = skip (index 0 unused)
  int SaveCount = 0;

  // The readings of the transfer run, kept until they are saved or abandoned.
  std::vector<std::vector<std::string>> ReadingBuffer;  ///< [c][n], index 0 unused in both
  std::vector<int> ReadingCount;                        ///< [c]
  bool saving = false;  ///< the transferred readings are being saved

  // The serial port: the platform's when it has one, otherwise made from the settings.
  std::unique_ptr<SerialPort> ownPort;
  SerialPort* port = nullptr;

  // The error traps: the row-25 scheme, and the same scheme without LOGGERIN's own cases for the
  // device errors those cases pass on.
  std::unique_ptr<Row25Trap> trap;
  std::unique_ptr<Row25Trap> deviceTrap;

  bool control() const { return state.studyType != "CAP"; }
  /// Runs a guarded operation; where LOGGERIN goes after it (NextAfter).
  Next Guarded(int step, const std::function<void()>& op);
  /// The colours of LOGGERIN's row-25 style (kLoggerinRow25), on a colour display.
  void ErrorColours();
  void WorkingColours();
  /// LOGGERIN's own error cases, tested before the row-25 scheme: a full disk (quit, after "DATA
  /// DISK IS FULL" and F10) and a refused lock.
  bool SpecialError(const SystemError& e, Verdict& verdict);
  /// A device error of the transfer run: the reason on kReasonRow, then the row-25 line.
  Verdict DeviceError(const SystemError& e);
  /// A file another program holds locked past the wait, or a disk without file locks: the reason
  /// on kReasonRow (what F2 drops), the row-25 line with F10 (a fresh wait) and F2.
  Verdict LockRefused(const SystemError& e);
};

/// Whether an error number is one of those "DATA DISK IS FULL" reports (disk full, too many files).
bool DataDiskFull(int error);

/// Runs LOGGERIN.
int Run(Platform& p);

// ---- loggerin_main.cpp --------------------------------------------------------------------------

/// Why a device error of the transfer run happened, for kReasonRow: "NO SUCH DEVICE /dev/ttyUSB0",
/// "NO ANSWER FROM THE LOGGER ON /dev/ttyUSB0", ... (device: the serial device's name, empty when
/// the port has none).
std::string DeviceErrorReason(const SystemError& e, const std::string& device, bool item_rejected);
/// A study that cannot take samples: the reason in the instruction window, Enter (or F2) to go on.
void Refuse(Loggerin& lg, const std::vector<std::string>& lines);
/// The instruction window's lines for a study that cannot take samples.
std::vector<std::string> SampleRefusalLines(SampleRefusal refusal, bool control);
/// Start-up, product, characteristics and study; kExitStep when the study cannot take samples
/// (the message was shown and the operator pressed Enter) or F2 left an error line.
Next Start(Loggerin& lg);
/// The exit step: "PLEASE WAIT", the files closed, KEYINCHART or KEYINSPREAD started with the
/// shared state (any other study type: LOGGERIN just ends).
int ExitStep(Loggerin& lg);

}  // namespace tv::loggerin
