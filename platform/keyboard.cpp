/*
 * Polls for a key, waiting in WaitForKey between empty polls.
 */
#include "platform/keyboard.h"

namespace tv {

std::string WaitKey(Keyboard& keyboard) {
  for (;;) {
    std::string k = keyboard.Poll();
    if (!k.empty()) return k;
    keyboard.WaitForKey(1000);
  }
}

}  // namespace tv
