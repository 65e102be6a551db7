// The volume label file is outside input: whatever Vol-LBL holds, the lookup of every volume
// letter gives 20 characters; a file with records is only read (a record within the file gives
// its bytes), a file without records gets ten blank records first.
// max_len: 512
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/database_files.h"
#include "platform/files.h"
#include "platform/settings.h"

namespace {

// A database folder of its own for the run, with the study type directory; removed at the end.
char g_folder[] = "/tmp/tv-volume-label-fuzz-XXXXXX";

void RemoveFolder() {
  const std::string dir = g_folder;
  std::remove((dir + "/CTLDATA/Vol-LBL").c_str());
  rmdir((dir + "/CTLDATA").c_str());
  rmdir(dir.c_str());
}

std::string DataPath() {
  static const bool made = [] {
    if (mkdtemp(g_folder) == nullptr) std::abort();
    if (mkdir((std::string(g_folder) + "/CTLDATA").c_str(), 0755) != 0) std::abort();
    std::atexit(RemoveFolder);
    return true;
  }();
  (void)made;
  return std::string(g_folder) + "/";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string file = DataPath() + "CTLDATA/Vol-LBL";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
  }
  tv::FileSystem files(tv::Settings::FromValues({}));
  // Records: length / 20 rounded, halves to even.
  const std::size_t whole = size / 20;
  const std::size_t part = size % 20;
  const std::size_t records = whole + (part > 10 || (part == 10 && whole % 2 == 1) ? 1 : 0);
  for (char letter = 'A'; letter <= 'J'; ++letter) {
    const std::string label =
        tv::VolumeLabelLookup(files, DataPath(), "CTL", std::string(1, letter));
    if (label.size() != 20) __builtin_trap();
    const std::size_t at = 20 * static_cast<std::size_t>(letter - 'A');
    if (records == 0) {
      if (label != std::string(20, ' ')) __builtin_trap();
    } else if (at + 20 <= size && label != content.substr(at, 20)) {
      __builtin_trap();
    }
  }
  const std::string after = ReadAll(file);
  if (records == 0 ? after != std::string(200, ' ') : after != content) __builtin_trap();
  return 0;
}
