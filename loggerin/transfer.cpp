// The transfer run: the conversation with the logger over the serial line, the reading
// conversion, the end-of-data test and the counts that decide how many samples can be saved.
//
// Everything a reading goes through is single precision, the rounding included: +0001.005 with
// two decimals is 1.01 here where a double computation gives 1.00.
#include "loggerin/transfer.h"

#include <cmath>
#include <limits>
#include <optional>

#include "foundation/format.h"
#include "loggerin/logger_field.h"
#include "platform/keys.h"

namespace tv::loggerin {
namespace {

constexpr const char* kStartCommand = "S1A0001";
/// Entries of ReadingBuffer shared by the characteristics.
constexpr int kBufferEntries = 1000;
constexpr int kMinSamplesStart = 5000;

// The reading conversion of one item; false when its number does not fit a single.
bool ConvertItem(const std::string& item, const Characteristic& ch, float& converted) {
  const std::optional<double> raw = TryReadNumber(item);
  if (!raw || !(std::fabs(*raw) <= std::numeric_limits<float>::max())) return false;
  converted =
      ConvertReading(static_cast<float>(*raw), ch.readingOffset, ch.readingFactor, ch.decimals);
  return std::isfinite(converted);
}

// The failure screen; only Enter with nothing typed goes on.
void TransferFailedScreen(Loggerin& lg) {
  Screen& s = lg.p.screen;
  // Keys pressed while nothing seemed to happen must not dismiss the message unseen.
  lg.p.keyboard->Flush();
  s.PrintAt(6, 2, "** TRANSFER FAILED **");
  s.PrintAt(7, 2, "RESUME OPERATION BY");
  s.PrintAt(8, 2, "PRESSING <RETURN>");
  for (;;) {
    const FieldAnswer a = LoggerField(lg, 8, 20, 1);
    if (!a.extended && a.text.empty()) break;
  }
  ClearInstructions(lg);
}

// One step of the transfer run under LOGGERIN's trap. A device error shows its reason with the
// row-25 line; the verdict is acted on here, with LOGGERIN's own restarts of the run: F10 cannot
// retry the read of a line that hung up, so it starts the run afresh, and F10 on an item longer
// than the serial reader takes fails the characteristic. The first hang-up on the logger's first
// answer (first_answer_retry armed) restarts the run at the open of the port at once.
RunStep TransferStep(Loggerin& lg, int step, const std::function<void()>& op,
                     bool* first_answer_retry = nullptr) {
  for (;;) {
    try {
      op();
      return RunStep::kDone;
    } catch (SystemError& e) {
      if (e.step() == 0) e.set_step(step);
      const int n = e.number();
      if (n == err::kDeviceIo && first_answer_retry != nullptr && *first_answer_retry) {
        *first_answer_retry = false;
        return RunStep::kRestartAtOpen;
      }
      const bool device = IsDeviceClassError(n);
      const bool rejected = device && n == err::kDeviceFault && step == kStepReading &&
                            lg.port != nullptr && lg.port->item_rejected();
      switch (device ? lg.DeviceError(e) : lg.trap->Handle(e)) {
        case Verdict::kRetry:
          if (device && n == err::kDeviceIo) return RunStep::kRestartAfresh;
          if (rejected) {
            // The rest of the item goes, as far as it comes within the time-out; best effort, the
            // characteristic fails whatever is left of it.
            try {
              lg.port->SkipRejectedItem();
            } catch (const SystemError&) {
            }
            return RunStep::kItemRejected;
          }
          continue;
        case Verdict::kQuit:
          return RunStep::kEnd;
        case Verdict::kSkip:
        case Verdict::kLeaveToExit:
          return RunStep::kExitStep;
      }
    }
  }
}

// Steps 2 to 7 of the transfer run, from the open of the port: kDone when the run ended (result
// says how), otherwise the step that stopped it.
RunStep RunFromOpen(Loggerin& lg, TransferResult& result, bool& first_answer_retry) {
  SerialPort& port = *lg.port;
  Screen& s = lg.p.screen;
  port.Close();
  if (const RunStep r = TransferStep(lg, kStepOpenPort, [&] { port.Open(); }); r != RunStep::kDone)
    return r;
  if (const RunStep r = TransferStep(lg, kStepStartCommand, [&] { port.WriteLine(kStartCommand); });
      r != RunStep::kDone)
    return r;
  for (int i = 0; i < 2; ++i) {
    const RunStep r = TransferStep(
        lg, kStepFirstAnswer, [&] { port.ReadItem(); }, &first_answer_retry);
    if (r != RunStep::kDone) return r;
  }
  bool transferred = false;
  for (int c = 1; c <= lg.charCount; ++c) {
    if (lg.ChannelMap[static_cast<std::size_t>(c)] == 0) {
      s.PrintAt(c + 13, 65, "SKIP");
      continue;
    }
    const CharDownload download = DownloadChar(lg, c);
    if (download.step != RunStep::kDone) return download.step;
    result.TransferFailed = download.TransferFailed;
    if (result.TransferFailed) break;
    transferred = true;
    const int samples = lg.ReadingCount[static_cast<std::size_t>(c)] / lg.subgroupSize;
    if (samples < result.MinSamples) result.MinSamples = samples;
    s.PrintAt(c + 13, 65, NumberStyle(static_cast<double>(samples)));
    lg.p.PresentIfChanged();
  }
  if (result.TransferFailed) {
    lg.ReadingBuffer.clear();
    return RunStep::kDone;
  }
  if (!transferred) result.MinSamples = 0;
  return RunStep::kDone;
}

}  // namespace

float RoundSingle(float value, int decimals) {
  const float scale = static_cast<float>(std::pow(10.0, decimals));
  if (!(scale > 0.0f) || !std::isfinite(scale)) return value;
  const float scaled = value * scale;
  if (!std::isfinite(scaled)) return value;
  const float half = value > 0.0f ? 0.5f : value < 0.0f ? -0.5f : 0.0f;
  const float cut = std::trunc(scaled + half);
  return cut / scale;
}

float ConvertReading(float raw, float offset, float factor, int decimals) {
  const float product = factor * raw;
  const float converted = offset + product;
  return RoundSingle(converted, decimals);
}

std::string ReadingText(float value) {
  std::string text = NumberText(value);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}

CharDownload DownloadChar(Loggerin& lg, int c) {
  Screen& s = lg.p.screen;
  SerialPort& port = *lg.port;
  const std::size_t ci = static_cast<std::size_t>(c);
  s.PrintAt(5, 2, "TRANSFERING CHAR. " + NumberStyle(static_cast<double>(c)));
  const char letter = static_cast<char>(64 + lg.ChannelMap[ci]);
  if (const RunStep r = TransferStep(lg, kStepChannelCommand,
                                     [&] { port.WriteLine(std::string("S1") + letter + "1000"); });
      r != RunStep::kDone)
    return {r};
  // The characteristic's share of the buffer: its readings and the end item.
  const int share = kBufferEntries / lg.charCount;
  std::vector<std::string>& entries = lg.ReadingBuffer[ci];
  const Characteristic& ch = lg.chars[ci - 1];
  bool ended = false;
  std::string end_item;
  for (int n = 1;; ++n) {
    std::string item;
    const RunStep r = TransferStep(lg, kStepReading, [&] { item = port.ReadItem(); });
    if (r == RunStep::kItemRejected) break;
    if (r != RunStep::kDone) return {r};
    lg.p.PresentIfChanged();
    if (item.size() < 8) {
      entries[static_cast<std::size_t>(n)] = item;
      lg.ReadingCount[ci] = n - 1;
      end_item = item;
      ended = true;
      break;
    }
    // A reading in the last entry would leave no room for the end item: the channel sent more
    // than its share, and nothing is written past it.
    if (n >= share) break;
    float converted = 0;
    if (!ConvertItem(item, ch, converted)) break;
    entries[static_cast<std::size_t>(n)] = ReadingText(converted);
  }
  s.PrintAt(5, 2, std::string(30, ' '));
  if (ended && end_item == "8") return {};
  TransferFailedScreen(lg);
  return {RunStep::kDone, true};
}

TransferResult TransferRun(Loggerin& lg) {
  TransferResult result;
  bool FirstAnswerRetry = false;
  bool afresh = true;
  for (;;) {
    if (afresh) {
      afresh = false;
      result.MinSamples = kMinSamplesStart;
      const int share = kBufferEntries / lg.charCount;
      lg.ReadingBuffer.assign(static_cast<std::size_t>(lg.charCount) + 1,
                              std::vector<std::string>(static_cast<std::size_t>(share) + 1));
      lg.ReadingCount.assign(static_cast<std::size_t>(lg.charCount) + 1, 0);
      FirstAnswerRetry = true;
    }
    switch (RunFromOpen(lg, result, FirstAnswerRetry)) {
      case RunStep::kRestartAtOpen:
        continue;
      case RunStep::kRestartAfresh:
        afresh = true;
        continue;
      case RunStep::kExitStep:
        result.next = Next::kExitStep;
        return result;
      case RunStep::kEnd:
        result.next = Next::kEnd;
        return result;
      case RunStep::kDone:
      case RunStep::kItemRejected:
        return result;
    }
  }
}

}  // namespace tv::loggerin
