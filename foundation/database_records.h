// The records of the SPC database and their byte codecs: little-endian int16, IEEE single,
// blank-padded text fields kept with their padding; NoValue is the single 5.0E-10, bytes
// 5F 70 09 30. Each layout is one table of its fields, which the decoders, the encoders and the
// database tool's record output walk. Nothing here touches a file.
//
// Bytes a layout marks "not used" are never changed in an existing record: every record type
// keeps the bytes it was decoded from (`raw`), and encoding starts from them. A record built
// afresh (empty `raw`) holds zero bytes there, so an appended record is reproducible.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tv {

// ---- encodings ------------------------------------------------------------------------------

/// The single that marks a real field as holding no value (bytes 5F 70 09 30 in file order).
inline constexpr float NoValue = 5.0E-10f;
/// Whether a single is exactly NoValue.
bool IsNoValue(float value);

/// Reads a little-endian int16 at offset of bytes (zero where bytes end early).
std::int16_t GetInt16(std::string_view bytes, std::size_t offset);
/// Reads a little-endian IEEE single at offset of bytes (zero bytes where bytes end early).
float GetSingle(std::string_view bytes, std::size_t offset);
/// Reads a text field of width bytes at offset, with its padding (cut where bytes end early).
std::string GetText(std::string_view bytes, std::size_t offset, std::size_t width);
/// Stores a little-endian int16 at offset (bytes must be long enough).
void PutInt16(std::string& bytes, std::size_t offset, std::int16_t value);
/// Stores a little-endian IEEE single at offset.
void PutSingle(std::string& bytes, std::size_t offset, float value);
/// Stores a text field blank-padded or cut to width at offset.
void PutText(std::string& bytes, std::size_t offset, std::size_t width, std::string_view text);

// ---- study types, layouts and record lengths ------------------------------------------------

/// The two sample layouts: "CAP" uses the capability layout, every other code the control layout.
enum class SampleLayout { kControl, kCapability };

/// The layout of a study type code ("CAP": capability, anything else: control).
SampleLayout LayoutOf(std::string_view studyType);

inline constexpr int kProductRecordLength = 100;
inline constexpr int kCharacteristicRecordLength = 100;
inline constexpr int kCompanionRecordLength = 45;
inline constexpr int kVolumeLabelRecordLength = 20;
inline constexpr int kVolumeLabelRecords = 10;
/// Readings per characteristic block in the control layout.
inline constexpr int kMaxSubgroupSize = 6;
/// Characteristics a product may have.
inline constexpr int kMaxCharCount = 10;

/// Record length of a sample file: 25 x charCount + 50 (control); 35 when charCount <= 6,
/// otherwise 5 x charCount + 1 (capability); charCount is taken within 0 ... 10.
int SampleRecordLength(SampleLayout layout, int charCount);
int SampleRecordLength(std::string_view studyType, int charCount);
/// The characteristics a sample record of a product holds: its charCount, cut to 10 (the most a
/// product has). A count of 0 or below (a damaged product record) forms no record length and is
/// refused with SystemError(err::kBadRecordLength) naming the count.
int SampleCharCount(int charCount);
/// Records before the first sample: 1 (header) in the control layout, 2 (header and study
/// record) in the capability layout. Sample k is record k + this.
int SampleRecordOffset(SampleLayout layout);
/// Byte offset of characteristic c's block (c >= 1) within a sample record: 50 + 25 (c - 1)
/// (control) or 1 + 5 (c - 1) (capability).
int CharBlockOffset(SampleLayout layout, int c);

// ---- records --------------------------------------------------------------------------------

/// One product of a product library (record length 100; record number = product number).
struct ProductRecord {
  std::string recordType;          ///< 3: the library's study type code, or "DLT" for a free slot
  std::string partNo;              ///< 16
  std::string partId;              ///< 8
  std::string headerCaption1;      ///< 10
  std::string headerCaption2;      ///< 10
  std::string headerCaption3;      ///< 10
  std::int16_t charCount = 0;      ///< 1 to 10
  std::int16_t subgroupSize = 0;   ///< 1 to 6
  std::int16_t studyCount = 0;     ///< the latest study has this number
  std::string sigmaMethod;         ///< 1: "E" estimate sigma from the average range
  std::string exclusionSwitch;     ///< 1: "F" leaves samples flagged "F" out of FORMPLOT's history
  std::int16_t historyWindow = 0;  ///< most recent samples used for control limits
  std::string reservedB;           ///< 1, not used by the programs of this system
  std::string reservedC;           ///< 1, not used by the programs of this system
  std::string raw;                 ///< the 100 bytes as read (empty for a record built afresh)

  /// Whether the slot is free ("DLT").
  bool IsFreeSlot() const { return recordType == "DLT"; }
};

/// One characteristic of a product (record length 100; record c = characteristic c).
struct CharacteristicRecord {
  std::string charName;  ///< 15
  std::string units;     ///< 10
  float specNominal = NoValue;
  float specUpper = NoValue;  ///< + tolerance with specNominal, upper limit without
  float specLower = NoValue;  ///< - tolerance with specNominal, lower limit without
  std::int16_t intDigits = 0;
  std::int16_t decimals = 0;
  float readingOffset = 0;
  float readingFactor = 1;
  float storedLcl = NoValue;  ///< NoValue: no limits stored
  float storedUcl = NoValue;
  float storedRangeUcl = NoValue;
  float extraValue6 = 0;  ///< not used by the programs of this system
  float extraValue7 = 0;  ///< not used by the programs of this system
  std::string raw;        ///< the 100 bytes as read (empty for a record built afresh)

  /// Whether control limits are stored with the characteristic (storedLcl is not NoValue).
  bool HasStoredLimits() const { return !IsNoValue(storedLcl); }
};

/// Record 1 of every sample file: the three header values of the study.
struct SampleHeader {
  std::string headerValue1;  ///< 10
  std::string headerValue2;  ///< 10
  std::string headerValue3;  ///< 10
  std::string raw;
};

/// Record 2 of a capability sample file: date, time and comment of the study.
struct StudyRecord {
  std::string studyDate;     ///< 10
  std::string studyTime;     ///< 5
  std::string studyComment;  ///< 20
  std::string raw;
};

/// The block of one characteristic in a sample: its flag and its readings. The control layout
/// holds six reading slots (slots beyond subgroupSize hold blanks when this system wrote them),
/// the capability layout one.
struct CharBlock {
  char charFlag = ' ';  ///< 'T' taken, 'S' skipped, 'F' marked outside this system; others kept
  std::array<float, kMaxSubgroupSize> reading{};  ///< reading[j - 1] is reading j
  /// The block's bytes as read (25 or 5); empty for a block built afresh.
  std::string raw;

  /// A block of readings taken: "T" and the readings (at most six).
  static CharBlock Taken(const std::vector<float>& readings);
  /// A skipped block: "S" and NoValue in every slot.
  static CharBlock Skipped();
  /// Whether reading slot j (1-based) holds blanks in the bytes read (only for decoded blocks).
  bool SlotIsBlank(int j) const;
};

/// One sample. The control layout has date, time and comment; the capability layout only blocks
/// (the study's date, time and comment are in its StudyRecord).
struct SampleRecord {
  std::string sampleDate;         ///< 10, control layout only
  std::string sampleTime;         ///< 5
  std::string sampleComment;      ///< 20
  std::vector<CharBlock> blocks;  ///< blocks[c - 1] is characteristic c
  std::string raw;
};

/// One record of a companion file.
struct CompanionRecord {
  std::string noteFlag;  ///< 1: "N" in every record LOGGERIN creates
  std::string noteText;  ///< 40: blanks in every record LOGGERIN creates
  std::string raw;       ///< 45 bytes as read; the last 4 are kept unchanged
};

/// Record 1 ... 10 of Vol-LBL: the label of one volume.
struct LabelRecord {
  std::string label;  ///< 20; a blank label is 20 blanks
};

// ---- field tables ---------------------------------------------------------------------------
//
// Each record layout is one table of its fields in file order: name, byte offset, width and the
// member of the record type it fills. The decoders, the encoders and tvdb's record output all
// walk these tables.

/// One field of a record layout. A text field is `width` bytes; an int16 field 2, a single 4, a
/// flag 1. The readings of a CharBlock are one field of 4-byte slots, as many as the layout has.
template <typename Record>
struct RecordField {
  using Member = std::variant<std::string Record::*, std::int16_t Record::*, float Record::*,
                              char Record::*, std::array<float, kMaxSubgroupSize> Record::*>;
  std::string_view name;
  std::size_t offset;
  std::size_t width;
  Member member;
};

/// The fields of a ProductRecord (the 31 bytes from offset 69 are not used).
std::span<const RecordField<ProductRecord>> ProductRecordFields();
/// The fields of a CharacteristicRecord (the 31 bytes from offset 69 are not used).
std::span<const RecordField<CharacteristicRecord>> CharacteristicRecordFields();
/// The fields of a SampleHeader (the rest of the record is not used).
std::span<const RecordField<SampleHeader>> SampleHeaderFields();
/// The fields of a StudyRecord (the rest of the record is not used).
std::span<const RecordField<StudyRecord>> StudyRecordFields();
/// The fields of a SampleRecord before its blocks: date, time and comment in the control layout,
/// none in the capability layout.
std::span<const RecordField<SampleRecord>> SampleRecordFields(SampleLayout layout);
/// The fields of a CharBlock within its block: the flag and the reading slots.
std::span<const RecordField<CharBlock>> CharBlockFields();
/// The fields of a CompanionRecord (its last 4 bytes are not written by this system).
std::span<const RecordField<CompanionRecord>> CompanionRecordFields();
/// The field of a Vol-LBL record.
std::span<const RecordField<LabelRecord>> VolumeLabelFields();

/// Where the blocks of a sample lie: the first block's offset, each block's width and its reading
/// slots (control: 50, 25, 6; capability: 1, 5, 1).
struct CharBlockPlacement {
  std::size_t first_offset;
  std::size_t width;
  int reading_slots;
};
CharBlockPlacement CharBlockPlacementOf(SampleLayout layout);

// Decoders take a record's bytes (a short record reads as if padded with zero bytes); encoders
// return the record's bytes, starting from `raw` when it has the record's length and from zero
// bytes otherwise.
ProductRecord DecodeProductRecord(std::string_view bytes);
std::string EncodeProductRecord(const ProductRecord& record);
CharacteristicRecord DecodeCharacteristicRecord(std::string_view bytes);
std::string EncodeCharacteristicRecord(const CharacteristicRecord& record);
SampleHeader DecodeSampleHeader(std::string_view bytes);
/// record_length: the sample file's record length.
std::string EncodeSampleHeader(const SampleHeader& header, int record_length);
StudyRecord DecodeStudyRecord(std::string_view bytes);
std::string EncodeStudyRecord(const StudyRecord& study, int record_length);
/// Decodes a sample with charCount blocks (taken within 0 ... 10) in the given layout.
SampleRecord DecodeSampleRecord(std::string_view bytes, SampleLayout layout, int charCount);
/// Builds a sample's bytes the way the programs of this system write samples: date, time and
/// comment blank-padded or cut (control layout); for each of the charCount blocks its flag and
/// its first subgroupSize readings (one in the capability layout), the block blank-padded to its
/// width; the not-used bytes from `raw` when it has the record's length, zero bytes otherwise.
/// Missing blocks are written as skipped.
std::string EncodeSampleRecord(const SampleRecord& sample, SampleLayout layout, int charCount,
                               int subgroupSize);
CompanionRecord DecodeCompanionRecord(std::string_view bytes);
std::string EncodeCompanionRecord(const CompanionRecord& record);
LabelRecord DecodeLabelRecord(std::string_view bytes);
std::string EncodeLabelRecord(const LabelRecord& record);

/// Record number of a volume letter in Vol-LBL ("A" = 1 ... "J" = 10; code of the letter - 64).
int VolumeLabelRecord(std::string_view volume);

}  // namespace tv
