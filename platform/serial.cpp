// The part of the serial port every backend shares: opening and closing around the device, the
// command line and the item reader.
#include "platform/serial.h"

#include <algorithm>
#include <cstdlib>

#include "platform/system_error.h"

namespace tv {

void SerialPort::Open() {
  Close();
  ResetReader();
  OpenDevice();
}

void SerialPort::Close() {
  if (is_open()) CloseDevice();
  ResetReader();
}

void SerialPort::ResetReader() {
  input_.clear();
  input_pos_ = 0;
  item_.clear();
  item_started_ = false;
  in_quotes_ = false;
  after_quotes_ = false;
  after_cr_ = false;
  skipping_ = false;
  rejected_ = false;
}

// Works with the quote state ReadItem left at the rejection: inside quotes a comma is dropped like
// other bytes, but a carriage return still ends the item. Setting after_cr_ lets ReadItem swallow
// a line feed that follows.
bool SerialPort::SkipByte(int c) {
  // A quoted item ends at its closing quote; a quote inside an unquoted item is a byte like any.
  if (in_quotes_ && c == '"') {
    in_quotes_ = false;
    return false;
  }
  if (c == '\r' || (c == ',' && !in_quotes_)) {
    after_cr_ = c == '\r';
    skipping_ = false;
    in_quotes_ = false;
    after_quotes_ = false;
    return true;
  }
  return false;
}

void SerialPort::SkipRejectedItem() {
  // One deadline covers the whole skip. If it passes, NextByte throws with skipping_ still set,
  // and the next ReadItem carries on dropping.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
  while (skipping_) SkipByte(NextByte(deadline));
}

void SerialPort::WriteLine(std::string_view line) {
  std::string bytes(line);
  bytes.push_back('\r');
  Write(bytes);
}

// Bytes already received are handed out even after the deadline; the clock is looked at only when
// the buffer is used up.
int SerialPort::NextByte(std::chrono::steady_clock::time_point deadline) {
  using std::chrono::steady_clock;
  while (input_pos_ >= input_.size()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0)
      throw SystemError(err::kDeviceTimeout, "Device timeout: no answer from the serial device");
    if (!idle_) {
      input_ = Read(static_cast<int>(left.count()));
      input_pos_ = 0;
      break;
    }
    // The wait goes in slices with the idle work between them; a device that gives up before its
    // slice has passed (no more input at all) ends the wait at once.
    idle_();
    const int slice = static_cast<int>(std::min<long long>(left.count(), kIdleSliceMs));
    const auto slice_end = steady_clock::now() + std::chrono::milliseconds(slice);
    try {
      input_ = Read(slice);
      input_pos_ = 0;
    } catch (const SystemError& e) {
      // A time-out is swallowed only when the full slice has passed and it was shorter than the
      // time left; the loop then works out the remaining time again.
      if (e.number() != err::kDeviceTimeout || slice == left.count() ||
          steady_clock::now() < slice_end)
        throw;
    }
  }
  return static_cast<unsigned char>(input_[input_pos_++]);
}

// Takes one byte at a time and keeps its progress in members, so a time-out loses nothing. Given
// "a, b" x,12 and a carriage return, the first call returns a, b without the quotes and drops the
// x, and the second returns 12.
std::string SerialPort::ReadItem() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
  for (;;) {
    const int c = NextByte(deadline);
    if (skipping_) {
      SkipByte(c);
      continue;
    }
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') continue;
    }
    if (c == '\r' || (c == ',' && !in_quotes_)) {
      after_cr_ = c == '\r';
      std::string item = std::move(item_);
      // Only unquoted items lose trailing blanks. An empty item, as between two adjacent commas,
      // has no non-blank byte to find and stays empty.
      if (!after_quotes_) {
        const std::size_t end = item.find_last_not_of(' ');
        item.erase(end == std::string::npos ? 0 : end + 1);
      }
      item_.clear();
      item_started_ = false;
      in_quotes_ = false;
      after_quotes_ = false;
      rejected_ = false;
      return item;
    }
    if (after_quotes_) continue;
    if (!item_started_) {
      if (c == ' ') continue;
      item_started_ = true;
      if (c == '"') {
        in_quotes_ = true;
        continue;
      }
    }
    if (in_quotes_ && c == '"') {
      in_quotes_ = false;
      after_quotes_ = true;
      continue;
    }
    // The 255th byte still fits and the 256th raises the fault. in_quotes_ is left as it is,
    // because SkipByte needs it to tell a comma in the text from the end of the item.
    if (item_.size() >= kMaxItemLength) {
      item_.clear();
      item_started_ = false;
      skipping_ = true;
      rejected_ = true;
      throw SystemError(err::kDeviceFault,
                        "Device fault: an item from the serial device is longer than " +
                            std::to_string(kMaxItemLength) + " characters");
    }
    item_.push_back(static_cast<char>(c));
  }
}

void BufferSerialPort::Write(std::string_view bytes) {
  if (!open_)
    throw SystemError(err::kDeviceUnavailable, "Device unavailable: the port is not open");
  written_ += bytes;
}

std::string BufferSerialPort::Read(int /*timeout_ms*/) {
  if (!open_)
    throw SystemError(err::kDeviceUnavailable, "Device unavailable: the port is not open");
  if (pos_ >= input_.size())
    throw SystemError(err::kDeviceTimeout, "Device timeout: no more input");
  // substr stops at the end of the input, so 100 bytes in chunks of 64 come out as 64 and then 36.
  const std::string part = input_.substr(pos_, chunk_);
  pos_ += part.size();
  return part;
}

std::unique_ptr<SerialPort> MakeSerialPort(const Settings& settings) {
  auto port =
      std::make_unique<TermiosSerialPort>(settings.Path(settings.Get(Setting::kSerialDevice)));
  const std::string timeout = settings.Get(Setting::kSerialTimeoutMs);
  if (!timeout.empty()) {
    char* end = nullptr;
    const long ms = std::strtol(timeout.c_str(), &end, 10);
    // Without leading digits, or outside 1 to 3600000, the setting is ignored and the port keeps
    // its default; the upper limit also keeps the value within an int.
    if (end != timeout.c_str() && ms > 0 && ms <= 3600000)
      port->set_timeout_ms(static_cast<int>(ms));
  }
  return port;
}

}  // namespace tv
