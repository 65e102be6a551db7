// TRANSLATE: Routine 3, "ASCII FIXED LENGTH to TOLVANE".
#pragma once

#include "translate/translate.h"

namespace tv::translate {

/// The places of a line that can be marked: four bands of 64.
constexpr int kMarkPlaces = 256;
/// The characters of a line from a mark's start to its end, fewer or none where the line is
/// shorter; "" for a mark without a start.
std::string MarkedText(std::string_view line, const PositionMark& mark);
/// A fixed-length line as the record builder takes it, by the marks of t.marks: field i holds the
/// text of item i between its marks, a text for date, time and comment and a number for a
/// reading; the item map names field i for every marked item, 1 or 0 for a characteristic's
/// question.
void FixedLineFields(Translate& t, std::string_view line);
/// The row and column of the marking screen's pointer at a place 1 ... 256.
struct PointerPlace {
  int row, col;
};
PointerPlace PointerAt(int place);
/// The marking screen for the first line (t.firstLine): true with t.marks filled, false when the
/// operator left it with F2.
bool MarkPositions(Translate& t);
/// Routine 3, "ASCII FIXED LENGTH to TOLVANE".
void FixedImport(Translate& t);

}  // namespace tv::translate
