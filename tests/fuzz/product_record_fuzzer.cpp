// Product library records are outside input: any bytes decode (a short record as if padded with
// zero bytes, a long one cut to its 100 bytes), and the record encodes back to exactly the bytes
// it was read from, the bytes the layout does not use included.
// max_len: 256
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/database_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const tv::ProductRecord record = tv::DecodeProductRecord(bytes);
  bytes.resize(tv::kProductRecordLength, '\0');
  if (tv::EncodeProductRecord(record) != bytes) __builtin_trap();
  // A record built afresh from the decoded fields differs only in the bytes not used.
  tv::ProductRecord fresh = record;
  fresh.raw.clear();
  const tv::ProductRecord again = tv::DecodeProductRecord(tv::EncodeProductRecord(fresh));
  if (again.partNo != record.partNo || again.charCount != record.charCount ||
      again.historyWindow != record.historyWindow || again.IsFreeSlot() != record.IsFreeSlot())
    __builtin_trap();
  return 0;
}
