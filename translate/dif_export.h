// TRANSLATE: Routine 2, "TOLVANE to DIF".
#pragma once

#include "foundation/database_records.h"
#include "translate/translate.h"

namespace tv::translate {

/// The refusal of an export whose range firstSampleNo ... lastSampleNo is not a range of samples
/// of the study (first below 1, first after last, last beyond the last sample); "" when it is.
std::string ExportRangeRefusal(Translate& t);
/// Appends one sample as a DIF tuple to out, each line with CR LF: the start item, the three texts
/// (control layout), then per characteristic its flag and its subgroupSize readings.
void WriteDifSample(std::string& out, const SampleRecord& sample, bool capability, int charCount,
                    int subgroupSize);
/// Routine 2, "TOLVANE to DIF".
void DifExport(Translate& t);

}  // namespace tv::translate
