// The setup file and other comma-separated text read item by item: any bytes give items or the
// end-of-file error, never a read past the end.
// max_len: 4096
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/system_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string content(reinterpret_cast<const char*>(data), size);
  tv::TextReader items(content);
  std::size_t count = 0;
  try {
    for (;;) {
      std::string item = items.ReadItem();
      if (item.size() > content.size()) __builtin_trap();
      if (++count > content.size() + 1) __builtin_trap();
    }
  } catch (const tv::SystemError& e) {
    if (e.number() != tv::err::kInputPastEnd) __builtin_trap();
  }
  tv::TextReader lines(content);
  try {
    for (std::size_t n = 0;; ++n) {
      lines.ReadLine();
      if (n > content.size()) __builtin_trap();
    }
  } catch (const tv::SystemError& e) {
    if (e.number() != tv::err::kInputPastEnd) __builtin_trap();
  }
  return 0;
}
