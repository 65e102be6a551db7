#include "platform/file_lock.h"

#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/system_error.h"

namespace tv {
namespace {

bool Conflict(int e) { return e == EAGAIN || e == EACCES; }

// Where a file takes no lock of the kind asked: no locks on the mount, a descriptor not open for
// the kind (a shared lock needs reading, an exclusive one writing), a file system without OFD
// locks.
bool Unavailable(int e) {
  return e == ENOLCK || e == EBADF || e == EROFS || e == EINVAL || e == EOPNOTSUPP;
}

[[noreturn]] void Locked(const std::string& host_path) {
  throw SystemError(err::kFileLocked, ErrorText(err::kFileLocked) + ": " + host_path);
}

int TryLock(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // the whole file, however long it grows
  fl.l_pid = 0;  // required for OFD locks
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

bool LockFailed(int errno_value, LockKind kind, const std::string& host_path) {
  if (Conflict(errno_value)) Locked(host_path);
  if (kind == LockKind::kShared && Unavailable(errno_value)) return false;
  if (errno_value == ENOLCK || errno_value == EINVAL || errno_value == EOPNOTSUPP)
    throw SystemError(err::kLockingUnavailable,
                      ErrorText(err::kLockingUnavailable) + ": " + host_path);
  if (errno_value == EBADF) ThrowErrno(EACCES, host_path);  // a file opened for reading only
  ThrowErrno(errno_value, host_path);
}

bool LockWholeFile(int fd, LockKind kind, int wait_ms, const std::string& host_path) {
  const short type = kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(wait_ms, 0));
  long pause_us = 1000;
  for (;;) {
    const int e = TryLock(fd, type);
    if (e == 0) return true;
    if (!Conflict(e)) return LockFailed(e, kind, host_path);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) Locked(host_path);
    // Short pauses first (most writes under a lock take a few milliseconds), then at most 50 ms.
    const long left_us = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count());
    const long us = std::min(pause_us, std::max(left_us, 1L));
    const timespec ts{us / 1000000, (us % 1000000) * 1000};
    ::nanosleep(&ts, nullptr);
    pause_us = std::min(pause_us * 2, 50000L);
  }
}

void UnlockWholeFile(int fd) {
  if (fd < 0) return;
  TryLock(fd, F_UNLCK);
}

int LockWaitMs(const Settings& settings) {
  const std::string v = settings.Get(Setting::kLockWaitMs);
  if (v.empty()) return kDefaultLockWaitMs;
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(v.c_str(), &end, 10);
  if (errno != 0 || end == v.c_str() || *end != '\0' || ms < 0 || ms > 3600000)
    return kDefaultLockWaitMs;
  return static_cast<int>(ms);
}

}  // namespace tv
