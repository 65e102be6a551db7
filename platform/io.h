// The I/O layer under every file the programs and tools write: one owner of a descriptor, one
// write-all and one bounded read-all loop, one map from errno to the platform's error numbers, one
// rule for links and one test hook. The file service (files.h), the publication of documents
// (publish.h), the printer and the child programs' logs are built on it.
//
// Rules of the layer:
//   - every descriptor is close-on-exec, so no child (a print utility, a converter, the printer
//     command, the logger simulator) inherits one;
//   - a file is created 0666 and a folder 0777: the umask decides, so a group folder with umask
//     002 is shared by its group;
//   - no file is created or written through a symbolic link in the last component of its name
//     (O_NOFOLLOW): a file made afresh replaces a link in its place; a file opened to be changed
//     in place (a database file) that is a link is refused with err::kPathFileAccess (75). Links
//     in the folders above (a DataPath or volume folder that is a link) are followed as usual;
//   - a file is opened without waiting (O_NONBLOCK, cleared afterwards), and anything but a
//     regular file in its place is refused with 75, so a FIFO or a device never hangs a program.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tv {

/// The file operations, as seen by a fault hook. Every open is kOpen; a random-access file opened
/// for writing is also kOpenForWriting first, and one opened while missing (so created) is also
/// kCreate (a hook failing kOpenForWriting, kCreate, kMakeDir, kWrite, kTruncate and kRemove
/// plays a write-protected disk). kLock comes before a lock is taken (RandomFile::Lock: EAGAIN
/// plays a lock another program holds past the wait, ENOLCK a mount without locking), kSync before
/// a file's data are synced, kRename before a finished document takes its final name, kClose before
/// a text file written is closed (a failure plays a network file system reporting a lost write at
/// the close).
enum class FileOp {
  kOpen,
  kRead,
  kWrite,
  kTruncate,
  kMakeDir,
  kRemove,
  kCreate,
  kOpenForWriting,
  kLock,
  kSync,
  kRename,
  kClose
};

/// A test hook: called before each operation; a non-zero return is taken as the errno with which
/// the operation fails. A hook may also block (tests/testkit/fault_hold.h) to hold an operation
/// until a test lets it go on.
using FaultHook = std::function<int(FileOp op, const std::string& host_path)>;

/// The hook asked by every operation of the layer in this process, beside the one a file service
/// has (tests; an empty function removes it). Set it before any thread that does I/O starts.
void SetProcessFaultHook(FaultHook hook);

/// Asks hook (when given) and the process's hook about an operation: the first errno one gives,
/// 0 when neither fails it.
int FaultErrno(const FaultHook* hook, FileOp op, const std::string& host_path);
/// Asks hook (when given) and the process's hook about an operation; raises the SystemError of
/// the errno a hook gives (ThrowFileErrno).
void CheckFault(const FaultHook* hook, FileOp op, const std::string& host_path);

/// Owns one descriptor; closes it at its end. Move-only.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  /// Gives the descriptor up without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  /// Closes the descriptor held (its error ignored) and holds fd.
  void reset(int fd = -1);
  /// Closes the descriptor and raises SystemError when the close reports a failed write (a
  /// network file system reports one there at the latest).
  void Close(const std::string& host_path);

 private:
  int fd_ = -1;
};

/// Writes all of data at the file position (or at the end, for a file opened to append); raises
/// SystemError for the first write that fails (a write of no bytes is a full disk).
void WriteAll(int fd, std::string_view data, const std::string& host_path);
/// Writes all of data at offset.
void WriteAllAt(int fd, std::string_view data, off_t offset, const std::string& host_path);
/// Reads up to size bytes at offset, fewer only at the end of the file; returns how many.
std::size_t ReadFullAt(int fd, char* buf, std::size_t size, off_t offset,
                       const std::string& host_path);
/// Reads the rest of a file, at most max_bytes: a larger file raises SystemError(kOutOfMemory)
/// before more than max_bytes are held (the size is checked before reading and while reading:
/// a file may grow, and some report no size).
std::string ReadAllBounded(int fd, std::size_t max_bytes, const std::string& host_path);
/// The same for a file whose size was just read (OpenRegular's size; 0 when it reports none).
std::string ReadAllBounded(int fd, std::size_t max_bytes, const std::string& host_path,
                           std::int64_t size);

/// Writes a message to the error output (fd 2) as it is, without the stream library; a failed
/// write is ignored (nobody is left to tell).
void WriteErrorOutput(std::string_view text);

/// Reads a whole regular file of at most max_bytes: OpenRegular (no wait, refused with 75 when a
/// FIFO, device or folder is there) and ReadAllBounded (kOutOfMemory past the bound).
std::string ReadRegularFile(const std::string& host_path, std::size_t max_bytes);

/// The error number of a failed operation on a host path: the errno's number, except that a
/// missing file whose folder is missing too is "path not found" (76) rather than 53.
int FileErrorNumber(int errno_value, const std::string& host_path);

/// Throws SystemError for a failed operation on a host path (FileErrorNumber).
[[noreturn]] void ThrowFileErrno(int errno_value, const std::string& host_path);

/// Opens a host path that must be a regular file: the open does not wait (O_NONBLOCK, cleared
/// afterwards), and anything but a regular file raises SystemError(kPathFileAccess). A writing
/// or creating open (O_WRONLY, O_RDWR or O_CREAT in flags) never goes through a link in the last
/// component: a link there raises kPathFileAccess. Devices that are expected (the serial port) are
/// opened by their own service, not here. The file's size at the open goes to *size when given.
UniqueFd OpenRegular(const std::string& host_path, int flags, unsigned mode = 0666,
                     std::int64_t* size = nullptr);
int OpenRegularFile(const std::string& host_path, int flags, unsigned mode = 0666);

/// Opens a host path for writing a file made afresh (truncated, or appended when asked): a
/// symbolic link there is removed first, so the new file takes its place and the link's target
/// is left alone; anything else that is not a regular file raises SystemError(kPathFileAccess).
UniqueFd CreateFresh(const std::string& host_path, bool append);
int CreateFreshFile(const std::string& host_path, bool append);

/// Makes a folder (0777, the umask decides); one that is there already is fine when it is a
/// folder (or a link to one). Raises SystemError otherwise.
void MakeFolder(const std::string& host_path);

}  // namespace tv
