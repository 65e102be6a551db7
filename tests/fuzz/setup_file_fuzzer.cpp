// The setup file and other comma-separated text read item by item: any bytes give items of at
// most the item bound, then the end-of-file error (or the overflow error for an item beyond the
// bound), never a read past the end; read line by line, lines and then the end-of-file error.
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
      if (item.size() > content.size() || item.size() > tv::TextReader::kMaxItemLength)
        __builtin_trap();
      if (++count > content.size() + 1) __builtin_trap();
    }
  } catch (const tv::SystemError& e) {
    const bool long_item = e.number() == tv::err::kLineBufferOverflow &&
                           content.size() > tv::TextReader::kMaxItemLength;
    if (e.number() != tv::err::kInputPastEnd && !long_item) __builtin_trap();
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
