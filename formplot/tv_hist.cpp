/*
 * Finds where a window starts and condenses its samples into 1-based history arrays, filtering
 * before cutting so that excluded blocks take no place among those kept.
 */
#include "formplot/tv_hist.h"

#include <algorithm>

namespace tv::formplot {

std::int64_t WindowStart(std::int64_t N, int historyWindow) {
  // N = 250 with a window of 100 gives 151, the first of 100 samples; a study shorter than its
  // window starts at 1.
  return std::max<std::int64_t>(1, N - historyWindow + 1);
}

LoadedHistory HistoryOf(const std::vector<WindowSample>& window,
                        const std::string& exclusionSwitch) {
  LoadedHistory h;
  const auto countT = std::count_if(window.begin(), window.end(),
                                    [](const WindowSample& w) { return w.flag == 'T'; });
  if (countT < 2) {
    h.noHistory = true;
    return h;
  }
  std::vector<const WindowSample*> loaded;
  for (const WindowSample& w : window)
    if (!(exclusionSwitch == "F" && w.flag == 'F')) loaded.push_back(&w);
  if (static_cast<int>(loaded.size()) > kHistoryBound) {
    loaded.erase(loaded.begin(), loaded.end() - kHistoryBound);
    h.cut = true;
  }
  h.subgroupCount = static_cast<std::int16_t>(loaded.size());
  for (int k = 1; k <= h.subgroupCount; ++k) {
    const WindowSample& w = *loaded[static_cast<std::size_t>(k - 1)];
    h.status[k] = std::string(1, w.flag);
    for (int j = 1; j <= 6; ++j) h.X[k][j] = w.reading[j - 1];
    h.sample[static_cast<std::size_t>(k)] = w.sample;
    if (w.flag == 'T') ++h.countT;
  }
  // The cut may have dropped older "T" blocks counted by the first test, so the kept ones are
  // tested again; here the arrays stay filled.
  if (h.countT < 2) h.noHistory = true;
  return h;
}

}  // namespace tv::formplot
