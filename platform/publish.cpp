#include "platform/publish.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "platform/system_error.h"

namespace tv {
namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The machine's name as a temporary name holds it, read once per program.
const std::string& HostName() {
  static const std::string name = [] {
    char host[256] = "";
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return std::string("host");
    std::string out;
    for (const char* c = host; *c != '\0'; ++c) out.push_back(*c == '/' ? '_' : *c);
    return out;
  }();
  return name;
}

// A seed for the random part of temporary names: a few bytes of the kernel's randomness, taken
// once per thread (the process, the clock and the thread where the kernel gives none).
std::uint64_t RandomSeed() {
  std::uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    seed = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(now.tv_nsec) ^
           static_cast<std::uint64_t>(now.tv_sec) << 20 ^ reinterpret_cast<std::uintptr_t>(&seed);
  }
  return seed;
}

// A fresh suffix for a temporary name: the machine, the process, a counter and a random part, so
// that neither two programs (of one machine or of two sharing the folder) nor two publications of
// one program pick the same name twice, and a stale one can be told to be this program's.
std::string TemporarySuffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random{[] {
    const std::uint64_t seed = RandomSeed();
    return static_cast<std::mt19937::result_type>(seed ^ seed >> 32);
  }()};
  char buf[64];
  std::snprintf(buf, sizeof buf, "-%ld-%u-%08x", static_cast<long>(::getpid()), counter++,
                static_cast<unsigned>(random()));
  return HostName() + buf;
}

// The temporaries of this process's live publications.
std::mutex& LiveMutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& Live() {
  static std::set<std::string> live;
  return live;
}
void NoteLive(const std::string& path, bool live) {
  std::lock_guard<std::mutex> lock(LiveMutex());
  if (live)
    Live().insert(path);
  else
    Live().erase(path);
}

// The process of a temporary name of this machine ("<host>-<pid>-<n>-<random>" after the prefix);
// 0 for another machine's or a name that is not one.
long TemporaryProcess(const std::string& name, const std::string& host) {
  const std::string rest = name.substr(kTemporaryPrefix.size());
  if (rest.size() <= host.size() + 1 || rest.compare(0, host.size(), host) != 0 ||
      rest[host.size()] != '-')
    return 0;
  const std::string tail = rest.substr(host.size() + 1);
  char* end = nullptr;
  const long pid = std::strtol(tail.c_str(), &end, 10);
  if (end == tail.c_str() || *end != '-' || pid <= 0) return 0;
  // What follows the process is the counter and the random part: two more fields.
  if (std::count(tail.begin() + (end - tail.c_str()) + 1, tail.end(), '-') != 1) return 0;
  return pid;
}

// The number of name when it is prefix-NNNN.anything (the case of the prefix aside); 0 otherwise.
int NumberOf(const std::string& name, const std::string& prefix) {
  if (name.size() < prefix.size() + 6 ||
      strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0)
    return 0;
  std::size_t i = prefix.size();
  if (name[i] != '-') return 0;
  int n = 0;
  std::size_t digits = 0;
  for (++i; i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 6; ++i, ++digits)
    n = n * 10 + (name[i] - '0');
  if (digits < 4 || (i < name.size() && name[i] != '.')) return 0;
  return n;
}

// The new name lasts once the folder's entry is on the disk too; a folder that cannot be synced
// (some file systems refuse) leaves the name as durable as that file system makes it.
void SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    // Best effort: the document has its name already, and some file systems refuse a folder sync.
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
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      p.fd_ = fd;
      p.temp_path_ = std::move(path);
      NoteLive(p.temp_path_, true);
      return p;
    }
    if (errno != EEXIST || attempt == 100) ThrowFileErrno(errno, path);
  }
}

Publication::Publication(Publication&& o) noexcept
    : fd_(o.fd_),
      folder_(std::move(o.folder_)),
      temp_path_(std::move(o.temp_path_)),
      fault_(o.fault_) {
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
  if (!temp_path_.empty()) {
    // A clean-up after a failure: its own failure must not hide the first error (a temporary
    // left behind is removed as stale later).
    ::unlink(temp_path_.c_str());
    NoteLive(temp_path_, false);
  }
  temp_path_.clear();
}

void Publication::Published() {
  NoteLive(temp_path_, false);
  temp_path_.clear();
}

void Publication::Check(FileOp op, const std::string& path) const { CheckFault(fault_, op, path); }

void Publication::Write(std::string_view bytes) {
  if (fd_ < 0)
    throw SystemError(err::kBadFileMode, ErrorText(err::kBadFileMode) + ": " + temp_path_);
  Check(FileOp::kWrite, temp_path_);
  WriteAll(fd_, bytes, temp_path_);
}

// Any failure here removes the temporary (the caller's exception leaves through Abandon).
void Publication::SyncAndClose(bool sync) {
  if (fd_ < 0)
    throw SystemError(err::kBadFileMode, ErrorText(err::kBadFileMode) + ": " + temp_path_);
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
    throw SystemError(err::kPathFileAccess, ErrorText(err::kPathFileAccess) + ": " +
                                                target_host_path + " is not a regular file");
  }
  SyncAndClose(sync);
  try {
    Check(FileOp::kRename, target_host_path);
    // rename replaces a link at the target itself and never follows it.
    if (::rename(temp_path_.c_str(), target_host_path.c_str()) != 0)
      ThrowFileErrno(errno, target_host_path);
  } catch (...) {
    Abandon();
    throw;
  }
  Published();
  if (sync) SyncFolder(folder_);
}

namespace {

std::set<int> TakenNumbers(const std::string& folder, const std::string& prefix) {
  std::set<int> taken;
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (d == nullptr) ThrowFileErrno(errno, folder);
  while (dirent* e = ::readdir(d))
    if (const int n = NumberOf(e->d_name, prefix); n > 0) taken.insert(n);
  ::closedir(d);
  return taken;
}

std::string NumberedName(const std::string& folder, const std::string& prefix, int n,
                         const std::string& ext) {
  const std::string extension = ext.empty() || ext[0] == '.' ? ext : "." + ext;
  char num[16];
  std::snprintf(num, sizeof num, "-%04d", n);
  return Join(folder, prefix + num + extension);
}

constexpr int kMaxNumber = 99999;

[[noreturn]] void NoFreeNumber(const std::string& folder, const std::string& prefix) {
  throw SystemError(err::kFileAlreadyExists, ErrorText(err::kFileAlreadyExists) +
                                                 ": no free number for " + Join(folder, prefix));
}

}  // namespace

void RemoveStaleTemporaries(const std::string& folder) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (d == nullptr) return;
  const std::string host = HostName();
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (!IsTemporaryName(name)) continue;
    const long pid = TemporaryProcess(name, host);
    if (pid == 0) continue;
    const std::string path = Join(folder, name);
    bool gone = false;
    if (pid == static_cast<long>(::getpid())) {
      std::lock_guard<std::mutex> lock(LiveMutex());
      gone = Live().count(path) == 0;
    } else {
      gone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    }
    if (gone) stale.push_back(path);
  }
  ::closedir(d);
  // A sweep: a temporary another program removed first, or one that cannot go, is left to later.
  for (const std::string& path : stale) ::unlink(path.c_str());
}

std::string FreeNumberedName(const std::string& folder, const std::string& prefix,
                             const std::string& ext) {
  const std::set<int> taken = TakenNumbers(folder, prefix);
  for (int n = 1; n <= kMaxNumber; ++n) {
    if (taken.count(n) != 0) continue;
    const std::string name = NumberedName(folder, prefix, n, ext);
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return name;
  }
  NoFreeNumber(folder, prefix);
}

std::string Publication::PublishNumbered(const std::string& prefix, const std::string& ext) {
  SyncAndClose(true);
  try {
    // The numbers the prefix has, with any extension.
    const std::set<int> taken = TakenNumbers(folder_, prefix);
    for (int n = 1; n <= kMaxNumber; ++n) {
      if (taken.count(n) != 0) continue;
      const std::string name = NumberedName(folder_, prefix, n, ext);
      Check(FileOp::kRename, name);
      if (::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) ==
          0) {
        Published();
        SyncFolder(folder_);
        return name;
      }
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS) ThrowFileErrno(errno, name);
      // A file system without the exclusive rename (NFS): link, which fails on an existing name.
      if (::link(temp_path_.c_str(), name.c_str()) == 0) {
        // The document has its name; a temporary name left over is swept as stale later.
        ::unlink(temp_path_.c_str());
        Published();
        SyncFolder(folder_);
        return name;
      }
      if (errno == EEXIST) continue;
      ThrowFileErrno(errno, name);
    }
    NoFreeNumber(folder_, prefix);
  } catch (...) {
    Abandon();
    throw;
  }
}

}  // namespace tv
