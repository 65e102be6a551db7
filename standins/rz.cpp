// The stand-ins for the HP-GL print utilities. RZ turns the HP-GL file named by its first argument
// into a printed page: hp2xx renders it at the plotter's true size (a 300 dpi PNG directly, or an
// EPS that ghostscript places in the middle of a landscape A4 or letter PDF page), the page is
// written to the printer directory as CHART-NNNN.png or .pdf, checked to be complete, and handed to
// the printer. RZHERC does the same for PLOT.PLT in the working directory and then starts SPCHUB
// afresh, as the program that replaced FORMPLOT. Every message of the tools and of the stand-ins
// goes to RZ.LOG in the printer directory, never to the screen of the program that ran them; a
// failure also ends the stand-in with a non-zero status.
//
// Settings (platform.conf or TOLVANE_<KEY>): printer_dir (default PRINT); rz_format "png" or "pdf"
// (default: "pdf" when a printer_command is set, "png" otherwise); paper "a4" or "letter" (default
// a4); rz_hp2xx and rz_gs, the programs to run (default "hp2xx" and "gs").
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "foundation/format.h"
#include "platform/child_process.h"
#include "platform/platform.h"
#include "platform/system_error.h"
#include "standins/standins.h"

namespace tv::standins {
namespace {

constexpr int kRzFailed = 2;
/// hp2xx's resolution for PNG pages.
constexpr int kPngDpi = 300;

/// A landscape sheet in PostScript points.
struct Paper {
  const char* name;
  double width;
  double height;
};
constexpr Paper kPapers[] = {{"A4", 842, 595}, {"LETTER", 792, 612}};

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
  /// Runs a tool (hp2xx, ghostscript: the role named in the log) with its output appended to the
  /// log; false (and a log line) when it fails.
  bool Tool(const std::string& role, const std::vector<std::string>& args);
  void Remove(const std::string& host_path);
  /// Whether host_path holds a whole file of its kind; otherwise logs why not.
  bool Complete(const std::string& host_path, const std::string& kind);
  bool MakePdf(const std::string& plot, const std::string& page, const Paper& paper);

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

bool RzRun::Tool(const std::string& role, const std::vector<std::string>& args) {
  const int status = RunTool(args, p_.files.Resolve(log_));
  if (status == 0) return true;
  if (status == kToolNotStarted)
    Log("RZ: " + role + " failed: " + args[0] + " could not be started");
  else
    Log("RZ: " + role + " failed with status " + std::to_string(status) + " (" + args[0] + ")");
  return false;
}

void RzRun::Remove(const std::string& host_path) {
  try {
    if (p_.files.Exists(host_path)) p_.files.Remove(host_path);
  } catch (const SystemError& e) {
    Log("RZ: cannot remove " + host_path + ": " + e.what());
  }
}

// A disk that fills up leaves hp2xx's output cut short (or empty) while hp2xx still ends with
// status 0, so every file a tool made is checked for its beginning and its end.
bool RzRun::Complete(const std::string& host_path, const std::string& kind) {
  std::ifstream in(host_path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  auto bytes = [&in](std::streamoff at, std::size_t count) {
    std::string s(count, '\0');
    in.seekg(at);
    in.read(s.data(), static_cast<std::streamsize>(count));
    return in ? s : std::string();
  };
  std::string why;
  if (size < 0) {
    why = "it was not made";
  } else if (size == 0) {
    why = "it is empty";
  } else if (kind == "png") {
    const std::string head = bytes(0, static_cast<std::size_t>(size < 33 ? size : 33));
    const std::string tail = size >= 45 ? bytes(size - 12, 12) : "";
    if (head.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0)
      why = "it has no PNG signature";
    else if (head.size() < 33 || head.compare(8, 8, std::string("\0\0\0\x0dIHDR", 8)) != 0)
      why = "it has no IHDR header";
    else if (tail != std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12))
      why = "it does not end with IEND";
  } else {
    // PDF and EPS both end with a %%EOF line; a PDF starts with %PDF-, an EPS with %!PS.
    const std::string magic = kind == "pdf" ? "%PDF-" : "%!PS";
    const std::streamoff tail_size = size < 64 ? size : 64;
    std::string tail = bytes(size - tail_size, static_cast<std::size_t>(tail_size));
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
      tail.pop_back();
    if (size < static_cast<std::streamoff>(magic.size()) || bytes(0, magic.size()) != magic)
      why = "it does not start with " + magic;
    else if (tail.size() < 5 || tail.compare(tail.size() - 5, 5, "%%EOF") != 0)
      why = "it does not end with %%EOF";
  }
  if (why.empty()) return true;
  Log("RZ: the page " + host_path + " is incomplete (the disk may be full): " + why);
  return false;
}

bool RzRun::MakePdf(const std::string& plot, const std::string& page, const Paper& paper) {
  const std::string eps = page.substr(0, page.size() - 4) + ".eps";
  const std::string hp2xx = p_.settings.Get(Setting::kRzHp2xx);
  if (!Tool("hp2xx", {hp2xx, "-q", "-m", "eps", "-t", "-f", eps, plot}) || !Complete(eps, "eps")) {
    Remove(eps);
    return false;
  }
  // The picture keeps its true size and is centred on the sheet; one larger than the sheet (less
  // a margin of 18 points) is scaled down to fit.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  {
    std::ifstream in(eps, std::ios::binary);
    std::string line;
    const std::regex box(R"(^%%BoundingBox:\s*(-?[0-9.]+)\s+(-?[0-9.]+)\s+(-?[0-9.]+)\s+(-?[0-9.]+))");
    std::smatch m;
    for (int n = 0; n < 40 && std::getline(in, line); ++n) {
      if (std::regex_search(line, m, box)) {
        // strtod, not stod: a lone point ("." matches the pattern) reads as 0 instead of raising.
        x0 = std::strtod(m[1].str().c_str(), nullptr);
        y0 = std::strtod(m[2].str().c_str(), nullptr);
        x1 = std::strtod(m[3].str().c_str(), nullptr);
        y1 = std::strtod(m[4].str().c_str(), nullptr);
        break;
      }
    }
  }
  if (x1 <= x0 || y1 <= y0) {
    Log("RZ: hp2xx made an EPS without a bounding box");
    Remove(eps);
    return false;
  }
  const double margin = 18;
  double scale = 1;
  if (x1 - x0 > paper.width - 2 * margin) scale = (paper.width - 2 * margin) / (x1 - x0);
  if ((y1 - y0) * scale > paper.height - 2 * margin) scale = (paper.height - 2 * margin) / (y1 - y0);
  const double dx = (paper.width - (x1 - x0) * scale) / 2 - x0 * scale;
  const double dy = (paper.height - (y1 - y0) * scale) / 2 - y0 * scale;
  char place[96];
  std::snprintf(place, sizeof place, "%.2f %.2f translate %.4f %.4f scale", dx, dy, scale, scale);
  const std::string gs = p_.settings.Get(Setting::kRzGs);
  const bool made =
      Tool("ghostscript", {gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
            "-dDEVICEWIDTHPOINTS=" + std::to_string(static_cast<int>(paper.width)),
            "-dDEVICEHEIGHTPOINTS=" + std::to_string(static_cast<int>(paper.height)),
            "-dFIXEDMEDIA", "-sOutputFile=" + page, "-c", place, "-f", eps}) &&
      Complete(page, "pdf");
  Remove(eps);
  return made;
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
  }
  if (!found)
    return Fail("RZ: plot file not found: " + (plot_name.empty() ? std::string("(none)") : plot_name));
  const std::string plot = p_.files.Resolve(plot_name);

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

  std::string page;
  try {
    page = printer->NextFileName("CHART", "." + format);
  } catch (const SystemError& e) {
    return Fail(std::string("RZ: no page name is free: ") + e.what());
  }

  bool made = false;
  if (format == "pdf") {
    made = MakePdf(plot, page, *paper);
  } else {
    // The sheet is wider than high, so the page comes out in landscape as drawn.
    made = Tool("hp2xx", {p_.settings.Get(Setting::kRzHp2xx), "-q", "-m", "png", "-d",
                 std::to_string(kPngDpi), "-t", "-f", page, plot}) &&
           Complete(page, "png");
  }
  if (!made) {
    Remove(page);
    return kRzFailed;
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
