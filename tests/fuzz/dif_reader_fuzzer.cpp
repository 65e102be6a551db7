// Fuzz target for TRANSLATE's DIF reader (DifReader over lines as the translation-file reader
// hands them over). Besides the absence of crashes and sanitizer findings it checks: the header
// and the tuples are read in at most as many steps as the input has lines; a tuple fills at most
// the vectors asked for, each field a text or a number no longer than the input; and every tuple
// read whole moves the reader on.
// max_len: 8192
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "translate/dif_import.h"
#include "translate/transfer_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tv::translate::DifReader;
  using tv::translate::TransferSource;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Lines end at LF, CR LF or CR; empty lines are passed over, as the file reader does.
  std::vector<std::string> lines;
  std::string current;
  for (char c : input) {
    if (c == '\n' || c == '\r') {
      if (!current.empty()) lines.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) lines.push_back(current);
  std::size_t next = 0;
  std::size_t reads = 0;
  DifReader reader([&](std::string& line) {
    ++reads;
    if (next >= lines.size()) return TransferSource::Next::kEnd;
    line = lines[next++];
    return TransferSource::Next::kRecord;
  });
  double vectors = 0, tuples = 0;
  if (reader.ReadHeader(vectors, tuples) != DifReader::Next::kOk) return 0;
  Check(next <= lines.size());
  if (!(vectors >= 1 && vectors <= tv::translate::kMaxSourceFields)) return 0;
  const int n = static_cast<int>(std::lround(vectors));
  std::vector<tv::translate::SourceField> fields(static_cast<std::size_t>(n));
  for (;;) {
    const std::size_t before = next;
    const DifReader::Row row = reader.ReadRow(n, fields);
    Check(fields.size() == static_cast<std::size_t>(n));
    for (const auto& f : fields) {
      Check(f.type == 'N' || f.type == 'T');
      Check(f.value.size() <= input.size());
    }
    if (row != DifReader::Row::kOk) break;
    Check(next > before);
  }
  Check(reads <= lines.size() + 1);
  return 0;
}
