// The reader of translation files: one record a line, read as it is needed with a bound on its
// length, so a file of any size (or a line without end) never has to be held whole.
#include "translate/transfer_file.h"

#include <cstdint>
#include <cstring>

namespace tv::translate {

namespace {

// The place of the first Ctrl-Z of a line, npos when none: eight characters are looked at a time
// (a word with no byte equal to the mark has no zero byte once the mark is taken out of each).
std::size_t EndMark(std::string_view line) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  constexpr std::uint64_t kMarks = 0x1Au * kOnes;
  std::size_t i = 0;
  for (; i + 8 <= line.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, line.data() + i, sizeof word);
    word ^= kMarks;
    if (((word - kOnes) & ~word & kHighs) != 0) break;
  }
  for (; i < line.size(); ++i)
    if (line[i] == '\x1a') return i;
  return std::string_view::npos;
}

}  // namespace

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
    const std::size_t eof_mark = EndMark(line);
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
