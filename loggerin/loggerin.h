// LOGGERIN: reads the measurements a Digimatic data logger recorded, over the serial line, and
// appends them to the study the shared state names as new samples; then starts the data-entry
// program of the study type (KEYINCHART for "CTL", KEYINSPREAD for "CAP") with the shared state.
//
// Modules, by the routines they hold:
//   loggerin_main.cpp   Run, Start (start-up, product, characteristics, study), ExitStep
//   logger_field.cpp    LoggerField, ClearInstructions
//   channel_screen.cpp  ChannelScreen, ChannelAssignment, ReadinessPrompt
//   transfer.cpp        TransferRun, DownloadChar, ConvertReading, RoundSingle
//   saving.cpp          SavePrompt, AbandonConfirmation, SaveControlSamples,
//                       SaveCapabilitySamples, DiskFull
#pragma once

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

/// What LoggerField returns: the typed text, or an extended key (its code letter).
struct FieldAnswer {
  std::string text;
  bool extended = false;
  char code = 0;
};

/// One characteristic as LOGGERIN keeps it.
struct Characteristic {
  std::string name;
  int decimals = 0;
  float readingOffset = 0;
  float readingFactor = 1;
};

/// Leaving a screen for the exit step (F2 on a prompt or on the row-25 line).
struct LeaveToExit {};
/// F10 on the row-25 line of an item longer than the serial reader takes: the rest of the item was
/// dropped and the characteristic's transfer fails (dropping only the item would move every later
/// reading into the wrong sample).
struct RejectedItem {};
/// The transfer run starts again at the open of the port; `afresh`: from its first step, the
/// readings so far discarded and the automatic restart armed again.
struct RestartTransfer {
  bool afresh = false;
};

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
  std::vector<int> ChannelMap;        ///< ChannelMap[c]: logger channel 1-10, 0 = skip (index 0 unused)
  int SaveCount = 0;

  // The transfer run.
  std::vector<std::vector<std::string>> ReadingBuffer;  ///< [c][n], index 0 unused in both
  std::vector<int> ReadingCount;                        ///< [c]
  int MinSamples = 0;
  bool TransferFailed = false;
  bool FirstAnswerRetry = false;
  bool readingFirstAnswer = false;  ///< the two items of the start command are being read
  bool inTransfer = false;          ///< a transfer run is talking to the logger
  bool saving = false;              ///< the transferred readings are being saved

  // The serial port: the platform's when it has one, otherwise made from the settings.
  std::unique_ptr<SerialPort> ownPort;
  SerialPort* port = nullptr;

  // The error traps: the row-25 scheme, and the same scheme without LOGGERIN's own cases for the
  // device errors those cases pass on.
  std::unique_ptr<Row25Trap> trap;
  std::unique_ptr<Row25Trap> deviceTrap;
  bool diskFull = false;  ///< "DATA DISK IS FULL" was shown and F10 pressed

  bool control() const { return state.studyType != "CAP"; }
  /// Runs a guarded operation; F2 on the row-25 line leaves for the exit step (LeaveToExit).
  void Guarded(int step, const std::function<void()>& op);
  /// LOGGERIN's own error cases, tested before the row-25 scheme.
  bool SpecialError(const SystemError& e, Verdict& verdict);
  /// A device error of the transfer run: the reason on kReasonRow, then the row-25 line.
  Verdict DeviceError(const SystemError& e);
  /// A file another program holds locked past the wait, or a disk without file locks: the reason
  /// on kReasonRow (what F2 drops), the row-25 line with F10 (a fresh wait) and F2.
  Verdict LockRefused(const SystemError& e);
};

/// Runs LOGGERIN.
int Run(Platform& p);

// ---- loggerin_main.cpp ---------------------------------------------------------------------------

/// Why a device error of the transfer run happened, for kReasonRow: "NO SUCH DEVICE /dev/ttyUSB0",
/// "NO ANSWER FROM THE LOGGER ON /dev/ttyUSB0", ... (device: the serial device's name, empty when
/// the port has none).
std::string DeviceErrorReason(const SystemError& e, const std::string& device, bool item_rejected);
/// A study that cannot take samples: the reason in the instruction window, Enter (or F2) to go on.
void Refuse(Loggerin& lg, const std::vector<std::string>& lines);
/// The instruction window's lines for a study that cannot take samples.
std::vector<std::string> SampleRefusalLines(SampleRefusal refusal, bool control);
/// Start-up, product, characteristics and study; false when the study cannot take samples (the
/// message was shown and the operator pressed Enter).
bool Start(Loggerin& lg);
/// The exit step: "PLEASE WAIT", the files closed, KEYINCHART or KEYINSPREAD started with the
/// shared state (any other study type: LOGGERIN just ends).
int ExitStep(Loggerin& lg);

// ---- logger_field.cpp ----------------------------------------------------------------------------

/// LOGGERIN's entry field at row, col of width blocks: the text as typed (no filtering, no case
/// change), or an extended key at once.
FieldAnswer LoggerField(Loggerin& lg, int row, int col, int width);
/// Blanks the instruction window (rows 2-10, columns 2-44).
void ClearInstructions(Loggerin& lg);

// ---- channel_screen.cpp --------------------------------------------------------------------------

/// Draws the channel screen: banner, title, the characteristic list and the study panel.
void ChannelScreen(Loggerin& lg);
/// Asks a channel for every characteristic; returns the code letter of F2 or F3 when one of them
/// stopped the assignment, 0 when every characteristic has its channel.
char ChannelAssignment(Loggerin& lg);
/// "MAKE  SURE  DATA  LOGGER ..."; false when F2 was pressed.
bool ReadinessPrompt(Loggerin& lg);

// ---- transfer.cpp --------------------------------------------------------------------------------

/// The transfer run: fills ReadingBuffer, ReadingCount and MinSamples; returns false when it
/// failed (TransferFailed, the failure screen was shown).
bool TransferRun(Loggerin& lg);
/// Downloads characteristic c; sets TransferFailed when its data did not end with "8".
void DownloadChar(Loggerin& lg, int c);
/// Rounds in single precision to d decimal places, halves away from zero.
float RoundSingle(float value, int decimals);
/// The reading conversion: offset + factor x raw in single precision, rounded to decimals.
float ConvertReading(float raw, float offset, float factor, int decimals);
/// The text a converted reading is kept as in ReadingBuffer (number style without the sign
/// position: "12.35", "-12.35").
std::string ReadingText(float value);

// ---- saving.cpp ----------------------------------------------------------------------------------

/// The save prompt and the abandon confirmation: true to save, false to leave without saving.
bool SavePrompt(Loggerin& lg);
/// Appends SaveCount control samples and keeps the companion file.
void SaveControlSamples(Loggerin& lg);
/// Appends SaveCount capability samples.
void SaveCapabilitySamples(Loggerin& lg);

}  // namespace tv::loggerin
