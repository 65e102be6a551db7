// Routine 4, "TOLVANE to ASCII FIXED LENGTH": the FILE STRUCTURE screen, which shows (and prints)
// where each item of a sample stands in a line, and the samples firstSampleNo to lastSampleNo
// written as lines of one length, one sample each, every reading through its characteristic's
// display format.
#include <algorithm>

#include "foundation/format.h"
#include "foundation/getinp.h"
#include "foundation/study.h"
#include "platform/keys.h"
#include "translate/dif_export.h"
#include "translate/export_file.h"
#include "translate/fixed_export.h"
#include "translate/menu.h"
#include "translate/result_screen.h"
#include "translate/study_checks.h"

namespace tv::translate {

int FixedLineLength(const std::vector<std::string>& formatOf, int charCount, int n) {
  int widths = 0;
  for (int c = 1; c <= charCount; ++c) widths += static_cast<int>(formatOf[c].size());
  return n * widths + charCount + 35;
}

int BuildFixedLine(const SampleRecord& sample, const std::vector<std::string>& formatOf,
                   int charCount, int n, std::string& line) {
  line = PadRight(sample.sampleDate, 10) + PadRight(sample.sampleTime, 5) +
         PadRight(sample.sampleComment, 20);
  for (int c = 1; c <= charCount; ++c) {
    const CharBlock block = static_cast<std::size_t>(c) <= sample.blocks.size()
                                ? sample.blocks[static_cast<std::size_t>(c) - 1]
                                : CharBlock::Skipped();
    line += block.charFlag;
    const std::string& format = formatOf[static_cast<std::size_t>(c)];
    for (int j = 0; j < n; ++j) {
      // A value too wide for its places comes out with the overflow mark and longer than the
      // template; it would shift every item after it.
      const std::string value =
          FormatUsing(format, {static_cast<double>(block.reading[static_cast<std::size_t>(j)])});
      if (value.size() != format.size() || value.find('%') != std::string::npos) return c;
      line += value;
    }
  }
  return 0;
}

namespace {

// The characteristics a sample record holds.
int CharCount(const Translate& t) { return std::clamp<int>(t.st.charCount, 0, kMaxCharCount); }

// The left window: the description of a line, item by item, and its length.
void DrawStructure(Translate& t) {
  Screen& s = t.p.screen;
  s.PrintAt(3, 2, "DESCRIPTION");
  s.PrintAt(3, 18, "FORMAT");
  s.PrintAt(3, 28, "OCCURENCE");
  s.PrintAt(4, 2, std::string(45, '-'));
  s.PrintAt(5, 2, "DATE");
  s.PrintAt(5, 18, "C,10");
  s.PrintAt(6, 2, "TIME");
  s.PrintAt(6, 18, "C,5");
  s.PrintAt(7, 2, "COMMENT");
  s.PrintAt(7, 18, "C,20");
  s.PrintAt(8, 2, "DELETE FLAG");
  s.PrintAt(8, 18, "C,1");
  s.PrintAt(8, 28, "BEFORE EACH CHAR.");
  const int charCount = CharCount(t);
  const double n = t.subgroupSize();
  for (int c = 1; c <= charCount; ++c) {
    const double width = static_cast<double>(t.formatOf[static_cast<std::size_t>(c)].size());
    s.PrintAt(8 + c, 2,
              FormatUsing("# READINGS      N_,#_,#     FOR CHAR ##",
                          {n, width, static_cast<double>(t.decimalsOf[static_cast<std::size_t>(c)]),
                           static_cast<double>(c)}));
  }
  const int total = FixedLineLength(t.formatOf, charCount, t.subgroupSize());
  s.PrintAt(9 + charCount, 2, "** Total **  ");
  s.PrintAt(9 + charCount, 18, NumberStyle(static_cast<double>(total + 1)));
  s.PrintAt(23, 2, "ASCII FILE: ");
  s.PrintAt(24, 10, t.transferFile);
}

// The screen goes to the printer as its text, on a Hercules display too, then a form feed ends
// the page. The hard copy is taken of the screen as it stands before any error line, so a retry
// prints the same page.
void PrintStructure(Translate& t) {
  Screen text;
  for (int row = 1; row <= Screen::kRows; ++row) text.PrintAt(row, 1, t.p.screen.RowBytes(row));
  Guard(t.traps, kStepPrintStructure, [&] { t.p.printer->PrintScreen(text); });
  Guard(t.traps, kStepFormFeed, [&] { t.p.printer->Write("\x0c"); });
}

// The FILE STRUCTURE screen: true once F1 asks for the file, false after F2.
bool FileStructureScreen(Translate& t) {
  Banner(t, "FILE STRUCTURE");
  StudyPanel(t, true);
  DrawStructure(t);
  Screen& s = t.p.screen;
  for (;;) {
    s.PrintAt(13, 49, "<F1> CREATE FILE");
    s.PrintAt(14, 49, "<F2> EXIT");
    s.PrintAt(15, 49, "<P> PRINT ON PAPER");
    s.PrintAt(17, 49, "ENTER SELECTION:");
    std::string text;
    const int exitKey = GetField(t, 17, 67, text, 1, kTextField, CodeLetters({key::kF1, key::kF2}));
    if (exitKey == code_letter::kF1 || exitKey == code_letter::kF2) {
      ClearWindow(t.kit);
      return exitKey == code_letter::kF1;
    }
    if (text == "P") {
      ClearWindow(t.kit);
      PrintStructure(t);
    }
  }
}

// The records of the range, read under one shared lock that is let go before anything is written.
std::vector<std::string> ReadRange(Translate& t) {
  return Study(t.p.files, StudyAddress::Of(t.st))
      .ReadSampleRecords(t.st.charCount, t.st.firstSampleNo, t.st.lastSampleNo);
}

SampleRecord Decode(const Translate& t, const std::string& record) {
  return DecodeSampleRecord(record, LayoutOf(t.st.studyType), SampleCharCount(t.st.charCount));
}

// The lines of an export are kept from the check to the writing up to this size; a longer export
// builds them again as it writes, so its memory stays bounded.
constexpr std::size_t kKeptLines = 8 << 20;

// Every sample of the range read and its line built before the file is touched: the refusal of
// the first reading that does not fit its template, "" when every line fits. The lines are kept
// in `lines` (ended by CR LF) when they fit in kKeptLines; otherwise `lines` is left empty.
std::string FitRefusal(Translate& t, std::string& lines) {
  const SharedState& st = t.st;
  std::string refusal;
  Guard(t.traps, kStepCheckFixed, [&] {
    refusal.clear();
    lines.clear();
    bool keep = true;
    const std::vector<std::string> records = ReadRange(t);
    std::string line;
    for (std::size_t i = 0; i < records.size() && refusal.empty(); ++i) {
      const int c =
          BuildFixedLine(Decode(t, records[i]), t.formatOf, CharCount(t), t.subgroupSize(), line);
      if (c != 0)
        refusal = FormatUsing(
            "SAMPLE #####, CHAR. ##: READING TOO WIDE.   CANNOT PERFORM TRANSFER.",
            {static_cast<double>(st.firstSampleNo + static_cast<int>(i)), static_cast<double>(c)});
      if (keep) {
        lines += line;
        lines += "\r\n";
        keep = lines.size() <= kKeptLines;
        if (!keep) std::string().swap(lines);
      }
    }
  });
  if (!refusal.empty()) lines.clear();
  return refusal;
}

// The file written whole under a temporary name and then put in place of the named one: one line
// per sample, each of the same length and ended by CR LF, written in pieces. `lines` holds the
// lines already built (empty: they are built here). A retry after a failed write starts again.
void WriteFixedFile(Translate& t, const std::string& lines) {
  const bool written = Guard(t.traps, kStepWriteFixed, [&] {
    ExportFile out(t);
    if (!lines.empty()) {
      for (std::size_t at = 0; at < lines.size(); at += kExportPiece) {
        out.Write(std::string_view(lines).substr(at, kExportPiece));
        t.p.PresentIfChanged();
      }
    } else {
      const std::vector<std::string> records = ReadRange(t);
      std::string line, piece;
      for (std::size_t i = 0; i < records.size(); ++i) {
        BuildFixedLine(Decode(t, records[i]), t.formatOf, CharCount(t), t.subgroupSize(), line);
        piece += line;
        piece += "\r\n";
        if (piece.size() >= kExportPiece || i + 1 == records.size()) {
          out.Write(piece);
          piece.clear();
          t.p.PresentIfChanged();
        }
      }
    }
    out.Publish();
  });
  if (!written) RefusalScreen(t, kDiskFullRefusal);
}

}  // namespace

void FixedExport(Translate& t) {
  for (;;) {
    if (!FileNameScreen(t)) return;
    std::string refusal = ProfileRefusal(t);
    if (!refusal.empty()) {
      RefusalScreen(t, refusal);
      return;
    }
    CharFormats(t);
    refusal = ExportRangeRefusal(t);
    std::string lines;
    if (refusal.empty()) {
      if (!FileStructureScreen(t)) continue;
      refusal = FitRefusal(t, lines);
    }
    if (!refusal.empty()) {
      RefusalScreen(t, refusal);
      return;
    }
    WriteFixedFile(t, lines);
    return;
  }
}

}  // namespace tv::translate
