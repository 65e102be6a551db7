// TRANSLATE: the check of an export's name, and the file an export writes, put in place only
// when whole.
#pragma once

#include "translate/translate.h"

namespace tv::translate {

/// The size of the pieces an export writes its file in: one write per line would make the export
/// of a large study spend most of its time in the system.
constexpr std::size_t kExportPiece = 64 * 1024;
/// The check of an export's file name on the file name screen: not a folder, FIFO or device, and
/// its folder takes a new file (one is made there and removed). Nothing is made under the name.
/// Raises SystemError.
void CheckExportName(Translate& t);
/// The file an export writes: a publication in the folder of transferPath, which replaces the
/// named file (synced) only once it is whole; unpublished, it is removed and the old file stays.
class ExportFile {
 public:
  explicit ExportFile(Translate& t);
  void Write(std::string_view bytes) { pub_.Write(bytes); }
  void Publish();

 private:
  std::string target_;
  Publication pub_;
};
/// The screen of an export that met a full disk (the routine selection follows).
inline constexpr const char* kDiskFullRefusal =
    "DISK FULL, NO FILE WRITTEN.   CANNOT PERFORM TRANSFER.";

}  // namespace tv::translate
