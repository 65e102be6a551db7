// TRANSLATE: the sample of a source record by the item map.
#pragma once

#include "foundation/database_records.h"
#include "translate/translate.h"

namespace tv::translate {

/// Builds the sample of the current source record (t.fields) by the item map. false with the
/// result's transferStatus and failing item set when a mapped field is missing or of the wrong
/// type.
bool BuildRecord(const Translate& t, SampleRecord& sample, TransferResult& result);

}  // namespace tv::translate
