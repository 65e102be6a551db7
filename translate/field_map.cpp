// The field mapping screen: the fields of the first source record on a grid, and for each item of
// a sample the source field that holds it. Shared by the delimited and the DIF import.
#include "translate/field_map.h"
#include "foundation/format.h"
#include "foundation/getinp.h"
#include "foundation/pc_chars.h"
#include "platform/keys.h"
#include "translate/menu.h"

namespace tv::translate {

// Sets the item numbering the functions below walk through. The capability layout has one reading
// per characteristic and nothing else; otherwise three texts come first, then for each
// characteristic a transfer question and its readings. Subgroup size 5 with 2 characteristics
// gives 6 * 2 + 3 = 15 items.
int ItemCount(const Translate& t) {
  if (t.capability()) return t.st.charCount;
  return (t.subgroupSize() + 1) * t.st.charCount + 3;
}

// Items 1 to 3 are cast straight to ItemKind, so date, time and comment must keep the values 1 to
// 3. From item 4 on, each characteristic takes n + 1 items, question first: with n = 5, item 10
// gives 6 % 6 = 0, the question of characteristic 2, and item 11 its reading 1.
Item ItemOf(const Translate& t, int i) {
  if (t.capability()) return Item{ItemKind::kReading, i, 1};
  if (i <= 3) return Item{static_cast<ItemKind>(i), 0, 0};
  const int n = t.subgroupSize();
  const int reading = (i - 4) % (n + 1);
  return Item{reading == 0 ? ItemKind::kTransfer : ItemKind::kReading, (i - 4) / (n + 1) + 1,
              reading};
}

// The itemMap slot of a characteristic's transfer answer; the fields of its readings follow
// directly, which BuildRecord relies on. With subgroup size 5, characteristic 2 gives 10, also its
// question's item number. In the capability layout it gives 6, which is a slot only, not an item
// number.
int TransferSlot(const Translate& t, int charNo) {
  if (t.capability()) return 2 * charNo + 2;
  return 4 + (charNo - 1) * (t.subgroupSize() + 1);
}

void KeyLegend(Translate& t, const Item& item, const char* choose) {
  Screen& s = t.p.screen;
  // The legends differ from item to item, so the row is blanked before the new keys are shown.
  s.PrintAt(25, 10, std::string(68, ' '));
  if (item.kind != ItemKind::kTransfer) s.PrintAt(25, 10, choose);
  s.PrintAt(25, 25, "<F2> Exit");
  if (item.kind == ItemKind::kTransfer)
    s.PrintAt(25, 40, "<F9> No        <F10> Yes");
  else if (item.kind != ItemKind::kReading)
    s.PrintAt(25, 40, "<F9> Omit");
}

std::string MappingMessage(int transferStatus) {
  switch (transferStatus) {
    case kStatusWrongKey:
      return "CAN'T USE THIS FUNCTION KEY";
    // Here the status means a transfer question answered with a number; BuildRecord sets the same
    // status for a reading whose field is missing or not numeric.
    case kStatusReadingType:
      return "MUST USE A FUNCTION KEY";
    case kStatusMustBeText:
      return "ITEM MUST BE TEXT";
    case kStatusMustBeNumeric:
      return "ITEM MUST BE NUMERIC";
    case kStatusOutOfRange:
      return "ITEM OUT OF RANGE";
    default:
      return "";
  }
}

bool TakesText(const Translate& t, ItemKind kind, const SourceField& f) {
  if (f.type == 'T' || f.quoted) return true;
  // A comment of a delimited file may be a number (a lot number) as well.
  return kind == ItemKind::kComment && t.routineNo == kDelimitedToDatabase;
}

int CheckEntry(Translate& t, int i, int exitKey, const std::string& text, int& transferStatus) {
  transferStatus = kStatusOk;
  const Item item = ItemOf(t, i);
  const bool textItem = item.kind == ItemKind::kDate || item.kind == ItemKind::kTime ||
                        item.kind == ItemKind::kComment;
  if (exitKey == code_letter::kF9) {
    if (textItem) {
      t.itemMap[i] = 0;
      return i + 1;
    }
    if (item.kind == ItemKind::kTransfer) {
      t.itemMap[i] = 0;
      return i + t.subgroupSize() + 1;
    }
    transferStatus = kStatusWrongKey;
    return i;
  }
  if (exitKey == code_letter::kF10) {
    if (item.kind == ItemKind::kTransfer) {
      t.itemMap[i] = 1;
      return i + 1;
    }
    transferStatus = kStatusWrongKey;
    return i;
  }
  // A field number: its value as typed; the field it names is the value rounded, which must be
  // one of the fields of the first record.
  const double v = ReadNumber(text);
  const int field = (v > 0 && v < kMaxSourceFields + 1) ? ToInt16(v) : 0;
  if (field < 1 || field > t.fieldCount) {
    transferStatus = kStatusOutOfRange;
    return i;
  }
  const SourceField& f = t.fields[static_cast<std::size_t>(field) - 1];
  if (item.kind == ItemKind::kTransfer) {
    transferStatus = kStatusReadingType;
    return i;
  }
  if (textItem) {
    if (!TakesText(t, item.kind, f)) {
      transferStatus = kStatusMustBeText;
      return i;
    }
    t.itemMap[i] = static_cast<float>(v);
    return i + 1;
  }
  // In a delimited file an empty field of the first record is a reading not taken in that sample;
  // the transfer names it if it is still empty then.
  const bool empty_reading = t.routineNo == kDelimitedToDatabase && !f.quoted && f.value.empty();
  if (f.type != 'N' && !empty_reading) {
    transferStatus = kStatusMustBeNumeric;
    return i;
  }
  if (t.capability()) {
    t.itemMap[TransferSlot(t, item.charNo)] = 1;
    t.itemMap[TransferSlot(t, item.charNo) + 1] = static_cast<float>(v);
  } else {
    t.itemMap[i] = static_cast<float>(v);
  }
  return i + 1;
}

namespace {

// One grid line: the left end, five cells of a three-place number column and a ten-place value
// column joined by the divider, the right end.
std::string GridLine(char left, char fill, char divider, char right) {
  // A cell is 14 wide and a divider 1, hence the step of 15 columns in DrawGrid.
  std::string cell = std::string(3, fill) + divider + std::string(10, fill);
  std::string line(1, left);
  for (int g = 0; g < 5; ++g) {
    if (g > 0) line += divider;
    line += cell;
  }
  return line + right;
}

void DrawGrid(Translate& t) {
  Screen& s = t.p.screen;
  s.Clear();
  s.PrintAt(1, 3, GridLine(pc::kTopLeft, pc::kHorizontal, pc::kTeeDownSingle, pc::kTopRight));
  for (int row = 2; row <= 21; ++row)
    s.PrintAt(row, 3, GridLine(pc::kVertical, ' ', pc::kSingleVertical, pc::kVertical));
  s.PrintAt(22, 3, GridLine(pc::kBottomLeft, pc::kHorizontal, pc::kTeeUpSingle, pc::kBottomRight));
  for (int j = 1; j <= t.fieldCount; ++j) {
    const SourceField& f = t.fields[static_cast<std::size_t>(j) - 1];
    // Fields run down the columns, 20 to each: field 45 lands in g = 2, row 6, col 34.
    const int g = (j - 1) / 20;
    const int row = (j - 1) % 20 + 2;
    const int col = 15 * g + 4;
    // Field 100 has no room in two places: its number takes the three places and its type the
    // divider before them.
    if (j < 100)
      s.PrintAt(row, col, FormatUsing("!##", {std::string(1, f.type), static_cast<double>(j)}));
    else
      s.PrintAt(row, col - 1, std::string(1, f.type) + "100");
    s.PrintAt(row, col + 4, f.value.substr(0, 10));
  }
}

std::string Prompt(const Translate& t, const Item& item) {
  switch (item.kind) {
    case ItemKind::kDate:
      return "<= DATE: Text";
    case ItemKind::kTime:
      return "<= TIME: Text";
    case ItemKind::kComment:
      return "<= COMMENT: Text";
    case ItemKind::kTransfer:
      return FormatUsing("<= CHAR ##: Transfer Data?", {static_cast<double>(item.charNo)});
    case ItemKind::kReading:
      break;
  }
  if (t.capability())
    return FormatUsing("<= VALUE, CHAR ##: Numeric", {static_cast<double>(item.charNo)});
  return FormatUsing("<= VALUE, CHAR ##, READING #: Numeric",
                     {static_cast<double>(item.charNo), static_cast<double>(item.reading)});
}

}  // namespace

bool MapFields(Translate& t) {
  Screen& s = t.p.screen;
  DrawGrid(t);
  s.PrintAt(23, 1, "THE FIRST SUBGROUP OF THE SOURCE FILE IS SHOWN. EACH FIELD IS NUMBERED AND");
  s.PrintAt(24, 1, "MARKED AS <T>EXT OR <N>UMERIC. YOU WILL BE PROMPTED TO SELECT A FIELD NUMBER");
  s.PrintAt(25, 1, "FOR EACH ITEM IN THE TOLVANE DATA BASE.     PRESS <Enter> TO CONTINUE");
  WaitKey(*t.p.keyboard);
  for (int row = 23; row <= 25; ++row) s.PrintAt(row, 1, std::string(78, ' '));

  const int items = ItemCount(t);
  int i = 1;
  while (i <= items) {
    const Item item = ItemOf(t, i);
    s.PrintAt(23, 10, std::string(40, ' '));
    s.PrintAt(23, 10, Prompt(t, item));
    KeyLegend(t, item, "<##> Item");
    std::string text;
    const int exitKey =
        GetField(t, 23, 3, text, 2, kNumericField, CodeLetters({key::kF2, key::kF9, key::kF10}));
    if (exitKey == code_letter::kF2) return false;
    int refused = kStatusOk;
    i = CheckEntry(t, i, exitKey, text, refused);
    const std::string message = MappingMessage(refused);
    s.PrintAt(23, 44, std::string(35 - message.size(), ' ') + message);
  }
  return true;
}

}  // namespace tv::translate
