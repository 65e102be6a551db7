// LOGGERIN's entry field and the instruction window.
#pragma once

#include <string>

#include "loggerin/loggerin.h"

namespace tv::loggerin {

/// What LoggerField returns: the typed text, or an extended key (its code letter).
struct FieldAnswer {
  std::string text;
  bool extended = false;
  char code = 0;
};

/// LOGGERIN's entry field at row, col of width blocks: the text as typed (no filtering, no case
/// change), or an extended key at once.
FieldAnswer LoggerField(Loggerin& lg, int row, int col, int width);
/// Blanks the instruction window (rows 2-10, columns 2-44).
void ClearInstructions(Loggerin& lg);

}  // namespace tv::loggerin
