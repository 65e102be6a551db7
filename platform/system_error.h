// Error numbers of the platform and the exception that carries them to a program's error trap.
#pragma once

#include <stdexcept>
#include <string>

namespace tv {

/// The platform's error numbers, as the programs' error handlers know them.
namespace err {
constexpr int kOverflow = 6;
constexpr int kSubscriptOutOfRange = 9;
constexpr int kDivisionByZero = 11;
constexpr int kDeviceTimeout = 24;
constexpr int kDeviceFault = 25;
constexpr int kOutOfPaper = 27;
constexpr int kBadFileMode = 54;
constexpr int kFileNotFound = 53;
constexpr int kDeviceIo = 57;
constexpr int kFileAlreadyExists = 58;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kBadRecordNumber = 63;
constexpr int kBadFileName = 64;
constexpr int kTooManyFiles = 67;
constexpr int kDeviceUnavailable = 68;
constexpr int kCommBufferOverflow = 69;
constexpr int kPermissionDenied = 70;
constexpr int kDiskNotReady = 71;
constexpr int kDiskMedia = 72;
constexpr int kPathFileAccess = 75;
constexpr int kPathNotFound = 76;
}  // namespace err

/// A failed platform (or arithmetic) operation: its error number and the stable code of the step
/// that failed. Thrown by the platform; caught by the error trap of the running program.
class SystemError : public std::runtime_error {
 public:
  SystemError(int number, std::string what, int step = 0)
      : std::runtime_error(std::move(what)), number_(number), step_(step) {}
  /// The platform's error number (err::kFileNotFound, ...).
  int number() const { return number_; }
  /// The code of the step that failed; 0 until a guarded call site sets it.
  int step() const { return step_; }
  void set_step(int step) { step_ = step; }

 private:
  int number_;
  int step_;
};

/// Maps a Linux errno value to the platform's error number (the table in docs/ARCHITECTURE.md).
int ErrorNumberFromErrno(int errno_value);

/// The platform's own text for an error number ("File not found", "Input past end of file", ...).
std::string ErrorText(int number);

/// Throws SystemError for errno_value, naming what failed.
[[noreturn]] void ThrowErrno(int errno_value, const std::string& what);

}  // namespace tv
