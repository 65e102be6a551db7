// The transfer run: the conversation with the logger over the serial line, the reading
// conversion, the end-of-data test and the counts that decide how many samples can be saved.
//
// Everything a reading goes through is single precision, the rounding included: +0001.005 with
// two decimals is 1.01 here where a double computation gives 1.00.
#include <cmath>
#include <limits>

#include "foundation/format.h"
#include "loggerin/loggerin.h"
#include "platform/keys.h"

namespace tv::loggerin {
namespace {

constexpr const char* kStartCommand = "S1A0001";
/// Entries of ReadingBuffer shared by the characteristics.
constexpr int kBufferEntries = 1000;
constexpr int kMinSamplesStart = 5000;

// Marks the transfer run as talking to the logger while it is alive.
struct InTransfer {
  explicit InTransfer(Loggerin& lg) : lg_(lg) { lg_.inTransfer = true; }
  ~InTransfer() {
    lg_.inTransfer = false;
    lg_.readingFirstAnswer = false;
  }
  Loggerin& lg_;
};

// The reading conversion of one item; false when its number does not fit a single.
bool ConvertItem(const std::string& item, const Characteristic& ch, float& converted) {
  double raw = 0;
  try {
    raw = ReadNumber(item);
  } catch (const SystemError&) {
    return false;
  }
  if (!(std::fabs(raw) <= std::numeric_limits<float>::max())) return false;
  converted = ConvertReading(static_cast<float>(raw), ch.readingOffset, ch.readingFactor, ch.decimals);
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

// Steps 2 to 7 of the transfer run, from the open of the port.
bool RunFromOpen(Loggerin& lg) {
  InTransfer talking(lg);
  SerialPort& port = *lg.port;
  Screen& s = lg.p.screen;
  port.Close();
  lg.Guarded(kStepOpenPort, [&] { port.Open(); });
  lg.Guarded(kStepStartCommand, [&] { port.WriteLine(kStartCommand); });
  lg.readingFirstAnswer = true;
  for (int i = 0; i < 2; ++i) lg.Guarded(kStepFirstAnswer, [&] { port.ReadItem(); });
  lg.readingFirstAnswer = false;
  bool transferred = false;
  for (int c = 1; c <= lg.charCount; ++c) {
    if (lg.ChannelMap[static_cast<std::size_t>(c)] == 0) {
      s.PrintAt(c + 13, 65, "SKIP");
      continue;
    }
    lg.TransferFailed = false;
    DownloadChar(lg, c);
    if (lg.TransferFailed) break;
    transferred = true;
    const int samples = lg.ReadingCount[static_cast<std::size_t>(c)] / lg.subgroupSize;
    if (samples < lg.MinSamples) lg.MinSamples = samples;
    s.PrintAt(c + 13, 65, NumberStyle(static_cast<double>(samples)));
    lg.p.PresentIfChanged();
  }
  if (lg.TransferFailed) {
    lg.ReadingBuffer.clear();
    return false;
  }
  if (!transferred) lg.MinSamples = 0;
  return true;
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

void DownloadChar(Loggerin& lg, int c) {
  Screen& s = lg.p.screen;
  SerialPort& port = *lg.port;
  const std::size_t ci = static_cast<std::size_t>(c);
  s.PrintAt(5, 2, "TRANSFERING CHAR. " + NumberStyle(static_cast<double>(c)));
  const char letter = static_cast<char>(64 + lg.ChannelMap[ci]);
  lg.Guarded(kStepChannelCommand, [&] { port.WriteLine(std::string("S1") + letter + "1000"); });
  // The characteristic's share of the buffer: its readings and the end item.
  const int share = kBufferEntries / lg.charCount;
  std::vector<std::string>& entries = lg.ReadingBuffer[ci];
  const Characteristic& ch = lg.chars[ci - 1];
  bool ended = false;
  std::string end_item;
  for (int n = 1;; ++n) {
    std::string item;
    try {
      lg.Guarded(kStepReading, [&] { item = port.ReadItem(); });
    } catch (const RejectedItem&) {
      break;
    }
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
  if (ended && end_item == "8") return;
  lg.TransferFailed = true;
  TransferFailedScreen(lg);
}

bool TransferRun(Loggerin& lg) {
  bool afresh = true;
  for (;;) {
    try {
      if (afresh) {
        afresh = false;
        lg.MinSamples = kMinSamplesStart;
        const int share = kBufferEntries / lg.charCount;
        lg.ReadingBuffer.assign(static_cast<std::size_t>(lg.charCount) + 1,
                                std::vector<std::string>(static_cast<std::size_t>(share) + 1));
        lg.ReadingCount.assign(static_cast<std::size_t>(lg.charCount) + 1, 0);
        lg.FirstAnswerRetry = true;
      }
      return RunFromOpen(lg);
    } catch (const RestartTransfer& restart) {
      afresh = restart.afresh;
    }
  }
}

}  // namespace tv::loggerin
