// Keys pressed blind while the transfer runs (when nothing on the screen seems to move) are
// dropped before the save prompt and before the failure screen, so they can neither save unseen
// nor dismiss a failure unseen. The operator's hands are a keyboard that takes a key typed while
// the logger answers the second channel's command.
#include <gtest/gtest.h>

#include <deque>

#include "platform/keys.h"
#include "tests/loggerin/loggerin_run.h"

namespace tv::loggerin {
namespace {

using test::Items;
using test::LoggerinFixture;
using test::LoggerRun;
using testkit::FindSnapshot;

// The keyboard: keys typed ahead by the test go before the script's.
class TypingKeyboard : public Keyboard {
 public:
  explicit TypingKeyboard(Keyboard& inner) : inner_(inner) {}
  void Type(const std::string& key) { typed_.push_back(key); }
  std::string Poll() override {
    if (typed_.empty()) return inner_.Poll();
    std::string k = typed_.front();
    typed_.pop_front();
    return k;
  }
  bool WaitForKey(int timeout_ms) override {
    return !typed_.empty() || inner_.WaitForKey(timeout_ms);
  }
  void Flush() override {
    typed_.clear();
    inner_.Flush();
  }
  void ResetLockStates() override { inner_.ResetLockStates(); }
  void ClearFunctionKeyLabels() override { inner_.ClearFunctionKeyLabels(); }

 private:
  Keyboard& inner_;
  std::deque<std::string> typed_;
};

// A logger on bytes whose second channel command makes the operator press Enter.
class TypingPort : public BufferSerialPort {
 public:
  TypingPort(std::string input, TypingKeyboard*& hands)
      : BufferSerialPort(std::move(input)), hands_(hands) {}
  void Write(std::string_view bytes) override {
    BufferSerialPort::Write(bytes);
    if (bytes.starts_with("S1B") && hands_ != nullptr) hands_->Type(key::kEnter);
  }

 private:
  TypingKeyboard*& hands_;
};

std::string Answer(const std::vector<std::string>& items) {
  std::string bytes;
  for (const std::string& item : items) bytes += item + "\r";
  return bytes;
}

TEST(TypeAhead, AKeyPressedDuringTheTransferNeitherSavesNorDismissesTheFailure) {
  // clang-format off
  struct Case {
    const char* name;
    const char* end;   // channel 2's end item
    std::string keys;  // after the readiness prompt
    const char* shown;
    int saved;
  } cases[] = {
      // The save prompt is shown and waits: F2 and Y abandon the readings.
      {"save prompt", "8", "<F2>Y<Enter>", "ALL DATA TRANSFERED", 0},
      // The failure screen is shown and waits for its Enter; F2 then leaves the channel screen.
      {"failure screen", "9", "<Enter><F2>", "** TRANSFER FAILED **", 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    LoggerinFixture f;
    f.study.subgroupSize = 2;
    f.WriteStudy();
    TypingKeyboard* hands = nullptr;
    std::unique_ptr<TypingKeyboard> keyboard;
    TypingPort port(
        Answer({"DL-10", "0001"}) + Answer(Items(4)) + "8\r" + Answer(Items(4)) + c.end + "\r",
        hands);
    LoggerRun r = f.Run(std::string("1<Enter>2<Enter><Enter>") + c.keys, [&](Platform& p) {
      keyboard = std::make_unique<TypingKeyboard>(*p.keyboard);
      hands = keyboard.get();
      p.keyboard = hands;
      p.serial = &port;
    });
    EXPECT_NE(FindSnapshot(r.run, c.shown), nullptr) << c.name;
    EXPECT_EQ(f.SampleRecordCount(), 1 + c.saved) << c.name;
    EXPECT_EQ(r.run.keys_left, 0u) << c.name;
    EXPECT_EQ(r.run.starts, std::vector<std::string>{"state KEYINCHART TVSTATE.DAT"}) << c.name;
  }
}

}  // namespace
}  // namespace tv::loggerin
