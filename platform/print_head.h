// The print head of the printer: where the next character of the stream lands. The printer is a
// character device of 80 columns; every byte it is sent moves the head or prints at it:
//
//   32..126, 128..255  a character of the PC character set, printed at the head's column
//   13 (CR), 10 (LF)   a line end; CR LF together end one line, and so does either alone
//   9 (HT)             moves to the next tab stop (columns 9, 17, ..., 73, then past the line)
//   12 (FF)            ends the page, and with it the print job
//   anything else      consumed, neither printed nor moving the head (18, DC2, among them)
//
// A line takes at most 80 characters: the 81st starts the next line (the line continues there).
// The column of the head counts from 1; it is 81 when the line is full and not yet continued.
#pragma once

#include <string>

namespace tv {

/// What a byte of the printer stream is.
enum class PrintByte { kCharacter, kLineEnd, kTab, kFormFeed, kConsumed };

/// The kind of a stream byte. A CR directly followed by LF is two kLineEnd bytes; PrintHead
/// counts them as one line end.
PrintByte ClassifyPrintByte(unsigned char byte);

/// What one byte did to the head.
struct PrintStep {
  bool continues_line = false;  ///< the line was full: a line end goes before the byte
  bool ends_line = false;       ///< the byte ends the current line (CR, or LF not after CR)
  int column = 0;               ///< kCharacter: the column it prints at
  PrintByte kind = PrintByte::kConsumed;
};

/// The column of the head, followed byte by byte.
class PrintHead {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kTabStop = 8;

  /// The column the next character prints at (1 .. 81).
  int column() const { return column_; }
  /// Moves the head over one byte of the stream and tells what the byte did.
  PrintStep Feed(unsigned char byte);
  /// Back to column 1 of a fresh line (after a form feed or a screen hard copy).
  void Reset() { *this = PrintHead(); }

 private:
  int column_ = 1;
  bool after_cr_ = false;
};

/// The bytes that tab to column c from the head's column: blanks up to c when the head is left of
/// c, nothing when it is at c, and a line end followed by c - 1 blanks when it is right of c.
/// Columns outside 1..80 are taken as the nearest of them.
std::string TabBytes(int from_column, int column);

}  // namespace tv
