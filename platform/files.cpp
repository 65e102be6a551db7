// DOS names to host paths, and the random-access and sequential files of the platform.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform/publish.h"
#include "platform/system_error.h"

namespace tv {
namespace {

// dir + "/" + part, where an empty dir is the working directory.
std::string JoinPath(const std::string& dir, const std::string& part) {
  if (dir.empty()) return part;
  // The root already ends in its slash, so "/" and "DATA" give "/DATA".
  return dir == "/" ? "/" + part : dir + "/" + part;
}

// The entry of dir whose name equals name, exactly or else ignoring case; nullopt when there is
// none.
std::optional<std::string> MatchComponent(const std::string& dir, const std::string& name) {
  struct stat st {};
  // The exact name wins, so DATA and Data side by side can both be reached. lstat also counts a
  // link whose target is gone as an entry.
  if (lstat(JoinPath(dir, name).c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = readdir(d)) {
    // Among names that differ only in case, the first one readdir returns is taken, and that order
    // is up to the file system.
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// Empty parts are dropped, so "/DATA//X/" gives DATA and X. The leading slash is lost too, which
// is why Resolve puts it in its base beforehand.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

}  // namespace

// ---- RandomFile -------------------------------------------------------------------------------

void RandomFile::Close() { fd_.reset(); }

std::int64_t RandomFile::Length() const {
  struct stat st {};
  if (fstat(fd_.get(), &st) != 0) ThrowFileErrno(errno, host_path_);
  return st.st_size;
}

std::int64_t RandomFile::RecordCount() const { return RecordCountOf(Length()); }

// Rounds the quotient to the nearest whole number, ties to the even one. With records of 128
// bytes, 140 bytes give 1, 192 (1.5) give 2 and 320 (2.5) also give 2. Doubling the remainder
// keeps the comparison with one half in integers.
std::int64_t RandomFile::RecordCountOf(std::int64_t len) const {
  std::int64_t q = len / record_length_;
  std::int64_t r2 = 2 * (len % record_length_);
  if (r2 > record_length_ || (r2 == record_length_ && (q % 2) == 1)) ++q;
  return q;
}

// Byte offset of record n; a record number whose offset no file can reach is a bad record number.
off_t RandomFile::Offset(std::int64_t n) const {
  // Records count from 1. The test divides instead of multiplying, so it cannot overflow, and it
  // leaves room for the whole record: n * record_length_ fits in off_t, and so do the offsets
  // inside the record that Read and Write use.
  if (n < 1 || n - 1 > std::numeric_limits<off_t>::max() / record_length_ - 1)
    throw SystemError(err::kBadRecordNumber, "bad record number: " + host_path_);
  return static_cast<off_t>(n - 1) * record_length_;
}

std::string RandomFile::Read(std::int64_t n) const {
  const off_t offset = Offset(n);
  CheckFault(fault_, FileOp::kRead, host_path_);
  std::string buf(static_cast<std::size_t>(record_length_), '\0');
  ReadFullAt(fd_.get(), buf.data(), buf.size(), offset, host_path_);
  return buf;
}

std::vector<std::string> RandomFile::ReadRecords(std::int64_t first, std::int64_t count) const {
  std::vector<std::string> out;
  if (count <= 0) return out;
  const std::size_t length = static_cast<std::size_t>(record_length_);
  const std::int64_t per_read = std::max<std::int64_t>(1, 65536 / record_length_);
  out.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 20)));
  std::string buf;
  for (std::int64_t done = 0; done < count;) {
    const std::int64_t n = std::min(per_read, count - done);
    const off_t offset = Offset(first + done);
    Offset(first + done + n - 1);
    for (std::int64_t k = 0; k < n; ++k) CheckFault(fault_, FileOp::kRead, host_path_);
    buf.assign(static_cast<std::size_t>(n) * length, '\0');
    ReadFullAt(fd_.get(), buf.data(), buf.size(), offset, host_path_);
    for (std::int64_t k = 0; k < n; ++k)
      out.emplace_back(buf, static_cast<std::size_t>(k) * length, length);
    done += n;
  }
  return out;
}

void RandomFile::Write(std::int64_t n, std::string_view data) {
  const off_t offset = Offset(n);
  CheckFault(fault_, FileOp::kWrite, host_path_);
  if (read_only_) ThrowErrno(EACCES, host_path_);
  std::string buf(data.substr(0, static_cast<std::size_t>(record_length_)));
  buf.resize(static_cast<std::size_t>(record_length_), '\0');
  WriteAllAt(fd_.get(), buf, offset, host_path_);
}

void RandomFile::Truncate(std::int64_t length) {
  CheckFault(fault_, FileOp::kTruncate, host_path_);
  if (read_only_) ThrowErrno(EACCES, host_path_);
  if (::ftruncate(fd_.get(), static_cast<off_t>(length)) != 0) ThrowFileErrno(errno, host_path_);
}

bool RandomFile::Lock(LockKind kind, int wait_ms) const {
  // A few rounds at most: each one is a removal and a new file under the name since the last.
  for (int round = 0;; ++round) {
    if (const int e = FaultErrno(fault_, FileOp::kLock, host_path_); e != 0)
      return LockFailed(e, kind, host_path_);
    if (!LockWholeFile(fd_.get(), kind, wait_ms, host_path_)) return false;
    if (kind != LockKind::kExclusive) return true;
    struct stat held {
    }, named{};
    if (::fstat(fd_.get(), &held) != 0) ThrowFileErrno(errno, host_path_);
    const bool same = ::stat(host_path_.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                      named.st_ino == held.st_ino;
    if (same) return true;
    if (round == 8) {
      UnlockWholeFile(fd_.get());
      throw SystemError(err::kFileLocked,
                        ErrorText(err::kFileLocked) + ": " + host_path_ + " keeps being replaced");
    }
    // The file was removed (and perhaps made again) while this one waited: take the name's file.
    fd_ = OpenRegular(host_path_, open_flags_, 0666);
  }
}

void RandomFile::Unlock() const { UnlockWholeFile(fd_.get()); }

void RandomFile::Sync() const {
  CheckFault(fault_, FileOp::kSync, host_path_);
  if (::fdatasync(fd_.get()) != 0) ThrowFileErrno(errno, host_path_);
}

// ---- TextReader -------------------------------------------------------------------------------

int TextReader::ReadChar() {
  if (Eof()) return -1;
  // The cast makes bytes 128 to 255 positive, so byte 255 is not mistaken for the -1 that marks
  // the end.
  return static_cast<unsigned char>(content_[pos_++]);
}

std::string TextReader::ReadLine() {
  if (Eof() || content_[pos_] == '\x1a')
    throw SystemError(err::kInputPastEnd, "Input past end of file");
  std::string line;
  while (pos_ < content_.size()) {
    char c = content_[pos_++];
    if (c == '\n') break;
    if (c == '\r') {
      if (pos_ < content_.size() && content_[pos_] == '\n') ++pos_;
      break;
    }
    line.push_back(c);
  }
  return line;
}

std::string TextReader::ReadItem() {
  auto at_end = [this] { return pos_ >= content_.size() || content_[pos_] == '\x1a'; };
  if (at_end()) throw SystemError(err::kInputPastEnd, "Input past end of file");
  while (!at_end() && (content_[pos_] == ' ' || content_[pos_] == '\t')) ++pos_;
  std::string item;
  bool quoted = !at_end() && content_[pos_] == '"';
  if (quoted) {
    ++pos_;
    while (!at_end() && content_[pos_] != '"' && content_[pos_] != '\r' && content_[pos_] != '\n')
      item.push_back(content_[pos_++]);
    if (!at_end() && content_[pos_] == '"') ++pos_;
  }
  std::string rest;
  while (!at_end() && content_[pos_] != ',' && content_[pos_] != '\r' && content_[pos_] != '\n')
    rest.push_back(content_[pos_++]);
  if (!quoted) {
    std::size_t e = rest.find_last_not_of(" \t");
    item = e == std::string::npos ? "" : rest.substr(0, e + 1);
  }
  if (item.size() > kMaxItemLength)
    throw SystemError(err::kLineBufferOverflow, ErrorText(err::kLineBufferOverflow) +
                                                    ": an item of " + std::to_string(item.size()) +
                                                    " characters");
  if (!at_end()) {
    char c = content_[pos_++];
    if (c == '\r' && pos_ < content_.size() && content_[pos_] == '\n') ++pos_;
  }
  return item;
}

// ---- LineReader -------------------------------------------------------------------------------

bool LineReader::Fill() {
  if (!fd_) return false;
  CheckFault(fault_, FileOp::kRead, host_path_);
  buf_.erase(0, pos_);
  pos_ = 0;
  // The file is read in pieces straight into the buffer, behind what is left of the last piece.
  constexpr std::size_t kPiece = 64 * 1024;
  const std::size_t kept = buf_.size();
  buf_.resize(kept + kPiece);
  for (;;) {
    ssize_t n = ::read(fd_.get(), buf_.data() + kept, kPiece);
    if (n < 0) {
      if (errno == EINTR) continue;
      buf_.resize(kept);
      ThrowFileErrno(errno, host_path_);
    }
    buf_.resize(kept + static_cast<std::size_t>(n));
    return n > 0;
  }
}

// May read from the file to find the answer. Byte 26 is not consumed, so the next call finds it
// again.
bool LineReader::Eof() {
  if (pos_ >= buf_.size() && !Fill()) return true;
  return buf_[pos_] == '\x1a';
}

std::string LineReader::ReadLine() {
  std::string line;
  ReadLine(line);
  return line;
}

void LineReader::ReadLine(std::string& line) {
  if (Eof()) throw SystemError(err::kInputPastEnd, "Input past end of file");
  line.clear();
  bool overflow = false;
  for (;;) {
    if (pos_ >= buf_.size() && !Fill()) break;
    // The characters up to the line end in the buffer are taken at once, within the bound; past
    // the bound the rest of the line is passed over, never kept.
    const char* begin = buf_.data() + pos_;
    const char* end = buf_.data() + buf_.size();
    const char* p = begin;
    // Eight characters at a time up to the word that holds a line end (a word without LF or CR
    // has no zero byte once LF, or CR, is taken out of each byte), then one by one.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    for (; end - p >= 8; p += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t lf = word ^ (0x0Au * kOnes);
      const std::uint64_t cr = word ^ (0x0Du * kOnes);
      if ((((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs) break;
    }
    while (p < end && *p != '\n' && *p != '\r') ++p;
    const auto taken = static_cast<std::size_t>(p - begin);
    const std::size_t room = max_line_ - line.size();
    if (taken > room) overflow = true;
    line.append(begin, std::min(taken, room));
    pos_ += taken;
    if (p == end) continue;
    ++pos_;
    if (*p == '\r') {
      if (pos_ >= buf_.size()) Fill();
      if (pos_ < buf_.size() && buf_[pos_] == '\n') ++pos_;
    }
    break;
  }
  if (overflow)
    throw SystemError(err::kLineBufferOverflow, ErrorText(err::kLineBufferOverflow) +
                                                    ": a line over " + std::to_string(max_line_) +
                                                    " characters in " + host_path_);
}

// ---- TextWriter -------------------------------------------------------------------------------

void TextWriter::Write(std::string_view text) {
  CheckFault(fault_, FileOp::kWrite, host_path_);
  WriteAll(fd_.get(), text, host_path_);
}

void TextWriter::WriteLine(std::string_view line) {
  // Joined first, so that text and line end go through one Write and the fault hook is asked once
  // per line.
  std::string buf(line);
  buf += line_end_;
  Write(buf);
}

void TextWriter::Close() {
  if (!fd_) return;
  if (const int e = FaultErrno(fault_, FileOp::kClose, host_path_); e != 0) {
    fd_.reset();
    ThrowFileErrno(e, host_path_);
  }
  fd_.Close(host_path_);
}

// By default these signals end the process. Ignored, they let a write over the file size limit or
// into a broken pipe fail with EFBIG or EPIPE, which the write loops throw as an error. The
// setting holds for the whole process.
void IgnoreWriteSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

// ---- FileSystem -------------------------------------------------------------------------------

FileSystem::FileSystem(const Settings& settings) : settings_(settings) {}

int FileSystem::lock_wait_ms() const { return LockWaitMs(settings_); }

std::string FileSystem::DriveDirectory(char drive) const {
  const std::string dir = settings_.GetDrive(drive);
  return settings_.Path(dir.empty() ? "." : dir);
}

std::string FileSystem::Resolve(std::string_view name) const { return Resolve(name, nullptr); }

std::string FileSystem::Resolve(std::string_view name, bool* there_as_written) const {
  if (there_as_written != nullptr) *there_as_written = false;
  std::string n(name);
  std::string base;
  if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0]))) {
    base = DriveDirectory(n[0]);
    n = n.substr(2);
  } else if (!n.empty() && n[0] == '\\') {
    base = DriveDirectory('c');
  }
  for (char& c : n)
    if (c == '\\') c = '/';
  if (base.empty() && !n.empty() && n[0] == '/') base = "/";
  if (base.empty()) base = settings_.Get(Setting::kWorkDir);

  const std::vector<std::string> parts = SplitPath(n);
  // A path that names something as written needs no matching: every component of it is there
  // under the name given (the common case, one lstat instead of one per component).
  std::string as_written = base;
  for (const std::string& part : parts) as_written = JoinPath(as_written, part);
  if (as_written.empty()) return ".";
  struct stat st {};
  if (::lstat(as_written.c_str(), &st) == 0) {
    if (there_as_written != nullptr) *there_as_written = !S_ISLNK(st.st_mode);
    return as_written;
  }

  // Walk the components, matching existing ones case-insensitively; once one is missing the rest
  // are kept as written.
  std::string walked = base;
  bool missing = false;
  for (const std::string& part : parts) {
    std::string use = part;
    if (!missing && part != "." && part != "..") {
      std::optional<std::string> found = MatchComponent(walked, part);
      missing = !found;
      if (found) use = *found;
    }
    walked = JoinPath(walked, use);
  }
  return walked.empty() ? "." : walked;
}

RandomFile FileSystem::OpenRandom(std::string_view name, int record_length, FileMode mode) {
  if (name.empty() || name.find('\0') != std::string_view::npos)
    throw SystemError(err::kBadFileName, "Bad file name");
  std::string path = Resolve(name);
  if (mode == FileMode::kReadWrite) CheckFault(&fault_, FileOp::kOpenForWriting, path);
  CheckFault(&fault_, FileOp::kOpen, path);
  // Opening creates a missing file, in either mode: a hook sees that as a creation too.
  if (fault_ && ::access(path.c_str(), F_OK) != 0 && errno == ENOENT)
    CheckFault(&fault_, FileOp::kCreate, path);
  RandomFile f;
  f.open_flags_ = (mode == FileMode::kRead ? O_RDONLY : O_RDWR) | O_CREAT;
  // O_NOFOLLOW: a database file that is a link is refused here, at its first open (75).
  f.fd_ = OpenRegular(path, f.open_flags_, 0666);
  f.record_length_ = record_length < 1 ? 1 : record_length;
  f.read_only_ = mode == FileMode::kRead;
  f.host_path_ = path;
  f.fault_ = &fault_;
  return f;
}

TextReader FileSystem::OpenText(std::string_view name, std::size_t max_bytes) {
  if (name.empty() || name.find('\0') != std::string_view::npos)
    throw SystemError(err::kBadFileName, "Bad file name");
  std::string path = Resolve(name);
  CheckFault(&fault_, FileOp::kOpen, path);
  std::int64_t size = 0;
  const UniqueFd fd = OpenRegular(path, O_RDONLY, 0, &size);
  std::string content = ReadAllBounded(fd.get(), max_bytes, path, size);
  return TextReader(std::move(content));
}

LineReader FileSystem::OpenLines(std::string_view name, std::size_t max_line) {
  if (name.empty() || name.find('\0') != std::string_view::npos)
    throw SystemError(err::kBadFileName, "Bad file name");
  std::string path = Resolve(name);
  CheckFault(&fault_, FileOp::kOpen, path);
  LineReader r;
  r.fd_ = OpenRegular(path, O_RDONLY, 0);
  r.max_line_ = max_line;
  r.host_path_ = path;
  r.fault_ = &fault_;
  return r;
}

TextWriter FileSystem::CreateText(std::string_view name, bool append, std::string line_end) {
  if (name.empty() || name.find('\0') != std::string_view::npos)
    throw SystemError(err::kBadFileName, "Bad file name");
  std::string path = Resolve(name);
  CheckFault(&fault_, FileOp::kCreate, path);
  TextWriter w;
  w.fd_ = CreateFresh(path, append);
  w.line_end_ = std::move(line_end);
  w.host_path_ = path;
  w.fault_ = &fault_;
  return w;
}

void FileSystem::ReplaceFile(std::string_view name, std::string_view content, bool sync) {
  if (name.empty() || name.find('\0') != std::string_view::npos)
    throw SystemError(err::kBadFileName, "Bad file name");
  const std::string path = Resolve(name);
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  // The hook is asked about the file itself, not its temporary.
  const FaultHook as_target = [this, &path](FileOp op, const std::string&) {
    return fault_ ? fault_(op, path) : 0;
  };
  try {
    Publication out = Publication::Begin(folder, &as_target);
    out.Write(content);
    out.ReplaceNamed(path, sync);
  } catch (const SystemError& e) {
    throw SystemError(e.number(), ErrorText(e.number()) + ": " + path);
  }
  // What a program of this machine killed while it replaced a file here left behind goes, once per
  // folder and program.
  if (swept_folders_.insert(folder).second) RemoveStaleTemporaries(folder);
}

void FileSystem::MakeDir(std::string_view name) {
  std::string path = Resolve(name);
  CheckFault(&fault_, FileOp::kMakeDir, path);
  if (::mkdir(path.c_str(), 0777) != 0) ThrowFileErrno(errno, path);
}

void FileSystem::Remove(std::string_view name) {
  std::string path = Resolve(name);
  CheckFault(&fault_, FileOp::kRemove, path);
  // unlink takes away a link itself, not its target, and refuses directories.
  if (::unlink(path.c_str()) != 0) ThrowFileErrno(errno, path);
}

bool FileSystem::Exists(std::string_view name) const {
  // Something that is there under the name as written, and is no link, exists without a second
  // look; a link counts when what it names is there.
  bool there = false;
  std::string path = Resolve(name, &there);
  if (there) return true;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  ThrowFileErrno(errno, path);
}

}  // namespace tv
