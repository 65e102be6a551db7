#include "platform/publish.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <set>

#include "platform/system_error.h"

namespace tv {
namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A fresh suffix for a temporary name: the process, a counter and a random part, so that neither
// two programs nor two publications of one program pick the same name twice.
std::string TemporarySuffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random{std::random_device{}()};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%ld-%u-%08x", static_cast<long>(::getpid()), counter++,
                static_cast<unsigned>(random()));
  return buf;
}

// The number of name when it is prefix-NNNN.anything (the case of the prefix aside); 0 otherwise.
int NumberOf(const std::string& name, const std::string& prefix) {
  if (name.size() < prefix.size() + 6 || strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0) return 0;
  std::size_t i = prefix.size();
  if (name[i] != '-') return 0;
  int n = 0;
  std::size_t digits = 0;
  for (++i; i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 6; ++i, ++digits) n = n * 10 + (name[i] - '0');
  if (digits < 4 || (i < name.size() && name[i] != '.')) return 0;
  return n;
}

// The new name lasts once the folder's entry is on the disk too; a folder that cannot be synced
// (some file systems refuse) leaves the name as durable as that file system makes it.
void SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

bool IsTemporaryName(std::string_view basename) { return basename.starts_with(kTemporaryPrefix); }

Publication Publication::Begin(const std::string& folder_host_path, FaultHook const* fault) {
  Publication p;
  p.folder_ = folder_host_path;
  p.fault_ = fault;
  for (int attempt = 0;; ++attempt) {
    std::string path = Join(folder_host_path, std::string(kTemporaryPrefix) + TemporarySuffix());
    p.Check(FileOp::kCreate, path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      p.fd_ = fd;
      p.temp_path_ = std::move(path);
      return p;
    }
    if (errno != EEXIST || attempt == 100) ThrowFileErrno(errno, path);
  }
}

Publication::Publication(Publication&& o) noexcept
    : fd_(o.fd_), folder_(std::move(o.folder_)), temp_path_(std::move(o.temp_path_)), fault_(o.fault_) {
  o.fd_ = -1;
  o.temp_path_.clear();
}

Publication& Publication::operator=(Publication&& o) noexcept {
  if (this != &o) {
    Abandon();
    fd_ = o.fd_;
    folder_ = std::move(o.folder_);
    temp_path_ = std::move(o.temp_path_);
    fault_ = o.fault_;
    o.fd_ = -1;
    o.temp_path_.clear();
  }
  return *this;
}

Publication::~Publication() { Abandon(); }

void Publication::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

void Publication::Check(FileOp op, const std::string& path) const { CheckFault(fault_, op, path); }

void Publication::Write(std::string_view bytes) {
  if (fd_ < 0) throw SystemError(err::kBadFileMode, ErrorText(err::kBadFileMode) + ": " + temp_path_);
  Check(FileOp::kWrite, temp_path_);
  WriteAll(fd_, bytes, temp_path_);
}

// Any failure here removes the temporary (the caller's exception leaves through Abandon).
void Publication::SyncAndClose(bool sync) {
  if (fd_ < 0) throw SystemError(err::kBadFileMode, ErrorText(err::kBadFileMode) + ": " + temp_path_);
  try {
    if (sync) {
      Check(FileOp::kSync, temp_path_);
      if (::fdatasync(fd_) != 0) ThrowFileErrno(errno, temp_path_);
    }
    const int fd = fd_;
    fd_ = -1;
    // A network file system reports a failed write back at the close at the latest.
    if (::close(fd) != 0 && errno != EINTR) ThrowFileErrno(errno, temp_path_);
  } catch (...) {
    Abandon();
    throw;
  }
}

void Publication::ReplaceNamed(const std::string& target_host_path, bool sync) {
  // A folder, device or FIFO under the name is never replaced.
  struct stat st {};
  if (::lstat(target_host_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    Abandon();
    throw SystemError(err::kPathFileAccess,
                      ErrorText(err::kPathFileAccess) + ": " + target_host_path + " is not a regular file");
  }
  SyncAndClose(sync);
  try {
    Check(FileOp::kRename, target_host_path);
    // rename replaces a link at the target itself and never follows it.
    if (::rename(temp_path_.c_str(), target_host_path.c_str()) != 0) ThrowFileErrno(errno, target_host_path);
  } catch (...) {
    Abandon();
    throw;
  }
  temp_path_.clear();
  if (sync) SyncFolder(folder_);
}

std::string Publication::PublishNumbered(const std::string& prefix, const std::string& ext) {
  SyncAndClose(true);
  const std::string extension = ext.empty() || ext[0] == '.' ? ext : "." + ext;
  try {
    // The numbers the prefix has, with any extension.
    std::set<int> taken;
    if (DIR* d = ::opendir(folder_.empty() ? "." : folder_.c_str())) {
      while (dirent* e = ::readdir(d))
        if (const int n = NumberOf(e->d_name, prefix); n > 0) taken.insert(n);
      ::closedir(d);
    } else {
      ThrowFileErrno(errno, folder_);
    }
    for (int n = 1; n <= 99999; ++n) {
      if (taken.count(n) != 0) continue;
      char num[16];
      std::snprintf(num, sizeof num, "-%04d", n);
      const std::string name = Join(folder_, prefix + num + extension);
      Check(FileOp::kRename, name);
      if (::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
        temp_path_.clear();
        SyncFolder(folder_);
        return name;
      }
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS) ThrowFileErrno(errno, name);
      // A file system without the exclusive rename (NFS): link, which fails on an existing name.
      if (::link(temp_path_.c_str(), name.c_str()) == 0) {
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
        SyncFolder(folder_);
        return name;
      }
      if (errno == EEXIST) continue;
      ThrowFileErrno(errno, name);
    }
    throw SystemError(err::kFileAlreadyExists,
                      ErrorText(err::kFileAlreadyExists) + ": no free number for " + Join(folder_, prefix));
  } catch (...) {
    Abandon();
    throw;
  }
}

}  // namespace tv
