// The byte codecs of the database records: every field at its offset, little-endian int16 and
// IEEE single, blank-padded text. Encoders start from the bytes a record was read from, so the
// bytes a layout does not use keep whatever the file held; a record built afresh holds zero bytes
// there.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "foundation/database_records.h"
#include "foundation/little_endian.h"
#include "platform/system_error.h"

namespace tv {

namespace {

// The record's starting bytes: what it was read from when that has the right length, zero bytes
// otherwise.
std::string BaseBytes(const std::string& raw, std::size_t length) {
  // Bytes of another length are dropped whole, not cut or extended. A control sample read with 3
  // characteristics has 125 bytes; encoded with 4 it needs 150, so it starts from zero bytes.
  if (raw.size() == length) return raw;
  return std::string(length, '\0');
}

// The record's bytes padded with zero bytes to length (a short record reads as zeros).
std::string Padded(std::string_view bytes, std::size_t length) {
  // Longer input is cut and shorter input filled, so the result has exactly length bytes. For the
  // fixed-length records this means that BaseBytes accepts raw again when the record is encoded.
  std::string out(bytes.substr(0, std::min(bytes.size(), length)));
  out.resize(length, '\0');
  return out;
}

}  // namespace

// The comparison is exact: a number that differs from NoValue only in its last bit counts as a
// real value, and so does a NaN.
bool IsNoValue(float value) { return value == NoValue; }

std::int16_t GetInt16(std::string_view bytes, std::size_t offset) {
  return le::LoadInt16(bytes, offset);
}

float GetSingle(std::string_view bytes, std::size_t offset) {
  return le::LoadSingle(bytes, offset);
}

std::string GetText(std::string_view bytes, std::size_t offset, std::size_t width) {
  // substr throws when offset lies beyond the end, so a field that starts there is returned as
  // empty text. A field that only ends beyond it is shortened by substr itself.
  if (offset >= bytes.size()) return {};
  return std::string(bytes.substr(offset, width));
}

void PutInt16(std::string& bytes, std::size_t offset, std::int16_t value) {
  le::StoreInt16(bytes, offset, value);
}

void PutSingle(std::string& bytes, std::size_t offset, float value) {
  le::StoreSingle(bytes, offset, value);
}

void PutText(std::string& bytes, std::size_t offset, std::size_t width, std::string_view text) {
  // The whole field is checked before the first byte is stored, so a field that does not fit
  // leaves the record unchanged.
  if (offset + width > bytes.size()) bytes.at(offset + width - 1);  // raises out_of_range
  // Every byte of the field is written, so a short text leaves no characters of a longer earlier
  // one behind it.
  for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = i < text.size() ? text[i] : ' ';
}

SampleLayout LayoutOf(std::string_view studyType) {
  // The match is exact, including case and length: "cap" or "CAP " selects the control layout.
  return studyType == "CAP" ? SampleLayout::kCapability : SampleLayout::kControl;
}

int SampleRecordLength(SampleLayout layout, int charCount) {
  charCount = std::clamp(charCount, 0, kMaxCharCount);
  if (layout == SampleLayout::kControl) return 25 * charCount + 50;
  // The 35 is the size of the study record, which shares the file and its record length with the
  // samples. Six blocks need only 5 x 6 + 1 = 31 bytes and are raised to 35; seven need 36 and set
  // the length themselves.
  return charCount <= 6 ? 35 : 5 * charCount + 1;
}

int SampleRecordLength(std::string_view studyType, int charCount) {
  return SampleRecordLength(LayoutOf(studyType), charCount);
}

int SampleCharCount(int charCount) {
  // Too small a count is refused but too large a one is cut: 0 throws, 12 returns 10.
  // SampleRecordLength on its own would quietly turn 0 into a record without blocks, so the count
  // has to pass through here first to be refused.
  if (charCount < 1) {
    throw SystemError(err::kBadRecordLength, "Bad record length: the product's charCount is " +
                                                 std::to_string(charCount) +
                                                 ", so its samples have no record length");
  }
  return std::min(charCount, kMaxCharCount);
}

int SampleRecordOffset(SampleLayout layout) { return layout == SampleLayout::kControl ? 1 : 2; }

int CharBlockOffset(SampleLayout layout, int c) {
  const CharBlockPlacement place = CharBlockPlacementOf(layout);
  // c counts from 1, hence c - 1. Block 3 starts at 50 + 25 x 2 = 100 in the control layout and at
  // 1 + 5 x 2 = 11 in the capability layout.
  return static_cast<int>(place.first_offset + place.width * static_cast<std::size_t>(c - 1));
}

// ---- field tables ---------------------------------------------------------------------------

namespace {

using PR = ProductRecord;
// clang-format off
const RecordField<PR> kProductFields[] = {
    {"recordType", 0, 3, &PR::recordType},
    {"partNo", 3, 16, &PR::partNo},
    {"partId", 19, 8, &PR::partId},
    {"headerCaption1", 27, 10, &PR::headerCaption1},
    {"headerCaption2", 37, 10, &PR::headerCaption2},
    {"headerCaption3", 47, 10, &PR::headerCaption3},
    {"charCount", 57, 2, &PR::charCount},
    {"subgroupSize", 59, 2, &PR::subgroupSize},
    {"studyCount", 61, 2, &PR::studyCount},
    {"sigmaMethod", 63, 1, &PR::sigmaMethod},
    {"exclusionSwitch", 64, 1, &PR::exclusionSwitch},
    {"historyWindow", 65, 2, &PR::historyWindow},
    {"reservedB", 67, 1, &PR::reservedB},
    {"reservedC", 68, 1, &PR::reservedC},
};
// clang-format on

using CR = CharacteristicRecord;
// clang-format off
const RecordField<CR> kCharacteristicFields[] = {
    {"charName", 0, 15, &CR::charName},
    {"units", 15, 10, &CR::units},
    {"specNominal", 25, 4, &CR::specNominal},
    {"specUpper", 29, 4, &CR::specUpper},
    {"specLower", 33, 4, &CR::specLower},
    {"intDigits", 37, 2, &CR::intDigits},
    {"decimals", 39, 2, &CR::decimals},
    {"readingOffset", 41, 4, &CR::readingOffset},
    {"readingFactor", 45, 4, &CR::readingFactor},
    {"storedLcl", 49, 4, &CR::storedLcl},
    {"storedUcl", 53, 4, &CR::storedUcl},
    {"storedRangeUcl", 57, 4, &CR::storedRangeUcl},
    {"extraValue6", 61, 4, &CR::extraValue6},
    {"extraValue7", 65, 4, &CR::extraValue7},
};
// clang-format on

// clang-format off
const RecordField<SampleHeader> kSampleHeaderFields[] = {
    {"headerValue1", 0, 10, &SampleHeader::headerValue1},
    {"headerValue2", 10, 10, &SampleHeader::headerValue2},
    {"headerValue3", 20, 10, &SampleHeader::headerValue3},
};
// clang-format on
constexpr std::size_t kSampleHeaderBytes = 30;

// clang-format off
const RecordField<StudyRecord> kStudyFields[] = {
    {"studyDate", 0, 10, &StudyRecord::studyDate},
    {"studyTime", 10, 5, &StudyRecord::studyTime},
    {"studyComment", 15, 20, &StudyRecord::studyComment},
};
// clang-format on
constexpr std::size_t kStudyRecordBytes = 35;

// clang-format off
const RecordField<SampleRecord> kControlSampleFields[] = {
    {"sampleDate", 0, 10, &SampleRecord::sampleDate},
    {"sampleTime", 10, 5, &SampleRecord::sampleTime},
    {"sampleComment", 15, 20, &SampleRecord::sampleComment},
};
// clang-format on

// clang-format off
const RecordField<CharBlock> kCharBlockFields[] = {
    {"charFlag", 0, 1, &CharBlock::charFlag},
    {"reading", 1, 4, &CharBlock::reading},
};
// clang-format on

// clang-format off
const RecordField<CompanionRecord> kCompanionFields[] = {
    {"noteFlag", 0, 1, &CompanionRecord::noteFlag},
    {"noteText", 1, 40, &CompanionRecord::noteText},
};
// clang-format on

const RecordField<LabelRecord> kVolumeLabelFields[] = {
    {"label", 0, kVolumeLabelRecordLength, &LabelRecord::label},
};

// Fills the record's fields from bytes; a reading field takes `slots` readings.
template <typename Record>
void DecodeFields(std::span<const RecordField<Record>> fields, std::string_view b, Record& r,
                  int slots = kMaxSubgroupSize) {
  for (const RecordField<Record>& f : fields) {
    // The variant holds a pointer to a member, and its type selects the codec. A new field of an
    // existing type therefore needs only a table row, while a new member type also needs a branch
    // here and in EncodeFields.
    std::visit(
        [&](auto member) {
          auto& value = r.*member;
          using V = std::remove_cvref_t<decltype(value)>;
          // The lambda is compiled once for each member type, so the branches must be if
          // constexpr: with a plain if, each would have to compile for types it cannot assign. The
          // table's width counts only for text and readings; the other types imply their size.
          if constexpr (std::is_same_v<V, std::string>) {
            value = GetText(b, f.offset, f.width);
          } else if constexpr (std::is_same_v<V, std::int16_t>) {
            value = GetInt16(b, f.offset);
          } else if constexpr (std::is_same_v<V, float>) {
            value = GetSingle(b, f.offset);
          } else if constexpr (std::is_same_v<V, char>) {
            value = static_cast<char>(le::ByteAt(b, f.offset));
          } else {
            // Slot j lies at 1 + 4 x j within the block, so the third reading (j = 2) starts at
            // byte 9. Slots from `slots` upwards keep what the record held, and `slots` must not
            // exceed kMaxSubgroupSize.
            for (int j = 0; j < slots; ++j) value[j] = GetSingle(b, f.offset + f.width * j);
          }
        },
        f.member);
  }
}

// Stores the record's fields into bytes (long enough for them); a reading field stores `slots`
// readings and leaves the other slots as they are.
template <typename Record>
void EncodeFields(std::span<const RecordField<Record>> fields, const Record& r, std::string& b,
                  int slots = kMaxSubgroupSize) {
  for (const RecordField<Record>& f : fields) {
    // The branches mirror those of DecodeFields and must stay in step with them, or a record would
    // not survive being read and written back.
    std::visit(
        [&](auto member) {
          const auto& value = r.*member;
          using V = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<V, std::string>) {
            PutText(b, f.offset, f.width, value);
          } else if constexpr (std::is_same_v<V, std::int16_t>) {
            PutInt16(b, f.offset, value);
          } else if constexpr (std::is_same_v<V, float>) {
            PutSingle(b, f.offset, value);
          } else if constexpr (std::is_same_v<V, char>) {
            b.at(f.offset) = value;
          } else {
            // With 3 slots this writes bytes 1 to 12 of a control block and leaves bytes 13 to 24
            // to the caller, which has already filled them with blanks.
            for (int j = 0; j < slots; ++j) PutSingle(b, f.offset + f.width * j, value[j]);
          }
        },
        f.member);
  }
}

}  // namespace

std::span<const RecordField<ProductRecord>> ProductRecordFields() { return kProductFields; }
std::span<const RecordField<CharacteristicRecord>> CharacteristicRecordFields() {
  return kCharacteristicFields;
}
std::span<const RecordField<SampleHeader>> SampleHeaderFields() { return kSampleHeaderFields; }
std::span<const RecordField<StudyRecord>> StudyRecordFields() { return kStudyFields; }
std::span<const RecordField<SampleRecord>> SampleRecordFields(SampleLayout layout) {
  if (layout == SampleLayout::kControl) return kControlSampleFields;
  // The empty table makes the field loops do nothing, which is needed because these offsets
  // already belong to blocks in the capability layout.
  return {};
}
std::span<const RecordField<CharBlock>> CharBlockFields() { return kCharBlockFields; }
std::span<const RecordField<CompanionRecord>> CompanionRecordFields() { return kCompanionFields; }
std::span<const RecordField<LabelRecord>> VolumeLabelFields() { return kVolumeLabelFields; }

CharBlockPlacement CharBlockPlacementOf(SampleLayout layout) {
  if (layout == SampleLayout::kControl) return {50, 25, kMaxSubgroupSize};
  // Byte 0 belongs to no field and no block, so encoding leaves it as BaseBytes supplied it.
  return {1, 5, 1};
}

// ---- product and characteristic records ---------------------------------------------------

ProductRecord DecodeProductRecord(std::string_view bytes) {
  ProductRecord r;
  r.raw = Padded(bytes, kProductRecordLength);
  // The fields are read from r.raw while r is being filled. This works because raw is in no field
  // table, so the bytes being viewed do not change during the loop.
  DecodeFields(ProductRecordFields(), r.raw, r);
  return r;
}

std::string EncodeProductRecord(const ProductRecord& r) {
  std::string b = BaseBytes(r.raw, kProductRecordLength);
  // Only the bytes named in the table are overwritten; those from offset 69 on come through from
  // raw.
  EncodeFields(ProductRecordFields(), r, b);
  return b;
}

CharacteristicRecord DecodeCharacteristicRecord(std::string_view bytes) {
  CharacteristicRecord r;
  // Fields beyond the end of a short record decode as 0, not as the NoValue defaults of the
  // struct. A record cut before storedLcl therefore reports stored limits of 0.
  r.raw = Padded(bytes, kCharacteristicRecordLength);
  DecodeFields(CharacteristicRecordFields(), r.raw, r);
  return r;
}

std::string EncodeCharacteristicRecord(const CharacteristicRecord& r) {
  std::string b = BaseBytes(r.raw, kCharacteristicRecordLength);
  EncodeFields(CharacteristicRecordFields(), r, b);
  return b;
}

// ---- sample file records --------------------------------------------------------------------

SampleHeader DecodeSampleHeader(std::string_view bytes) {
  SampleHeader h;
  h.raw = std::string(bytes);
  // raw keeps the bytes at their own length, because the record length varies with the file and
  // BaseBytes compares against it later. Only the temporary copy is padded, to at least the 30
  // bytes of the fields; it lasts until the call ends, and the texts are copied out of it.
  DecodeFields(SampleHeaderFields(), Padded(bytes, std::max(bytes.size(), kSampleHeaderBytes)), h);
  return h;
}

std::string EncodeSampleHeader(const SampleHeader& h, int record_length) {
  std::string b = BaseBytes(h.raw, static_cast<std::size_t>(record_length));
  // record_length must be at least 30, or PutText throws. The lengths from SampleRecordLength are
  // never below 35.
  EncodeFields(SampleHeaderFields(), h, b);
  return b;
}

StudyRecord DecodeStudyRecord(std::string_view bytes) {
  StudyRecord s;
  s.raw = std::string(bytes);
  DecodeFields(StudyRecordFields(), Padded(bytes, std::max(bytes.size(), kStudyRecordBytes)), s);
  return s;
}

std::string EncodeStudyRecord(const StudyRecord& s, int record_length) {
  std::string b = BaseBytes(s.raw, static_cast<std::size_t>(record_length));
  // The three fields fill exactly 35 bytes, the shortest length SampleRecordLength gives, so they
  // fit in every capability file.
  EncodeFields(StudyRecordFields(), s, b);
  return b;
}

CharBlock CharBlock::Taken(const std::vector<float>& readings) {
  CharBlock block;
  block.charFlag = 'T';
  // Readings beyond the sixth are dropped. Slots without a reading stay 0 rather than NoValue, so
  // a short list encoded with a larger subgroupSize writes zeros as readings.
  for (std::size_t j = 0; j < readings.size() && j < block.reading.size(); ++j) {
    block.reading[j] = readings[j];
  }
  return block;
}

CharBlock CharBlock::Skipped() {
  CharBlock block;
  block.charFlag = 'S';
  block.reading.fill(NoValue);
  return block;
}

bool CharBlock::SlotIsBlank(int j) const {
  std::size_t at = 1 + 4 * static_cast<std::size_t>(j - 1);
  // The bound depends on the layout through raw: slot 6 ends at byte 25 and just fits a control
  // block, while slot 2 ends at byte 9 and lies outside the 5 bytes of a capability block. A block
  // built afresh has no raw and gives false for every slot.
  if (j < 1 || at + 4 > raw.size()) return false;
  // The raw bytes are compared because four blanks also form a valid single, about 1.36E-19, which
  // is neither zero nor NoValue. In reading[] such a slot looks like a measured value.
  return raw.compare(at, 4, "    ") == 0;
}

SampleRecord DecodeSampleRecord(std::string_view bytes, SampleLayout layout, int charCount) {
  charCount = std::clamp(charCount, 0, kMaxCharCount);
  SampleRecord s;
  const auto length = static_cast<std::size_t>(SampleRecordLength(layout, charCount));
  // Padding to the full record length keeps every block below within the string. Longer input is
  // kept whole, but its raw then no longer matches the length and EncodeSampleRecord starts from
  // zero bytes.
  s.raw = Padded(bytes, std::max(length, bytes.size()));
  const std::string& b = s.raw;
  DecodeFields(SampleRecordFields(layout), b, s);
  const CharBlockPlacement place = CharBlockPlacementOf(layout);
  for (int c = 1; c <= charCount; ++c) {
    CharBlock block;
    // Each block keeps its own copy of its bytes, which SlotIsBlank needs later to tell unused
    // slots from readings.
    block.raw = b.substr(static_cast<std::size_t>(CharBlockOffset(layout, c)), place.width);
    DecodeFields(CharBlockFields(), block.raw, block, place.reading_slots);
    s.blocks.push_back(std::move(block));
  }
  return s;
}

std::string EncodeSampleRecord(const SampleRecord& s, SampleLayout layout, int charCount,
                               int subgroupSize) {
  charCount = std::clamp(charCount, 0, kMaxCharCount);
  const auto length = static_cast<std::size_t>(SampleRecordLength(layout, charCount));
  std::string b = BaseBytes(s.raw, length);
  EncodeFields(SampleRecordFields(layout), s, b);
  const CharBlockPlacement place = CharBlockPlacementOf(layout);
  // A control block takes the subgroup's readings, a capability block always its one reading.
  const int slots = layout == SampleLayout::kControl
                        ? std::clamp(subgroupSize, 0, place.reading_slots)
                        : place.reading_slots;
  static const CharBlock kSkipped = CharBlock::Skipped();
  std::string field;
  for (int c = 1; c <= charCount; ++c) {
    const CharBlock& block =
        static_cast<std::size_t>(c) <= s.blocks.size() ? s.blocks[c - 1] : kSkipped;
    // The buffer is blanked again for each block, so nothing of the previous block or of the old
    // record shows in the unused slots. Those blanks are what SlotIsBlank finds when the sample is
    // read back.
    field.assign(place.width, ' ');
    EncodeFields(CharBlockFields(), block, field, slots);
    // Exactly width bytes replace width bytes, so the record keeps its length and the offsets of
    // the later blocks hold.
    b.replace(static_cast<std::size_t>(CharBlockOffset(layout, c)), place.width, field);
  }
  return b;
}

CompanionRecord DecodeCompanionRecord(std::string_view bytes) {
  CompanionRecord r;
  r.raw = Padded(bytes, kCompanionRecordLength);
  DecodeFields(CompanionRecordFields(), r.raw, r);
  return r;
}

std::string EncodeCompanionRecord(const CompanionRecord& r) {
  std::string b = BaseBytes(r.raw, kCompanionRecordLength);
  // The flag and the text take bytes 0 to 40; bytes 41 to 44 stay as they were in raw.
  EncodeFields(CompanionRecordFields(), r, b);
  return b;
}

LabelRecord DecodeLabelRecord(std::string_view bytes) {
  LabelRecord r;
  // The label is the whole record, so there are no unused bytes to keep and no raw. A short record
  // gives a shorter label, which encoding fills up with blanks again.
  DecodeFields(VolumeLabelFields(), bytes, r);
  return r;
}

std::string EncodeLabelRecord(const LabelRecord& r) {
  std::string b(kVolumeLabelRecordLength, ' ');
  EncodeFields(VolumeLabelFields(), r, b);
  return b;
}

int VolumeLabelRecord(std::string_view volume) {
  // The cast keeps codes above 127 positive where char is signed. The result is not limited to the
  // file's records: "A" gives 65 - 64 = 1, but "a" gives 33 and an empty volume -64, so callers
  // must check for 1 to kVolumeLabelRecords.
  return volume.empty() ? -64 : static_cast<unsigned char>(volume[0]) - 64;
}

}  // namespace tv
