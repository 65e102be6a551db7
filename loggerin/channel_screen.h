// The channel screen, the channel assignment and the readiness prompt.
#pragma once

#include "loggerin/loggerin.h"

namespace tv::loggerin {

/// Draws the channel screen: banner, title, the characteristic list and the study panel.
void ChannelScreen(Loggerin& lg);
/// Asks a channel for every characteristic; returns the code letter of F2 or F3 when one of them
/// stopped the assignment, 0 when every characteristic has its channel.
char ChannelAssignment(Loggerin& lg);
/// "MAKE  SURE  DATA  LOGGER ..."; false when F2 was pressed.
bool ReadinessPrompt(Loggerin& lg);

}  // namespace tv::loggerin
