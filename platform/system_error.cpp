/*
 * Keeps the constant error table and answers lookups over it by scanning its rows. ThrowErrno
 * joins the steps: an errno value becomes an error number, the number becomes its text, and both
 * go into a SystemError. Nothing here changes at run time, so the entries and texts handed out
 * stay valid for the whole run. A new errno mapping is made by adding the value to a row, with no
 * change to the functions.
 */
#include "platform/system_error.h"

#include <algorithm>
#include <cerrno>

namespace tv {
namespace {

// Columns: number, name, text, errno values; FORMPLOT's line, its F10 offer, whether it retries;
// row-25 device class and its line.
// clang-format off
constexpr ErrorEntry kErrors[] = {
    {err::kOverflow, "Overflow", "Overflow", {}, "", false, false, false, ""},
    {err::kOutOfMemory, "OutOfMemory", "Out of memory", {}, "", false, false, false, ""},
    {err::kSubscriptOutOfRange, "SubscriptOutOfRange", "Subscript out of range", {}, "", false, false, false, ""},
    {err::kDivisionByZero, "DivisionByZero", "Division by zero", {}, "", false, false, false, ""},
    {err::kLineBufferOverflow, "LineBufferOverflow", "Line buffer overflow", {}, "", false, false, false, ""},
    {err::kDeviceTimeout, "DeviceTimeout", "Device timeout", {ETIMEDOUT}, "DEVICE ERROR,", true, true, true,
     "DEVICE ERROR,"},
    {err::kDeviceFault, "DeviceFault", "Device fault", {}, "DEVICE ERROR,", true, true, true, "DEVICE ERROR,"},
    {err::kOutOfPaper, "OutOfPaper", "Out of paper", {}, "OUT OF PAPER,", false, true, true, "OUT OF PAPER,"},
    {err::kFileNotFound, "FileNotFound", "File not found", {ENOENT, ENOEXEC}, "", false, true, false, ""},
    {err::kBadFileMode, "BadFileMode", "Bad file mode", {}, "", false, false, false, ""},
    {err::kDeviceIo, "DeviceIo", "Device I/O error", {EIO}, "DEVICE ERROR,", true, true, true, "DEVICE ERROR,"},
    {err::kFileAlreadyExists, "FileAlreadyExists", "File already exists", {}, "", false, false, false, ""},
    {err::kBadRecordLength, "BadRecordLength", "Bad record length", {}, "", false, false, false, ""},
    {err::kDiskFull, "DiskFull", "Disk full", {ENOSPC, EDQUOT, EFBIG}, "", false, false, false, ""},
    {err::kInputPastEnd, "InputPastEnd", "Input past end of file", {}, "", false, false, false, ""},
    {err::kBadRecordNumber, "BadRecordNumber", "Bad record number", {}, "", false, false, false, ""},
    {err::kBadFileName, "BadFileName", "Bad file name", {ENAMETOOLONG, EINVAL, EILSEQ}, "BAD FILE/DIRECTORY NAME,",
     true, true, false, ""},
    {err::kTooManyFiles, "TooManyFiles", "Too many files", {EMFILE, ENFILE}, "", false, false, false, ""},
    {err::kDeviceUnavailable, "DeviceUnavailable", "Device unavailable", {ENXIO, ENODEV}, "DEVICE ERROR,", true,
     true, true, "DEVICE ERROR,"},
    {err::kCommBufferOverflow, "CommBufferOverflow", "Communication-buffer overflow", {}, "COMMUNICATION ERROR,",
     true, true, true, "COMMUNICATION ERROR,"},
    {err::kPermissionDenied, "PermissionDenied", "Permission denied", {EROFS, EACCES, EPERM},
     "DISK WRITE PROTECT,", true, true, true, "DISK ERROR,"},
    {err::kDiskNotReady, "DiskNotReady", "Disk not ready", {ENOMEDIUM}, "DISK NOT READY,", true, true, true,
     "DISK ERROR,"},
    {err::kDiskMedia, "DiskMedia", "Disk-media error", {}, "", true, true, true, "DISK ERROR,"},
    {err::kPathFileAccess, "PathFileAccess", "Path/File access error",
     {EEXIST, EISDIR, ENOTEMPTY, EBUSY, ETXTBSY, ELOOP},
     "", false, false, false, ""},
    {err::kPathNotFound, "PathNotFound", "Path not found", {ENOTDIR}, "PATH NOT FOUND,", true, true, false, ""},
    // A lock another program holds: F10 tries again with a fresh wait.
    {err::kFileLocked, "FileLocked", "File in use by another program", {}, "FILE IN USE,", true, true, true,
     "FILE IN USE,"},
    // A mount without locking: F10 tries again once it has been mounted with locks.
    {err::kLockingUnavailable, "LockingUnavailable", "File locking not available", {},
     "FILE LOCKING NOT AVAILABLE,", false, true, true, "FILE LOCKING NOT AVAILABLE,"},
};
// clang-format on

}  // namespace

// The span views the static table itself, so callers get no copy and need not manage its lifetime.
std::span<const ErrorEntry> ErrorTable() { return kErrors; }

// The numbers have gaps, such as 11 followed by 23, so a number cannot serve as an index and the
// rows are searched.
const ErrorEntry* FindError(int number) {
  for (const ErrorEntry& e : kErrors)
    if (e.number == number) return &e;
  return nullptr;
}

// Zero is kept out of the search because unused places in each errnos array are zero: it would
// otherwise match the first row and come back as kOverflow. The first row listing the value wins,
// so an errno should stand in one row only. For example, EACCES gives 70 and EEXIST gives 75, not
// 58, whose row lists no errno.
int ErrorNumberFromErrno(int errno_value) {
  if (errno_value != 0)
    for (const ErrorEntry& e : kErrors)
      if (std::find(e.errnos.begin(), e.errnos.end(), errno_value) != e.errnos.end())
        return e.number;
  return err::kDeviceIo;
}

// The null check lets callers pass any number, including one FindError does not know, and still
// get a printable text.
std::string ErrorText(int number) {
  const ErrorEntry* e = FindError(number);
  return e != nullptr ? std::string(e->text) : "Unprintable error";
}

// The errno value comes in as an argument, so a caller can save it before cleanup calls overwrite
// errno. ENOENT with what "x" throws number 53 and the message "File not found: x"; the step stays
// 0 until set_step is called on the exception.
void ThrowErrno(int errno_value, const std::string& what) {
  int number = ErrorNumberFromErrno(errno_value);
  throw SystemError(number, ErrorText(number) + ": " + what);
}

}  // namespace tv
