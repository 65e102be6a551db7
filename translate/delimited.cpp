// Routine 5, "ASCII DELIMITED to TOLVANE": the record reader of comma-delimited files and the
// import that maps the fields of the first record to the items of a sample and appends one sample
// per record.
#include "foundation/format.h"
#include "foundation/study.h"
#include "platform/keys.h"
#include "translate/translate.h"

namespace tv::translate {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A quoted field whose opening quote is at line[start]: its text, a doubled quote standing for
// one, up to the quote that is followed (after blanks) by a comma or the line end. Returns the
// position of the comma that ends the field, or npos at the line end. A quote never closed so
// gives the text up to the next comma, as it stands.
std::size_t ReadQuoted(std::string_view line, std::size_t start, std::string& value) {
  value.clear();
  for (std::size_t i = start + 1; i < line.size(); ++i) {
    if (line[i] != '"') {
      value.push_back(line[i]);
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '"') {
      value.push_back('"');
      ++i;
      continue;
    }
    std::size_t after = i + 1;
    while (after < line.size() && IsBlank(line[after])) ++after;
    if (after == line.size()) return std::string_view::npos;
    if (line[after] == ',') return after;
    value.push_back('"');
  }
  const std::size_t comma = line.find(',', start + 1);
  value.assign(line.substr(start + 1, comma == std::string_view::npos ? std::string_view::npos
                                                                       : comma - start - 1));
  return comma;
}

// The fields of a line split at a separator outside double quotes.
int FieldsAt(std::string_view line, char separator) {
  int fields = 1;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    else if (c == separator && !quoted) ++fields;
  }
  return fields;
}

}  // namespace

bool IsNumberText(std::string_view text) {
  const std::string_view s = TrimBlanks(text);
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  bool digits = false;
  while (i < n && IsDigit(s[i])) ++i, digits = true;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && IsDigit(s[i])) ++i, digits = true;
  }
  if (!digits) return false;
  if (i < n && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    bool exponent = false;
    while (i < n && IsDigit(s[i])) ++i, exponent = true;
    if (!exponent) return false;
  }
  return i == n;
}

bool ParseDelimitedRecord(std::string_view line, std::vector<SourceField>& fields) {
  fields.clear();
  std::size_t pos = 0;
  for (;;) {
    if (fields.size() == static_cast<std::size_t>(kMaxSourceFields)) return false;
    SourceField field;
    std::size_t end;
    std::size_t first = pos;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first < line.size() && line[first] == '"') {
      field.quoted = true;
      end = ReadQuoted(line, first, field.value);
    } else {
      end = line.find(',', pos);
      field.value.assign(TrimBlanks(line.substr(
          pos, end == std::string_view::npos ? std::string_view::npos : end - pos)));
    }
    field.type = IsNumberText(field.value) ? 'N' : 'T';
    fields.push_back(std::move(field));
    if (end == std::string_view::npos) return true;
    pos = end + 1;
  }
}

char OtherSeparator(std::string_view line) {
  const int commas = FieldsAt(line, ',');
  for (char separator : {';', '\t'})
    if (FieldsAt(line, separator) > commas) return separator;
  return '\0';
}

StudyFacts StudyFactsOf(Translate& t, int step) {
  StudyFacts facts;
  Guard(t.traps, step, [&] {
    facts = Study(t.p.files, StudyAddress::Of(t.st)).Facts(t.st.charCount);
  });
  return facts;
}

std::string SampleRefusalText(SampleRefusal refusal) {
  switch (refusal) {
    case SampleRefusal::kNone:
      break;
    case SampleRefusal::kNoHeader:
      return "THE STUDY HAS NO HEADER RECORD.   CANNOT PERFORM TRANSFER.";
    case SampleRefusal::kNoStudyRecord:
      return "THE STUDY HAS NO STUDY RECORD.   CANNOT PERFORM TRANSFER.";
    case SampleRefusal::kDeleted:
      return "THE STUDY IS DELETED.   CANNOT PERFORM TRANSFER.";
    case SampleRefusal::kFull:
      return "THE STUDY HOLDS 32767 SAMPLES.   CANNOT PERFORM TRANSFER.";
  }
  return "";
}

std::string SampleFileRefusal(Translate& t) {
  return SampleRefusalText(StudyFactsOf(t, kStepSampleFile).refusal);
}

bool AppendFields(Translate& t, SampleAppender& samples) {
  SampleRecord sample;
  if (!BuildRecord(t, sample)) return false;
  // The appender queues the sample and writes whole pieces; a write that failed leaves the
  // records it did not write queued, so a retry writes them (and never queues the sample twice).
  bool queued = false;
  bool room = true;
  t.stepError = 0;
  const bool done = Guard(t.traps, kStepAppend, [&] {
    if (queued) {
      samples.Flush();
      return;
    }
    queued = true;
    room = samples.Append(sample);
  });
  if (!done) {
    // The disk is full: what reached the file is whole samples, the transfer stops.
    t.transferStatus = kStatusDiskFull;
    return false;
  }
  if (!room) {
    t.transferStatus = kStatusStudyFull;
    return false;
  }
  return true;
}

bool BeginAppending(Translate& t, SampleAppender& samples) {
  t.stepError = 0;
  SampleRefusal refusal = SampleRefusal::kNone;
  if (!Guard(t.traps, kStepOpenTransfer, [&] { refusal = samples.Begin(false); })) {
    t.transferStatus = t.stepError == err::kLockingUnavailable ? kStatusNoLocking : kStatusStudyLocked;
    return false;
  }
  if (refusal != SampleRefusal::kNone) {
    // Another program changed the study since it was looked at.
    t.transferStatus = kStatusStudyRefused;
    t.studyRefusal = SampleRefusalText(refusal);
    return false;
  }
  return true;
}

int EndAppending(Translate& t, SampleAppender& samples, int count) {
  if (t.transferStatus == kStatusDiskFull) return static_cast<int>(samples.appended());
  // Once per transfer, before the result is shown: the samples are on the disk.
  t.stepError = 0;
  const bool synced = Guard(t.traps, kStepSyncTransfer, [&] {
    samples.Sync();
    samples.End();
  });
  if (!synced) {
    t.transferStatus = kStatusDiskFull;
    return static_cast<int>(samples.appended());
  }
  return count;
}

void RunImport(Translate& t, const std::function<std::string(Translate&)>& readStart,
               const std::function<int(Translate&)>& transfer,
               const std::function<void(Translate&)>& choose, const char* resultPrompt) {
  for (;;) {
    if (!FileNameScreen(t)) return;
    t.headerLine = false;
    std::string refusal = ProfileRefusal(t);
    if (!refusal.empty()) {
      RefusalScreen(t, refusal);
      return;
    }
    CharFormats(t);
    refusal = SampleFileRefusal(t);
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

std::string ReadFirstLine(Translate& t, std::string& line, std::string* second) {
  TransferSource::Next next = TransferSource::Next::kEnd;
  Guard(t.traps, kStepReadFirst, [&] {
    TransferSource source;
    source.Open(t.p.files, t.transferPath);
    next = source.Read(line);
    if (second != nullptr) {
      second->clear();
      if (next == TransferSource::Next::kRecord &&
          source.Read(*second) != TransferSource::Next::kRecord)
        second->clear();
    }
    source.Close();
  });
  // An empty file, or one of blanks only, has no first record to show.
  if (next == TransferSource::Next::kEnd) return kNoFirstRecord;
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
  t.stepError = 0;
  if (!Guard(t.traps, kStepOpenSource, [&] { source.Open(t.p.files, t.transferPath); })) {
    t.transferStatus = kStatusSourceGone;
    return 0;
  }
  // The study is locked from here to the end of the transfer (never across a key wait).
  SampleAppender samples(t.p.files, StudyAddress::Of(st), st.charCount, t.subgroupSize());
  if (!BeginAppending(t, samples)) {
    source.Close();
    return 0;
  }
  // A line of column names is not a sample.
  bool skip = t.headerLine;
  int count = 0;
  const CountLine line_of_count(progress);
  for (;;) {
    std::string line;
    TransferSource::Next next = TransferSource::Next::kEnd;
    Guard(t.traps, kStepReadRecord, [&] { next = source.Read(line); });
    if (next == TransferSource::Next::kEnd) break;
    if (next == TransferSource::Next::kTooLong) {
      t.transferStatus = kStatusRecordTooLong;
      break;
    }
    if (skip) {
      skip = false;
      continue;
    }
    if (!toFields(t, line) || !AppendFields(t, samples)) break;
    ++count;
    s.PrintAt(7, 10, line_of_count(count));
    t.p.PresentIfChanged();
  }
  source.Close();
  return EndAppending(t, samples, count);
}

namespace {

bool AnyNumber(const std::vector<SourceField>& fields) {
  for (const SourceField& f : fields)
    if (f.type == 'N') return true;
  return false;
}

// Reads the first record into t.fields. A first line in which no field is a number, followed by
// one in which a field is, holds the names of the columns: the fields are then the second
// line's, and the transfer starts after the first.
std::string ReadFirstRecord(Translate& t) {
  std::string line, second;
  if (std::string refusal = ReadFirstLine(t, line, &second); !refusal.empty()) return refusal;
  if (const char separator = OtherSeparator(line); separator != '\0')
    return separator == ';' ? "FIELDS ARE SEPARATED BY SEMICOLONS.   CANNOT PERFORM TRANSFER."
                            : "FIELDS ARE SEPARATED BY TABS.   CANNOT PERFORM TRANSFER.";
  if (!ParseDelimitedRecord(line, t.fields))
    return "FIRST RECORD HAS MORE THAN 100 FIELDS.   CANNOT PERFORM TRANSFER.";
  if (!AnyNumber(t.fields) && !second.empty()) {
    std::vector<SourceField> data;
    if (ParseDelimitedRecord(second, data) && AnyNumber(data)) {
      t.fields = std::move(data);
      t.headerLine = true;
    }
  }
  t.fieldCount = static_cast<int>(t.fields.size());
  return "";
}

// A record into the fields: one with more fields than the first cannot be taken (a number with a
// thousands separator, an unquoted comma in a text, would shift every field after it); one with
// fewer has its missing fields empty.
bool RecordFields(Translate& t, std::string_view line) {
  if (!ParseDelimitedRecord(line, t.fields)) {
    t.transferStatus = kStatusTooManyFields;
    return false;
  }
  if (static_cast<int>(t.fields.size()) > t.fieldCount) {
    t.transferStatus = kStatusMoreFields;
    return false;
  }
  t.fields.resize(static_cast<std::size_t>(t.fieldCount), SourceField{'T', "", false});
  return true;
}

// The transfer: every record of the file, from the first, one sample each, until the end of the
// file or the first record that cannot be taken. Returns the samples appended.
int Transfer(Translate& t) { return TransferLines(t, RecordFields, "SAMPLE ###"); }

}  // namespace

void AsciiDelimitedImport(Translate& t) { RunImport(t, ReadFirstRecord, Transfer); }

}  // namespace tv::translate
