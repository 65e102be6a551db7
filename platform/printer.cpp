// The printer of the settings. Everything it is sent goes through the print head (columns, line
// continuation) into two files of the printer directory: PRINTER.TXT, the character stream as
// printed, and OPENJOB.DAT, the print job still open. A form feed closes the job: its pieces are
// composed into JOB-NNNN.pdf, which goes to the printer command when one is set, and the job file
// is removed. Because the job file is the only state, the print position and the open job are the
// same for every program that prints, one after the other.
//
// Files are written so that nothing is taken half written and no link is followed: the job file
// only grows by whole records (a record cut short is dropped when the file is read, and cut off
// before the next one is appended), documents and pictures are written to a hidden temporary
// file and take their numbered name only when complete, never replacing a file that is there.
#include "platform/printer.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/child_process.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/print_document.h"
#include "platform/system_error.h"

namespace tv {
namespace {

[[noreturn]] void DeviceFault(const std::string& what) {
  throw SystemError(err::kDeviceFault, "Device fault: " + what);
}

std::vector<std::string> SplitBlanks(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Hands a finished file to the printer command, when one is set; false when the command fails.
bool RunCommand(const std::string& command, const std::string& host_path) {
  if (command.empty()) return true;
  std::vector<std::string> args = SplitBlanks(command);
  args.push_back(host_path);
  return RunTool(args) == 0;
}

std::string Numbered(const std::string& dir, const std::string& prefix, int n, const std::string& extension) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "-%04d", n);
  return dir + "/" + prefix + buf + extension;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Gives a complete temporary file its numbered name, never replacing what is there.
std::string Publish(const std::string& temp, const std::string& dir, const std::string& prefix,
                    const std::string& extension) {
  for (int n = 1; n < 100000; ++n) {
    const std::string name = Numbered(dir, prefix, n, extension);
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) continue;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return name;
    if (errno == EEXIST) continue;
    if (errno == EINVAL && ::link(temp.c_str(), name.c_str()) == 0) {  // a file system without it
      ::unlink(temp.c_str());
      return name;
    }
    if (errno == EEXIST) continue;
    break;
  }
  ::unlink(temp.c_str());
  DeviceFault(dir + " has no free name for " + prefix);
}

// Writes a new numbered file prefix-NNNN.extension in dir through a hidden temporary file.
template <typename Fill>
std::string WriteNumberedFile(const std::string& dir, const std::string& prefix,
                              const std::string& extension, Fill fill) {
  std::string temp = dir + "/." + prefix + "-XXXXXX" + extension;
  const int fd = ::mkostemps(temp.data(), static_cast<int>(extension.size()), O_CLOEXEC);
  if (fd < 0) DeviceFault(dir + ": " + std::strerror(errno));
  ::fchmod(fd, 0644);
  try {
    fill(fd);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    DeviceFault(temp + ": " + std::strerror(errno));
  }
  return Publish(temp, dir, prefix, extension);
}

// The whole content of the job file ("" when there is none); a link, anything but a regular file,
// or a file past the bound of a job is reported as damaged.
bool ReadJobFile(const std::string& path, std::string& content) {
  content.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    if (errno == ELOOP) return false;
    DeviceFault(path + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > SpoolPrinter::kMaxJobBytes) {
    ::close(fd);
    return false;
  }
  content.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      DeviceFault(path + ": " + std::strerror(e));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  content.resize(done);
  ::close(fd);
  return true;
}

}  // namespace

void Printer::CheckFault(PrintOp op) const {
  if (!fault_) return;
  const int number = fault_(op);
  if (number == 0) return;
  throw SystemError(number, number == err::kOutOfPaper ? "Out of paper" : "Device fault: printer off line");
}

SpoolPrinter::SpoolPrinter(const Settings& settings)
    : dir_(settings.Path(settings.Get("printer_dir", "PRINT"))),
      command_(settings.Get("printer_command")),
      paper_(settings.Get("paper", "a4")) {}

std::string SpoolPrinter::stream_path() const { return dir_ + "/PRINTER.TXT"; }
std::string SpoolPrinter::job_path() const { return dir_ + "/OPENJOB.DAT"; }

void SpoolPrinter::EnsureDir() const {
  struct stat st {};
  if (::stat(dir_.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) DeviceFault(dir_ + " is not a directory");
    return;
  }
  if (::mkdir(dir_.c_str(), 0755) != 0 && errno != EEXIST) DeviceFault(dir_);
}

std::string SpoolPrinter::FilePath(const std::string& name) {
  EnsureDir();
  return dir_ + "/" + name;
}

std::string SpoolPrinter::NextFileName(const std::string& prefix, const std::string& extension) {
  EnsureDir();
  for (int n = 1; n < 100000; ++n) {
    std::string path = Numbered(dir_, prefix, n, extension);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return path;
  }
  DeviceFault(dir_ + " is full");
}

// The print position follows the job file: read again whenever another program (or another
// printer object) may have changed it since it was last seen.
void SpoolPrinter::SyncHead() {
  struct stat st {};
  if (::lstat(job_path().c_str(), &st) != 0) {
    head_.Reset();
    known_ = JobFileId{};
    job_size_ = 0;
    return;
  }
  const JobFileId id{st.st_dev, st.st_ino, st.st_size,
                     static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
  if (id == known_) return;
  std::string content;
  ParsedPrintJob job;
  if (ReadJobFile(job_path(), content)) job = ParsePrintJob(content);
  else job.damaged = true;
  head_.Reset();
  job_size_ = 0;
  known_ = JobFileId{};
  if (job.damaged) {
    // Kept beside the printer's files for whoever wants to look at it; the next job starts anew.
    const std::string aside = NextFileName("OPENJOB-DAMAGED", ".DAT");
    if (::rename(job_path().c_str(), aside.c_str()) != 0) DeviceFault(job_path() + ": " + std::strerror(errno));
    return;
  }
  for (const PrintJobPiece& piece : job.pieces) {
    if (piece.kind == PrintJobPiece::Kind::kHardCopy) {
      head_.Reset();
      continue;
    }
    for (unsigned char b : piece.bytes) head_.Feed(b);
  }
  job_size_ = static_cast<long long>(job.whole_bytes);
  known_ = id;
}

void SpoolPrinter::Remember() {
  struct stat st {};
  if (::lstat(job_path().c_str(), &st) != 0) {
    known_ = JobFileId{};
    return;
  }
  known_ = JobFileId{st.st_dev, st.st_ino, st.st_size,
                     static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

void SpoolPrinter::AppendLog(std::string_view bytes) {
  int fd = -1;
  try {
    fd = CreateFreshFile(stream_path(), true);  // never through a link put in its place
  } catch (const SystemError&) {
    DeviceFault(stream_path());
  }
  const bool ok = WriteAll(fd, bytes);
  ::close(fd);
  if (!ok) DeviceFault(stream_path());
}

void SpoolPrinter::AppendRecord(char kind, std::string_view payload) {
  PrintJobPiece piece{kind == 'H' ? PrintJobPiece::Kind::kHardCopy : PrintJobPiece::Kind::kText,
                      std::string(payload)};
  const std::string record = PrintJobRecord(piece);
  if (kPrintJobHeader.size() + record.size() > kMaxJobBytes) DeviceFault("too much for one print job");
  if (job_size_ > 0 && static_cast<std::size_t>(job_size_) + record.size() > kMaxJobBytes) {
    const PrintHead head = head_;
    FinishJob();  // the job goes on in a document of its own
    head_ = head;
  }
  int fd = -1;
  try {
    fd = CreateFreshFile(job_path(), true);
  } catch (const SystemError& e) {
    DeviceFault(job_path() + ": " + e.what());
  }
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0;
  // A record cut short by a write that never ended is cut off first.
  if (!sized || (st.st_size != job_size_ && ::ftruncate(fd, job_size_) != 0)) {
    ::close(fd);
    DeviceFault(job_path());
  }
  const std::string data = (job_size_ == 0 ? std::string(kPrintJobHeader) : std::string()) + record;
  if (!WriteAll(fd, data)) {
    const int e = errno;
    if (::ftruncate(fd, job_size_) != 0) {
      // the partial record is dropped when the file is read
    }
    ::close(fd);
    DeviceFault(job_path() + ": " + std::strerror(e));
  }
  ::close(fd);
  job_size_ += static_cast<long long>(data.size());
  Remember();
}

void SpoolPrinter::FinishJob() {
  std::string content;
  ParsedPrintJob job;
  if (ReadJobFile(job_path(), content)) job = ParsePrintJob(content);
  if (!job.damaged && PrintsAnything(job.pieces)) {
    CheckFault(PrintOp::kHandOver);
    const PaperSize& paper = PaperByName(paper_);
    const std::string pdf =
        WriteNumberedFile(dir_, "JOB", ".pdf", [&](int fd) { WritePrintJobPdf(job.pieces, paper, fd); });
    if (!RunCommand(command_, pdf)) {
      ::unlink(pdf.c_str());  // the job stays open until the printer takes it
      DeviceFault(command_);
    }
  }
  if (::unlink(job_path().c_str()) != 0 && errno != ENOENT) DeviceFault(job_path());
  head_.Reset();
  known_ = JobFileId{};
  job_size_ = 0;
}

// The stream after the print head: line continuations put in, each form feed closing the job.
// A failure leaves the open job, and the stream file, as they stood before the part that failed.
void SpoolPrinter::WriteStream(std::string_view bytes) {
  struct Part {
    std::string text;
    bool form_feed = false;
    PrintHead head;  // after the part
  };
  std::vector<Part> parts(1);
  PrintHead head = head_;
  for (unsigned char b : bytes) {
    const PrintStep step = head.Feed(b);
    if (step.continues_line) parts.back().text += "\r\n";
    if (step.kind == PrintByte::kFormFeed) {
      parts.back().form_feed = true;
      head.Reset();
      parts.back().head = head;
      parts.emplace_back();
      continue;
    }
    parts.back().text += static_cast<char>(b);
    parts.back().head = head;
  }
  for (const Part& part : parts) {
    if (part.text.empty() && !part.form_feed) continue;
    const long long before = job_size_;
    try {
      if (!part.text.empty()) AppendRecord('T', part.text);
      if (part.form_feed) FinishJob();
    } catch (const SystemError&) {
      if (job_size_ != before) {
        if (before == 0) {
          ::unlink(job_path().c_str());
        } else if (::truncate(job_path().c_str(), before) != 0) {
          // left for the next read: it drops nothing it can read
        }
      }
      known_ = JobFileId{};  // the next operation reads the job again
      throw;
    }
    head_ = part.head;
    AppendLog(part.form_feed ? part.text + "\f" : part.text);
  }
}

void SpoolPrinter::Write(std::string_view bytes) {
  CheckFault(PrintOp::kWrite);
  EnsureDir();
  SyncHead();
  WriteStream(bytes);
}

void SpoolPrinter::Tab(int column) {
  CheckFault(PrintOp::kWrite);
  EnsureDir();
  SyncHead();
  WriteStream(TabBytes(head_.column(), column));
}

int SpoolPrinter::column() {
  SyncHead();
  return head_.column();
}

void SpoolPrinter::PrintScreen(const Screen& screen) {
  CheckFault(PrintOp::kHardCopy);
  EnsureDir();
  SyncHead();
  const std::string line_start = head_.column() > 1 ? "\r\n" : "";
  if (!screen.graphics()) {
    std::string text = line_start;
    for (int row = 1; row <= Screen::kRows; ++row) {
      std::string line = screen.RowBytes(row);
      std::size_t e = line.find_last_not_of(' ');
      text += (e == std::string::npos ? "" : line.substr(0, e + 1)) + "\r\n";
    }
    WriteStream(text);
    return;
  }
  const std::string png = ScreenPngBytes(screen);
  WriteNumberedFile(dir_, "SCREEN", ".png", [&](int fd) {
    if (!WriteAll(fd, png)) DeviceFault(dir_ + "/SCREEN: " + std::strerror(errno));
  });
  if (!line_start.empty()) WriteStream(line_start);
  AppendRecord('H', png);
  head_.Reset();
}

void SpoolPrinter::PrintFile(const std::string& host_path) {
  CheckFault(PrintOp::kHandOver);
  if (!RunCommand(command_, host_path)) DeviceFault(command_);
}

std::string ScreenTextUtf8(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) out += Cp437ToUtf8(screen.RowBytes(row)) + "\n";
  return out;
}

}  // namespace tv
