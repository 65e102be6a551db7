// Companion file records are outside input: any bytes decode (a short record as if padded with
// zero bytes, a long one cut to its 45 bytes), and the record encodes back to exactly the bytes it
// was read from, so its last 4 bytes keep what the file held.
// max_len: 128
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/database_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  tv::CompanionRecord record = tv::DecodeCompanionRecord(bytes);
  bytes.resize(tv::kCompanionRecordLength, '\0');
  if (tv::EncodeCompanionRecord(record) != bytes) __builtin_trap();
  // The maintenance's rewrite: flag and note set, the last 4 bytes kept.
  record.noteFlag = "N";
  record.noteText = std::string(40, ' ');
  const std::string note = tv::EncodeCompanionRecord(record);
  if (note != "N" + std::string(40, ' ') + bytes.substr(41)) __builtin_trap();
  return 0;
}
