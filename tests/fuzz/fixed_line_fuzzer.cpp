// Fuzz target for TRANSLATE's fixed-length line builder (BuildFixedLine) and the reading of a
// line's marked places (MarkedText). The input: a byte for the characteristic count (1 + b mod
// 10), a byte for the subgroup size (1 + b mod 6), one byte per characteristic for its display
// format (digits before the point b mod 8, decimals (b / 8) mod 6), the 35 bytes of date, time and
// comment, then per characteristic its flag byte and its readings as 4-byte singles (any bits:
// NaN, infinities, huge values); missing bytes are zeros. Checked for every input:
// - a characteristic with a reading that cannot fit its format (not finite, or more whole digits
//   than the format has places) is refused, by its number or an earlier one's; a refused one has
//   a reading that does not surely fit (a tenth of its places, a minus sign included);
// - a line that is built is FixedLineLength long; its first 35 places are the texts cut or padded,
//   each characteristic's flag stands at its place, and each reading read back from its marked
//   places is the reading rounded to the format's decimals;
// - the marked places of a line cut short are the same places cut short (none past its end).
// max_len: 512
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/database_records.h"
#include "foundation/format.h"
#include "translate/fixed_export.h"
#include "translate/fixed_import.h"
#include "translate/menu.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::string Text(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(Byte()));
    return s;
  }
  float Single() {
    std::uint8_t b[4];
    for (std::uint8_t& x : b) x = Byte();
    float f;
    std::memcpy(&f, b, sizeof f);
    return f;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  const int charCount = 1 + in.Byte() % tv::kMaxCharCount;
  const int n = 1 + in.Byte() % tv::kMaxSubgroupSize;
  std::vector<std::string> formatOf(1);
  std::vector<int> places(1), decimals(1);
  for (int c = 1; c <= charCount; ++c) {
    const std::uint8_t b = in.Byte();
    places.push_back(b % 8 + 1);
    decimals.push_back(b / 8 % 6);
    formatOf.push_back(tv::translate::CharFormat(places[c] - 1, decimals[c]));
  }
  tv::SampleRecord sample;
  sample.sampleDate = in.Text(10 - in.Byte() % 3);  // texts shorter than their places too
  sample.sampleTime = in.Text(5);
  sample.sampleComment = in.Text(20);
  for (int c = 1; c <= charCount; ++c) {
    tv::CharBlock block;
    block.charFlag = static_cast<char>(in.Byte());
    for (int j = 0; j < n; ++j) block.reading[static_cast<std::size_t>(j)] = in.Single();
    sample.blocks.push_back(block);
  }

  std::string line;
  const int refused = tv::translate::BuildFixedLine(sample, formatOf, charCount, n, line);
  Check(refused >= 0 && refused <= charCount);
  int overflow = 0;  // the first characteristic with a reading that cannot fit
  for (int c = charCount; c >= 1; --c) {
    bool sure = true;
    for (int j = 0; j < n; ++j) {
      const double v =
          sample.blocks[static_cast<std::size_t>(c) - 1].reading[static_cast<std::size_t>(j)];
      if (!std::isfinite(v) || std::fabs(v) >= std::pow(10.0, places[c])) overflow = c;
      if (!(std::fabs(v) <= 0.4 * std::pow(10.0, places[c] - 1))) sure = false;
    }
    if (c == refused) Check(!sure);
  }
  if (overflow != 0) Check(refused != 0 && refused <= overflow);
  if (refused != 0) return 0;

  Check(static_cast<int>(line.size()) == tv::translate::FixedLineLength(formatOf, charCount, n));
  Check(line.compare(0, 35,
                     tv::PadRight(sample.sampleDate, 10) + tv::PadRight(sample.sampleTime, 5) +
                         tv::PadRight(sample.sampleComment, 20)) == 0);
  int at = 36;
  for (int c = 1; c <= charCount; ++c) {
    const tv::CharBlock& block = sample.blocks[static_cast<std::size_t>(c) - 1];
    Check(line[static_cast<std::size_t>(at) - 1] == block.charFlag);
    ++at;
    const int width = static_cast<int>(formatOf[static_cast<std::size_t>(c)].size());
    for (int j = 0; j < n; ++j, at += width) {
      const tv::translate::PositionMark mark{at, at + width - 1};
      const std::string text = tv::translate::MarkedText(line, mark);
      Check(static_cast<int>(text.size()) == width);
      const double v = block.reading[static_cast<std::size_t>(j)];
      const double back = tv::ReadNumber(text);
      Check(std::fabs(back - v) <=
            0.5 * std::pow(10.0, -decimals[c]) * (1 + 1e-9) + 1e-6 * std::fabs(v));
      // The same places of the line cut short: what is left of them.
      const std::size_t cut = in.Byte() % (line.size() + 1);
      const std::string shorter = tv::translate::MarkedText(line.substr(0, cut), mark);
      const std::size_t left =
          cut >= static_cast<std::size_t>(at) ? cut - static_cast<std::size_t>(at) + 1 : 0;
      Check(shorter == text.substr(0, std::min<std::size_t>(left, text.size())));
    }
  }
  Check(at == static_cast<int>(line.size()) + 1);
  return 0;
}
