// Routine 3, "ASCII FIXED LENGTH to TOLVANE": the marking screen, on which the operator marks in
// the first line of the source file where each item of a sample starts and ends, and the import
// that appends one sample per line, every item taken from its marked places.
#include <algorithm>

#include "foundation/format.h"
#include "foundation/pc_chars.h"
#include "platform/keys.h"
#include "translate/field_map.h"
#include "translate/fixed_import.h"
#include "translate/import_steps.h"

namespace tv::translate {

namespace {

// The characters of a line in a mark's places, where they stand.
std::string_view MarkedPlaces(std::string_view line, const PositionMark& mark) {
  if (mark.start < 1 || mark.end < mark.start) return {};
  const std::size_t from = static_cast<std::size_t>(mark.start) - 1;
  if (from >= line.size()) return {};
  return line.substr(from, static_cast<std::size_t>(mark.end - mark.start) + 1);
}

}  // namespace

std::string MarkedText(std::string_view line, const PositionMark& mark) {
  return std::string(MarkedPlaces(line, mark));
}

void FixedLineFields(Translate& t, std::string_view line) {
  const int items = ItemCount(t);
  // The fields of the line before are written over in place, keeping their texts' storage.
  t.fields.resize(static_cast<std::size_t>(items));
  for (SourceField& f : t.fields) {
    f.type = 'N';
    f.value.clear();
    f.quoted = false;
  }
  // The kinds of the items in turn, as ItemOf gives them: date, time and comment, then for each
  // characteristic its question and its readings (a capability study: readings only).
  const bool capability = t.capability();
  const int per_char = t.subgroupSize() + 1;
  int in_char = 0;  // the place of item i among its characteristic's items (0: the question)
  for (int i = 1; i <= items && static_cast<std::size_t>(i) < t.marks.size(); ++i) {
    const PositionMark& mark = t.marks[static_cast<std::size_t>(i)];
    ItemKind kind = ItemKind::kReading;
    if (!capability && i <= 3) {
      kind = static_cast<ItemKind>(i);
    } else if (!capability) {
      kind = in_char == 0 ? ItemKind::kTransfer : ItemKind::kReading;
      in_char = in_char + 1 == per_char ? 0 : in_char + 1;
    }
    if (kind == ItemKind::kTransfer) {
      t.itemMap[i] = mark.start != 0 ? 1 : 0;
      continue;
    }
    // No type check: text in a reading's places reads as 0, as a number in a text's is a text.
    SourceField& f = t.fields[static_cast<std::size_t>(i) - 1];
    f.type = kind == ItemKind::kReading ? 'N' : 'T';
    f.value.assign(MarkedPlaces(line, mark));
    t.itemMap[i] = mark.start != 0 ? static_cast<float>(i) : 0;
  }
}

PointerPlace PointerAt(int place) { return {4 * ((place - 1) / 64 + 1) - 2, (place - 1) % 64 + 9}; }

namespace {

// The box of four bands of 64 places from column 8: in each band the pointer's row, the ruler,
// and the band's 64 characters of the line.
void DrawBands(Translate& t) {
  Screen& s = t.p.screen;
  s.Clear();
  auto edge = [&](int row, char left, char fill, char right) {
    s.PrintAt(row, 8, left + std::string(64, fill) + right);
  };
  edge(1, pc::kTopLeft, pc::kHorizontal, pc::kTopRight);
  for (int k = 1; k <= 4; ++k) {
    edge(4 * k - 2, pc::kVertical, ' ', pc::kVertical);
    edge(4 * k - 1, pc::kVertical, '-', pc::kVertical);
    edge(4 * k, pc::kVertical, ' ', pc::kVertical);
    if (k < 4)
      edge(4 * k + 1, pc::kTeeRight, pc::kHorizontal, pc::kTeeLeft);
    else
      edge(4 * k + 1, pc::kBottomLeft, pc::kHorizontal, pc::kBottomRight);
    const std::size_t from = static_cast<std::size_t>(64 * (k - 1));
    if (from < t.firstLine.size()) s.PrintAt(4 * k, 9, t.firstLine.substr(from, 64));
  }
}

std::string Prompt(const Item& item) {
  switch (item.kind) {
    case ItemKind::kDate:
      return "MARK DATE";
    case ItemKind::kTime:
      return "MARK TIME";
    case ItemKind::kComment:
      return "MARK COMMENT";
    case ItemKind::kTransfer:
      // A characteristic number of two digits takes the blank after the number's place.
      return FormatUsing(
          item.charNo < 10 ? "TRANSFER DATA FOR CHAR #  ?" : "TRANSFER DATA FOR CHAR ## ?",
          {static_cast<double>(item.charNo)});
    case ItemKind::kReading:
      break;
  }
  return FormatUsing("MARK VALUE, CHAR ##, READING #",
                     {static_cast<double>(item.charNo), static_cast<double>(item.reading)});
}

// The prompt of mark e (1 start, 2 end) of an item and its key legend; returns the keys allowed.
std::string DrawPrompt(Translate& t, const Item& item, int e) {
  Screen& s = t.p.screen;
  const bool question = item.kind == ItemKind::kTransfer;
  const bool text = !question && item.kind != ItemKind::kReading;
  s.PrintAt(22, 5, std::string(35, ' '));
  s.PrintAt(22, 5, Prompt(item));
  s.PrintAt(23, 5, question ? std::string(16, ' ') : e == 1 ? "START POSITION" : "END POSITION  ");
  KeyLegend(t, item, "<F1> Mark");
  if (!question)
    s.PrintAt(25, 60, std::string("<") + pc::kArrowLeft + pc::kArrowRight + "> Move Pos");
  if (question) return CodeLetters({key::kF2, key::kF9, key::kF10});
  if (text) return CodeLetters({key::kF1, key::kF2, key::kF9, key::kLeft, key::kRight});
  return CodeLetters({key::kF1, key::kF2, key::kLeft, key::kRight});
}

// The code letter of the next key whose code letter is allowed; every other key is passed over.
char WaitAllowedKey(Translate& t, const std::string& allowed) {
  for (;;) {
    const char letter = CodeLetterOf(WaitKey(*t.p.keyboard));
    if (letter != '\0' && allowed.find(letter) != std::string::npos) return letter;
  }
}

}  // namespace

bool MarkPositions(Translate& t) {
  Screen& s = t.p.screen;
  DrawBands(t);
  s.PrintAt(20, 1, "THE FIRST SUBGROUP OF THE SOURCE FILE IS SHOWN. YOU WILL BE PROMPTED TO");
  s.PrintAt(21, 1, "INDICATE THE START AND FINISH POSITIONS FOR EACH ITEM IN THE TOLVANE DATA");
  s.PrintAt(22, 1, "BASE.");
  s.PrintAt(23, 1, "USE THE LEFT AND RIGHT ARROW KEYS TO CHANGE THE POINTER POSITION. PRESS");
  s.PrintAt(24, 1, "THE <F1> KEY TO MARK THE POINTER POSITION.");
  s.PrintAt(25, 40, "PRESS <Enter> TO CONTINUE");
  WaitKey(*t.p.keyboard);
  for (int row = 20; row <= 25; ++row) s.PrintAt(row, 1, std::string(78, ' '));

  const int items = ItemCount(t);
  const int n = t.subgroupSize();
  t.marks.assign(static_cast<std::size_t>(items) + 1, PositionMark{});
  int pointer = 1;
  int i = 1;
  while (i <= items) {
    const Item item = ItemOf(t, i);
    PositionMark& mark = t.marks[static_cast<std::size_t>(i)];
    int next = i;
    for (int e = 1; e <= 2 && next == i; ++e) {
      const std::string allowed = DrawPrompt(t, item, e);
      for (bool asked = true; asked;) {
        s.PrintAt(18, 50, FormatUsing("POSITION ###", {static_cast<double>(pointer)}));
        const PointerPlace at = PointerAt(pointer);
        s.PrintAt(at.row, at.col, std::string(1, pc::kArrowDown));
        const char key = WaitAllowedKey(t, allowed);
        asked = false;
        switch (key) {
          case code_letter::kLeft:
          case code_letter::kRight:
            s.PrintAt(at.row, at.col, " ");
            pointer = key == code_letter::kLeft ? (pointer == 1 ? kMarkPlaces : pointer - 1)
                                                : (pointer == kMarkPlaces ? 1 : pointer + 1);
            asked = true;
            break;
          case code_letter::kF1:
            // An end before the start is not taken: the same mark is asked again.
            if (e == 2 && pointer < mark.start) {
              asked = true;
              break;
            }
            (e == 1 ? mark.start : mark.end) = pointer;
            if (e == 2) next = i + 1;
            break;
          case code_letter::kF9:
            mark.start = 0;
            next = item.kind == ItemKind::kTransfer ? i + n + 1 : i + 1;
            break;
          case code_letter::kF10:
            mark.start = -1;
            next = i + 1;
            break;
          default:  // F2
            return false;
        }
      }
    }
    i = next;
  }
  return true;
}

namespace {

// The first line, shown on the marking screen.
std::string ReadFirst(Translate& t) { return ReadFirstLine(t, t.firstLine); }

int LineFields(Translate& t, std::string_view line) {
  FixedLineFields(t, line);
  return kStatusOk;
}

TransferResult Transfer(Translate& t) { return TransferLines(t, LineFields, "Sample Number ###"); }

}  // namespace

void FixedImport(Translate& t) {
  RunImport(t, ReadFirst, Transfer, MarkPositions, "Press <Enter> to continue");
}

}  // namespace tv::translate
