// Routine 5, "ASCII DELIMITED to TOLVANE": the record reader of comma-delimited files and the
// import that maps the fields of the first record to the items of a sample and appends one sample
// per record.
#include "foundation/format.h"
#include "platform/keys.h"
#include "translate/translate.h"

namespace tv::translate {

namespace {

// A text field starting at line[start] (the opening quote). Returns the position of the comma
// that ends the field, or npos at the line end.
std::size_t ReadText(std::string_view line, std::size_t start, std::string& value) {
  value.clear();
  for (std::size_t i = start + 1; i < line.size(); ++i) {
    if (line[i] != '"') {
      value.push_back(line[i]);
      continue;
    }
    if (i + 1 == line.size()) return std::string_view::npos;
    if (line[i + 1] == ',') return i + 1;
    if (line[i + 1] == '"') {
      value.push_back('"');
      ++i;
      continue;
    }
    value.push_back('"');
  }
  // No closing quote on the line: the text runs to the next comma, as it stands.
  const std::size_t comma = line.find(',', start + 1);
  value.assign(line.substr(start + 1, comma == std::string_view::npos ? std::string_view::npos
                                                                       : comma - start - 1));
  return comma;
}

}  // namespace

bool ParseDelimitedRecord(std::string_view line, std::vector<SourceField>& fields) {
  fields.clear();
  std::size_t pos = 0;
  for (;;) {
    if (fields.size() == static_cast<std::size_t>(kMaxSourceFields)) return false;
    SourceField field;
    std::size_t end;
    if (pos < line.size() && line[pos] == '"') {
      field.type = 'T';
      end = ReadText(line, pos, field.value);
    } else {
      field.type = 'N';
      end = line.find(',', pos);
      field.value.assign(line.substr(pos, end == std::string_view::npos ? std::string_view::npos
                                                                        : end - pos));
    }
    fields.push_back(std::move(field));
    if (end == std::string_view::npos) return true;
    pos = end + 1;
  }
}

std::int64_t StudyRecordCount(Translate& t, int step) {
  const SharedState& st = t.st;
  const std::string name =
      SampleFileName(st.DataPath, st.studyType, st.volumeLetter, st.productNo, st.studyNo);
  std::int64_t records = 0;
  Guard(t.traps, step, [&] {
    records = 0;
    if (!t.p.files.Exists(name)) return;
    SampleFile file = SampleFile::Open(t.p.files, st.DataPath, st.studyType, st.volumeLetter,
                                       st.productNo, st.studyNo, st.charCount);
    records = file.RecordCount();
    file.Close();
  });
  return records;
}

std::string SampleFileRefusal(Translate& t) {
  const std::int64_t records = StudyRecordCount(t, kStepSampleFile);
  if (records < 1) return "THE STUDY HAS NO HEADER RECORD.   CANNOT PERFORM TRANSFER.";
  if (t.capability() && records < 2)
    return "THE STUDY HAS NO STUDY RECORD.   CANNOT PERFORM TRANSFER.";
  if (records - (t.capability() ? 2 : 1) >= kMaxSamples)
    return "THE STUDY HOLDS 32767 SAMPLES.   CANNOT PERFORM TRANSFER.";
  return "";
}

bool AppendFields(Translate& t, SampleFile& samples) {
  SampleRecord sample;
  if (!BuildRecord(t, sample)) return false;
  bool full = false;
  Guard(t.traps, kStepAppend, [&] { full = samples.Full(); });
  if (full) {
    t.transferStatus = kStatusStudyFull;
    return false;
  }
  Guard(t.traps, kStepAppend, [&] { samples.AppendSample(sample, t.subgroupSize()); });
  return true;
}

void RunImport(Translate& t, const std::function<std::string(Translate&)>& readStart,
               const std::function<int(Translate&)>& transfer,
               const std::function<void(Translate&)>& choose, const char* resultPrompt) {
  for (;;) {
    if (!FileNameScreen(t)) return;
    CharFormats(t);
    std::string refusal = SampleFileRefusal(t);
    if (refusal.empty()) refusal = readStart(t);
    if (!refusal.empty()) {
      RefusalScreen(t, refusal);
      return;
    }
    choose(t);
    if (t.exitKey == code_letter::kF2) continue;
    const int count = transfer(t);
    ResultScreen(t, count, resultPrompt);
    return;
  }
}

std::string ReadFirstLine(Translate& t, std::string& line) {
  TransferSource::Next next = TransferSource::Next::kEnd;
  Guard(t.traps, kStepReadFirst, [&] {
    TransferSource source;
    source.Open(t.p.files, t.transferFile);
    next = source.Read(line);
    source.Close();
    if (next == TransferSource::Next::kEnd)
      throw SystemError(err::kInputPastEnd, ErrorText(err::kInputPastEnd));
  });
  if (next == TransferSource::Next::kTooLong)
    return "FIRST RECORD IS TOO LONG.   CANNOT PERFORM TRANSFER.";
  return "";
}

int TransferLines(Translate& t, const std::function<bool(Translate&, std::string_view)>& toFields,
                  const char* progress) {
  Screen& s = t.p.screen;
  s.Clear();
  s.PrintAt(5, 10, "Please wait while transferring data");
  t.transferStatus = kStatusOk;
  const SharedState& st = t.st;
  TransferSource source;
  SampleFile samples;
  Guard(t.traps, kStepOpenTransfer, [&] {
    source.Open(t.p.files, t.transferFile);
    samples = SampleFile::Open(t.p.files, st.DataPath, st.studyType, st.volumeLetter,
                               st.productNo, st.studyNo, st.charCount, FileMode::kReadWrite);
  });
  int count = 0;
  for (;;) {
    std::string line;
    TransferSource::Next next = TransferSource::Next::kEnd;
    Guard(t.traps, kStepReadRecord, [&] { next = source.Read(line); });
    if (next == TransferSource::Next::kEnd) break;
    if (next == TransferSource::Next::kTooLong) {
      t.transferStatus = kStatusRecordTooLong;
      break;
    }
    if (!toFields(t, line) || !AppendFields(t, samples)) break;
    ++count;
    s.PrintAt(7, 10, FormatUsing(progress, {static_cast<double>(count)}));
  }
  source.Close();
  samples.Close();
  return count;
}

namespace {

// Reads the first record into t.fields; an empty file is a read past its end.
std::string ReadFirstRecord(Translate& t) {
  std::string line;
  if (std::string refusal = ReadFirstLine(t, line); !refusal.empty()) return refusal;
  if (!ParseDelimitedRecord(line, t.fields))
    return "FIRST RECORD HAS MORE THAN 100 FIELDS.   CANNOT PERFORM TRANSFER.";
  t.fieldCount = static_cast<int>(t.fields.size());
  return "";
}

// A record into the fields; one of more than 100 fields cannot be taken.
bool RecordFields(Translate& t, std::string_view line) {
  if (ParseDelimitedRecord(line, t.fields)) return true;
  t.transferStatus = kStatusTooManyFields;
  return false;
}

// The transfer: every record of the file, from the first, one sample each, until the end of the
// file or the first record that cannot be taken. Returns the samples appended.
int Transfer(Translate& t) { return TransferLines(t, RecordFields, "SAMPLE ###"); }

}  // namespace

void AsciiDelimitedImport(Translate& t) { RunImport(t, ReadFirstRecord, Transfer); }

}  // namespace tv::translate
