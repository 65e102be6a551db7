// Fuzz target for the shared state reader: any bytes are either refused with SharedStateError or
// decode to a state that encodes back to exactly the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/shared_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const tv::SharedState state = tv::DecodeSharedState(bytes);
    if (tv::EncodeSharedState(state) != bytes) std::abort();
  } catch (const tv::SharedStateError&) {
  }
  return 0;
}
