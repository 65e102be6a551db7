// Fuzz target for the shared state reader: any bytes are either refused with SharedStateError or
// decode to a state that encodes back to exactly the same bytes; a decoded state whose fields are
// all in their ranges builds database names that stay inside DataPath.
// max_len: 16384
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/database_names.h"
#include "foundation/shared_state.h"

namespace {

// A name below DataPath: DataPath, then exactly `separators` backslashes, no slash, no NUL and no
// component that climbs.
void CheckInside(const std::string& data_path, const std::string& name, int separators) {
  if (name.compare(0, data_path.size(), data_path) != 0) std::abort();
  const std::string below = name.substr(data_path.size());
  if (std::count(below.begin(), below.end(), '\\') != separators) std::abort();
  if (below.find_first_of(std::string("/:\0", 3)) != std::string::npos) std::abort();
  if (below.find("..") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tv::SharedState state;
  try {
    state = tv::DecodeSharedState(bytes);
  } catch (const tv::SharedStateError&) {
    return 0;
  }
  if (tv::EncodeSharedState(state) != bytes) std::abort();
  if (!tv::RefusedStateField(state, tv::kEveryRangedStateField).empty()) return 0;

  const std::string& path = state.DataPath;
  const std::string& type = state.studyType;
  const std::string& volume = state.volumeLetter;
  CheckInside(path, tv::ProductLibraryName(path, type, volume), 1);
  CheckInside(path, tv::VolumeLabelName(path, type), 1);
  CheckInside(path, tv::CharacteristicFileName(path, type, volume, state.productNo), 2);
  CheckInside(path, tv::SampleFileName(path, type, volume, state.productNo, state.studyNo), 2);
  CheckInside(path, tv::CompanionFileName(path, type, volume, state.productNo, state.studyNo), 2);
  return 0;
}
