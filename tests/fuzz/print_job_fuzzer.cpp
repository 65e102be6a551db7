// The printer's open job file: any bytes are read as far as they hold whole records, and what is
// read is exactly the records that were whole (written again, they give back those bytes); the
// print position worked out from them stays within the line.
// max_len: 4096
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/print_document.h"
#include "platform/print_head.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const tv::ParsedPrintJob job = tv::ParsePrintJob(content);
  if (job.whole_bytes > size) __builtin_trap();
  if (job.damaged) return 0;
  std::string again = job.whole_bytes == 0 ? std::string() : std::string(tv::kPrintJobHeader);
  tv::PrintHead head;
  for (const tv::PrintJobPiece& piece : job.pieces) {
    again += tv::PrintJobRecord(piece);
    if (piece.kind == tv::PrintJobPiece::Kind::kHardCopy) continue;
    for (unsigned char b : piece.bytes) {
      head.Feed(b);
      if (head.column() < 1 || head.column() > tv::PrintHead::kColumns + 1) __builtin_trap();
    }
  }
  if (again != content.substr(0, job.whole_bytes)) __builtin_trap();
  return 0;
}
