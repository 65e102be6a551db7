// The files of the suite a transfer file must never be: the database (every file under the study
// type folders of DataPath), the setup file, the platform settings, the shared state, the key
// script, the session file of the working directory, the print folder and the programs of the
// suite. A name is compared by what it is (its
// own lstat) and by what it leads to (its target), by device and inode, so another spelling, a
// hard link or a symbolic link to such a file is refused as the file itself; a name that does
// not exist yet is judged by the folder it would be made in.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "foundation/database_names.h"
#include "foundation/shared_state.h"
#include "platform/printer.h"
#include "platform/publish.h"
#include "translate/suite_files.h"

namespace tv::translate {

namespace {

struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> IdOf(const std::string& path, bool follow) {
  struct stat st {};
  const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a name finally leads: its symbolic links followed one by one, so that a dangling link
// gives the name its target would be made under.
std::string FinalTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return path;
    const std::string target(buf, static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
  }
  return path;
}

// The folder of a path and every folder above it, as device and inode, from the deepest one
// that exists.
std::vector<FileId> FoldersAbove(const std::string& path) {
  std::vector<FileId> ids;
  std::string folder = FolderOf(path);
  char real[PATH_MAX];
  for (int depth = 0; depth < 256 && ::realpath(folder.c_str(), real) == nullptr; ++depth) {
    if (folder == "/" || folder == ".") break;
    folder = FolderOf(folder);
  }
  std::string walk = ::realpath(folder.c_str(), real) != nullptr ? std::string(real) : folder;
  for (;;) {
    if (std::optional<FileId> id = IdOf(walk, true)) ids.push_back(*id);
    if (walk == "/" || walk.empty() || walk == ".") break;
    walk = FolderOf(walk);
  }
  return ids;
}

// Whether a file with further names (hard links) has one in a folder or below it: the database
// folders hold a volume folder of files each, so two levels are looked at.
bool HasNameBelow(const std::string& folder, const FileId& file, int depth = 2) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (!found) {
    const dirent* e = ::readdir(d);
    if (e == nullptr) break;
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      found = depth > 1 && HasNameBelow(path, file, depth - 1);
    else
      found = FileId{st.st_dev, st.st_ino} == file;
  }
  ::closedir(d);
  return found;
}

// The programs of the suite and the programs outside it that the suite starts by name, as they
// stand in the working directory.
constexpr const char* kPrograms[] = {
    "LAUNCHER",   "SPCHUB",      "CHARTHUB", "MOVEHUB", "CHARTSUM", "MOVESUM",
    "KEYINCHART", "KEYINSPREAD", "GAUGEHUB", "LIFEHUB", "EXPERHUB", "FORMPLOT",
    "SPREADSTAT", "TRANSLATE",   "LOGGERIN", "RZ",      "RZHERC",   "tolvane",
};

}  // namespace

bool IsSuiteFile(Translate& t, const std::string& host_path) {
  FileSystem& files = t.p.files;
  const Settings& settings = t.p.settings;
  const std::string target = FinalTarget(host_path);
  // What the name is and what it leads to.
  std::vector<FileId> name_ids;
  for (const std::optional<FileId>& id : {IdOf(host_path, false), IdOf(host_path, true)})
    if (id) name_ids.push_back(*id);
  if (IsTemporaryName(BaseOf(host_path)) || IsTemporaryName(BaseOf(target))) return true;

  // The files of the suite, each as itself and as what it leads to.
  std::vector<std::string> suite_files = {
      files.Resolve("SP.DAT"),
      files.Resolve("platform.conf"),
      files.Resolve(kSharedStateFileName),
  };
  for (const std::string& arg : t.p.args) suite_files.push_back(files.Resolve(arg));
  if (const std::string keys = settings.Get(Setting::kKeys); !keys.empty())
    suite_files.push_back(settings.Path(keys));
  suite_files.push_back(SessionLockPath(settings));
  for (const char* program : kPrograms) suite_files.push_back(files.Resolve(program));
  for (const std::string& file : suite_files) {
    for (bool follow : {false, true}) {
      const std::optional<FileId> id = IdOf(file, follow);
      if (!id) continue;
      for (const FileId& mine : name_ids)
        if (mine == *id) return true;
    }
  }

  // The folders whose every file belongs to the suite: the study type folders and the print
  // folder. The name is judged by the folder it stands in and by the folder its target is in.
  std::vector<std::string> folder_paths;
  for (const char* type : {"CTL", "MVG", "CAP"})
    folder_paths.push_back(files.Resolve(StudyTypeDirectory(t.st.DataPath, type)));
  folder_paths.push_back(settings.Path(settings.Get(Setting::kPrinterDir)));
  std::vector<FileId> folders;
  for (const std::string& folder : folder_paths)
    if (std::optional<FileId> id = IdOf(folder, true)) folders.push_back(*id);
  // A file of the suite under a second name of its own (a hard link) elsewhere.
  struct stat target_st {};
  if (::stat(host_path.c_str(), &target_st) == 0 && S_ISREG(target_st.st_mode) &&
      target_st.st_nlink > 1)
    for (const std::string& folder : folder_paths)
      if (HasNameBelow(folder, FileId{target_st.st_dev, target_st.st_ino})) return true;
  if (folders.empty()) return false;
  for (const std::string& path : {host_path, target}) {
    for (const FileId& above : FoldersAbove(path))
      for (const FileId& folder : folders)
        if (above == folder) return true;
    // The name itself may be one of the folders.
    for (bool follow : {false, true})
      if (std::optional<FileId> id = IdOf(path, follow))
        for (const FileId& folder : folders)
          if (*id == folder) return true;
  }
  return false;
}

}  // namespace tv::translate
