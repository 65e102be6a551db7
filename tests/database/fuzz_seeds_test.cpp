// The seeds of the fuzz targets are inputs their readers take on their valid paths: state files
// in range, records of used products and characteristics, samples with taken, skipped and marked
// blocks. A change of a format that leaves the seeds behind (and the fuzzers starting from
// refused inputs) fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/database_records.h"
#include "foundation/shared_state.h"
#include "platform/font.h"
#include "translate/delimited.h"
#include "translate/dif_import.h"
#include "translate/transfer_file.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Seeds lie in one folder per fuzz target, found from the TV_SOURCE_DIR macro the build defines.
// Seed reads its bytes through this path, while the font test hands the path itself to the loader.
fs::path SeedPath(const std::string& target, const std::string& name) {
  return fs::path(TV_SOURCE_DIR) / "tests" / "fuzz" / "seeds" / target / name;
}

// Reads in binary mode so that carriage returns and other raw bytes arrive unchanged on every
// platform. The check on the open is an EXPECT because the fatal ASSERT macros can't be used in a
// function that returns a value. A file that doesn't open therefore gives an empty string, and the
// caller goes on with it.
std::string Seed(const std::string& target, const std::string& name) {
  const fs::path path = SeedPath(target, name);
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(FuzzSeeds, StateFilesDecodeAndTheStudiesAreInRange) {
  // clang-format off
  // clang-format off
  struct Case {
    const char* seed;
    const char* refused;  // the first field out of range, "" when every field is in range
    const char* study_type;
  } cases[] = {
      {"control_study", "", "CTL"},
      {"capability_study", "", "CAP"},
      {"empty_state", "volumeLetter", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string bytes = Seed("shared_state_fuzzer", c.seed);
    // Declared outside the macro because ASSERT_NO_THROW runs its statement in a block of its own,
    // and the checks below need the decoded state.
    SharedState state;
    ASSERT_NO_THROW(state = DecodeSharedState(bytes)) << c.seed;
    // Encoding the decoded state must give back the seed byte for byte, so a field moved, resized
    // or dropped on one side only shows up here, even for the state that is out of range.
    EXPECT_EQ(EncodeSharedState(state), bytes) << c.seed;
    EXPECT_EQ(RefusedStateField(state, kEveryRangedStateField), c.refused) << c.seed;
    EXPECT_EQ(state.studyType, c.study_type) << c.seed;
  }
}

TEST(FuzzSeeds, ProductRecordsAreUsedProductsOfTheirLibrary) {
  const struct {
    const char* seed;
    const char* type;
  } cases[] = {{"cap_lib_a_1", "CAP"},
               {"ctl_lib_a_1", "CTL"},
               {"ctl_lib_a_6", "CTL"},
               {"mvg_lib_a_1", "MVG"}};
  for (const auto& c : cases) {
    const std::string bytes = Seed("product_record_fuzzer", c.seed);
    // Fatal, so a record of the wrong length is never decoded; this ends the whole test, and the
    // later seeds are not tried.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kProductRecordLength)) << c.seed;
    const ProductRecord r = DecodeProductRecord(bytes);
    EXPECT_EQ(r.recordType, c.type) << c.seed;
    EXPECT_GE(r.charCount, 1) << c.seed;
    EXPECT_LE(r.charCount, kMaxCharCount) << c.seed;
    EXPECT_GE(r.subgroupSize, 1) << c.seed;
    EXPECT_LE(r.subgroupSize, kMaxSubgroupSize) << c.seed;
  }
}

TEST(FuzzSeeds, CharacteristicRecordsWithAndWithoutStoredLimitsAndNominal) {
  const struct {
    const char* seed;
    bool stored_limits;
    bool nominal;  // a nominal with tolerances, else upper and lower limits (one may be missing)
  } cases[] = {{"cap_1_1", false, true},
               {"ctl_1_1", false, true},
               {"ctl_2_2", true, true},
               {"ctl_1_3", false, false},
               {"ctl_6_6", false, false}};
  for (const auto& c : cases) {
    const std::string bytes = Seed("characteristic_record_fuzzer", c.seed);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kCharacteristicRecordLength)) << c.seed;
    const CharacteristicRecord r = DecodeCharacteristicRecord(bytes);
    // A name that is empty or all blanks gives npos, so at least one visible character is
    // required.
    EXPECT_NE(r.charName.find_first_not_of(' '), std::string::npos) << c.seed;
    // Fails only when both values are missing: a one-sided specification passes. Seeds with a
    // nominal must meet this too.
    EXPECT_FALSE(IsNoValue(r.specUpper) && IsNoValue(r.specLower)) << c.seed;
    EXPECT_EQ(r.HasStoredLimits(), c.stored_limits) << c.seed;
    EXPECT_EQ(!IsNoValue(r.specNominal), c.nominal) << c.seed;
  }
}

// The sample target's first byte chooses layout (bit 0: capability) and characteristic count
// (1 + (byte / 2) mod 10); the rest is a record of the file's record length.
TEST(FuzzSeeds, SampleRecordsFitTheLayoutTheirFirstByteChooses) {
  const struct {
    const char* seed;
    SampleLayout layout;
    char flag;  // the flag of the first block, or 0 for a header or study record
  } cases[] = {
      {"ctl_1_2_header", SampleLayout::kControl, 0},
      {"ctl_1_2_sample1", SampleLayout::kControl, 'T'},
      {"ctl_1_2_S", SampleLayout::kControl, 'S'},
      {"ctl_2_2_F", SampleLayout::kControl, 'F'},
      {"ctl_6_1_sample1", SampleLayout::kControl, 'T'},
      {"cap_1_1_study", SampleLayout::kCapability, 0},
      {"cap_1_1_sample1", SampleLayout::kCapability, 'T'},
  };
  // clang-format on
  for (const auto& c : cases) {
    const std::string bytes = Seed("sample_record_fuzzer", c.seed);
    ASSERT_FALSE(bytes.empty()) << c.seed;
    // Made unsigned first: where char is signed, a byte of 0x80 or more would be negative, and so
    // could be the remainder that gives the count.
    const auto selector = static_cast<unsigned char>(bytes[0]);
    const SampleLayout layout = (selector & 1) ? SampleLayout::kCapability : SampleLayout::kControl;
    // For a selector byte of 3, bit 0 is set, so the layout is capability, and 3 >> 1 = 1 gives 1
    // + 1 = 2 characteristics. The remainder keeps the count between 1 and kMaxCharCount for every
    // byte value.
    const int char_count = 1 + (selector >> 1) % kMaxCharCount;
    EXPECT_EQ(layout, c.layout) << c.seed;
    // The selector byte belongs to the fuzz target and not to the record, so it is dropped before
    // the length is compared.
    const std::string record = bytes.substr(1);
    EXPECT_EQ(record.size(), static_cast<std::size_t>(SampleRecordLength(layout, char_count)))
        << c.seed;
    // Header and study records are checked for layout and length only; they hold no sample blocks
    // to decode.
    if (c.flag == 0) continue;
    const SampleRecord sample = DecodeSampleRecord(record, layout, char_count);
    ASSERT_EQ(sample.blocks.size(), static_cast<std::size_t>(char_count)) << c.seed;
    bool found = false;
    // A match in any block is enough, so a skipped or marked characteristic may follow ones with
    // other flags.
    for (const CharBlock& b : sample.blocks) found = found || b.charFlag == c.flag;
    EXPECT_TRUE(found) << c.seed;
    // For these seeds the first block must also hold a real first reading, whichever block the
    // flag was found in.
    if (c.flag == 'T') {
      EXPECT_FALSE(IsNoValue(sample.blocks[0].reading[0])) << c.seed;
    }
  }
}

TEST(FuzzSeeds, CompanionRecordsAreNotes) {
  for (const char* seed : {"ctlx_1_2_1", "ctlx_1_2_30", "ctlx_1_2_60"}) {
    const std::string bytes = Seed("companion_record_fuzzer", seed);
    // Checked before decoding, since the decoder is meant to get exactly one whole record.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kCompanionRecordLength)) << seed;
    EXPECT_EQ(DecodeCompanionRecord(bytes).noteFlag, "N") << seed;
  }
}

TEST(FuzzSeeds, FontFilesLoad) {
  const struct {
    const char* seed;
    int glyphs;
  } cases[] = {{"psf1_512_glyphs.psf", 512},    {"psf1_table.psf.gz", 256},
               {"psf2_no_table.psf", 64},       {"psf2_plain.psf", 3},
               {"psf2_shared_glyph.psf.gz", 4}, {"psf2_wide_glyphs.psf", 4}};
  for (const auto& c : cases) {
    const fs::path path = SeedPath("font_fuzzer", c.seed);
    BitmapFont font;
    // The list given to Load holds this one path, so no other font is named that could stand in
    // for a seed that fails. Compressed seeds are passed as they are, under their .gz names.
    ASSERT_NO_THROW(font = BitmapFont::Load({path.string()})) << c.seed;
    EXPECT_EQ(font.glyph_count(), c.glyphs) << c.seed;
  }
}

TEST(FuzzSeeds, DelimitedRecordsReadAsTheirFields) {
  const struct {
    const char* seed;
    // The expected return value of the parser. The false case still expects 100 fields in the
    // output, so a refused record keeps the fields read up to then.
    bool whole;
    std::size_t fields;
  } cases[] = {{"part_example", true, 4},
               {"doubled_quotes", true, 3},
               {"lone_quotes", true, 4},
               {"too_many_fields", false, 100}};
  for (const auto& c : cases) {
    std::vector<translate::SourceField> fields;
    EXPECT_EQ(translate::ParseDelimitedRecord(Seed("delimited_record_fuzzer", c.seed), fields),
              c.whole)
        << c.seed;
    EXPECT_EQ(fields.size(), c.fields) << c.seed;
  }
}

TEST(FuzzSeeds, DifFilesReadAsTheirTuples) {
  const struct {
    const char* seed;
    // Doubles because ReadHeader fills doubles; whole numbers this small compare exactly.
    double vectors, tuples;
  } cases[] = {{"export.dif", 4, 1}, {"sheet.dif", 5, 2}};
  for (const auto& c : cases) {
    std::istringstream in(Seed("dif_reader_fuzzer", c.seed));
    // The reader pulls its lines through this callback, which holds the stream by reference, so
    // the stream has to outlive the reader.
    translate::DifReader reader([&](std::string& line) {
      while (std::getline(in, line)) {
        // Dropping the carriage return first makes CRLF and LF files read alike, and lets a line
        // holding only "\r" count as blank and be skipped below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) return translate::TransferSource::Next::kRecord;
      }
      return translate::TransferSource::Next::kEnd;
    });
    double vectors = 0, tuples = 0;
    // Fatal because the vector count read here is the row width passed to ReadRow.
    ASSERT_EQ(reader.ReadHeader(vectors, tuples), translate::DifReader::Next::kOk) << c.seed;
    EXPECT_EQ(vectors, c.vectors) << c.seed;
    EXPECT_EQ(tuples, c.tuples) << c.seed;
    std::vector<translate::SourceField> fields;
    // Reads the first tuple only, also for the sheet with two; the row must give one field per
    // vector, such as 5 for sheet.dif.
    EXPECT_EQ(reader.ReadRow(static_cast<int>(vectors), fields), translate::DifReader::Row::kOk)
        << c.seed;
    EXPECT_EQ(fields.size(), static_cast<std::size_t>(vectors)) << c.seed;
  }
}

}  // namespace
}  // namespace tv
