// TRANSLATE: the field mapping screen and the items of a sample.
#pragma once

#include "translate/translate.h"

namespace tv::translate {

/// The number of items of a sample: (n + 1) x charCount + 3, or charCount for "CAP".
int ItemCount(const Translate& t);
/// Kind, characteristic and reading of item i.
Item ItemOf(const Translate& t, int i);
/// The slot of the item map holding a characteristic's transfer flag (its reading r is the slot
/// + r).
int TransferSlot(const Translate& t, int charNo);
/// Whether a date, time or comment (kind) can be taken from a field: a text field, or one that
/// stood in quotes; in a delimited file the comment from any field.
bool TakesText(const Translate& t, ItemKind kind, const SourceField& f);
/// Checks one entry of the mapping screen for item i (the exitKey it ended with and the typed
/// text) and sets the item map and the next item; transferStatus gets what the entry was refused
/// for (kStatusOk when it was taken). Returns the next item.
int CheckEntry(Translate& t, int i, int exitKey, const std::string& text, int& transferStatus);
/// The mapping screen, entered with the fields of the first record: true with the item map filled,
/// false when the operator left it with F2.
bool MapFields(Translate& t);
/// The key legend of row 25 for an item of the mapping or the marking screen: `choose` (how an
/// item's place is given) unless it is a characteristic's question, F2, and F9 to omit a text or
/// F9 / F10 for No / Yes at a question.
void KeyLegend(Translate& t, const Item& item, const char* choose);
/// The message of transferStatus on the mapping screen ("" for 0).
std::string MappingMessage(int transferStatus);

}  // namespace tv::translate
