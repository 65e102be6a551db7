// The reader of translation files: one record a line, read as it is needed with a bound on its
// length, so a file of any size (or a line without end) never has to be held whole.
#include "translate/transfer_file.h"

namespace tv::translate {

void TransferSource::Open(FileSystem& files, const std::string& name) {
  reader_ = files.OpenLines(name, kMaxRecordLength);
  ended_ = false;
  first_ = true;
}

TransferSource::Next TransferSource::Read(std::string& line) {
  for (;;) {
    if (ended_ || reader_.Eof()) {
      ended_ = true;
      return Next::kEnd;
    }
    try {
      reader_.ReadLine(line);
    } catch (const SystemError& e) {
      if (e.number() != err::kLineBufferOverflow) throw;
      return Next::kTooLong;
    }
    // DOS programs end their files with a Ctrl-Z; nothing after it belongs to the file.
    const std::size_t eof_mark = line.find('\x1a');
    if (eof_mark != std::string::npos) {
      line.erase(eof_mark);
      ended_ = true;
    }
    // A byte-order mark that spreadsheet programs put before the first line belongs to no field.
    if (first_ && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first_ = false;
    // A line of blanks only is passed over like an empty one.
    for (const char c : line)
      if (c != ' ' && c != '\t') return Next::kRecord;
  }
}

void TransferSource::Close() { reader_.Close(); }

}  // namespace tv::translate
