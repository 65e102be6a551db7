// Fuzz target for TRANSLATE's delimited record reader (ParseDelimitedRecord). Besides the absence
// of crashes and sanitizer findings it checks, for every input line: at most 100 fields, at least
// one; a numeric field holds no comma and does not start with a quote; a line without quotes is
// its fields joined by commas, each field its piece of the line without leading and trailing
// blanks and tabs; and the fields written back the way spreadsheet programs write
// them (every text quoted, its quotes doubled; a number bare unless it keeps blanks of a quoted
// field) read back as the same fields.
// max_len: 4096
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "translate/delimited.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Encode(const std::vector<tv::translate::SourceField>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    // A number is written bare unless blanks around it would be lost (a quoted number keeps them
    // and is still a number).
    const std::string& v = fields[i].value;
    const bool padded = !v.empty() && (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' ||
                                       v.back() == '\t');
    if (fields[i].type == 'N' && !padded) {
      line += v;
      continue;
    }
    line += '"';
    for (char c : fields[i].value) line += c == '"' ? std::string("\"\"") : std::string(1, c);
    line += '"';
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  // A record is one line: the reader of translation files never hands over a line end.
  const std::size_t end = line.find_first_of("\r\n");
  if (end != std::string_view::npos) line = line.substr(0, end);

  std::vector<tv::translate::SourceField> fields;
  const bool whole = tv::translate::ParseDelimitedRecord(line, fields);
  Check(!fields.empty());
  Check(fields.size() <= static_cast<std::size_t>(tv::translate::kMaxSourceFields));
  for (const auto& f : fields) {
    Check(f.type == 'N' || f.type == 'T');
    if (f.type == 'N') {
      Check(f.value.find(',') == std::string::npos);
      Check(f.value.empty() || f.value[0] != '"');
    }
    Check(f.value.size() <= line.size());
  }
  if (!whole) return 0;
  if (line.find('"') == std::string_view::npos) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::size_t comma = line.find(',', start);
      std::string_view piece =
          line.substr(start, comma == std::string_view::npos ? line.size() - start : comma - start);
      while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
        piece.remove_prefix(1);
      while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
        piece.remove_suffix(1);
      Check(fields[i].value == piece);
      Check((comma == std::string_view::npos) == (i + 1 == fields.size()));
      start = comma + 1;
    }
  }
  std::vector<tv::translate::SourceField> again;
  Check(tv::translate::ParseDelimitedRecord(Encode(fields), again));
  Check(again == fields);
  return 0;
}
