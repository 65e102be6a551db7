// Byte-exact layouts of the database records: golden byte strings written out by hand, and
// decode / encode keeping every byte a layout does not use.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/database_records.h"

namespace tv {
namespace {

using namespace std::string_literals;

// The byte pattern a single holds when there is no value, lowest byte first as it lies in the
// record.
const std::string kNoValueBytes = "\x5F\x70\x09\x30"s;
// The s suffix matters here: without it the string would be built from a C string and end at the
// first zero byte, leaving it empty.
const std::string kOne = "\x00\x00\x80\x3F"s;            // 1.0
const std::string kTwoHalf = "\x00\x00\x20\x40"s;        // 2.5
const std::string kTwelveHalf = "\x00\x00\x48\x41"s;     // 12.5
const std::string kMinusQuarter3 = "\x00\x00\x40\xBF"s;  // -0.75

// Two hex digits and a blank per byte, so unprintable bytes show up in a failure message. The loop
// variable is unsigned because a plain char of 0xBF may be negative, and c >> 4 would then index
// before the digits.
std::string Hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

// A macro rather than a function, so that a failure is reported at the line of the test that used
// it.
#define EXPECT_BYTES(actual, expected) EXPECT_EQ(Hex(actual), Hex(expected))

// The generator is passed by reference and moves on with each call, so successive records differ
// while a fixed seed repeats the whole run.
std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

TEST(DatabaseEncodings, NoValueAndLittleEndianFields) {
  std::string b(10, '\0');
  PutSingle(b, 0, NoValue);
  // In two's complement with the low byte first, -2 is FE FF, and 300 = 0x012C is 2C 01.
  PutInt16(b, 4, -2);
  PutInt16(b, 6, 300);
  EXPECT_BYTES(b.substr(0, 8), kNoValueBytes + "\xFE\xFF\x2C\x01"s);
  EXPECT_TRUE(IsNoValue(GetSingle(b, 0)));
  // The neighbouring float towards 1.0 already counts as a real value, so the test for no value
  // allows no tolerance.
  EXPECT_FALSE(IsNoValue(std::nextafter(NoValue, 1.0f)));
  EXPECT_EQ(GetInt16(b, 4), -2);
  EXPECT_EQ(GetInt16(b, 6), 300);
}

TEST(DatabaseEncodings, TextIsPaddedOrCutAndReadWithItsPadding) {
  // The '#' filler shows which bytes PutText touches. "AB" fills bytes 1 to 5 with three blanks,
  // "LONGER" is cut to bytes 6 to 8, and bytes 0 and 9 to 11 must survive.
  std::string b(12, '#');
  PutText(b, 1, 5, "AB");
  PutText(b, 6, 3, "LONGER");
  EXPECT_EQ(b, "#AB   LON###");
  EXPECT_EQ(GetText(b, 1, 5), "AB   ");
}

TEST(ProductRecordLayout, GoldenBytesOfANewRecord) {
  ProductRecord p;
  p.recordType = "CTL";
  p.partNo = "SHAFT 40-118";
  p.partId = "ID-00412X";  // 9 characters: cut to 8
  p.headerCaption1 = "MACHINE";
  p.headerCaption2 = "OPERATOR";
  p.headerCaption3 = "GAUGE";
  p.charCount = 3;
  p.subgroupSize = 5;
  p.studyCount = 2;
  p.sigmaMethod = "E";
  p.exclusionSwitch = "F";
  p.historyWindow = 25;
  p.reservedB = "b";
  p.reservedC = "c";
  // The text takes 57 bytes, the three counts 6, the two switches 2, the window 2 and the reserved
  // characters 2, which makes 69; zeros fill the rest to 100. The literals are split after the
  // escapes because a hex escape swallows following hex digits: "\x00EF" would be read as one
  // escape.
  const std::string expected = "CTL"s + "SHAFT 40-118    " + "ID-00412" + "MACHINE   " +
                               "OPERATOR  " + "GAUGE     " + "\x03\x00\x05\x00\x02\x00"s + "EF" +
                               "\x19\x00"s + "bc" + std::string(31, '\0');
  ASSERT_EQ(expected.size(), 100u);
  EXPECT_BYTES(EncodeProductRecord(p), expected);

  const ProductRecord back = DecodeProductRecord(expected);
  // Decoding keeps the padding, so the 12-character part number comes back with four blanks. Code
  // comparing it with unpadded text has to allow for that.
  EXPECT_EQ(back.partNo, "SHAFT 40-118    ");
  EXPECT_EQ(back.partId, "ID-00412");
  EXPECT_EQ(back.charCount, 3);
  EXPECT_EQ(back.subgroupSize, 5);
  EXPECT_EQ(back.studyCount, 2);
  EXPECT_EQ(back.historyWindow, 25);
  EXPECT_EQ(back.exclusionSwitch, "F");
  EXPECT_FALSE(back.IsFreeSlot());
  // A record type of "DLT" is what marks a slot as free.
  EXPECT_TRUE(DecodeProductRecord("DLT" + std::string(97, ' ')).IsFreeSlot());
}

TEST(CharacteristicRecordLayout, GoldenBytesOfANewRecord) {
  CharacteristicRecord c;
  c.charName = "BORE DIAMETER";
  c.units = "MM";
  c.specNominal = 12.5f;
  c.specUpper = 1.0f;
  c.specLower = NoValue;
  c.intDigits = 2;
  c.decimals = 3;
  c.readingOffset = -0.75f;
  c.readingFactor = 1.0f;
  c.storedLcl = NoValue;
  c.storedUcl = 2.5f;
  c.storedRangeUcl = 1.0f;
  c.extraValue6 = 12.5f;
  c.extraValue7 = 2.5f;
  // Text of 15 and 10 bytes, three singles, two 16-bit integers and seven more singles end at byte
  // 69, and 31 zero bytes complete the record.
  const std::string expected = "BORE DIAMETER  "s + "MM        " + kTwelveHalf + kOne +
                               kNoValueBytes + "\x02\x00\x03\x00"s + kMinusQuarter3 + kOne +
                               kNoValueBytes + kTwoHalf + kOne + kTwelveHalf + kTwoHalf +
                               std::string(31, '\0');
  ASSERT_EQ(expected.size(), 100u);
  EXPECT_BYTES(EncodeCharacteristicRecord(c), expected);
  const CharacteristicRecord back = DecodeCharacteristicRecord(expected);
  // An upper limit of 2.5 is stored, but the lower one is NoValue, and that pair does not count as
  // stored limits.
  EXPECT_FALSE(back.HasStoredLimits());
  EXPECT_EQ(back.specNominal, 12.5f);
  EXPECT_TRUE(IsNoValue(back.specLower));
  EXPECT_EQ(back.decimals, 3);
  EXPECT_EQ(back.readingOffset, -0.75f);
}

// Any record read from a file encodes back to the same bytes: the fields cover what they cover
// and every other byte is kept.
// Each field table covers its layout's used bytes from offset 0 without gaps or overlaps, each
// field as wide as its type, and ends where the layout's unused bytes begin.
struct TableShape {
  const char* layout;
  // Compared as a whole list, so a field that is moved, missing or out of order in the table
  // fails.
  std::vector<std::size_t> offsets;  // of every field, in table order
  std::size_t end;                   // where the used bytes end
  // Starts true and is combined with &=, so one field of the wrong width keeps it false whatever
  // follows.
  bool widths_fit_types;
};

// Walks a field table and records each offset, while the visit recovers the member's type from its
// pointer to check the declared width. Text members match none of the type checks, since their
// width is free.
template <typename Record>
TableShape ShapeOf(const char* layout, std::span<const RecordField<Record>> fields) {
  TableShape shape{layout, {}, 0, true};
  for (const RecordField<Record>& f : fields) {
    shape.offsets.push_back(f.offset);
    std::size_t width = f.width;
    std::visit(
        [&](auto member) {
          using V = std::remove_cvref_t<decltype(std::declval<Record&>().*member)>;
          if constexpr (std::is_same_v<V, std::int16_t>) shape.widths_fit_types &= f.width == 2;
          if constexpr (std::is_same_v<V, float>) shape.widths_fit_types &= f.width == 4;
          if constexpr (std::is_same_v<V, char>) shape.widths_fit_types &= f.width == 1;
          // For an array member, f.width is the size of one element. The extent is therefore
          // widened to all kMaxSubgroupSize singles, which puts the end of a control block at 1 +
          // 4 * 6 = 25.
          if constexpr (std::is_same_v<V, std::array<float, kMaxSubgroupSize>>) {
            shape.widths_fit_types &= f.width == 4;
            width = 4 * kMaxSubgroupSize;
          }
        },
        f.member);
    // Overwritten by each field, so the last field in the table decides the end. That is the end
    // of the used bytes only because the tables are in ascending order, which the offsets
    // comparison checks.
    shape.end = f.offset + width;
  }
  return shape;
}

TEST(RecordLayouts, FieldTablesCoverTheUsedBytesInOrder) {
  const TableShape shapes[] = {
      ShapeOf("product", ProductRecordFields()),
      ShapeOf("characteristic", CharacteristicRecordFields()),
      ShapeOf("sample header", SampleHeaderFields()),
      ShapeOf("study record", StudyRecordFields()),
      ShapeOf("control sample", SampleRecordFields(SampleLayout::kControl)),
      ShapeOf("char block", CharBlockFields()),
      ShapeOf("companion", CompanionRecordFields()),
      ShapeOf("volume label", VolumeLabelFields()),
  };
  // clang-format off
  const std::vector<std::vector<std::size_t>> offsets = {
      {0, 3, 19, 27, 37, 47, 57, 59, 61, 63, 64, 65, 67, 68},
      {0, 15, 25, 29, 33, 37, 39, 41, 45, 49, 53, 57, 61, 65},
      {0, 10, 20},
      {0, 10, 15},
      {0, 10, 15},
      {0, 1},
      {0, 1},
      {0},
  };
  // clang-format on
  const std::size_t ends[] = {69, 69, 30, 35, 35, 25, 41, 20};
  // clang-format off
  for (std::size_t i = 0; i < std::size(shapes); ++i) {
    // The shapes, offsets and ends are matched by index, so a new layout needs an entry at the
    // same position in all three.
    EXPECT_EQ(shapes[i].offsets, offsets[i]) << shapes[i].layout;
    EXPECT_EQ(shapes[i].end, ends[i]) << shapes[i].layout;
    EXPECT_TRUE(shapes[i].widths_fit_types) << shapes[i].layout;
  }
  // clang-format on
  EXPECT_TRUE(SampleRecordFields(SampleLayout::kCapability).empty());
  // A control block is a flag and six singles, 25 bytes; a capability block is a flag and one
  // single, 5 bytes.
  EXPECT_EQ(CharBlockPlacementOf(SampleLayout::kControl).width, 25u);
  EXPECT_EQ(CharBlockPlacementOf(SampleLayout::kCapability).width, 5u);
}

TEST(RecordLayouts, VolumeLabelRecordIsTwentyBlankPaddedBytes) {
  EXPECT_EQ(EncodeLabelRecord({"PLANT 1"}), "PLANT 1             ");
  EXPECT_EQ(EncodeLabelRecord({std::string(25, 'X')}), std::string(20, 'X'));
  EXPECT_EQ(DecodeLabelRecord("PLANT 2 ASSEMBLY    ").label, "PLANT 2 ASSEMBLY    ");
}

TEST(RecordLayouts, DecodeThenEncodeKeepsEveryByte) {
  // The fixed seed makes a failing record come back on the next run. Random bytes also produce odd
  // flags and floats that are not numbers, and these have to pass through unchanged too.
  std::mt19937 rng(1991);
  // clang-format off
  for (int i = 0; i < 50; ++i) {
    const std::string p = RandomBytes(rng, 100);
    EXPECT_EQ(EncodeProductRecord(DecodeProductRecord(p)), p);
    const std::string c = RandomBytes(rng, 100);
    EXPECT_EQ(EncodeCharacteristicRecord(DecodeCharacteristicRecord(c)), c);
    // A header uses 30 bytes, so the other 95 of the 125 must be carried along by the decoded
    // struct. The companion record likewise uses 41 of its 45.
    const std::string h = RandomBytes(rng, 125);
    EXPECT_EQ(EncodeSampleHeader(DecodeSampleHeader(h), 125), h);
    const std::string s = RandomBytes(rng, 35);
    EXPECT_EQ(EncodeStudyRecord(DecodeStudyRecord(s), 35), s);
    const std::string n = RandomBytes(rng, 45);
    EXPECT_EQ(EncodeCompanionRecord(DecodeCompanionRecord(n)), n);
  }
  // clang-format on
}

TEST(RecordLayouts, ChangingAFieldLeavesTheUnusedBytes) {
  // 0xAA is neither zero nor blank, so a byte that the encoder refilled instead of keeping would
  // show. The count sits in bytes 61 and 62, and the comparisons cover everything on both sides of
  // it.
  std::string bytes(100, '\xAA');
  ProductRecord p = DecodeProductRecord(bytes);
  p.studyCount = 4;
  const std::string out = EncodeProductRecord(p);
  EXPECT_EQ(GetInt16(out, 61), 4);
  EXPECT_EQ(out.substr(0, 61), bytes.substr(0, 61));
  EXPECT_EQ(out.substr(63), bytes.substr(63));
}

TEST(SampleHeaderLayout, HeaderAndStudyRecordsOfNewFiles) {
  // With nothing carried over from an earlier record, the bytes after the fields become zeros up
  // to the requested length: 30 + 95 = 125 here, and 35 + 6 = 41 for the study record, whose
  // comment is cut to 20 characters.
  SampleHeader h{"LINE 3", "J. OKAFOR", "CMM-2", ""};
  EXPECT_BYTES(EncodeSampleHeader(h, 125),
               "LINE 3    J. OKAFOR CMM-2     "s + std::string(95, '\0'));
  StudyRecord s{"03-15-1991", "08:30", "FIRST ARTICLE RUN OF THE WEEK", ""};
  EXPECT_BYTES(EncodeStudyRecord(s, 41),
               "03-15-199108:30FIRST ARTICLE RUN OF"s + std::string(6, '\0'));
}

// A control sample of three characteristics, subgroup size 5, the second skipped.
TEST(SampleRecordLayout, ControlSampleGoldenBytes) {
  SampleRecord s;
  s.sampleDate = "03-15-1991";
  s.sampleTime = "08:30:15";  // cut to hh:mm
  s.sampleComment = "NEW INSERT";
  s.blocks = {CharBlock::Taken({1.0f, 2.5f, 12.5f, -0.75f, 1.0f}), CharBlock::Skipped(),
              CharBlock::Taken({2.5f, 2.5f, 2.5f, 2.5f, 2.5f})};
  const std::string blanks4(4, ' ');
  // The fields end at byte 35 and 15 zeros lead up to the first block at 50. Each block is 1 + 5 *
  // 4 + 4 = 25 bytes, giving 50 + 75 = 125. A skipped block holds NoValue in its five readings,
  // while the sixth slot, beyond the subgroup size, is blanks in every block.
  const std::string expected =
      "03-15-1991"s + "08:30" + "NEW INSERT          " + std::string(15, '\0') +  //
      "T" + kOne + kTwoHalf + kTwelveHalf + kMinusQuarter3 + kOne + blanks4 +     //
      "S" + kNoValueBytes + kNoValueBytes + kNoValueBytes + kNoValueBytes + kNoValueBytes +
      blanks4 +  //
      "T" + kTwoHalf + kTwoHalf + kTwoHalf + kTwoHalf + kTwoHalf + blanks4;
  ASSERT_EQ(expected.size(), 125u);
  const std::string bytes = EncodeSampleRecord(s, SampleLayout::kControl, 3, 5);
  EXPECT_BYTES(bytes, expected);

  // Decoding is not told the subgroup size, so a slot past it is recognised by its blanks.
  // SlotIsBlank counts slots from 1, whereas reading is indexed from 0.
  const SampleRecord back = DecodeSampleRecord(bytes, SampleLayout::kControl, 3);
  ASSERT_EQ(back.blocks.size(), 3u);
  const CharBlock& skipped = back.blocks[1];
  EXPECT_EQ(skipped.charFlag, 'S');
  for (int j = 0; j < 5; ++j) EXPECT_TRUE(IsNoValue(skipped.reading[j])) << "reading " << j + 1;
  EXPECT_TRUE(skipped.SlotIsBlank(6));
  EXPECT_FALSE(skipped.SlotIsBlank(5));
  EXPECT_EQ(back.blocks[0].reading[3], -0.75f);
  EXPECT_EQ(back.sampleTime, "08:30");
}

TEST(SampleRecordLayout, CapabilitySampleOfThreeCharacteristicsIs35Bytes) {
  SampleRecord s;
  s.blocks = {CharBlock::Taken({1.0f}), CharBlock::Taken({12.5f}), CharBlock::Skipped()};
  // One leading byte and three blocks of 5 make 16, and 19 zeros bring the record up to the
  // 35-byte minimum.
  const std::string expected =
      "\0"s + "T" + kOne + "T" + kTwelveHalf + "S" + kNoValueBytes + std::string(19, '\0');
  ASSERT_EQ(expected.size(), 35u);
  const std::string bytes = EncodeSampleRecord(s, SampleLayout::kCapability, 3, 1);
  EXPECT_BYTES(bytes, expected);
  EXPECT_EQ(bytes.substr(6, 5), "T" + kTwelveHalf);  // characteristic 2 starts at byte 6

  const SampleRecord back = DecodeSampleRecord(bytes, SampleLayout::kCapability, 3);
  EXPECT_EQ(back.blocks[1].charFlag, 'T');
  EXPECT_EQ(back.blocks[1].reading[0], 12.5f);
  // The capability layout has no date, time or comment fields, so decoding leaves the date empty.
  EXPECT_TRUE(back.sampleDate.empty());
}

TEST(SampleRecordLayout, CapabilitySampleOfEightCharacteristicsIs41Bytes) {
  SampleRecord s;
  for (int c = 0; c < 8; ++c) s.blocks.push_back(CharBlock::Taken({2.5f}));
  // 1 + 8 * 5 = 41 is above the 35-byte minimum, so no filler follows the last block.
  std::string expected = "\0"s;
  for (int c = 0; c < 8; ++c) expected += "T" + kTwoHalf;
  const std::string bytes = EncodeSampleRecord(s, SampleLayout::kCapability, 8, 1);
  ASSERT_EQ(bytes.size(), 41u);
  EXPECT_BYTES(bytes, expected);
}

TEST(SampleRecordLayout, OtherFlagsAreCarriedAndMissingBlocksAreSkipped) {
  // The 'u' bytes fill the unused area from 35 to 49, so losing them on the way back would show.
  // The flag 'F' at byte 50 is neither 'T' nor 'S'.
  std::string bytes = "01-02-1991"s + "10:00" + std::string(20, ' ') + std::string(15, 'u') + "F" +
                      kOne + kOne + std::string(16, ' ');
  const SampleRecord read = DecodeSampleRecord(bytes, SampleLayout::kControl, 1);
  EXPECT_EQ(read.blocks[0].charFlag, 'F');
  // Re-encoded (TRANSLATE carries other flags through): the flag stays and the unused bytes of
  // the record it came from stay.
  EXPECT_EQ(EncodeSampleRecord(read, SampleLayout::kControl, 1, 2), bytes);

  // With no blocks supplied, the encoder still writes one for each of the two characteristics.
  // Nine bytes are compared at 50 and 75: the 'S' flag and two NoValue readings for a subgroup of
  // 2.
  SampleRecord none;
  const std::string two = EncodeSampleRecord(none, SampleLayout::kControl, 2, 2);
  EXPECT_EQ(two.substr(50, 9), "S" + kNoValueBytes + kNoValueBytes);
  EXPECT_EQ(two.substr(75, 9), "S" + kNoValueBytes + kNoValueBytes);
}

}  // namespace
}  // namespace tv
