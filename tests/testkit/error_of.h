// The platform error number an operation fails with, for tests that check which error a step
// raises.
#pragma once

#include <functional>

#include "platform/system_error.h"

namespace tv::testkit {

/// The error number of the SystemError that op throws; 0 when it returns normally.
inline int ErrorOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const SystemError& e) {
    return e.number();
  }
  return 0;
}

}  // namespace tv::testkit
