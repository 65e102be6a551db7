// The logger's answers as LOGGERIN reads them: any bytes, in pieces of any size, give items of at
// most the item bound and then the time-out at the end of the input (or the device fault for an
// item beyond the bound, after which reading goes on); every item of 8 or more characters
// converts to a single or is refused, never anything else.
// max_len: 4096
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/format.h"
#include "loggerin/transfer.h"
#include "platform/serial.h"
#include "platform/system_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 32;
  const int decimals = data[0] % 5;
  std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  tv::BufferSerialPort port(content, chunk);
  port.Open();
  std::size_t items = 0;
  for (;;) {
    std::string item;
    try {
      item = port.ReadItem();
    } catch (const tv::SystemError& e) {
      if (e.number() == tv::err::kDeviceTimeout) break;
      if (e.number() != tv::err::kDeviceFault || content.size() <= tv::SerialPort::kMaxItemLength)
        __builtin_trap();
      continue;
    }
    if (item.size() > tv::SerialPort::kMaxItemLength || item.size() > content.size())
      __builtin_trap();
    if (++items > content.size() + 1) __builtin_trap();
    if (item.size() < 8) continue;
    const std::optional<double> raw = tv::TryReadNumber(item);
    if (!raw || !(std::fabs(*raw) <= 3.4e38)) continue;
    const float v = tv::loggerin::ConvertReading(static_cast<float>(*raw), 0.5f, 2.0f, decimals);
    if (std::isfinite(v)) {
      const std::string text = tv::loggerin::ReadingText(v);
      if (text.empty() || text[0] == ' ') __builtin_trap();
    }
  }
  return 0;
}
