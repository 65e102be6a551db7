// Locks on whole files, for several programs (and several stations) writing one database.
//
// The locks are open-file-description locks (F_OFD_SETLK): they belong to the open file, not to the
// process, so closing another descriptor of the same file (which the programs do mid-operation)
// never drops one, and two opens of one file in one process contend like two programs. Classic
// process-owned fcntl locks are never used. A lock is taken by polling with a short backoff until
// the wait has passed, so a writer is never stuck behind a program that holds a file for long.
// The locks are advisory: every program that writes the files must take them.
#pragma once

#include <string>

#include "platform/settings.h"

namespace tv {

enum class LockKind { kShared, kExclusive };

/// Locks the whole file of fd, retried until wait_ms has passed (0: one try).
/// kExclusive: raises SystemError(err::kFileLocked) when the lock is not taken in time and
/// SystemError(err::kLockingUnavailable) where the file system gives no locks (ENOLCK); returns
/// true. kShared: returns false (read without a lock) where locking is unavailable (ENOLCK, a
/// descriptor or file system that takes no lock of the kind); raises kFileLocked when a writer
/// holds the file past wait_ms.
bool LockWholeFile(int fd, LockKind kind, int wait_ms, const std::string& host_path);

/// What a lock that failed with errno_value means: false for a shared lock where locking is
/// unavailable; otherwise raises the SystemError LockWholeFile raises for it (EAGAIN and EACCES:
/// the file is locked). Used where a test's fault hook stands for the lock call.
bool LockFailed(int errno_value, LockKind kind, const std::string& host_path);

/// Releases the lock of fd's open file description (none held: nothing happens).
void UnlockWholeFile(int fd);

/// The setting "lock_wait_ms": how long a writer waits for a lock (default 2000).
int LockWaitMs(const Settings& settings);

/// The default of "lock_wait_ms".
inline constexpr int kDefaultLockWaitMs = 2000;

}  // namespace tv

// RandomFile::Lock and FileLockHold live with the files (platform/files.h), which include this
// header in turn; either header gives both.
#include "platform/files.h"
