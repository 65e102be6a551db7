// The stand-ins for the HP-GL print utilities. RZ turns the HP-GL file named by its first argument
// into a printed page: the suite's own renderer (standins/hpgl_render.h) draws it at the plotter's
// true size in the middle of a landscape sheet of the paper setting, as a 300 dpi 1-bit PNG (with
// cairo) or a vector PDF (written directly). The page is written under a hidden temporary name in
// the printer directory and published as the next CHART-NNNN.png or .pdf of the folder's one
// number series, so a failed write or a kill never leaves a page under a final name, and then
// handed to the printer. RZHERC
// does the same for PLOT.PLT in the working directory and then starts SPCHUB afresh, as the
// program that replaced FORMPLOT. Every message of the stand-ins goes to RZ.LOG in the printer
// directory, never to the screen of the program that ran them; a failure also ends the stand-in
// with a non-zero status.
//
// Settings (platform.conf or TOLVANE_<KEY>): printer_dir (default PRINT); rz_format "png" or "pdf"
// (default: "pdf" when a printer_command is set, "png" otherwise); paper "a4" or "letter" (default
// a4).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "foundation/format.h"
#include "platform/cairo_loader.h"
#include "platform/platform.h"
#include "platform/publish.h"
#include "platform/system_error.h"
#include "standins/hpgl_render.h"
#include "standins/standins.h"

namespace tv::standins {
namespace {

constexpr int kRzFailed = 2;
/// The largest plot file read: a chart form is some 40 KB.
constexpr std::size_t kMaxPlotBytes = 4 * 1024 * 1024;
/// The size of the pieces a page is written in.
constexpr std::size_t kWriteBytes = 64 * 1024;

/// A landscape sheet of the paper setting, in PostScript points.
struct Paper {
  const char* name;
  ChartSheet sheet;
};
constexpr Paper kPapers[] = {{"A4", {842, 595}}, {"LETTER", {792, 612}}};

class RzRun {
 public:
  explicit RzRun(Platform& p) : p_(p) {}

  /// Renders the HP-GL file and prints the page; 0 on success, kRzFailed otherwise.
  int Print(const std::string& plot_name);

 private:
  /// Appends a line to the log; failures also go to stderr when that is no terminal (a terminal
  /// here is the screen of the program that ran the utility: it stays clean).
  void Log(const std::string& line, bool failure = true);
  /// Whether the standard error is the log itself (RZ run as a child, its output to its log).
  bool StderrIsTheLog() const;
  int Fail(const std::string& line) {
    Log(line);
    return kRzFailed;
  }

  Platform& p_;
  std::string log_;
};

void RzRun::Log(const std::string& line, bool failure) {
  bool logged = false;
  if (!log_.empty()) {
    try {
      TextWriter w = p_.files.CreateText(log_, true, "\n");
      w.WriteLine(line);
      w.Close();
      logged = true;
    } catch (const SystemError&) {
      // A log that cannot be written: the line goes to the standard error below instead.
    }
  }
  if ((failure || !logged) && !::isatty(2) && !(logged && StderrIsTheLog()))
    std::fprintf(stderr, "%s\n", line.c_str());
}

bool RzRun::StderrIsTheLog() const {
  struct stat err {};
  struct stat log {};
  return ::fstat(2, &err) == 0 && ::stat(p_.files.Resolve(log_).c_str(), &log) == 0 &&
         err.st_dev == log.st_dev && err.st_ino == log.st_ino;
}

int RzRun::Print(const std::string& plot_name) {
  Printer* printer = p_.printer;
  if (printer == nullptr) {
    std::fprintf(stderr, "RZ: no printer\n");
    return kRzFailed;
  }
  try {
    log_ = printer->FilePath("RZ.LOG");
  } catch (const SystemError& e) {
    Log(std::string("RZ: cannot use the printer directory: ") + e.what());
    return kRzFailed;
  }
  {
    const std::time_t now = std::time(nullptr);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    Log(std::string("RZ: ") + stamp + " printing " + plot_name, false);
  }

  bool found = false;
  try {
    found = !plot_name.empty() && p_.files.Exists(plot_name);
  } catch (const SystemError&) {
    // A plot file that cannot be looked at is reported as not found.
  }
  if (!found)
    return Fail("RZ: plot file not found: " +
                (plot_name.empty() ? std::string("(none)") : plot_name));

  const std::string command = p_.settings.Get(Setting::kPrinterCommand);
  const std::string format = p_.settings.Get(Setting::kRzFormat, command.empty() ? "png" : "pdf");
  if (format != "png" && format != "pdf")
    return Fail("RZ: unknown rz_format \"" + format + "\" (png or pdf)");
  const std::string paper_name = ToUpper(p_.settings.Get(Setting::kPaper));
  const Paper* paper = nullptr;
  for (const Paper& candidate : kPapers)
    if (paper_name == candidate.name) paper = &candidate;
  if (paper == nullptr)
    return Fail("RZ: unknown paper \"" + p_.settings.Get(Setting::kPaper) + "\" (a4 or letter)");

  PlotDrawing drawing;
  try {
    TextReader in = p_.files.OpenText(plot_name, kMaxPlotBytes);
    drawing = ReadHpgl(in.Rest());
  } catch (const SystemError& e) {
    return Fail("RZ: cannot read " + plot_name + ": " + e.what());
  } catch (const PlotError& e) {
    return Fail("RZ: " + plot_name + " is not a chart plot: " + e.what());
  }

  // Only the PNG page is drawn with cairo: a PDF page of lines needs no library, and RZ printing
  // one does not load it.
  if (format == "png") {
    try {
      Cairo();
    } catch (const SystemError& e) {
      return Fail(std::string("RZ: ") + e.what());
    }
  }
  std::string page;
  try {
    // The printer folder, which finished pages go to (the log stays in the session's folder).
    const std::string probe = printer->NextFileName("CHART", "." + format);
    const std::string folder = probe.substr(0, probe.rfind('/'));
    Publication publication = Publication::Begin(folder, p_.files.fault_hook());
    // The renderer hands over a page in small pieces; they reach the file some 64 KiB at a time.
    std::string pending;
    const PageSink sink = [&](std::string_view bytes) {
      if (bytes.size() >= kWriteBytes) {
        // A piece that large on its own (a PDF page's content) goes out as it is, not copied.
        if (!pending.empty()) publication.Write(pending);
        pending.clear();
        publication.Write(bytes);
        return;
      }
      pending += bytes;
      if (pending.size() >= kWriteBytes) {
        publication.Write(pending);
        pending.clear();
      }
    };
    if (format == "pdf")
      WritePdfPage(drawing, paper->sheet, sink);
    else
      WritePngPage(drawing, paper->sheet, sink);
    if (!pending.empty()) publication.Write(pending);
    page = publication.PublishNumbered("CHART", "." + format);
  } catch (const SystemError& e) {
    return Fail(std::string("RZ: the page could not be written (the disk may be full): ") +
                e.what());
  } catch (const std::runtime_error& e) {
    return Fail(std::string("RZ: the page could not be drawn: ") + e.what());
  }

  try {
    printer->PrintFile(page);
  } catch (const SystemError& e) {
    return Fail(std::string("RZ: the printer did not take the page: ") + e.what());
  }
  Log("RZ: printed " + page, false);
  return 0;
}

}  // namespace

// The print utility run by FORMPLOT as "RZ PLOT.PLT PLOT.RZ": prints the HP-GL file named first.
int RzMain(Platform& p) { return RzRun(p).Print(p.args.empty() ? std::string() : p.args[0]); }

// The print utility started in place of FORMPLOT on a Hercules display: prints PLOT.PLT, then
// hands over to SPCHUB.
int RzhercMain(Platform& p) {
  const int status = RzRun(p).Print("PLOT.PLT");
  if (status == 0) {
    try {
      p.files.Remove("PLOT.PLT");
    } catch (const SystemError& e) {
      std::fprintf(stderr, "RZHERC: cannot remove PLOT.PLT: %s\n", e.what());
    }
  }
  try {
    p.programs->StartAfresh("SPCHUB");
  } catch (const SystemError& e) {
    std::fprintf(stderr, "RZHERC: cannot start SPCHUB: %s\n", e.what());
    return kRzFailed;
  }
  return status;
}

}  // namespace tv::standins
