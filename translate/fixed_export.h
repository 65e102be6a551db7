// TRANSLATE: Routine 4, "TOLVANE to ASCII FIXED LENGTH".
#pragma once

#include "foundation/database_records.h"
#include "translate/translate.h"

namespace tv::translate {

/// The length of a fixed-length line without its line end: the 35 places of date, time and
/// comment, then per characteristic its flag and n readings as wide as its format.
int FixedLineLength(const std::vector<std::string>& formatOf, int charCount, int n);
/// Builds the fixed-length line of a sample (without its line end): date, time and comment cut or
/// padded to 10, 5 and 20 places, then per characteristic c = 1 ... charCount its flag and its n
/// readings, each through the template formatOf[c]. Returns 0, or the first characteristic with a
/// reading that does not fit its template (the line is then incomplete).
int BuildFixedLine(const SampleRecord& sample, const std::vector<std::string>& formatOf,
                   int charCount, int n, std::string& line);
/// Routine 4, "TOLVANE to ASCII FIXED LENGTH".
void FixedExport(Translate& t);

// ---- fixed_import.cpp ----------------------------------------------------------------------

}  // namespace tv::translate
