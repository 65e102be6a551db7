// A print job as a document a user can keep: the pieces the printer was sent between two form
// feeds, laid out as the printer puts them on paper, written as a PDF through cairo.
//
// The sheet holds 66 lines of 80 columns (a printer page at six lines and ten characters to the
// inch), scaled onto the paper with a margin of half an inch; the characters are set in the
// system's monospaced font, DejaVu Sans Mono, read from its file (fontconfig's "monospace" only
// where the file is missing), the PC character set shown as its Unicode equivalents. A screen hard
// copy takes the full width of the 80 columns and the height of a 4:3 display below the line
// where it was printed, the lit pixels of the screen printed in black on white. When it does not
// fit in what is left of a sheet it starts the next one. The stream goes on at column 1 of the
// line below the picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/publish.h"

namespace tv {

/// One piece of a print job.
struct PrintJobPiece {
  enum class Kind { kText, kHardCopy };
  Kind kind = Kind::kText;
  std::string bytes;  ///< kText: bytes of the printer stream; kHardCopy: the screen as a PNG
};

/// A paper size, portrait, in PDF points (1/72 inch).
struct PaperSize {
  std::string_view name;
  double width_pt = 0;
  double height_pt = 0;
};

/// The paper of the setting "paper": "a4" or "letter" in either case; A4 for anything else.
const PaperSize& PaperByName(std::string_view name);

/// The lines of a sheet.
inline constexpr int kPrintLinesPerSheet = 66;

/// Whether the pieces put anything on paper: a character other than a blank, or a hard copy.
bool PrintsAnything(const std::vector<PrintJobPiece>& pieces);

/// Writes the pieces as one PDF document into a publication. Raises SystemError(kDeviceFault)
/// when a hard copy is not a readable PNG or any write of the document failed: the writer's own
/// error is read after the document is finished, whatever cairo reports of the surface, so a
/// document that lost a single write is never taken as complete.
void WritePrintJobPdf(const std::vector<PrintJobPiece>& pieces, const PaperSize& paper,
                      Publication& out);

}  // namespace tv

namespace tv {

/// The file of a print job still open: the line "PRINT JOB 1", then one record per piece, each
/// its kind letter ("T" characters, "H" a hard copy), the length of its bytes in decimal, ":",
/// the bytes and a line feed. Records are only ever appended.
inline constexpr std::string_view kPrintJobHeader = "PRINT JOB 1\n";

/// A job file's record for a piece.
std::string PrintJobRecord(const PrintJobPiece& piece);

/// What a job file holds.
struct ParsedPrintJob {
  std::vector<PrintJobPiece> pieces;
  std::size_t whole_bytes = 0;  ///< the bytes that hold the header and whole records
  bool damaged = false;         ///< not a job file, or a record that cannot be read
};

/// Reads a job file's content. A last record cut short (a write that did not end) is left out
/// and not counted in whole_bytes; anything else that does not follow the layout is damaged.
ParsedPrintJob ParsePrintJob(std::string_view content);

}  // namespace tv
