// GETINP, the field input editor: every typed value of LAUNCHER, FORMPLOT and TRANSLATE is
// entered through it.
#pragma once

#include <string>

#include "foundation/screen_kit.h"

namespace tv {

/// Lets the operator type into the field at Row, Col of width MaxLen. Text is edited in place and
/// returned upper-cased; Key receives the key that ended input (Enter, Esc, or a two-byte key whose
/// code letter is in ExitKeys). FieldType "N" accepts "0123456789-+.", "C" bytes 32..126, anything
/// else no typed characters. ExitFirst "Y": an exit key wins over the editing meaning of the same
/// key. PollOnly 1: draw, poll once and return (PollOnly set back to 0, Text untouched). On "H" a flashing
/// block is drawn at the cursor while no key is pressed.
/// A Text longer than MaxLen on entry is cut to MaxLen.
void GETINP(Kit& kit, int Row, int Col, std::string& Text, int MaxLen, const std::string& ExitKeys,
            const std::string& FieldType, std::string& Key, const std::string& DisplayType,
            const std::string& ExitFirst, float& PollOnly);

/// How long each phase of the Hercules flashing cursor lasts.
constexpr int kCursorFlashMs = 150;

}  // namespace tv
