// The file service: random-access files of fixed-length records numbered from 1, sequential text
// files, directories. Names may be DOS names ("C:\SPC\CTLDATA\CTL-LIB.A", "\SPC\X", "CTL-1.2") or
// Linux paths; DOS names are translated (backslashes, drive letters placed under the directory the
// settings give that drive) and every existing path component is found case-insensitively. Every
// failure is raised as SystemError with the platform's error number mapped from errno.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"
#include "platform/io.h"
#include "platform/settings.h"

namespace tv {

/// How a random-access file is opened. Both create a missing file, empty; kRead opens an existing
/// file for reading only, so a file (or a database) that may only be read can still be read.
enum class FileMode { kReadWrite, kRead };

/// A file of fixed-length records, record 1 at byte 0. Opening creates a missing file.
class RandomFile {
 public:
  RandomFile() = default;
  RandomFile(RandomFile&&) noexcept = default;
  RandomFile& operator=(RandomFile&&) noexcept = default;
  ~RandomFile() = default;

  bool is_open() const { return static_cast<bool>(fd_); }
  int fd() const { return fd_.get(); }
  int record_length() const { return record_length_; }
  const std::string& host_path() const { return host_path_; }
  /// Length of the file in bytes.
  std::int64_t Length() const;
  /// Length / record length, rounded to the nearest integer with halves to even (150 / 100 -> 2).
  std::int64_t RecordCount() const;
  /// RecordCount for a file of `length` bytes (a caller that already has the length).
  std::int64_t RecordCountOf(std::int64_t length) const;
  /// Reads record n (n >= 1); bytes past the end of the file read as zero bytes.
  std::string Read(std::int64_t n) const;
  /// Reads records first ... first + count - 1, as Read reads each (a read each for the fault
  /// hook), with one read of the file for each 64 KiB or so of whole records.
  std::vector<std::string> ReadRecords(std::int64_t first, std::int64_t count) const;
  /// Writes record n (n >= 1); data shorter than the record length is padded with zero bytes,
  /// longer data is cut. The whole record is written or SystemError is raised (a file opened with
  /// FileMode::kRead fails with the error of a write-protected disk).
  void Write(std::int64_t n, std::string_view data);
  /// Cuts or extends the file to a length in bytes.
  void Truncate(std::int64_t length);
  /// Locks the whole file (LockWholeFile, platform/file_lock.h). For kExclusive it then checks
  /// that the name still refers to the locked file (device and inode) and, when a removal has
  /// replaced it, reopens the name and locks again. Returns false only for a shared lock where
  /// locking is unavailable (the file is then read without one).
  /// (A lock, and the reopen it may make, changes no record: a reader's const file takes one.)
  bool Lock(LockKind kind, int wait_ms) const;
  void Unlock() const;
  /// Syncs the file's data (fdatasync); raises SystemError (a full disk, EIO).
  void Sync() const;
  void Close();

 private:
  friend class FileSystem;
  off_t Offset(std::int64_t n) const;
  mutable UniqueFd fd_;  // mutable: Lock reopens a name whose file a removal replaced
  int record_length_ = 0;
  int open_flags_ = 0;
  bool read_only_ = false;
  std::string host_path_;
  const FaultHook* fault_ = nullptr;
};

/// Holds a lock on a random-access file for a scope (RandomFile::Lock); released at its end.
class FileLockHold {
 public:
  FileLockHold(const RandomFile& file, LockKind kind, int wait_ms)
      : file_(file), locked_(file.Lock(kind, wait_ms)) {}
  ~FileLockHold() {
    if (locked_) file_.Unlock();
  }
  FileLockHold(const FileLockHold&) = delete;
  FileLockHold& operator=(const FileLockHold&) = delete;
  /// False only for a shared lock where locking is unavailable.
  bool locked() const { return locked_; }

 private:
  const RandomFile& file_;
  bool locked_;
};

/// A text file read by character, line or comma-separated item; the whole file is in memory, so
/// it is opened with a bound on its size (FileSystem::OpenText).
class TextReader {
 public:
  /// The longest item ReadItem takes.
  static constexpr std::size_t kMaxItemLength = 255;

  TextReader() = default;
  /// The whole file is read at open.
  explicit TextReader(std::string content) : content_(std::move(content)) {}
  bool Eof() const { return pos_ >= content_.size(); }
  /// What is left to read, as it is (valid while the reader lives); reads nothing.
  std::string_view Rest() const {
    return std::string_view(content_).substr(pos_ < content_.size() ? pos_ : content_.size());
  }
  /// Next byte, or -1 at the end.
  int ReadChar();
  /// Next line without its CR LF or LF; raises SystemError(kInputPastEnd) at the end of the file.
  std::string ReadLine();
  /// Next item by the comma rule: items end at a comma or a line end, leading and trailing blanks
  /// are dropped, a quoted item is taken without its quotes and may hold commas. Raises
  /// SystemError(kInputPastEnd) when the file holds no further item, and
  /// SystemError(kLineBufferOverflow) for an item longer than kMaxItemLength.
  std::string ReadItem();

 private:
  std::string content_;
  std::size_t pos_ = 0;
};

/// A text file read line by line as it is needed, never whole: for files of any size whose lines
/// have a bound.
class LineReader {
 public:
  LineReader() = default;
  /// True when no line is left (the end of the file, or a Ctrl-Z where a line would start).
  bool Eof();
  /// Next line without its CR LF, LF or CR. Raises SystemError(kInputPastEnd) at the end and
  /// SystemError(kLineBufferOverflow) for a line longer than the bound it was opened with; the
  /// reader then stands after that line's end, so reading can go on.
  std::string ReadLine();
  /// The same into `line`, whose storage is reused from line to line.
  void ReadLine(std::string& line);
  void Close() { fd_.reset(); }
  bool is_open() const { return static_cast<bool>(fd_); }

 private:
  friend class FileSystem;
  bool Fill();  // false at the end of the file
  UniqueFd fd_;
  std::size_t max_line_ = 0;
  std::string buf_;
  std::size_t pos_ = 0;
  std::string host_path_;
  const FaultHook* fault_ = nullptr;
};

/// A text file written line by line; lines end with CR LF unless told otherwise.
class TextWriter {
 public:
  TextWriter() = default;
  void Write(std::string_view text);
  void WriteLine(std::string_view line);
  /// Closes the file; a write the close reports as failed raises SystemError.
  void Close();
  bool is_open() const { return static_cast<bool>(fd_); }

 private:
  friend class FileSystem;
  UniqueFd fd_;
  std::string line_end_ = "\r\n";
  std::string host_path_;
  const FaultHook* fault_ = nullptr;
};

/// The signals a failing write raises are ignored, so the write fails with an error the program
/// handles instead of the signal ending it: a write that crosses the process's file-size limit
/// (ulimit -f) fails with EFBIG, reported like a full disk, instead of SIGXFSZ ending the process
/// part way through a record before the writer could cut the partial record off again; a write to
/// a pipe whose reader has gone fails with EPIPE instead of SIGPIPE. Every program and tool calls
/// it at start; a child started through the platform gets both signals back at their defaults.
void IgnoreWriteSignals();

class FileSystem {
 public:
  explicit FileSystem(const Settings& settings);

  /// The host path of a DOS or Linux name (see the top of this file). Existing components are
  /// matched case-insensitively; a missing component is kept as written.
  std::string Resolve(std::string_view name) const;

  /// The bound of a text file read whole when its reader gives none (the setup file's).
  static constexpr std::size_t kTextFileMaxBytes = 64 * 1024;

  /// Every open checks that the name is a regular file: a directory, FIFO or device in its place
  /// raises SystemError(kPathFileAccess) at once, without waiting on it.
  RandomFile OpenRandom(std::string_view name, int record_length,
                        FileMode mode = FileMode::kReadWrite);
  /// Reads a whole text file; one larger than max_bytes raises SystemError(kOutOfMemory) before
  /// it is read.
  TextReader OpenText(std::string_view name, std::size_t max_bytes = kTextFileMaxBytes);
  /// Opens a text file to be read line by line, each line at most max_line bytes.
  LineReader OpenLines(std::string_view name, std::size_t max_line);
  /// Creates (or empties) a text file; append keeps what is there. A symbolic link in place of
  /// the file is removed and the file created anew there, so a write never goes through a link.
  TextWriter CreateText(std::string_view name, bool append = false, std::string line_end = "\r\n");
  /// Replaces a whole file by content through a publication in its folder (platform/publish.h):
  /// a kill or a failed write leaves the old file, never a part of the new one; a link in its
  /// place is replaced, not followed. sync: the content is on the disk before the rename (a
  /// document); without it the rename comes at once (a file rewritten at every program start).
  /// The hook sees kCreate, kWrite, kSync and kRename with the file's own path.
  void ReplaceFile(std::string_view name, std::string_view content, bool sync = true);
  void MakeDir(std::string_view name);
  void Remove(std::string_view name);
  /// Whether anything exists under the name. Only a name under which nothing exists (or whose
  /// folder is missing) is false; a name that cannot be looked up (no permission, a link loop)
  /// raises SystemError, and what exists but is not a readable file fails when it is opened.
  bool Exists(std::string_view name) const;

  /// Installs a fault hook (tests); an empty function removes it.
  void SetFaultHook(FaultHook hook) { fault_ = std::move(hook); }
  /// The hook installed (for the files and publications made alongside this file service).
  const FaultHook* fault_hook() const { return &fault_; }

  /// How long a writer waits for a lock another program holds: the setting "lock_wait_ms".
  int lock_wait_ms() const;

 private:
  // Resolve, telling whether the name as written is there and is no link (one lstat saw it).
  std::string Resolve(std::string_view name, bool* there_as_written) const;
  std::string DriveDirectory(char drive) const;
  Settings settings_;
  FaultHook fault_;
  std::set<std::string> swept_folders_;  // folders whose stale temporaries ReplaceFile removed
};

}  // namespace tv
