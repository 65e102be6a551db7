// Fuzz target for the readers and writers of the shared formatting helpers: output templates
// (FormatUsing), lenient number reading (ReadNumber) and comma-separated items (SplitItems).
//
// The input is split at the first NUL byte: the part before it is the template (and the text for
// ReadNumber and SplitItems), the part after it gives the values, one per line; a line starting
// with "$" is a text value, any other line a number read with ReadNumber. Besides the absence of
// crashes and sanitizer findings, the target checks properties that hold for every input.
// max_len: 1024

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/format.h"
#include "platform/system_error.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Reads a number as the programs do; an overflow is the only error ReadNumber may raise.
double ReadOrZero(std::string_view text) {
  try {
    return tv::ReadNumber(text);
  } catch (const tv::SystemError& e) {
    Check(e.number() == tv::err::kOverflow);
    return 0.0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view rest =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  // Items: none holds a line end.
  for (const std::string& item : tv::SplitItems(pattern)) {
    Check(item.find('\r') == std::string::npos && item.find('\n') == std::string::npos);
  }

  // The number style of whatever was read reads back to about the same value.
  const double read = ReadOrZero(pattern);
  const std::string text = tv::NumberText(read);
  Check(!text.empty() && (text[0] == ' ' || text[0] == '-'));
  Check(tv::NumberStyle(read) == text + " ");
  const double again = ReadOrZero(text);
  if (std::fabs(read) >= std::numeric_limits<double>::min()) {
    Check(again / read > 0.9999990 && again / read < 1.0000010);
  }

  std::vector<tv::TemplateValue> values;
  std::size_t pos = 0;
  while (pos < rest.size() && values.size() < 64) {
    std::size_t end = rest.find('\n', pos);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view line = rest.substr(pos, end - pos);
    if (!line.empty() && line[0] == '$') {
      values.emplace_back(std::string(line.substr(1)));
    } else {
      values.emplace_back(ReadOrZero(line));
    }
    pos = end + 1;
  }
  try {
    const std::string out = tv::FormatUsing(pattern, values);
    // Without values only the template's own characters can appear, so the text is no longer.
    if (values.empty()) Check(out.size() <= pattern.size());
  } catch (const tv::SystemError& e) {
    // A text given for a number field is read leniently and may overflow.
    Check(e.number() == tv::err::kOverflow);
  }
  return 0;
}
