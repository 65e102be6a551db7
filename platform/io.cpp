/*
 * Wraps POSIX file calls so that short transfers and interrupted calls are retried and failures
 * surface as SystemError with a mapped error number and the path. Opening goes through
 * OpenRegular, which accepts regular files only, and CreateFresh adds the handling of an existing
 * link before it. Descriptors travel in UniqueFd until a caller asks for the raw number. The fault
 * hooks stand apart: the read, write and open functions here do not consult them, so a caller has
 * to ask before its operation.
 */
#include "platform/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/system_error.h"

namespace tv {
namespace {

FaultHook& ProcessHook() {
  static FaultHook hook;
  return hook;
}

// Whether the directory that holds path exists (the working directory for a bare name).
bool ParentExists(const std::string& path) {
  // Trailing slashes go first, so "a/b/" is looked up as "a/b" and its parent is "a"; "/x" has its
  // only slash at 0 and yields "/".
  std::string dir = path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return true;
  dir = slash == 0 ? "/" : dir.substr(0, slash);
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void NotARegularFile(const std::string& path) {
  throw SystemError(err::kPathFileAccess,
                    ErrorText(err::kPathFileAccess) + ": " + path + " is not a regular file");
}

}  // namespace

void SetProcessFaultHook(FaultHook hook) { ProcessHook() = std::move(hook); }

// The caller's own hook is asked first, and the process-wide one only if that gives 0, which means
// no fault.
int FaultErrno(const FaultHook* hook, FileOp op, const std::string& host_path) {
  if (hook != nullptr && *hook) {
    if (const int e = (*hook)(op, host_path); e != 0) return e;
  }
  if (const FaultHook& process = ProcessHook(); process) return process(op, host_path);
  return 0;
}

void CheckFault(const FaultHook* hook, FileOp op, const std::string& host_path) {
  if (const int e = FaultErrno(hook, op, host_path); e != 0) ThrowFileErrno(e, host_path);
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

// Ownership is given up before the close, so the destructor cannot close the same number again,
// even when this throws. EINTR is not retried, because the descriptor may already be gone and its
// number reused by another open.
void UniqueFd::Close(const std::string& host_path) {
  const int fd = release();
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) ThrowFileErrno(errno, host_path);
}

void WriteAll(int fd, std::string_view data, const std::string& host_path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileErrno(errno, host_path);
    // A write that takes nothing would loop forever, so it is reported as a full disk.
    if (n == 0) ThrowFileErrno(ENOSPC, host_path);
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void WriteAllAt(int fd, std::string_view data, off_t offset, const std::string& host_path) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileErrno(errno, host_path);
    if (n == 0) ThrowFileErrno(ENOSPC, host_path);
    data.remove_prefix(static_cast<std::size_t>(n));
    // The offset moves with the data: if 4 of 10 bytes go out at offset 100, the remaining 6 are
    // written at 104.
    offset += static_cast<off_t>(n);
  }
}

void WriteErrorOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A failure ends the output silently, since standard error is itself the place for reports.
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A result below size means the end of the file was reached; a short read alone just continues the
// loop.
std::size_t ReadFullAt(int fd, char* buf, std::size_t size, off_t offset,
                       const std::string& host_path) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buf + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileErrno(errno, host_path);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::string ReadAllBounded(int fd, std::size_t max_bytes, const std::string& host_path,
                           std::int64_t size) {
  auto too_large = [&] {
    throw SystemError(err::kOutOfMemory, ErrorText(err::kOutOfMemory) + ": " + host_path +
                                             " is larger than " + std::to_string(max_bytes) +
                                             " bytes");
  };
  // The size is only a hint for refusing early and reserving memory. The loop counts again,
  // because the file may grow or report 0.
  if (size > 0 && static_cast<std::uint64_t>(size) > max_bytes) too_large();
  std::string content;
  if (size > 0) content.reserve(static_cast<std::size_t>(size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileErrno(errno, host_path);
    if (n == 0) break;
    // Checked before appending, so content stays within max_bytes; a file of exactly that length
    // is accepted.
    if (content.size() + static_cast<std::size_t>(n) > max_bytes) too_large();
    content.append(buf, static_cast<std::size_t>(n));
  }
  return content;
}

std::string ReadAllBounded(int fd, std::size_t max_bytes, const std::string& host_path) {
  struct stat st {};
  return ReadAllBounded(fd, max_bytes, host_path, ::fstat(fd, &st) == 0 ? st.st_size : 0);
}

std::string ReadRegularFile(const std::string& host_path, std::size_t max_bytes) {
  std::int64_t size = 0;
  const UniqueFd fd = OpenRegular(host_path, O_RDONLY, 0, &size);
  return ReadAllBounded(fd.get(), max_bytes, host_path, size);
}

int FileErrorNumber(int errno_value, const std::string& host_path) {
  // ENOENT covers both a missing file and a missing directory, so the parent is looked up to tell
  // them apart.
  if (errno_value == ENOENT && !ParentExists(host_path)) return err::kPathNotFound;
  return ErrorNumberFromErrno(errno_value);
}

void ThrowFileErrno(int errno_value, const std::string& host_path) {
  const int number = FileErrorNumber(errno_value, host_path);
  throw SystemError(number, ErrorText(number) + ": " + host_path);
}

UniqueFd OpenRegular(const std::string& host_path, int flags, unsigned mode, std::int64_t* size) {
  const bool changes = (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0;
  // O_NONBLOCK keeps the open of a FIFO from waiting for its other end, before the type is known.
  // Links are refused only for opens that may change or create a file; plain reads follow them.
  UniqueFd fd(::open(host_path.c_str(),
                     flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (changes ? O_NOFOLLOW : 0),
                     static_cast<mode_t>(mode)));
  if (!fd) {
    const int e = errno;
    // ELOOP can also come from a loop among the directories, so lstat confirms that the last
    // component is a link before saying so.
    if (e == ELOOP && changes) {
      struct stat st {};
      if (::lstat(host_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw SystemError(err::kPathFileAccess, ErrorText(err::kPathFileAccess) + ": " + host_path +
                                                    " is a symbolic link");
    }
    ThrowFileErrno(e, host_path);
  }
  struct stat st {};
  // The type is read from the open descriptor, not the path, so the file checked is the file used
  // even if the name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) ThrowFileErrno(errno, host_path);
  if (!S_ISREG(st.st_mode)) NotARegularFile(host_path);
  // F_SETFL takes only the status flags (O_APPEND, O_NONBLOCK, O_DIRECT, O_NOATIME) from its
  // argument: the flags of the open without O_NONBLOCK are the flags the file is to keep.
  ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  if (size != nullptr) *size = st.st_size;
  return fd;
}

int OpenRegularFile(const std::string& host_path, int flags, unsigned mode) {
  // Ownership passes to the caller, who must close the number.
  return OpenRegular(host_path, flags, mode).release();
}

UniqueFd CreateFresh(const std::string& host_path, bool append) {
  struct stat st {};
  if (::lstat(host_path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      // Only the link is removed; its target stays untouched and a new file takes the name.
      if (::unlink(host_path.c_str()) != 0) ThrowFileErrno(errno, host_path);
    } else if (!S_ISREG(st.st_mode)) {
      NotARegularFile(host_path);
    }
  }
  // A link put in place after the look fails (75) instead of being followed.
  return OpenRegular(host_path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0666);
}

int CreateFreshFile(const std::string& host_path, bool append) {
  return CreateFresh(host_path, append).release();
}

void MakeFolder(const std::string& host_path) {
  if (::mkdir(host_path.c_str(), 0777) == 0) return;
  const int e = errno;
  struct stat st {};
  // Only an existing directory counts as success, and stat lets a link to one pass. Missing
  // parents are not created.
  if (e == EEXIST && ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  ThrowFileErrno(e, host_path);
}

}  // namespace tv
