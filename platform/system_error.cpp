#include "platform/system_error.h"

#include <cerrno>

namespace tv {

int ErrorNumberFromErrno(int e) {
  switch (e) {
    case ENOENT: return err::kFileNotFound;
    case ENOTDIR: return err::kPathNotFound;
    case ENOSPC: return err::kDiskFull;
    case EDQUOT: return err::kDiskFull;
    case EFBIG: return err::kDiskFull;
    case EMFILE: return err::kTooManyFiles;
    case ENFILE: return err::kTooManyFiles;
    case ENAMETOOLONG: return err::kBadFileName;
    case EINVAL: return err::kBadFileName;
    case EILSEQ: return err::kBadFileName;
    case EROFS: return err::kPermissionDenied;
    case EACCES: return err::kPermissionDenied;
    case EPERM: return err::kPermissionDenied;
    case EEXIST: return err::kPathFileAccess;
    case EISDIR: return err::kPathFileAccess;
    case ENOTEMPTY: return err::kPathFileAccess;
    case EBUSY: return err::kPathFileAccess;
    case ETXTBSY: return err::kPathFileAccess;
    case EIO: return err::kDeviceIo;
    case ENXIO: return err::kDeviceUnavailable;
    case ENODEV: return err::kDeviceUnavailable;
    case ETIMEDOUT: return err::kDeviceTimeout;
    case ENOEXEC: return err::kFileNotFound;
    case ENOMEDIUM: return err::kDiskNotReady;
    default: return err::kDeviceIo;
  }
}

std::string ErrorText(int number) {
  switch (number) {
    case err::kOverflow: return "Overflow";
    case err::kSubscriptOutOfRange: return "Subscript out of range";
    case err::kDivisionByZero: return "Division by zero";
    case err::kDeviceTimeout: return "Device timeout";
    case err::kDeviceFault: return "Device fault";
    case err::kOutOfPaper: return "Out of paper";
    case err::kFileNotFound: return "File not found";
    case err::kBadFileMode: return "Bad file mode";
    case err::kDeviceIo: return "Device I/O error";
    case err::kFileAlreadyExists: return "File already exists";
    case err::kDiskFull: return "Disk full";
    case err::kInputPastEnd: return "Input past end of file";
    case err::kBadRecordNumber: return "Bad record number";
    case err::kBadFileName: return "Bad file name";
    case err::kTooManyFiles: return "Too many files";
    case err::kDeviceUnavailable: return "Device unavailable";
    case err::kCommBufferOverflow: return "Communication-buffer overflow";
    case err::kPermissionDenied: return "Permission denied";
    case err::kDiskNotReady: return "Disk not ready";
    case err::kDiskMedia: return "Disk-media error";
    case err::kPathFileAccess: return "Path/File access error";
    case err::kPathNotFound: return "Path not found";
    default: return "Unprintable error";
  }
}

void ThrowErrno(int errno_value, const std::string& what) {
  int number = ErrorNumberFromErrno(errno_value);
  throw SystemError(number, ErrorText(number) + ": " + what);
}

}  // namespace tv
