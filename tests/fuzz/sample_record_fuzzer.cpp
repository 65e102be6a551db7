// Sample file records are outside input. The first byte chooses the layout (bit 0: capability)
// and the characteristic count (1 + (byte / 2) mod 10); the rest is one record of the file, read
// as the header, as the study record and as a sample. Any bytes decode; a record of the file's
// record length encodes back to exactly its bytes (header and study record from their bytes, a
// sample with every reading slot its layout holds); the blocks lie at their offsets.
// max_len: 512
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/database_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto layout = (data[0] & 1) ? tv::SampleLayout::kCapability : tv::SampleLayout::kControl;
  const int char_count = 1 + (data[0] >> 1) % tv::kMaxCharCount;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int length = tv::SampleRecordLength(layout, char_count);

  // Whatever its length, a record decodes.
  const tv::SampleRecord loose = tv::DecodeSampleRecord(rest, layout, char_count);
  if (loose.blocks.size() != static_cast<std::size_t>(char_count)) __builtin_trap();
  tv::DecodeSampleHeader(rest);
  tv::DecodeStudyRecord(rest);

  // As the file gives it: the record length.
  std::string record = rest;
  record.resize(static_cast<std::size_t>(length), '\0');
  if (tv::EncodeSampleHeader(tv::DecodeSampleHeader(record), length) != record) __builtin_trap();
  if (tv::EncodeStudyRecord(tv::DecodeStudyRecord(record), length) != record) __builtin_trap();
  const tv::SampleRecord sample = tv::DecodeSampleRecord(record, layout, char_count);
  const int slots = layout == tv::SampleLayout::kControl ? tv::kMaxSubgroupSize : 1;
  if (tv::EncodeSampleRecord(sample, layout, char_count, slots) != record) __builtin_trap();
  const std::size_t width = layout == tv::SampleLayout::kControl ? 25 : 5;
  for (int c = 1; c <= char_count; ++c) {
    const tv::CharBlock& block = sample.blocks[c - 1];
    const auto at = static_cast<std::size_t>(tv::CharBlockOffset(layout, c));
    if (block.raw != record.substr(at, width) || block.charFlag != record[at]) __builtin_trap();
    for (int j = 0; j <= tv::kMaxSubgroupSize + 1; ++j) {
      const bool blank =
          j >= 1 && j <= slots && record.compare(at + 1 + 4 * (j - 1), 4, "    ") == 0;
      if (block.SlotIsBlank(j) != blank) __builtin_trap();
    }
  }
  return 0;
}
