// The save prompt, the abandon confirmation and the saving of the transferred samples.
#pragma once

#include "loggerin/loggerin.h"

namespace tv::loggerin {

/// The save prompt and the abandon confirmation: true to save, false to leave without saving.
bool SavePrompt(Loggerin& lg);
/// Appends SaveCount control samples and keeps the companion file; kGoOn once they are saved.
Next SaveControlSamples(Loggerin& lg);
/// Appends SaveCount capability samples; kGoOn once they are saved.
Next SaveCapabilitySamples(Loggerin& lg);

}  // namespace tv::loggerin
