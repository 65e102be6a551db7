// The record builder: one source record (the fields of t.fields) becomes one sample of the current
// study by the item map of the mapping screen.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "foundation/format.h"
#include "translate/field_map.h"
#include "translate/record_builder.h"

namespace tv::translate {

namespace {

// The source field an item slot names, or null when the record has no such field: a record with
// fewer fields than the mapping uses does not borrow the values of another record.
const SourceField* MappedField(const Translate& t, int slot) {
  const int field = ToInt16(t.itemMap[slot]);
  if (field < 1 || field > static_cast<int>(t.fields.size())) return nullptr;
  return &t.fields[static_cast<std::size_t>(field) - 1];
}

// A reading as the database stores it: the lenient value of the field as a single; false for a
// value no single can hold.
bool ReadingOf(const SourceField& f, float& reading) {
  const std::optional<double> v = TryReadNumber(f.value);
  if (!v || !(std::fabs(*v) <= std::numeric_limits<float>::max())) return false;
  reading = static_cast<float>(*v);
  return true;
}

}  // namespace

bool BuildRecord(const Translate& t, SampleRecord& sample, TransferResult& result) {
  result.transferStatus = kStatusOk;
  result.failItem = result.failChar = result.failReading = 0;
  // The sample is built in place: the texts and blocks of the one before keep their storage.
  sample.raw.clear();
  // Date, time and comment (the capability layout has none); an omitted one is stored blank.
  std::string* texts[3] = {&sample.sampleDate, &sample.sampleTime, &sample.sampleComment};
  for (std::string* text : texts) text->clear();
  if (!t.capability()) {
    for (int item = 1; item <= 3; ++item) {
      if (t.itemMap[item] == 0) continue;
      const SourceField* f = MappedField(t, item);
      if (f == nullptr || !TakesText(t, static_cast<ItemKind>(item), *f)) {
        result.transferStatus = kStatusTextType;
        result.failItem = item;
        return false;
      }
      texts[item - 1]->assign(f->value);
    }
  }
  const int n = t.subgroupSize();
  sample.blocks.resize(static_cast<std::size_t>(std::max<int>(t.st.charCount, 0)));
  for (int c = 1; c <= t.st.charCount; ++c) {
    CharBlock& block = sample.blocks[static_cast<std::size_t>(c) - 1];
    block.raw.clear();
    const int slot = TransferSlot(t, c);
    if (t.itemMap[slot] == 0) {
      block.charFlag = 'S';
      block.reading.fill(NoValue);
      continue;
    }
    std::array<float, kMaxSubgroupSize> readings{};
    bool none = true;
    for (int r = 1; r <= n; ++r) {
      const SourceField* f = MappedField(t, slot + r);
      float reading = 0;
      int status = kStatusOk;
      if (f == nullptr || f->type != 'N')
        status = kStatusReadingType;
      else if (!ReadingOf(*f, reading))
        status = kStatusValueTooLarge;
      if (status != kStatusOk) {
        result.transferStatus = status;
        result.failChar = c;
        result.failReading = r;
        return false;
      }
      if (static_cast<std::size_t>(r) <= readings.size())
        readings[static_cast<std::size_t>(r) - 1] = reading;
      none = none && IsNoValue(reading);
    }
    // A skipped block written out by an export comes back as NoValue readings: it is skipped
    // again, so that no chart counts them.
    if (none) {
      block.charFlag = 'S';
      block.reading.fill(NoValue);
    } else {
      block.charFlag = 'T';
      block.reading = readings;
    }
  }
  return true;
}

}  // namespace tv::translate
