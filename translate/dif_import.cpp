// Routine 1, "DIF to TOLVANE": the reader of DIF files and the import that maps the items of the
// first tuple to the items of a sample and appends one sample per tuple.
//
// A DIF file is read line by line, never held whole: a header entry is three lines (keyword, the
// two numbers, a string), a data item two (type and value, then a string). Blanks around the
// numbers and strings are dropped, so the export's own dialect (" 0 , 12.5 ") and that of
// spreadsheet programs ("0,12.5") read alike. A string in double quotes may hold commas and
// quotes; a doubled quote inside it stands for one quote.
#include <cmath>
#include <limits>

#include "foundation/format.h"
#include "foundation/study.h"
#include "translate/dif_import.h"
#include "translate/import_steps.h"
#include "translate/result_screen.h"
#include "translate/transfer_file.h"

namespace tv::translate {

namespace {

std::string_view Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// The place of the first comma, npos when none (the lines are a few characters long).
std::size_t CommaIn(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == ',') return i;
  return std::string_view::npos;
}

// A number of a numbers line; false for one that is beyond a double.
bool NumberOf(std::string_view text, double& value) {
  const std::optional<double> number = TryReadNumber(text);
  if (!number) return false;
  value = *number;
  return std::isfinite(value);
}

}  // namespace

std::string DifString(std::string_view line) {
  std::string text;
  DifString(line, text);
  return text;
}

void DifString(std::string_view line, std::string& text) {
  const std::string_view s = Trim(line);
  if (s.empty() || s[0] != '"') {
    text.assign(Trim(s.substr(0, CommaIn(s))));
    return;
  }
  // The text ends at the last quote of the line (none: at the line end), so a quote inside it
  // may stand alone, as gnumeric writes it, or doubled, as LibreOffice writes it.
  const std::size_t last = s.find_last_of('"');
  const std::string_view inside = last == 0 ? s.substr(1) : s.substr(1, last - 1);
  text.clear();
  for (std::size_t i = 0; i < inside.size(); ++i) {
    text.push_back(inside[i]);
    if (inside[i] == '"' && i + 1 < inside.size() && inside[i + 1] == '"') ++i;
  }
}

DifNumbers ParseDifNumbers(std::string_view line) {
  DifNumbers n;
  ParseDifNumbers(line, n);
  return n;
}

void ParseDifNumbers(std::string_view line, DifNumbers& n) {
  const std::size_t comma = CommaIn(line);
  const std::string_view first = Trim(line.substr(0, comma));
  if (comma == std::string_view::npos) {
    n.valueText.clear();
  } else {
    n.valueText.assign(Trim(line.substr(comma + 1)));
  }
  n.type = -2;
  n.value = 0;
  // The type of a data item is nearly always written 0, 1 or -1: taken at once.
  if (first == "0" || first == "1") {
    n.type = first[0] - '0';
  } else if (first == "-1") {
    n.type = -1;
  } else if (double v = 0; NumberOf(first, v) && std::fabs(v) < 1e6) {
    n.type = static_cast<int>(std::lround(v));
  }
  n.valueOk = NumberOf(n.valueText, n.value);
}

DifReader::Next DifReader::Line(std::string& line) {
  switch (next_(line)) {
    case TransferSource::Next::kRecord:
      return Next::kOk;
    case TransferSource::Next::kTooLong:
      return Next::kTooLong;
    case TransferSource::Next::kEnd:
      break;
  }
  return Next::kEnd;
}

DifReader::Next DifReader::ReadHeader(double& vectors, double& tuples) {
  vectors = 0;
  tuples = 0;
  for (;;) {
    std::string keyword, numbers, text;
    for (std::string* line : {&keyword, &numbers, &text})
      if (const Next n = Line(*line); n != Next::kOk) return n;
    const std::string key = DifString(keyword);
    const DifNumbers values = ParseDifNumbers(numbers);
    const double second = values.valueOk ? values.value : 0;
    if (key == "DATA") return Next::kOk;
    if (key == "VECTORS") vectors = second;
    if (key == "TUPLES") tuples = second;
  }
}

DifReader::Next DifReader::ReadItem(DifItem& item) {
  for (std::string* line : {&numbers_, &text_})
    if (const Next n = Line(*line); n != Next::kOk) return n;
  ParseDifNumbers(numbers_, item.numbers);
  DifString(text_, item.text);
  return Next::kOk;
}

DifReader::Row DifReader::ReadRow(int vectors, std::vector<SourceField>& fields) {
  DifItem& item = item_;
  // A field is written over in place, keeping its text's storage.
  auto set = [](SourceField& f, char type, std::string_view value) {
    f.type = type;
    f.value.assign(value);
    f.quoted = false;
  };
  Next n = ReadItem(item);
  if (n == Next::kEnd) return Row::kEnd;
  if (n == Next::kTooLong) return Row::kTooLong;
  if (item.numbers.type != -1 || item.text != "BOT") return Row::kNoStart;
  if (fields.size() < static_cast<std::size_t>(vectors))
    fields.resize(static_cast<std::size_t>(vectors));
  for (int j = 0; j < vectors; ++j) {
    n = ReadItem(item);
    if (n == Next::kEnd) return Row::kEnd;
    if (n == Next::kTooLong) return Row::kTooLong;
    SourceField& f = fields[static_cast<std::size_t>(j)];
    switch (item.numbers.type) {
      case -1:
        return Row::kEndsEarly;
      case 1:
        set(f, 'T', item.text);
        break;
      case 0:
        // A value of a spreadsheet's error cell (NA, ERROR in place of V) is no number.
        if (item.text != "V") {
          set(f, 'T', item.text);
        } else if (item.numbers.valueOk &&
                   std::fabs(item.numbers.value) <= std::numeric_limits<float>::max()) {
          // The number as the single it is stored as, in the number style (7 digits), the
          // text the reading is taken from: written into the field's own text (from the file's
          // digits where they are the single's shortest).
          set(f, 'N', {});
          AppendSingleNumberText(f.value, static_cast<float>(item.numbers.value),
                                 item.numbers.valueText);
        } else {
          set(f, 'N', item.numbers.valueText);  // refused as out of range when it is mapped
        }
        break;
      default:
        break;  // left as it was
    }
  }
  return Row::kOk;
}

namespace {

// The file opened for the DIF reader.
struct DifFile {
  TransferSource source;
  DifReader reader{[this](std::string& line) { return source.Read(line); }};
};

constexpr const char* kTooLongRefusal = "FIRST RECORD IS TOO LONG.   CANNOT PERFORM TRANSFER.";

// The header and the first tuple into t.fields: a refusal, or "" with transferStatus 6 when the
// first tuple does not start with BOT or ends early.
std::string ReadDifStart(Translate& t, int& transferStatus) {
  std::string refusal;
  Guard(t.traps, kStepReadFirst, [&] {
    refusal.clear();
    transferStatus = kStatusOk;
    DifFile file;
    file.source.Open(t.p.files, t.transferPath);
    double vectors = 0, tuples = 0;
    DifReader::Next n = file.reader.ReadHeader(vectors, tuples);
    if (n == DifReader::Next::kEnd) {
      // No DATA entry before the end: an empty file, or no DIF file at all.
      refusal = kNoFirstRecord;
    } else if (n == DifReader::Next::kTooLong) {
      refusal = kTooLongRefusal;
    } else if (!(vectors >= 1 && vectors <= kMaxSourceFields)) {
      refusal = "THE DIF FILE MUST HAVE 1 TO 100 VECTORS.   CANNOT PERFORM TRANSFER.";
    } else {
      t.fieldCount = static_cast<int>(std::lround(vectors));
      t.fields.assign(static_cast<std::size_t>(t.fieldCount), SourceField{});
      switch (file.reader.ReadRow(t.fieldCount, t.fields)) {
        case DifReader::Row::kEnd:
          refusal = kNoFirstRecord;
          break;
        case DifReader::Row::kTooLong:
          refusal = kTooLongRefusal;
          break;
        case DifReader::Row::kNoStart:
        case DifReader::Row::kEndsEarly:
          transferStatus = kStatusOutOfRange;
          break;
        case DifReader::Row::kOk:
          break;
      }
    }
    file.source.Close();
  });
  return refusal;
}

// The transfer: tuple k = 1 ... the header's count, one sample each, until the first tuple that
// cannot be taken.
TransferResult Transfer(Translate& t) {
  Screen& s = t.p.screen;
  s.Clear();
  s.PrintAt(5, 10, "Please wait while transferring data");
  TransferResult result;
  const SharedState& st = t.st;
  DifFile file;
  double tuples = 0;
  if (!Guard(t.traps, kStepOpenSource, [&] { file.source.Open(t.p.files, t.transferPath); })) {
    result.transferStatus = kStatusSourceGone;
    return result;
  }
  DifReader::Next header = DifReader::Next::kOk;
  Guard(t.traps, kStepReadRecord, [&] {
    double vectors = 0;
    header = file.reader.ReadHeader(vectors, tuples);
  });
  if (header != DifReader::Next::kOk) {
    // The file changed since its first tuple was read.
    result.transferStatus =
        header == DifReader::Next::kTooLong ? kStatusRecordTooLong : kStatusOutOfRange;
    file.source.Close();
    return result;
  }
  SampleAppender samples(t.p.files, StudyAddress::Of(st), st.charCount, t.subgroupSize());
  if (!BeginAppending(t, samples, result)) {
    file.source.Close();
    return result;
  }
  const double last = std::round(tuples);
  CountLine progress("Sample Number ###");
  for (double k = 1; k <= last; ++k) {
    DifReader::Row row = DifReader::Row::kOk;
    Guard(t.traps, kStepReadRecord, [&] { row = file.reader.ReadRow(t.fieldCount, t.fields); });
    if (row == DifReader::Row::kTooLong) {
      result.transferStatus = kStatusRecordTooLong;
      break;
    }
    // A tuple without its start, one that ends early and a file that ends inside a tuple.
    if (row != DifReader::Row::kOk) {
      result.transferStatus = kStatusOutOfRange;
      break;
    }
    if (!AppendFields(t, samples, result)) break;
    ++result.count;
    s.PrintAt(7, 10, progress(static_cast<std::int64_t>(k)));
    t.p.PresentIfChanged();
  }
  file.source.Close();
  return EndAppending(t, samples, std::move(result));
}

}  // namespace

void DifImport(Translate& t) {
  RunImport(
      t,
      [](Translate& t) {
        TransferResult first;
        const std::string refusal = ReadDifStart(t, first.transferStatus);
        return refusal.empty() && first.transferStatus != kStatusOk ? ResultLine(first) : refusal;
      },
      Transfer);
}

}  // namespace tv::translate
