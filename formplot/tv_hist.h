// TV-HIST: the history a characteristic's control limits are computed from. The chart run reads
// the product's window of the latest samples of a study; HistoryOf keeps what counts: "F" blocks
// are dropped when the product's exclusion switch says so, the latest 100 are kept, and fewer than
// two "T" blocks give no history. FORMPLOT's chart run and the control chart program use it both.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/shared_state.h"

namespace tv::formplot {

/// Subgroups a history holds; a longer window keeps its latest samples.
inline constexpr int kHistoryBound = 100;

/// One sample's block of the characteristic being loaded, with its sample number in the study.
struct WindowSample {
  char flag = ' ';
  std::array<float, 6> reading{};
  std::int64_t sample = 0;
};

/// The loaded history of one characteristic (arrays indexed 1 ... subgroupCount).
struct LoadedHistory {
  SubgroupReadings X{};
  SubgroupTexts status;
  std::array<std::int64_t, kSubgroupBound + 1> sample{};  ///< the sample number of subgroup k
  std::int16_t subgroupCount = 0;
  std::int16_t countT = 0;
  bool noHistory = false;  ///< fewer than two "T" blocks
  bool cut = false;        ///< the window held more than kHistoryBound usable samples
};

/// The first sample of the product's window in a study of N samples.
std::int64_t WindowStart(std::int64_t N, int historyWindow);

/// The history of a window of samples (oldest first) under the product's exclusion switch.
LoadedHistory HistoryOf(const std::vector<WindowSample>& window,
                        const std::string& exclusionSwitch);

}  // namespace tv::formplot
