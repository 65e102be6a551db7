// The transfer run: the conversation with the logger over the serial line, the reading
// conversion, the end-of-data test and the counts that decide how many samples can be saved.
#pragma once

#include <string>

#include "loggerin/loggerin.h"

namespace tv::loggerin {

/// What a transfer run ended with. It filled lg.ReadingBuffer and lg.ReadingCount unless it failed
/// (the readings are then discarded).
struct TransferResult {
  /// A characteristic's data did not end with "8"; the failure screen was shown.
  bool TransferFailed = false;
  /// The complete samples the run can save: the smallest count over the characteristics
  /// transferred, 0 when every one was skipped.
  int MinSamples = 0;
  /// kExitStep: F2 on the row-25 line stopped the run; kEnd: the trap's quit.
  Next next = Next::kGoOn;
};

/// How a guarded step of the transfer run ended: the trap's verdicts, with LOGGERIN's own restarts
/// of the run mapped onto them.
enum class RunStep {
  kDone,           ///< the step succeeded (after as many F10 retries as it took)
  kRestartAtOpen,  ///< the first hang-up on the logger's first answer: the run goes on from the
                   ///< open of the port at once
  kRestartAfresh,  ///< F10 after a hang-up (no read of a line that is gone can be retried): the
                   ///< run starts again from its first step, the readings so far discarded
  kItemRejected,   ///< F10 after an item longer than the serial reader takes: the rest of the item
                   ///< was dropped and the characteristic fails (dropping only the item would move
                   ///< every later reading into the wrong sample)
  kExitStep,       ///< F2 on the row-25 line
  kEnd,            ///< the trap's quit
};

/// What the download of one characteristic ended with.
struct CharDownload {
  RunStep step = RunStep::kDone;  ///< kDone, a restart, kExitStep or kEnd (never kItemRejected)
  bool TransferFailed = false;    ///< the data did not end with "8"; the failure screen was shown
};

/// The transfer run: fills lg.ReadingBuffer and lg.ReadingCount; what it ended with.
TransferResult TransferRun(Loggerin& lg);
/// Downloads characteristic c into its share of lg.ReadingBuffer.
CharDownload DownloadChar(Loggerin& lg, int c);
/// Rounds in single precision to d decimal places, halves away from zero.
float RoundSingle(float value, int decimals);
/// The reading conversion: offset + factor x raw in single precision, rounded to decimals.
float ConvertReading(float raw, float offset, float factor, int decimals);
/// The text a converted reading is kept as in ReadingBuffer (number style without the sign
/// position: "12.35", "-12.35").
std::string ReadingText(float value);

}  // namespace tv::loggerin
