// The printer of the settings. Everything it is sent goes through the print head (columns, line
// continuation) into two files of the session's print folder (PRINT in the working directory):
// PRINTER.TXT, the character stream as printed, and OPENJOB.DAT, the print job still open. A form
// feed closes the job: its pieces are composed into JOB-NNNN.pdf in the printer folder, which goes
// to the printer command when one is set, and the job file is removed. Because the job file is the
// only state, the print position and the open job are the same for every program of a session
// that prints, one after the other; a session (the programs started from one working directory)
// never shares its job with another, even where several print into one printer folder.
//
// Files are written so that nothing is taken half written and no link is followed: the job file
// only grows by whole records (a record cut short is dropped when the file is read, and cut off
// before the next one is appended), documents and pictures are published (platform/publish.h):
// written to a hidden temporary file, every write checked, and given their numbered name only when
// complete, never replacing a file that is there.
#include "platform/printer.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/child_process.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/io.h"
#include "platform/print_document.h"
#include "platform/publish.h"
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

// The package that brings a printer command the system may lack.
std::string PackageOf(const std::string& program) {
  if (program == "lp" || program == "lpstat" || program == "cancel") return "cups-client";
  if (program == "lpr" || program == "lpq") return "cups-bsd";
  return "";
}

// Hands a finished file to the printer command, when one is set: "" when the command took it,
// otherwise why not ("lp: command not found; install cups-client", "lp failed with exit status 1").
// The command's output is appended to its log in log_dir (LP.LOG for lp), beside the logs of the
// other child programs.
std::string RunCommand(const std::string& command, const std::string& host_path,
                       const std::string& log_dir) {
  if (command.empty()) return "";
  std::vector<std::string> args = SplitBlanks(command);
  if (args.empty()) return "";
  const std::string program = args[0].substr(args[0].rfind('/') + 1);
  std::string log_name;
  for (char c : program)
    log_name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  args.push_back(host_path);
  const int status = RunTool(args, log_dir + "/" + log_name + ".LOG");
  if (status == 0) return "";
  if (status == kToolNotStarted) {
    const std::string package = PackageOf(program);
    return args[0] + ": command not found" + (package.empty() ? "" : "; install " + package);
  }
  if (status > 128) return args[0] + " was ended by signal " + std::to_string(status - 128);
  return args[0] + " failed with exit status " + std::to_string(status) + " (its output is in " +
         log_name + ".LOG)";
}

// The session of this program: the chain of programs started from one working directory by the
// tolvane command, which names it in the environment and holds a lock on its session file in the
// working directory for as long as it runs. Programs started otherwise have no session ("").
std::string SessionId() {
  const char* id = std::getenv("TOLVANE_SESSION");
  return id != nullptr ? id : "";
}

// A small file of the print folder read whole ("" when missing, a link, or not a regular file).
std::string ReadSmallFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return "";
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  try {
    std::string s = ReadAllBounded(fd.get(), 256, path);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
  } catch (const SystemError&) {
    return "";
  }
}

// Whether the session named id is running: its session file names it and is locked by it.
bool SessionLive(const std::string& lock_path, const std::string& id) {
  UniqueFd fd(::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  if (ReadSmallFile(lock_path) != id) return false;
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd.get(), LOCK_UN);
    return false;  // nobody holds it: the session has ended
  }
  return errno == EWOULDBLOCK;
}

// Whether fd is the regular file that path names (not a link, not removed or replaced).
bool IsNamedFile(const UniqueFd& fd, const std::string& path) {
  if (!fd) return false;
  struct stat held {
  }, named{};
  return ::fstat(fd.get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         S_ISREG(named.st_mode) && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The whole content of the job file ("" when there is none); a link, anything but a regular file,
// or a file past the bound of a job is reported as damaged.
bool ReadJobFile(const std::string& path, std::string& content) {
  content.clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return true;
    if (errno == ELOOP) return false;
    DeviceFault(path + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  try {
    content = ReadAllBounded(fd.get(), SpoolPrinter::kMaxJobBytes, path);
  } catch (const SystemError& e) {
    if (e.number() == err::kOutOfMemory) return false;
    DeviceFault(e.what());
  }
  return true;
}

}  // namespace

void Printer::CheckFault(PrintOp op) const {
  if (!fault_) return;
  const int number = fault_(op);
  if (number == 0) return;
  throw SystemError(number,
                    number == err::kOutOfPaper ? "Out of paper" : "Device fault: printer off line");
}

std::string PrintSessionFolder(const Settings& settings) { return settings.Path("PRINT"); }

std::string SessionLockPath(const Settings& settings) { return settings.Path(".tolvane-session"); }

SpoolPrinter::SpoolPrinter(const Settings& settings)
    : dir_(settings.Path(settings.Get(Setting::kPrinterDir))),
      job_dir_(PrintSessionFolder(settings)),
      command_(settings.Get(Setting::kPrinterCommand)),
      paper_(settings.Get(Setting::kPaper)),
      session_(SessionId()),
      session_lock_(SessionLockPath(settings)) {}

std::string SpoolPrinter::stream_path() const { return job_dir_ + "/PRINTER.TXT"; }
std::string SpoolPrinter::job_path() const { return job_dir_ + "/OPENJOB.DAT"; }
std::string SpoolPrinter::session_path() const { return job_dir_ + "/OPENJOB.SES"; }

void SpoolPrinter::EnsureDir() {
  for (const std::string* folder : {&dir_, &job_dir_}) {
    if (folder == &job_dir_ && job_dir_ == dir_) break;  // one folder for both
    const std::string& dir = *folder;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) DeviceFault(dir + " is not a directory");
      continue;
    }
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
      DeviceFault(dir + ": " + std::strerror(errno));
  }
  if (!swept_) {
    // What a killed program of this machine left half written is removed once per program.
    swept_ = true;
    RemoveStaleTemporaries(dir_);
    if (job_dir_ != dir_) RemoveStaleTemporaries(job_dir_);
  }
}

std::string SpoolPrinter::FilePath(const std::string& name) {
  EnsureDir();
  return job_dir_ + "/" + name;
}

std::string SpoolPrinter::NextFileName(const std::string& prefix, const std::string& extension) {
  EnsureDir();
  try {
    return FreeNumberedName(dir_, prefix, extension);
  } catch (const SystemError& e) {
    DeviceFault(e.what());
  }
}

template <typename Fill>
std::string SpoolPrinter::PublishDocument(const std::string& prefix, const std::string& extension,
                                          Fill fill) {
  // Every failure on the way, a full disk too, is the printer's device fault.
  try {
    Publication out = Publication::Begin(dir_);
    fill(out);
    return out.PublishNumbered(prefix, extension);
  } catch (const SystemError& e) {
    if (e.number() == err::kDeviceFault) throw;
    DeviceFault(e.what());
  }
}

bool SpoolPrinter::Abandoned() const {
  const std::string owner = ReadSmallFile(session_path());
  return !owner.empty() && owner != session_ && !SessionLive(session_lock_, owner);
}

// The print position follows the job file: read again whenever another program (or another
// printer object) may have changed it since it was last seen.
void SpoolPrinter::SyncHead() {
  job_checked_ = false;
  struct stat st {};
  if (::lstat(job_path().c_str(), &st) != 0) {
    head_.Reset();
    known_ = JobFileId{};
    job_size_ = 0;
    return;
  }
  const JobFileId id{st.st_dev, st.st_ino, st.st_size,
                     static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
  if (id == known_) {
    job_checked_ =
        job_.fd && id.device == job_.device && id.inode == job_.inode && id.size == job_size_;
    return;
  }
  std::string content;
  ParsedPrintJob job;
  if (ReadJobFile(job_path(), content))
    job = ParsePrintJob(content);
  else
    job.damaged = true;
  head_.Reset();
  job_size_ = 0;
  known_ = JobFileId{};
  if (job.damaged) {
    // Kept beside the printer's files for whoever wants to look at it; the next job starts anew.
    std::string aside;
    try {
      aside = FreeNumberedName(job_dir_, "OPENJOB-DAMAGED", ".DAT");
    } catch (const SystemError& e) {
      DeviceFault(e.what());
    }
    if (::rename(job_path().c_str(), aside.c_str()) != 0)
      DeviceFault(job_path() + ": " + std::strerror(errno));
    job_.fd.reset();
    ::unlink(session_path().c_str());
    return;
  }
  if (Abandoned()) {
    // Left open by a session that has ended (a report killed while it was composed): it is
    // closed as a document of its own, not printed with this session's report.
    FinishJob();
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

// What the job file is after this printer's own append: the file it holds, as it left it.
void SpoolPrinter::Remember() {
  struct stat st {};
  if (!job_.fd || ::fstat(job_.fd.get(), &st) != 0) {
    known_ = JobFileId{};
    return;
  }
  known_ = JobFileId{st.st_dev, st.st_ino, st.st_size,
                     static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// A file of the print folder, opened once and kept while the name still names it; a link or
// anything else put in its place is replaced (CreateFresh), never written through.
void SpoolPrinter::OpenHeld(HeldFile& held, const std::string& path) {
  if (held.fd) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
        named.st_dev == held.device && named.st_ino == held.inode)
      return;
  }
  try {
    held.fd = CreateFresh(path, true);
  } catch (const SystemError& e) {
    DeviceFault(e.what());
  }
  struct stat st {};
  if (::fstat(held.fd.get(), &st) != 0) DeviceFault(path + ": " + std::strerror(errno));
  held.device = st.st_dev;
  held.inode = st.st_ino;
}

void SpoolPrinter::AppendLog(std::string_view bytes) {
  OpenHeld(stream_, stream_path());
  try {
    WriteAll(stream_.fd.get(), bytes, stream_path());
  } catch (const SystemError& e) {
    DeviceFault(e.what());
  }
}

void SpoolPrinter::AppendRecord(char kind, std::string_view payload) {
  PrintJobPiece piece{kind == 'H' ? PrintJobPiece::Kind::kHardCopy : PrintJobPiece::Kind::kText,
                      std::string(payload)};
  const std::string record = PrintJobRecord(piece);
  if (kPrintJobHeader.size() + record.size() > kMaxJobBytes)
    DeviceFault("too much for one print job");
  if (job_size_ > 0 && static_cast<std::size_t>(job_size_) + record.size() > kMaxJobBytes) {
    const PrintHead head = head_;
    FinishJob();  // the job goes on in a document of its own
    head_ = head;
  }
  if (job_size_ == 0) NoteOwner();
  const bool checked = job_checked_ && job_size_ > 0;
  job_checked_ = false;
  if (!checked) OpenHeld(job_, job_path());
  const int fd = job_.fd.get();
  if (!checked) {
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    // A record cut short by a write that never ended is cut off first.
    if (!sized || (st.st_size != job_size_ && ::ftruncate(fd, job_size_) != 0))
      DeviceFault(job_path());
  }
  const std::string data = (job_size_ == 0 ? std::string(kPrintJobHeader) : std::string()) + record;
  try {
    WriteAll(fd, data, job_path());
  } catch (const SystemError& e) {
    if (::ftruncate(fd, job_size_) != 0) {
      // the partial record is dropped when the file is read
    }
    DeviceFault(e.what());
  }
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
    const std::string pdf = PublishDocument(
        "JOB", ".pdf", [&](Publication& out) { WritePrintJobPdf(job.pieces, paper, out); });
    if (const std::string why = RunCommand(command_, pdf, job_dir_); !why.empty()) {
      ::unlink(pdf.c_str());  // the job stays open until the printer takes it
      DeviceFault(why);
    }
  }
  job_.fd.reset();
  job_checked_ = false;
  if (::unlink(job_path().c_str()) != 0 && errno != ENOENT) DeviceFault(job_path());
  ::unlink(session_path().c_str());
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
          job_.fd.reset();
          ::unlink(job_path().c_str());
          ::unlink(session_path().c_str());
        } else if (!IsNamedFile(job_.fd, job_path()) || ::ftruncate(job_.fd.get(), before) != 0) {
          // left for the next read: it drops nothing it can read
        }
        job_size_ = before;
      }
      known_ = JobFileId{};  // the next operation reads the job again
      job_checked_ = false;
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
  PublishDocument("SCREEN", ".png", [&](Publication& out) { out.Write(png); });
  if (!line_start.empty()) WriteStream(line_start);
  AppendRecord('H', png);
  head_.Reset();
}

void SpoolPrinter::PrintFile(const std::string& host_path) {
  CheckFault(PrintOp::kHandOver);
  EnsureDir();
  if (const std::string why = RunCommand(command_, host_path, job_dir_); !why.empty())
    DeviceFault(why);
}

// The job's session is noted beside it when the job begins, so that a later session can tell a
// job it may go on with from one a session that has ended left open.
void SpoolPrinter::NoteOwner() {
  if (session_.empty()) {
    ::unlink(session_path().c_str());
    return;
  }
  try {
    Publication note = Publication::Begin(job_dir_);
    note.Write(session_ + "\n");
    note.ReplaceNamed(session_path(), false);
  } catch (const SystemError& e) {
    DeviceFault(e.what());
  }
}

std::string ScreenTextUtf8(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) out += Cp437ToUtf8(screen.RowBytes(row)) + "\n";
  return out;
}

}  // namespace tv
