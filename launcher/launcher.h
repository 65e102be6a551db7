// LAUNCHER, the suite's top menu: starts the menu program of the chosen application area.
#pragma once

#include "platform/platform.h"

namespace tv::launcher {

/// The module table: option number (1-4), menu text, program started.
struct Module {
  int option;
  const char* menu_text;
  const char* program;
};
extern const Module kModules[4];

/// Step codes of LAUNCHER's guarded operations (shown after " AT LINE # ").
constexpr int kStepStartModule = 100;

/// Runs LAUNCHER.
int Run(Platform& p);

}  // namespace tv::launcher
