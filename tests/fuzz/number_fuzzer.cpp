// The lenient number reader on any text: a finite number or the overflow error, never anything
// else; blanks before the text change nothing, and neither does a character after it that cannot
// continue a number.
// max_len: 512
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/format.h"
#include "platform/system_error.h"

namespace {

// The value of a text, or NaN for the overflow error.
double Read(const std::string& text) {
  try {
    const double v = tv::ReadNumber(text);
    if (!std::isfinite(v)) __builtin_trap();
    return v;
  } catch (const tv::SystemError& e) {
    if (e.number() != tv::err::kOverflow) __builtin_trap();
    return NAN;
  }
}

bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const double v = Read(text);
  if (!Same(Read("  " + text), v)) __builtin_trap();
  if (!Same(Read(text + "Z"), v)) __builtin_trap();
  return 0;
}
