// The serial port service: COM1 at 2400 baud, no parity, 8 data bits, 1 stop bit, on the device
// file of the setting "serial_device" (a real adapter, or the pseudo-terminal of the logger
// simulator), with the time-out "serial_timeout_ms" for every answer and every write.
//
// The port is the one character device the programs open: every other file open refuses one.
// Failures are SystemError with the error numbers of the row-25 scheme:
//   68 device unavailable  every failure to open or configure the port (missing device, no
//                          permission, not a terminal device, not a character device)
//   24 device timeout      no answer, or output not taken, within the time-out
//   57 device I/O error    a hang-up: end of file, POLLHUP, EIO
//   69 buffer overflow     the driver's overrun counters moved (real serial ports only)
//   25 device fault        any other failure of the device, and an item longer than 255 bytes
//                          (the rejected item: the rest of it is dropped up to its end, so the
//                          next item read is the one after it, never its tail)
//
// Reading goes item by item, as the logger's answers are read: leading blanks are skipped, an item
// ends at a comma or a carriage return (a line feed directly after the carriage return is
// skipped), trailing blanks are dropped, and an item in double quotes is taken without them and
// may hold commas and blanks. The item reader is shared by every backend; a backend supplies only
// the bytes (Read) and takes them (Write).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/settings.h"

namespace tv {

class SerialPort {
 public:
  /// The longest item ReadItem takes.
  static constexpr std::size_t kMaxItemLength = 255;
  /// The time-out when the setting "serial_timeout_ms" is not given.
  static constexpr int kDefaultTimeoutMs = 10000;

  virtual ~SerialPort() = default;

  /// Opens and configures the port (raw, 2400 baud, 8N1, no modem-control hang-up) and discards
  /// input that was waiting; an open port is closed first.
  void Open();
  /// Closes the port (nothing happens when it is closed).
  void Close();
  virtual bool is_open() const = 0;

  /// Writes every byte within the time-out.
  virtual void Write(std::string_view bytes) = 0;
  /// Sends a command line: the text and a carriage return.
  void WriteLine(std::string_view line);
  /// Reads the next item, waiting at most the time-out for it. An item cut short by an error is
  /// kept, so reading again after the error goes on with it.
  std::string ReadItem();
  /// True after ReadItem raised the device fault of an item longer than kMaxItemLength, until the
  /// next item is read or the port is opened or closed.
  bool item_rejected() const { return rejected_; }
  /// Drops the rest of a rejected item up to its end (the comma or carriage return that ends it),
  /// waiting at most the time-out; nothing happens when no rejected item is pending.
  void SkipRejectedItem();

  int timeout_ms() const { return timeout_ms_; }
  void set_timeout_ms(int ms) { timeout_ms_ = ms > 0 ? ms : 1; }
  /// Work to do while a read waits for the device (a program presents its screen): called before
  /// each wait and every kIdleSliceMs of it. Empty: the read just waits.
  void set_idle(std::function<void()> idle) { idle_ = std::move(idle); }
  /// How often a waiting read calls the idle work.
  static constexpr int kIdleSliceMs = 50;

 protected:
  virtual void OpenDevice() = 0;
  virtual void CloseDevice() = 0;
  /// Waits at most timeout_ms for input and returns what has arrived (at least one byte); raises
  /// SystemError 24 when nothing came in time.
  virtual std::string Read(int timeout_ms) = 0;

 private:
  int NextByte(std::chrono::steady_clock::time_point deadline);
  void ResetReader();
  /// Drops bytes of a rejected item; true once its end was taken.
  bool SkipByte(int c);

  int timeout_ms_ = kDefaultTimeoutMs;
  std::function<void()> idle_;
  std::string input_;  // bytes received and not yet taken
  std::size_t input_pos_ = 0;
  std::string item_;           // the item being read
  bool item_started_ = false;  // its first non-blank byte has been seen
  bool in_quotes_ = false;
  bool after_quotes_ = false;  // a closing quote was read: the rest up to the delimiter is dropped
  bool after_cr_ = false;      // the last item ended at a carriage return
  bool skipping_ = false;      // the rest of a rejected item is being dropped
  bool rejected_ = false;      // the last ReadItem rejected an over-long item
};

/// The serial port on a Linux terminal device (termios).
class TermiosSerialPort : public SerialPort {
 public:
  explicit TermiosSerialPort(std::string device) : device_(std::move(device)) {}
  ~TermiosSerialPort() override;
  bool is_open() const override { return fd_ >= 0; }
  void Write(std::string_view bytes) override;
  const std::string& device() const { return device_; }

 protected:
  void OpenDevice() override;
  void CloseDevice() override;
  std::string Read(int timeout_ms) override;

 private:
  [[noreturn]] void Fail(int number, const std::string& what, int errno_value = 0);
  void CheckOverrun();

  std::string device_;
  int fd_ = -1;
  bool have_counters_ = false;
  long overruns_ = 0;
};

/// A port on bytes in memory, for tests and fuzzing: its input is the bytes given, handed out at
/// most `chunk` at a time; once they are used up it times out at once. What is written is kept.
class BufferSerialPort : public SerialPort {
 public:
  explicit BufferSerialPort(std::string input, std::size_t chunk = 64)
      : input_(std::move(input)), chunk_(chunk == 0 ? 1 : chunk) {}
  bool is_open() const override { return open_; }
  void Write(std::string_view bytes) override;
  const std::string& written() const { return written_; }

 protected:
  void OpenDevice() override { open_ = true; }
  void CloseDevice() override { open_ = false; }
  std::string Read(int timeout_ms) override;

 private:
  std::string input_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
  bool open_ = false;
  std::string written_;
};

/// The serial port of the settings: "serial_device" (default /dev/ttyS0) with the time-out
/// "serial_timeout_ms" (default kDefaultTimeoutMs).
std::unique_ptr<SerialPort> MakeSerialPort(const Settings& settings);

}  // namespace tv
