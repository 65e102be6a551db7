// Characteristic records are outside input: any bytes decode (a short record as if padded with
// zero bytes, a long one cut to its 100 bytes), and the record encodes back to exactly the bytes
// it was read from, every single (NaN patterns included) unchanged.
// max_len: 256
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/database_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const tv::CharacteristicRecord record = tv::DecodeCharacteristicRecord(bytes);
  bytes.resize(tv::kCharacteristicRecordLength, '\0');
  if (tv::EncodeCharacteristicRecord(record) != bytes) __builtin_trap();
  tv::CharacteristicRecord fresh = record;
  fresh.raw.clear();
  const std::string rebuilt = tv::EncodeCharacteristicRecord(fresh);
  // Built afresh, only the 31 bytes not used at the end are zero instead of what was read.
  if (rebuilt.compare(0, 69, bytes, 0, 69) != 0) __builtin_trap();
  if (rebuilt.find_first_not_of('\0', 69) != std::string::npos) __builtin_trap();
  if (record.HasStoredLimits() != !tv::IsNoValue(record.storedLcl)) __builtin_trap();
  return 0;
}
