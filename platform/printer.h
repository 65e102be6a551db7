// The printer service: a character stream of 80 columns with its print position, the column tab,
// the control characters 12 (form feed) and 18, and the print-screen service that sends the
// current screen to the printer. Each print job, everything from one form feed to the next, is
// composed into a PDF document a user can keep; with a printer command set, that document is what
// the command receives. The print position and the job still open live in files of the printer
// directory, so a job goes on across program starts until its form feed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/io.h"
#include "platform/print_head.h"
#include "platform/screen.h"
#include "platform/settings.h"

namespace tv {

/// The printer operations, as seen by a fault hook.
enum class PrintOp {
  kWrite,     ///< characters of the stream (Write, Tab)
  kHardCopy,  ///< a screen hard copy (PrintScreen)
  kHandOver,  ///< a finished document going to the printer (the form feed, PrintFile)
};

/// A test hook, asked before each printer operation: a non-zero return is the error number with
/// which the operation fails before it does anything (err::kDeviceFault for a printer off line,
/// err::kOutOfPaper).
using PrinterFaultHook = std::function<int(PrintOp op)>;

class Printer {
 public:
  virtual ~Printer() = default;
  /// Sends bytes to the printer. A form feed ends the print job: its document is made and handed
  /// to the printer. Raises SystemError (device fault 25, out of paper 27) on failure; a failed
  /// Write leaves the open job as it was.
  virtual void Write(std::string_view bytes) = 0;
  /// Tab to column c: blanks up to c when the print position is left of c, nothing when it is at
  /// c, a line end and then blanks up to c when it is right of c.
  virtual void Tab(int column) = 0;
  /// The print position: the column (1 .. 81) the next character prints at, worked out from the
  /// bytes sent since the last line end or form feed, whichever program sent them.
  virtual int column() = 0;
  /// Sends the current screen to the printer: a text screen as its 25 lines, a graphics screen as
  /// a picture; both start on a line of their own.
  virtual void PrintScreen(const Screen& screen) = 0;
  /// Hands a finished page file (PNG, PDF) to the printer; used by the print utilities.
  virtual void PrintFile(const std::string& host_path) = 0;
  /// A fresh numbered file name in the printer directory, prefix + "-NNNN" + extension, of the
  /// one number series of the prefix across every extension (the directory is made when
  /// missing); raises SystemError (device fault 25) when none is free. Nothing is taken: a page
  /// written under it should be published (platform/publish.h) instead, where it can be.
  virtual std::string NextFileName(const std::string& prefix, const std::string& extension) = 0;
  /// The host path of a named file of this session's print folder, such as a child program's log
  /// (the folder is made when missing).
  virtual std::string FilePath(const std::string& name) = 0;

  /// Installs a fault hook (tests); an empty function removes it.
  void SetFaultHook(PrinterFaultHook hook) { fault_ = std::move(hook); }

 protected:
  /// Raises the hook's error for the operation, if it gives one.
  void CheckFault(PrintOp op) const;

 private:
  PrinterFaultHook fault_;
};

/// The session's print folder: PRINT in the working directory. It holds the open job, the stream
/// file and the logs of child programs, which belong to one session and are never shared.
std::string PrintSessionFolder(const Settings& settings);
/// The session file the tolvane command locks for the session's life, in the working directory.
std::string SessionLockPath(const Settings& settings);

/// The printer of the settings: "printer_dir" (default "PRINT"), "printer_command", "paper".
///
/// Its files in the session's print folder (PrintSessionFolder):
///   PRINTER.TXT      every character sent, as the printer prints it (line continuations and
///                    tab blanks included), appended
///   OPENJOB.DAT      the print job still open: its characters and hard copies since the last
///                    form feed, appended record by record
///   OPENJOB.SES      the session the open job belongs to (only for a session of the tolvane
///                    command), so that a job a session that has ended left open is closed on
///                    its own instead of going on with another session's report
/// and in the printer folder (printer_dir, which several sessions may share):
///   JOB-NNNN.pdf     the document of each finished print job
///   SCREEN-NNNN.png  the picture of each graphics screen hard copy, as the screen showed it
class SpoolPrinter : public Printer {
 public:
  /// Prints to the printer directory, command and paper of the settings.
  explicit SpoolPrinter(const Settings& settings);
  void Write(std::string_view bytes) override;
  void Tab(int column) override;
  int column() override;
  void PrintScreen(const Screen& screen) override;
  void PrintFile(const std::string& host_path) override;
  std::string NextFileName(const std::string& prefix, const std::string& extension) override;
  std::string FilePath(const std::string& name) override;

  /// The stream file that Write appends to.
  std::string stream_path() const;
  /// The file of the open print job.
  std::string job_path() const;

  /// The largest open job; a job that would grow past it is finished first, as by a form feed.
  static constexpr std::size_t kMaxJobBytes = 32u << 20;

 private:
  struct JobFileId {
    unsigned long long device = 0, inode = 0;
    long long size = -1;
    long long modified_ns = 0;
    bool operator==(const JobFileId&) const = default;
  };
  struct HeldFile {
    UniqueFd fd;
    unsigned long long device = 0, inode = 0;  // of the file fd holds, noted when it was opened
  };
  void EnsureDir();
  void OpenHeld(HeldFile& held, const std::string& path);
  template <typename Fill>
  std::string PublishDocument(const std::string& prefix, const std::string& extension, Fill fill);
  bool Abandoned() const;
  void NoteOwner();
  std::string session_path() const;
  void SyncHead();
  void Remember();
  void AppendLog(std::string_view bytes);
  void AppendRecord(char kind, std::string_view payload);
  void FinishJob();
  void WriteStream(std::string_view bytes);

  std::string dir_;      // the printer folder: finished documents
  std::string job_dir_;  // the session's print folder: the open job, the stream, the logs
  std::string command_;
  std::string paper_;
  std::string session_;       // this program's session ("" outside one)
  std::string session_lock_;  // the session file of the working directory
  bool swept_ = false;        // stale temporaries removed
  HeldFile stream_;           // PRINTER.TXT, opened once
  HeldFile job_;              // OPENJOB.DAT, opened once per job
  PrintHead head_;            // the print position after the open job
  JobFileId known_;           // the job file head_ was worked out from
  // SyncHead found the job file named as job_ holds it, job_size_ long: the next record needs no
  // check of its own.
  bool job_checked_ = false;
  long long job_size_ = 0;  // bytes of the job file that hold whole records
};

/// Renders the text of a screen as 25 lines of UTF-8 (the text layer in graphics modes).
std::string ScreenTextUtf8(const Screen& screen);
/// Renders a screen to a PNG file: graphics modes as their pixels, text mode with the 8 x 16 font
/// in its colours. Raises SystemError on a write failure.
void WriteScreenPng(const Screen& screen, const std::string& host_path);
/// The PNG of a screen as the screen print writes it: as WriteScreenPng does, a graphics screen's
/// rows repeated for the 4:3 display (640 x 200 prints at 640 x 400).
std::string ScreenPngBytes(const Screen& screen);

}  // namespace tv
