// The printer of the settings: a stream file in the printer directory for printed characters, a
// numbered PNG per graphics screen print, and an optional command that receives each finished file.
#include "platform/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <vector>

#include "platform/child_process.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/system_error.h"

namespace tv {
namespace {

[[noreturn]] void DeviceFault(const std::string& what) {
  throw SystemError(err::kDeviceFault, "Device fault: " + what);
}

void EnsureDir(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) DeviceFault(dir + " is not a directory");
    return;
  }
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) DeviceFault(dir);
}

std::vector<std::string> SplitBlanks(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

}  // namespace

SpoolPrinter::SpoolPrinter(const Settings& settings)
    : dir_(settings.Path(settings.Get("printer_dir", "PRINT"))), command_(settings.Get("printer_command")) {}

std::string SpoolPrinter::stream_path() const { return dir_ + "/PRINTER.TXT"; }

std::string SpoolPrinter::FilePath(const std::string& name) {
  EnsureDir(dir_);
  return dir_ + "/" + name;
}

std::string SpoolPrinter::NextFileName(const std::string& prefix, const std::string& extension) {
  EnsureDir(dir_);
  for (int n = 1; n < 100000; ++n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "-%04d", n);
    std::string path = dir_ + "/" + prefix + buf + extension;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return path;
  }
  DeviceFault(dir_ + " is full");
}

void SpoolPrinter::Write(std::string_view bytes) {
  EnsureDir(dir_);
  std::string path = stream_path();
  int fd = -1;
  try {
    fd = CreateFreshFile(path, true);  // never through a link put in its place
  } catch (const SystemError&) {
    DeviceFault(path);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      DeviceFault(path);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void SpoolPrinter::PrintScreen(const Screen& screen) {
  EnsureDir(dir_);
  if (screen.graphics()) {
    std::string path = NextFileName("SCREEN", ".png");
    try {
      WriteScreenPng(screen, path);
    } catch (const SystemError&) {
      DeviceFault(path);
    }
    PrintFile(path);
    return;
  }
  std::string text;
  for (int row = 1; row <= Screen::kRows; ++row) {
    std::string line = screen.RowBytes(row);
    std::size_t e = line.find_last_not_of(' ');
    text += (e == std::string::npos ? "" : line.substr(0, e + 1)) + "\r\n";
  }
  Write(text);
}

void SpoolPrinter::PrintFile(const std::string& host_path) {
  if (command_.empty()) return;
  std::vector<std::string> args = SplitBlanks(command_);
  args.push_back(host_path);
  if (RunTool(args) != 0) DeviceFault(command_);
}

std::string ScreenTextUtf8(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) out += Cp437ToUtf8(screen.RowBytes(row)) + "\n";
  return out;
}

}  // namespace tv
