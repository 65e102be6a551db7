// Routine 2, "TOLVANE to DIF": the samples firstSampleNo to lastSampleNo of the current study as a
// DIF table, one tuple per sample and one vector per item of a sample, for spreadsheet programs.
// The check of the export range serves every export.
#include <algorithm>

#include "foundation/format.h"
#include "foundation/study.h"
#include "translate/dif_export.h"
#include "translate/export_file.h"
#include "translate/import_steps.h"
#include "translate/menu.h"
#include "translate/result_screen.h"
#include "translate/study_checks.h"

namespace tv::translate {

std::string ExportRangeRefusal(Translate& t) {
  const SharedState& st = t.st;
  const std::int64_t samples = StudyFactsOf(t, kStepExportRange).samples;
  const int first = st.firstSampleNo;
  const int last = st.lastSampleNo;
  if (first < 1 || first > last || last > samples)
    return FormatUsing("NO SAMPLES ##### TO ##### IN THE STUDY.   CANNOT PERFORM TRANSFER.",
                       {static_cast<double>(first), static_cast<double>(last)});
  return "";
}

namespace {

// The indicator line of a data item: its type and its value as printed numbers.
std::string Indicator(int type, float value = 0) {
  return NumberStyle(static_cast<double>(type)) + "," + NumberStyle(value);
}

}  // namespace

void WriteDifSample(std::string& out, const SampleRecord& sample, bool capability, int charCount,
                    int subgroupSize) {
  auto item = [&out](const std::string& indicator, const std::string& value) {
    out += indicator;
    out += "\r\n";
    out += value;
    out += "\r\n";
  };
  item(Indicator(-1), "BOT");
  if (!capability) {
    // The stored text as it stands between quotes: gnumeric takes a text up to the last quote of
    // its line, so a quote inside it is written once (doubled, it would show doubled there).
    for (const std::string* text : {&sample.sampleDate, &sample.sampleTime, &sample.sampleComment})
      item(Indicator(1), "\"" + *text + "\"");
  }
  for (int c = 0; c < charCount; ++c) {
    const CharBlock& block = sample.blocks[static_cast<std::size_t>(c)];
    item(Indicator(1), std::string(1, block.charFlag));
    for (int j = 0; j < subgroupSize; ++j)
      item(Indicator(0, block.reading[static_cast<std::size_t>(j)]), "V");
  }
}

void DifExport(Translate& t) {
  if (!FileNameScreen(t)) return;
  std::string refusal = ProfileRefusal(t);
  if (!refusal.empty()) {
    RefusalScreen(t, refusal);
    return;
  }
  CharFormats(t);
  refusal = ExportRangeRefusal(t);
  if (!refusal.empty()) {
    RefusalScreen(t, refusal);
    return;
  }
  Banner(t, "TOLVANE TO LOTUS");
  StudyPanel(t);
  Screen& s = t.p.screen;
  s.PrintAt(15, 55, " ** PLEASE WAIT ** ");
  s.PrintAt(16, 55, "COPYING TOLVANE DATA");
  s.PrintAt(17, 55, "    TO DIF FILE    ");
  const SharedState& st = t.st;
  const int first = st.firstSampleNo;
  const SampleLayout layout = LayoutOf(st.studyType);
  const int recordChars = SampleCharCount(st.charCount);
  const int charCount = std::min<int>(st.charCount, kMaxCharCount);
  const int n = t.subgroupSize();
  const int vectors = t.capability() ? 2 * charCount : (n + 1) * charCount + 3;
  CountLine progress("TRANSFERING SAMPLE NO. ###");
  // A retry after a failed write starts the file afresh.
  const bool written = Guard(t.traps, kStepWriteDif, [&] {
    // The samples are read under one shared lock, which is let go before the file is written.
    const std::vector<std::string> records =
        Study(t.p.files, StudyAddress::Of(st))
            .ReadSampleRecords(st.charCount, first, st.lastSampleNo);
    const int count = static_cast<int>(records.size());
    ExportFile out(t);
    s.PrintAt(7, 5, WithCount("### SAMPLES TO TRANSFER", count));
    const std::string empty = "\"\"";
    std::string text;
    for (const std::string& line :
         {std::string("TABLE"), std::string("0,1"), empty, std::string("TUPLES"),
          "0," + NumberStyle(static_cast<double>(count)), empty, std::string("VECTORS"),
          "0," + NumberStyle(static_cast<double>(vectors)), empty, std::string("DATA"),
          std::string("0,0"), empty})
      text += line + "\r\n";
    // The tuples go to the file in pieces of about 64 KiB rather than line by line: one write
    // per line made the export of a large study spend most of its time in the system.
    for (int k = 1; k <= count; ++k) {
      s.PrintAt(9, 5, progress(k));
      t.p.PresentIfChanged();
      const SampleRecord sample =
          DecodeSampleRecord(records[static_cast<std::size_t>(k) - 1], layout, recordChars);
      WriteDifSample(text, sample, t.capability(), charCount, n);
      if (text.size() >= kExportPiece) {
        out.Write(text);
        text.clear();
      }
    }
    text += Indicator(-1) + "\r\nEOD\r\n";
    out.Write(text);
    out.Publish();
  });
  if (!written) RefusalScreen(t, kDiskFullRefusal);
}

}  // namespace tv::translate
