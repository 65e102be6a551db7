// Error numbers of the platform and the exception that carries them to a program's error trap.
//
// Every fact about an error number lives in one table (ErrorTable): its name, the platform's text,
// the errno values that map to it, and how each of the two error schemes shows it (FORMPLOT's
// module scheme and the row-25 scheme of the other programs). The messages, the errno map and the
// tests all read that table; the named constants below are only the numbers.
#pragma once

#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tv {

/// The platform's error numbers, as the programs' error handlers know them.
namespace err {
constexpr int kOverflow = 6;
constexpr int kOutOfMemory = 7;
constexpr int kSubscriptOutOfRange = 9;
constexpr int kDivisionByZero = 11;
constexpr int kLineBufferOverflow = 23;
constexpr int kDeviceTimeout = 24;
constexpr int kDeviceFault = 25;
constexpr int kOutOfPaper = 27;
constexpr int kFileNotFound = 53;
constexpr int kBadFileMode = 54;
constexpr int kDeviceIo = 57;
constexpr int kFileAlreadyExists = 58;
constexpr int kBadRecordLength = 59;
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
/// A writer could not take its lock within the wait: another program is writing the file. Never
/// mapped from an errno.
constexpr int kFileLocked = 81;
/// The file system gives no locks (ENOLCK: a mount without locking); writers refuse. Never mapped
/// from an errno through the table.
constexpr int kLockingUnavailable = 82;
}  // namespace err

/// One error number and everything the system does with it.
struct ErrorEntry {
  int number;
  std::string_view name;      ///< the constant's name without its prefix ("FileNotFound")
  std::string_view text;      ///< the platform's own text ("File not found")
  std::array<int, 6> errnos;  ///< Linux errno values mapped to this number (0 ends the list)
  // FORMPLOT's module scheme (ShowErrorLine, ReportError).
  std::string_view module_line;  ///< the message; empty: "System error ## occured, "
  bool module_offers_f10;        ///< the line goes on " <F10> CONTINUE, <esc> QUIT TO DOS"
  bool module_retries;           ///< ReportError waits for Esc or F10 (F10 retries)
  // The row-25 scheme.
  bool row25_device;            ///< a device-class error: correct and press F10
  std::string_view row25_line;  ///< the device-class message ("DISK ERROR,")
};

/// Every error number the system knows, in ascending order.
std::span<const ErrorEntry> ErrorTable();

/// The table's entry for an error number; nullptr for a number not in the table.
const ErrorEntry* FindError(int number);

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

/// Maps a Linux errno value to the platform's error number through the error table; an errno
/// the table does not list is a device I/O error (57).
int ErrorNumberFromErrno(int errno_value);

/// The platform's own text for an error number ("File not found", "Input past end of file", ...);
/// "Unprintable error" for a number not in the table.
std::string ErrorText(int number);

/// Throws SystemError for errno_value, naming what failed.
[[noreturn]] void ThrowErrno(int errno_value, const std::string& what);

}  // namespace tv
