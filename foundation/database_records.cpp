// The byte codecs of the database records: every field at its offset, little-endian int16 and
// IEEE single, blank-padded text. Encoders start from the bytes a record was read from, so the
// bytes a layout does not use keep whatever the file held; a record built afresh holds zero bytes
// there.
#include <algorithm>
#include <cstring>

#include "foundation/database.h"
#include "foundation/little_endian.h"

namespace tv {

namespace {

// The record's starting bytes: what it was read from when that has the right length, zero bytes
// otherwise.
std::string BaseBytes(const std::string& raw, std::size_t length) {
  if (raw.size() == length) return raw;
  return std::string(length, '\0');
}

// The record's bytes padded with zero bytes to length (a short record reads as zeros).
std::string Padded(std::string_view bytes, std::size_t length) {
  std::string out(bytes.substr(0, std::min(bytes.size(), length)));
  out.resize(length, '\0');
  return out;
}

}  // namespace

bool IsNoValue(float value) { return value == NoValue; }

std::int16_t GetInt16(std::string_view bytes, std::size_t offset) { return le::LoadInt16(bytes, offset); }

float GetSingle(std::string_view bytes, std::size_t offset) { return le::LoadSingle(bytes, offset); }

std::string GetText(std::string_view bytes, std::size_t offset, std::size_t width) {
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
  if (offset + width > bytes.size()) bytes.at(offset + width - 1);  // raises out_of_range
  for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = i < text.size() ? text[i] : ' ';
}

SampleLayout LayoutOf(std::string_view studyType) {
  return studyType == "CAP" ? SampleLayout::kCapability : SampleLayout::kControl;
}

int SampleRecordLength(SampleLayout layout, int charCount) {
  if (layout == SampleLayout::kControl) return 25 * charCount + 50;
  return charCount <= 6 ? 35 : 5 * charCount + 1;
}

int SampleRecordLength(std::string_view studyType, int charCount) {
  return SampleRecordLength(LayoutOf(studyType), charCount);
}

int SampleRecordOffset(SampleLayout layout) { return layout == SampleLayout::kControl ? 1 : 2; }

int CharBlockOffset(SampleLayout layout, int c) {
  return layout == SampleLayout::kControl ? 50 + 25 * (c - 1) : 1 + 5 * (c - 1);
}

// ---- product and characteristic records ---------------------------------------------------

ProductRecord DecodeProductRecord(std::string_view bytes) {
  ProductRecord r;
  r.raw = Padded(bytes, kProductRecordLength);
  const std::string& b = r.raw;
  r.recordType = GetText(b, 0, 3);
  r.partNo = GetText(b, 3, 16);
  r.partId = GetText(b, 19, 8);
  r.headerCaption1 = GetText(b, 27, 10);
  r.headerCaption2 = GetText(b, 37, 10);
  r.headerCaption3 = GetText(b, 47, 10);
  r.charCount = GetInt16(b, 57);
  r.subgroupSize = GetInt16(b, 59);
  r.studyCount = GetInt16(b, 61);
  r.sigmaMethod = GetText(b, 63, 1);
  r.exclusionSwitch = GetText(b, 64, 1);
  r.historyWindow = GetInt16(b, 65);
  r.reservedB = GetText(b, 67, 1);
  r.reservedC = GetText(b, 68, 1);
  return r;
}

std::string EncodeProductRecord(const ProductRecord& r) {
  std::string b = BaseBytes(r.raw, kProductRecordLength);
  PutText(b, 0, 3, r.recordType);
  PutText(b, 3, 16, r.partNo);
  PutText(b, 19, 8, r.partId);
  PutText(b, 27, 10, r.headerCaption1);
  PutText(b, 37, 10, r.headerCaption2);
  PutText(b, 47, 10, r.headerCaption3);
  PutInt16(b, 57, r.charCount);
  PutInt16(b, 59, r.subgroupSize);
  PutInt16(b, 61, r.studyCount);
  PutText(b, 63, 1, r.sigmaMethod);
  PutText(b, 64, 1, r.exclusionSwitch);
  PutInt16(b, 65, r.historyWindow);
  PutText(b, 67, 1, r.reservedB);
  PutText(b, 68, 1, r.reservedC);
  return b;
}

CharacteristicRecord DecodeCharacteristicRecord(std::string_view bytes) {
  CharacteristicRecord r;
  r.raw = Padded(bytes, kCharacteristicRecordLength);
  const std::string& b = r.raw;
  r.charName = GetText(b, 0, 15);
  r.units = GetText(b, 15, 10);
  r.specNominal = GetSingle(b, 25);
  r.specUpper = GetSingle(b, 29);
  r.specLower = GetSingle(b, 33);
  r.intDigits = GetInt16(b, 37);
  r.decimals = GetInt16(b, 39);
  r.readingOffset = GetSingle(b, 41);
  r.readingFactor = GetSingle(b, 45);
  r.storedLcl = GetSingle(b, 49);
  r.storedUcl = GetSingle(b, 53);
  r.storedRangeUcl = GetSingle(b, 57);
  r.extraValue6 = GetSingle(b, 61);
  r.extraValue7 = GetSingle(b, 65);
  return r;
}

std::string EncodeCharacteristicRecord(const CharacteristicRecord& r) {
  std::string b = BaseBytes(r.raw, kCharacteristicRecordLength);
  PutText(b, 0, 15, r.charName);
  PutText(b, 15, 10, r.units);
  PutSingle(b, 25, r.specNominal);
  PutSingle(b, 29, r.specUpper);
  PutSingle(b, 33, r.specLower);
  PutInt16(b, 37, r.intDigits);
  PutInt16(b, 39, r.decimals);
  PutSingle(b, 41, r.readingOffset);
  PutSingle(b, 45, r.readingFactor);
  PutSingle(b, 49, r.storedLcl);
  PutSingle(b, 53, r.storedUcl);
  PutSingle(b, 57, r.storedRangeUcl);
  PutSingle(b, 61, r.extraValue6);
  PutSingle(b, 65, r.extraValue7);
  return b;
}

// ---- sample file records --------------------------------------------------------------------

SampleHeader DecodeSampleHeader(std::string_view bytes) {
  SampleHeader h;
  h.raw = std::string(bytes);
  std::string b = Padded(bytes, std::max<std::size_t>(bytes.size(), 30));
  h.headerValue1 = GetText(b, 0, 10);
  h.headerValue2 = GetText(b, 10, 10);
  h.headerValue3 = GetText(b, 20, 10);
  return h;
}

std::string EncodeSampleHeader(const SampleHeader& h, int record_length) {
  std::string b = BaseBytes(h.raw, static_cast<std::size_t>(record_length));
  PutText(b, 0, 10, h.headerValue1);
  PutText(b, 10, 10, h.headerValue2);
  PutText(b, 20, 10, h.headerValue3);
  return b;
}

StudyRecord DecodeStudyRecord(std::string_view bytes) {
  StudyRecord s;
  s.raw = std::string(bytes);
  std::string b = Padded(bytes, std::max<std::size_t>(bytes.size(), 35));
  s.studyDate = GetText(b, 0, 10);
  s.studyTime = GetText(b, 10, 5);
  s.studyComment = GetText(b, 15, 20);
  return s;
}

std::string EncodeStudyRecord(const StudyRecord& s, int record_length) {
  std::string b = BaseBytes(s.raw, static_cast<std::size_t>(record_length));
  PutText(b, 0, 10, s.studyDate);
  PutText(b, 10, 5, s.studyTime);
  PutText(b, 15, 20, s.studyComment);
  return b;
}

CharBlock CharBlock::Taken(const std::vector<float>& readings) {
  CharBlock block;
  block.charFlag = 'T';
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
  if (j < 1 || at + 4 > raw.size()) return false;
  return raw.compare(at, 4, "    ") == 0;
}

SampleRecord DecodeSampleRecord(std::string_view bytes, SampleLayout layout, int charCount) {
  SampleRecord s;
  const auto length = static_cast<std::size_t>(SampleRecordLength(layout, charCount));
  s.raw = Padded(bytes, std::max(length, bytes.size()));
  const std::string& b = s.raw;
  if (layout == SampleLayout::kControl) {
    s.sampleDate = GetText(b, 0, 10);
    s.sampleTime = GetText(b, 10, 5);
    s.sampleComment = GetText(b, 15, 20);
  }
  const int slots = layout == SampleLayout::kControl ? kMaxSubgroupSize : 1;
  const std::size_t width = layout == SampleLayout::kControl ? 25 : 5;
  for (int c = 1; c <= charCount; ++c) {
    CharBlock block;
    const auto at = static_cast<std::size_t>(CharBlockOffset(layout, c));
    block.raw = b.substr(at, width);
    block.charFlag = b[at];
    for (int j = 0; j < slots; ++j) block.reading[j] = GetSingle(b, at + 1 + 4 * j);
    s.blocks.push_back(std::move(block));
  }
  return s;
}

std::string EncodeSampleRecord(const SampleRecord& s, SampleLayout layout, int charCount,
                               int subgroupSize) {
  const auto length = static_cast<std::size_t>(SampleRecordLength(layout, charCount));
  std::string b = BaseBytes(s.raw, length);
  if (layout == SampleLayout::kControl) {
    PutText(b, 0, 10, s.sampleDate);
    PutText(b, 10, 5, s.sampleTime);
    PutText(b, 15, 20, s.sampleComment);
  }
  const int slots = layout == SampleLayout::kControl
                        ? std::clamp(subgroupSize, 0, kMaxSubgroupSize)
                        : 1;
  const std::size_t width = layout == SampleLayout::kControl ? 25 : 5;
  for (int c = 1; c <= charCount; ++c) {
    const CharBlock block = static_cast<std::size_t>(c) <= s.blocks.size()
                                ? s.blocks[c - 1]
                                : CharBlock::Skipped();
    std::string field(width, ' ');
    field[0] = block.charFlag;
    for (int j = 0; j < slots; ++j) PutSingle(field, 1 + 4 * j, block.reading[j]);
    b.replace(static_cast<std::size_t>(CharBlockOffset(layout, c)), width, field);
  }
  return b;
}

CompanionRecord DecodeCompanionRecord(std::string_view bytes) {
  CompanionRecord r;
  r.raw = Padded(bytes, kCompanionRecordLength);
  r.noteFlag = GetText(r.raw, 0, 1);
  r.noteText = GetText(r.raw, 1, 40);
  return r;
}

std::string EncodeCompanionRecord(const CompanionRecord& r) {
  std::string b = BaseBytes(r.raw, kCompanionRecordLength);
  PutText(b, 0, 1, r.noteFlag);
  PutText(b, 1, 40, r.noteText);
  return b;
}

}  // namespace tv
