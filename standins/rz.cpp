// The stand-ins for the HP-GL print utilities. RZ turns the HP-GL file named by its first argument
// into a printed page: hp2xx renders it (a PNG directly, or an EPS that ghostscript turns into a
// PDF), the page is written to the printer directory of the platform settings as CHART-NNNN.png or
// .pdf, and handed to the printer. RZHERC does the same for PLOT.PLT in the working directory and
// then starts SPCHUB afresh, as the program that replaced FORMPLOT. Every message of the tools and
// of the stand-ins goes to RZ.LOG in the printer directory, never to the screen of the program that
// ran them; a failure also ends the stand-in with a non-zero status.
//
// Settings (platform.conf or TOLVANE_<KEY>): printer_dir (default PRINT); rz_format "png" or "pdf"
// (default: "pdf" when a printer_command is set, "png" otherwise); rz_hp2xx and rz_gs, the
// programs to run (default "hp2xx" and "gs").
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_error.h"
#include "standins/standins.h"

extern char** environ;

namespace tv::standins {
namespace {

constexpr int kRzFailed = 2;

struct RzContext {
  Platform& p;
  std::string dir;
  std::string log_path;
};

/// Appends a line to the log; failures also go to stderr when that is no terminal.
void Log(const RzContext& rz, const std::string& line, bool failure = true) {
  FILE* f = std::fopen(rz.log_path.c_str(), "a");
  if (f != nullptr) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
  // A terminal here is the screen of the program that ran the utility: keep it clean.
  if (failure && !::isatty(2)) std::fprintf(stderr, "%s\n", line.c_str());
}

/// Runs a tool without a shell, its output appended to the log; returns its exit status (127 when
/// it could not be started, 128 + signal when it was killed).
int RunTool(const RzContext& rz, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, rz.log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    Log(rz, "RZ: cannot start " + args[0] + ": " + std::strerror(rc));
    return 127;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// A fresh numbered page name in the printer directory.
std::string NextPageName(const std::string& dir, const std::string& extension) {
  for (int n = 1; n < 100000; ++n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "CHART-%04d", n);
    const std::string path = dir + "/" + buf + extension;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return path;
  }
  return {};
}

/// Renders the HP-GL file and prints the page; 0 on success, kRzFailed otherwise.
int PrintPlotFile(Platform& p, const std::string& plot_name) {
  RzContext rz{p, p.settings.Get("printer_dir", "PRINT"), ""};
  if (::mkdir(rz.dir.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "RZ: cannot make the printer directory %s\n", rz.dir.c_str());
    return kRzFailed;
  }
  rz.log_path = rz.dir + "/RZ.LOG";
  {
    const std::time_t now = std::time(nullptr);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    Log(rz, std::string("RZ: ") + stamp + " printing " + plot_name, false);
  }

  const std::string plot = p.files.Resolve(plot_name);
  if (plot_name.empty() || !IsRegularFile(plot)) {
    Log(rz, "RZ: plot file not found: " + (plot_name.empty() ? std::string("(none)") : plot_name));
    return kRzFailed;
  }

  const std::string command = p.settings.Get("printer_command");
  const std::string format = p.settings.Get("rz_format", command.empty() ? "png" : "pdf");
  const std::string hp2xx = p.settings.Get("rz_hp2xx", "hp2xx");
  const std::string page = NextPageName(rz.dir, format == "pdf" ? ".pdf" : ".png");
  if (page.empty()) {
    Log(rz, "RZ: the printer directory is full");
    return kRzFailed;
  }

  if (format == "pdf") {
    const std::string eps = page.substr(0, page.size() - 4) + ".eps";
    int status = RunTool(rz, {hp2xx, "-q", "-m", "eps", "-f", eps, plot});
    if (status != 0 || !IsRegularFile(eps)) {
      Log(rz, "RZ: hp2xx failed with status " + std::to_string(status));
      ::unlink(eps.c_str());
      return kRzFailed;
    }
    const std::string gs = p.settings.Get("rz_gs", "gs");
    status = RunTool(rz, {gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                          "-dEPSCrop", "-sOutputFile=" + page, eps});
    ::unlink(eps.c_str());
    if (status != 0 || !IsRegularFile(page)) {
      Log(rz, "RZ: ghostscript failed with status " + std::to_string(status));
      ::unlink(page.c_str());
      return kRzFailed;
    }
  } else {
    // The sheet is wider than high, so the page comes out in landscape as drawn.
    const int status = RunTool(rz, {hp2xx, "-q", "-m", "png", "-d", "100", "-f", page, plot});
    if (status != 0 || !IsRegularFile(page)) {
      Log(rz, "RZ: hp2xx failed with status " + std::to_string(status));
      ::unlink(page.c_str());
      return kRzFailed;
    }
  }

  try {
    if (p.printer != nullptr) p.printer->PrintFile(page);
  } catch (const SystemError& e) {
    Log(rz, std::string("RZ: the printer did not take the page: ") + e.what());
    return kRzFailed;
  }
  Log(rz, "RZ: printed " + page, false);
  return 0;
}

}  // namespace

// The print utility run by FORMPLOT as "RZ PLOT.PLT PLOT.RZ": prints the HP-GL file named first.
int RzMain(Platform& p) {
  return PrintPlotFile(p, p.args.empty() ? std::string() : p.args[0]);
}

// The print utility started in place of FORMPLOT on a Hercules display: prints PLOT.PLT, then
// hands over to SPCHUB.
int RzhercMain(Platform& p) {
  const int status = PrintPlotFile(p, "PLOT.PLT");
  if (status == 0) ::unlink(p.files.Resolve("PLOT.PLT").c_str());
  try {
    p.programs->StartAfresh("SPCHUB");
  } catch (const SystemError& e) {
    std::fprintf(stderr, "RZHERC: cannot start SPCHUB: %s\n", e.what());
    return kRzFailed;
  }
  return status;
}

}  // namespace tv::standins
