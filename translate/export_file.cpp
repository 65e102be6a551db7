// The file of an export: written whole under a temporary name in its folder and then put in place
// of the named file, so a failure (a full disk) leaves the old file as it was and no part of the
// new one.
#include <sys/stat.h>

#include <cerrno>

#include "translate/export_file.h"

namespace tv::translate {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void CheckExportName(Translate& t) {
  if (t.transferPath.empty()) throw SystemError(err::kBadFileName, ErrorText(err::kBadFileName));
  const std::string host = t.p.files.Resolve(t.transferPath);
  struct stat st {};
  // A link in the name's place is replaced by the new file; a folder, FIFO or device cannot be.
  if (::lstat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    throw SystemError(err::kPathFileAccess, ErrorText(err::kPathFileAccess) + ": " + host);
  Publication::Begin(FolderOf(host), t.p.files.fault_hook()).Abandon();
}

ExportFile::ExportFile(Translate& t)
    : target_(t.p.files.Resolve(t.transferPath)),
      pub_(Publication::Begin(FolderOf(target_), t.p.files.fault_hook())) {}

void ExportFile::Publish() { pub_.ReplaceNamed(target_, true); }

}  // namespace tv::translate
