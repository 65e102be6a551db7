/*
 * Follows the print column through a byte stream. Feed classifies a byte, moves the column and
 * reports the effect to its caller, storing no text. The column and a pending CR carry over
 * between calls, so bytes must come in stream order.
 */
#include "platform/print_head.h"

#include <algorithm>

namespace tv {

PrintByte ClassifyPrintByte(unsigned char byte) {
  switch (byte) {
    case '\r':
    case '\n':
      return PrintByte::kLineEnd;
    case '\t':
      return PrintByte::kTab;
    case '\f':
      return PrintByte::kFormFeed;
    default:
      return byte >= 32 && byte != 127 ? PrintByte::kCharacter : PrintByte::kConsumed;
  }
}

PrintStep PrintHead::Feed(unsigned char byte) {
  PrintStep step;
  step.kind = ClassifyPrintByte(byte);
  const bool after_cr = after_cr_;
  after_cr_ = false;
  switch (step.kind) {
    case PrintByte::kCharacter:
      if (column_ > kColumns) {
        step.continues_line = true;
        column_ = 1;
      }
      // Printing at column 80 leaves the head at 81; the wrap waits for the next character or tab.
      step.column = column_++;
      break;
    case PrintByte::kTab:
      if (column_ > kColumns) {
        step.continues_line = true;
        column_ = 1;
      }
      // Integer division finds the last stop passed: column 10 gives 8 + 8 + 1 = 17, and column 73
      // gives 81, a full line.
      column_ = std::min(kColumns + 1, (column_ - 1) / kTabStop * kTabStop + kTabStop + 1);
      break;
    case PrintByte::kLineEnd:
      step.ends_line = !(byte == '\n' && after_cr);
      after_cr_ = byte == '\r';
      column_ = 1;
      break;
    case PrintByte::kFormFeed:
      column_ = 1;
      break;
    case PrintByte::kConsumed:
      after_cr_ = after_cr;  // a consumed byte does not part a CR from its LF
      break;
  }
  return step;
}

std::string TabBytes(int from_column, int column) {
  const int c = std::clamp(column, 1, PrintHead::kColumns);
  if (from_column == c) return "";
  if (from_column < c) return std::string(static_cast<std::size_t>(c - from_column), ' ');
  return "\r\n" + std::string(static_cast<std::size_t>(c - 1), ' ');
}

}  // namespace tv
