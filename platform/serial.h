// The serial port service (COM1 at 2400 baud, no parity, 8 data bits, 1 stop bit).
#pragma once

#include <string>

namespace tv {

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  /// Opens the port for reading and writing; raises SystemError on failure.
  virtual void Open() = 0;
  virtual void Close() = 0;
  /// Writes bytes; raises SystemError (device timeout, I/O error) on failure.
  virtual void Write(const std::string& bytes) = 0;
  /// Reads one line ended by CR (the CR is not returned), waiting up to timeout_ms; raises
  /// SystemError (device timeout) when nothing complete arrives in time.
  virtual std::string ReadLine(int timeout_ms) = 0;
  /// Number of bytes waiting to be read.
  virtual int Available() = 0;
};

}  // namespace tv
