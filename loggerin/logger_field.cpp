// LOGGERIN's entry field and the instruction window. There is no cursor in LOGGERIN: full blocks
// show the field.
#include "loggerin/logger_field.h"

#include "foundation/pc_chars.h"
#include "platform/keys.h"

namespace tv::loggerin {
namespace {

// Reads a short entry key by key, with full blocks marking the places still free, and blanks the
// window that holds the prompts. The block count stops at zero because a negative one cast to
// size_t would ask for an enormous string.
std::string Blocks(int n) {
  return std::string(static_cast<std::size_t>(n > 0 ? n : 0), pc::kFullBlock);
}

}  // namespace

FieldAnswer LoggerField(Loggerin& lg, int row, int col, int width) {
  Screen& s = lg.p.screen;
  s.PrintAt(row, col, Blocks(width));
  FieldAnswer answer;
  std::string& text = answer.text;
  for (;;) {
    const std::string k = WaitKey(*lg.p.keyboard);
    // Tested before any editing, so an extended key leaves at once, with the text typed so far
    // still in the answer.
    if (CodeLetterOf(k) != '\0') {
      answer.extended = true;
      answer.code = CodeLetterOf(k);
      return answer;
    }
    if (k.empty()) continue;
    const int len = static_cast<int>(text.size());
    if (k == key::kBackspace) {
      if (len == 0) continue;
      text.pop_back();
      // len is the length before the removal: with width 2 and "10", this prints "1" and one
      // block.
      s.PrintAt(row, col, text + Blocks(width - len + 1));
    } else if (k == key::kEnter) {
      s.PrintAt(row, col + len,
                std::string(static_cast<std::size_t>(width - len > 0 ? width - len : 0), ' '));
      // Enter accepts an empty text too; callers must check it.
      return answer;
    } else if (len < width) {
      text += k;
      s.PrintAt(row, col + len, k);
      if (len + 1 < width) s.PrintAt(row, col + len + 1, Blocks(width - len - 1));
    }
  }
}

void ClearInstructions(Loggerin& lg) {
  for (int row = kInstructionTop; row <= kInstructionBottom; ++row)
    lg.p.screen.PrintAt(row, kInstructionLeft, std::string(kInstructionWidth, ' '));
}

}  // namespace tv::loggerin
