// Routine 5, "ASCII DELIMITED to TOLVANE": the record reader of comma-delimited files, and the
// first record and the records of a transfer read into the fields for the steps every import
// shares (import_steps.cpp).
#include "translate/delimited.h"
#include "foundation/format.h"
#include "foundation/study.h"
#include "platform/keys.h"
#include "translate/import_steps.h"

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
  value.assign(line.substr(
      start + 1, comma == std::string_view::npos ? std::string_view::npos : comma - start - 1));
  return comma;
}

// The fields of a line split at a separator outside double quotes.
int FieldsAt(std::string_view line, char separator) {
  int fields = 1;
  bool quoted = false;
  for (char c : line) {
    if (c == '"')
      quoted = !quoted;
    else if (c == separator && !quoted)
      ++fields;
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
  // The fields of the record before are written over in place, so that their texts keep their
  // storage from record to record.
  std::size_t used = 0;
  auto done = [&](bool whole) {
    fields.resize(used);
    return whole;
  };
  std::size_t pos = 0;
  for (;;) {
    if (used == static_cast<std::size_t>(kMaxSourceFields)) return done(false);
    if (used == fields.size()) fields.emplace_back();
    SourceField& field = fields[used++];
    field.quoted = false;
    std::size_t end;
    std::size_t first = pos;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first < line.size() && line[first] == '"') {
      field.quoted = true;
      end = ReadQuoted(line, first, field.value);
    } else {
      end = line.find(',', pos);
      field.value.assign(TrimBlanks(
          line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos)));
    }
    field.type = IsNumberText(field.value) ? 'N' : 'T';
    if (end == std::string_view::npos) return done(true);
    pos = end + 1;
  }
}

char OtherSeparator(std::string_view line) {
  const int commas = FieldsAt(line, ',');
  for (char separator : {';', '\t'})
    if (FieldsAt(line, separator) > commas) return separator;
  return '\0';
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
int RecordFields(Translate& t, std::string_view line) {
  if (!ParseDelimitedRecord(line, t.fields)) return kStatusTooManyFields;
  if (static_cast<int>(t.fields.size()) > t.fieldCount) return kStatusMoreFields;
  t.fields.resize(static_cast<std::size_t>(t.fieldCount), SourceField{'T', "", false});
  return kStatusOk;
}

// The transfer: every record of the file, from the first, one sample each, until the end of the
// file or the first record that cannot be taken.
TransferResult Transfer(Translate& t) { return TransferLines(t, RecordFields, "SAMPLE ###"); }

}  // namespace

void AsciiDelimitedImport(Translate& t) { RunImport(t, ReadFirstRecord, Transfer); }

}  // namespace tv::translate
