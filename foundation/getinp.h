// GETINP, the field input editor: every typed value of LAUNCHER, FORMPLOT and TRANSLATE is
// entered through it.
#pragma once

#include <string>

#include "foundation/screen_kit.h"

namespace tv {

/// GETINP's FieldType: kNumericField takes "0123456789-+.", kTextField bytes 32..126, and any
/// other value (kNoTypingField) no typed characters, only the exit keys.
inline constexpr const char* kNumericField = "N";
inline constexpr const char* kTextField = "C";
inline constexpr const char* kNoTypingField = "";
/// GETINP's ExitFirst: kExitKeyFirst lets an exit key win over the editing meaning of the same
/// key, kEditingFirst (or any other value) keeps the editing meaning.
inline constexpr const char* kExitKeyFirst = "Y";
inline constexpr const char* kEditingFirst = "N";

/// Lets the operator type into the field at Row, Col of width MaxLen. Text is edited in place and
/// returned upper-cased; Key receives the key that ended input (Enter, Esc, or a two-byte key whose
/// code letter is in ExitKeys). FieldType "N" accepts "0123456789-+.", "C" bytes 32..126, anything
/// else no typed characters. ExitFirst "Y": an exit key wins over the editing meaning of the same
/// key. PollOnly 1: draw, poll once and return (PollOnly set back to 0, Text untouched). On "H" a
/// flashing block is drawn at the cursor while no key is pressed. A Text longer than MaxLen on
/// entry is cut to MaxLen.
void GETINP(Kit& kit, int Row, int Col, std::string& Text, int MaxLen, const std::string& ExitKeys,
            const std::string& FieldType, std::string& Key, const std::string& DisplayType,
            const std::string& ExitFirst, float& PollOnly);

/// How long each phase of the Hercules flashing cursor lasts.
constexpr int kCursorFlashMs = 150;

}  // namespace tv
