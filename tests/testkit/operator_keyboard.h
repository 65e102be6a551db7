// The operator's hands while a program waits for a key: an action at every key wait, before the
// scripted key arrives (another program taking or letting go of a lock, a logger connected, a
// file put in place).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/keyboard.h"

namespace tv::testkit {

class OperatorKeyboard : public Keyboard {
 public:
  OperatorKeyboard(Keyboard& inner, std::function<void()> act)
      : inner_(inner), act_(std::move(act)) {}
  std::string Poll() override { return inner_.Poll(); }
  bool WaitForKey(int timeout_ms) override {
    act_();
    return inner_.WaitForKey(timeout_ms);
  }
  void Flush() override { inner_.Flush(); }
  void ResetLockStates() override { inner_.ResetLockStates(); }
  void ClearFunctionKeyLabels() override { inner_.ClearFunctionKeyLabels(); }

 private:
  Keyboard& inner_;
  std::function<void()> act_;
};

}  // namespace tv::testkit
