// TRANSLATE: the product in the library against the shared state.
#pragma once

#include "translate/translate.h"

namespace tv::translate {

/// The refusal of a study whose product does not fit the shared state, checked in the library
/// before anything else of the study is read: the library missing, the product past its end or
/// its slot free, a damaged product record, a charCount (for "CTL" and "MVG" also a subgroupSize)
/// other than the state's; "" when it fits.
std::string ProfileRefusal(Translate& t);

}  // namespace tv::translate
