// TRANSLATE: Routine 1, "DIF to TOLVANE", and the DIF reader.
#pragma once

#include "translate/transfer_file.h"
#include "translate/translate.h"

namespace tv::translate {

/// The numbers line of a DIF header entry or data item: the first number rounded (the type of a
/// data item; -2 when it is no number) and the second with its text, blanks dropped.
struct DifNumbers {
  int type = -2;
  double value = 0;
  bool valueOk = false;  ///< the second number is a finite number
  std::string valueText;
};
DifNumbers ParseDifNumbers(std::string_view line);
/// The same into `numbers`, whose text keeps its storage.
void ParseDifNumbers(std::string_view line, DifNumbers& numbers);
/// The string line of a DIF entry or item, blanks around it dropped: a text in double quotes
/// without them (a doubled quote inside stands for one; an unclosed one runs to the line end),
/// otherwise the text up to the first comma.
std::string DifString(std::string_view line);
/// The same into `text`, whose storage is reused.
void DifString(std::string_view line, std::string& text);

/// One data item: its numbers line and its string.
struct DifItem {
  DifNumbers numbers;
  std::string text;
};

/// Reads a DIF file from a source of lines (TransferSource's bounds and line ends).
class DifReader {
 public:
  using LineSource = std::function<TransferSource::Next(std::string&)>;
  enum class Next { kOk, kEnd, kTooLong };
  enum class Row { kOk, kEnd, kTooLong, kNoStart, kEndsEarly };
  explicit DifReader(LineSource next) : next_(std::move(next)) {}
  /// Header entries up to and including the one keyed "DATA"; the second numbers of the VECTORS
  /// and TUPLES entries (0 when absent).
  Next ReadHeader(double& vectors, double& tuples);
  Next ReadItem(DifItem& item);
  /// One tuple: the start item (kNoStart when it is not -1 / BOT), then `vectors` items into
  /// fields 1 ... vectors: type 1 a text, type 0 with the value line V a number (its text in
  /// the number style), type 0 with another value line (a spreadsheet's NA or ERROR) a text,
  /// another type leaves the field as it was; a -1 item among them is kEndsEarly.
  Row ReadRow(int vectors, std::vector<SourceField>& fields);

 private:
  Next Line(std::string& line);
  LineSource next_;
  // The lines and the item of the last read, kept so that their texts keep their storage.
  std::string numbers_, text_;
  DifItem item_;
};

/// Routine 1, "DIF to TOLVANE".
void DifImport(Translate& t);

}  // namespace tv::translate
