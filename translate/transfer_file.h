// TRANSLATE: the line-by-line reader of translation files.
#pragma once

#include "translate/translate.h"

namespace tv::translate {

/// A translation file read record by record, one line each: at most kMaxRecordLength
/// characters, never held whole. A line ends at LF, CR LF or CR; empty lines and lines of blanks
/// are passed over; a UTF-8 byte-order mark before the first line is dropped; byte 26 (Ctrl-Z)
/// ends the file.
class TransferSource {
 public:
  enum class Next { kRecord, kEnd, kTooLong };
  void Open(FileSystem& files, const std::string& name);
  /// The next record into line; kEnd at the end of the file, kTooLong for a record longer than
  /// the bound (the reader then stands after it).
  Next Read(std::string& line);
  void Close();

 private:
  LineReader reader_;
  bool ended_ = false;
  bool first_ = true;
};

}  // namespace tv::translate
