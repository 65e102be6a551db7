// TRANSLATE: Routine 5, "ASCII DELIMITED to TOLVANE", and the reader of delimited records.
#pragma once

#include "translate/translate.h"

namespace tv::translate {

/// Splits one delimited record (a line without its line end) into fields: fields are separated
/// by commas; a field that starts with a double quote is text and ends at a double quote
/// followed by a comma or the line end, a doubled quote inside standing for one; a quote with no
/// such end on the line gives the text up to the next comma (a lone quote gives an empty text);
/// every other field, an empty one included, is numeric and keeps its characters as they stand.
/// Returns false when the record has more than kMaxSourceFields fields (fields then holds the
/// first kMaxSourceFields).
bool ParseDelimitedRecord(std::string_view line, std::vector<SourceField>& fields);
/// Whether a text, blanks around it dropped, is a decimal number as the lenient conversion reads
/// it, and nothing else: a sign, digits with at most one point, an exponent with E, e, D or d.
bool IsNumberText(std::string_view text);
/// The separator a delimited line is really split by when it is not the comma: ';' or a tab
/// when the line has more fields at it than at the comma (both outside double quotes), else 0.
char OtherSeparator(std::string_view line);

/// Routine 5, "ASCII DELIMITED to TOLVANE".
void AsciiDelimitedImport(Translate& t);

}  // namespace tv::translate
