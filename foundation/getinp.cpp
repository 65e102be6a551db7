/*
 * Lets the operator edit one field on the screen by polling the keyboard in a loop until an exit
 * key arrives. A key goes either to edit, which moves the cursor or changes the text, or to put,
 * which types a character. Both work on the same Text, Pos and Len: Len must equal the size of
 * Text, and Pos stays between 0 and Len. The loop puts the screen cursor back at Pos before it
 * polls for the next key.
 */
#include "foundation/getinp.h"

#include "foundation/format.h"
#include "platform/keys.h"

namespace tv {
namespace {

namespace cl = code_letter;

// The editing keys by code letter ("KMRSGO").
constexpr char kEditLetters[] = {cl::kLeft, cl::kRight, cl::kIns, cl::kDel, cl::kHome, cl::kEnd};
// The length is passed because the array has no closing zero byte.
constexpr std::string_view kEditKeys{kEditLetters, sizeof kEditLetters};

// The routine's own letter for Backspace among the editing keys; F8 has the same code letter but
// is never an editing key.
constexpr char kBackspaceEdit = 'B';

bool Contains(const std::string& set, char c) { return set.find(c) != std::string::npos; }

}  // namespace

void GETINP(Kit& kit, int Row, int Col, std::string& Text, int MaxLen, const std::string& ExitKeys,
            const std::string& FieldType, std::string& Key, const std::string& DisplayType,
            const std::string& ExitFirst, float& PollOnly) {
  kit.Enter("GETINP");
  Screen& screen = kit.p.screen;
  Keyboard& keyboard = *kit.p.keyboard;
  if (MaxLen < 0) MaxLen = 0;
  if (static_cast<int>(Text.size()) > MaxLen) Text.resize(static_cast<std::size_t>(MaxLen));
  int Pos = 0;
  int Len = static_cast<int>(Text.size());

  // Len must not exceed MaxLen here, or the fill count would go negative and turn into a huge
  // size.
  auto draw = [&] {
    screen.PrintAt(Row, Col, Text + std::string(static_cast<std::size_t>(MaxLen - Len), pc::kFill));
  };
  // Overtypes inside the text and appends only at its end: "AB" with Pos 1 and an X becomes "AX".
  // At the end of a full field the character is dropped.
  auto put = [&](char ch) {
    ch = static_cast<char>(ToUpper(std::string(1, ch))[0]);
    if (Len < MaxLen && Pos == Len) {
      screen.PrintAt(Row, Col + Pos, std::string(1, ch));
      Text.insert(Text.begin() + Pos, ch);
      ++Len;
      ++Pos;
    } else if (Pos < Len) {
      screen.PrintAt(Row, Col + Pos, std::string(1, ch));
      Text[static_cast<std::size_t>(Pos)] = ch;
      ++Pos;
    }
  };
  auto edit = [&](char code) {
    switch (code) {
      case cl::kLeft:
        if (Pos > 0) --Pos;
        break;
      case cl::kRight:
        if (Pos < Len) ++Pos;
        break;
      case cl::kDel:
        if (Len > 0 && Pos < Len) {
          Text.erase(static_cast<std::size_t>(Pos), 1);
          --Len;
          draw();
        }
        break;
      // The cursor stays on the new blank, so the next typed character replaces it: "AB" at Pos 1
      // becomes "A B", and X then gives "AXB".
      case cl::kIns:
        if (Len < MaxLen) {
          Text.insert(Text.begin() + Pos, ' ');
          ++Len;
          draw();
        }
        break;
      case cl::kHome:
        Pos = 0;
        break;
      case cl::kEnd:
        Pos = Len;
        break;
      case kBackspaceEdit:
        if (Pos > 0 && Len > 0) {
          Text.erase(static_cast<std::size_t>(Pos - 1), 1);
          --Pos;
          --Len;
          draw();
        }
        break;
      default:
        break;
    }
  };

  draw();
  for (;;) {
    screen.Locate(Row, Col + Pos);
    Key = keyboard.Poll();
    // Key may be empty on this return, and the upper-casing at the end is skipped.
    if (PollOnly == 1) {
      PollOnly = 0;
      return;
    }
    while (Key.empty()) {
      if (DisplayType == "H") {
        std::string under(1, Pos < Len ? Text[static_cast<std::size_t>(Pos)] : ' ');
        screen.PrintAt(Row, Col + Pos, std::string(1, pc::kFullBlock));
        screen.Locate(Row, Col + Pos);
        keyboard.WaitForKey(kCursorFlashMs);
        screen.PrintAt(Row, Col + Pos, under);
        screen.Locate(Row, Col + Pos);
        keyboard.WaitForKey(kCursorFlashMs);
      } else {
        keyboard.WaitForKey(1000);
      }
      Key = keyboard.Poll();
      if (PollOnly == 1) {
        PollOnly = 0;
        return;
      }
    }
    screen.SetCursorShape(0, 13);
    screen.Locate(Row, Col + Pos);
    if (const char k = CodeLetterOf(Key); k != '\0') {
      if (ExitFirst == kExitKeyFirst && Contains(ExitKeys, k)) break;
      // A key that is also in ExitKeys gets here only when ExitFirst is not "Y", and then it
      // edits.
      if (kEditKeys.find(k) != std::string_view::npos) {
        edit(k);
      } else if (Contains(ExitKeys, k)) {
        break;
      }
    } else if (Key.size() == 1) {
      char c = Key[0];
      auto byte = static_cast<unsigned char>(c);
      if (Key == key::kBackspace) {
        edit(kBackspaceEdit);
      } else if (FieldType == kNumericField &&
                 std::string_view("0123456789-+.").find(c) != std::string_view::npos) {
        put(c);
      } else if (FieldType == kTextField && byte >= 32 && byte <= 126) {
        put(c);
      } else if (Key == key::kEnter || Key == key::kEsc) {
        break;
      }
    }
  }
  // Typed characters are already upper case; this covers text that was passed in and left as it
  // was.
  Text = ToUpper(Text);
  screen.Locate(Row, Col + Pos);
}

}  // namespace tv
