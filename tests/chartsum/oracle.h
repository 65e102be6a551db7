// The oracle of the signal rules, written from the rules themselves: for every tested point,
// every window ending at it is looked at afresh (no running counts), with the zone lines in
// double precision.
#pragma once

#include <vector>

#include "chartsum/signals.h"

namespace tv::chartsum {

// Rule 1: beyond a limit. Rule 2: two of three successive points beyond two thirds of the way to
// the limit on one side, the newest among them. Rule 3: four of five beyond one third, the newest
// among them. Rule 4: `run` successive points all strictly above, or all strictly below, the
// centre. Rule 5: seven successive points, each strictly above (below) the one before. Only "T"
// points are points; the others are not there.
inline std::vector<Signal> Oracle(const std::vector<ChartPoint>& all, const ChartLines& l,
                                  const RuleSet& rules) {
  std::vector<ChartPoint> t;
  for (const ChartPoint& p : all)
    if (p.flag == 'T') t.push_back(p);
  const double up = (static_cast<double>(l.ucl) - l.centre) / 3,
               down = (static_cast<double>(l.centre) - l.lcl) / 3;
  auto beyond = [&](float v, int side, int thirds) {
    return side > 0 ? v > l.centre + thirds * up : v < l.centre - thirds * down;
  };
  auto zone = [&](std::size_t i, std::size_t window, std::size_t need, int thirds) {
    if (i + 1 < window) return false;
    for (int side : {1, -1}) {
      std::size_t count = 0;
      for (std::size_t j = i + 1 - window; j <= i; ++j) count += beyond(t[j].value, side, thirds);
      if (count >= need && beyond(t[i].value, side, thirds)) return true;
    }
    return false;
  };
  std::vector<Signal> out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    bool hit[6] = {};
    hit[1] = t[i].value > l.ucl || t[i].value < l.lcl;
    hit[2] = zone(i, 3, 2, 2);
    hit[3] = zone(i, 5, 4, 1);
    const std::size_t run = static_cast<std::size_t>(rules.runLength);
    if (i + 1 >= run) {
      bool above = true, below = true;
      for (std::size_t j = i + 1 - run; j <= i; ++j) {
        above = above && t[j].value > l.centre;
        below = below && t[j].value < l.centre;
      }
      hit[4] = above || below;
    }
    if (i >= 6) {
      bool rising = true, falling = true;
      for (std::size_t j = i - 5; j <= i; ++j) {
        rising = rising && t[j].value > t[j - 1].value;
        falling = falling && t[j].value < t[j - 1].value;
      }
      hit[5] = rising || falling;
    }
    for (int k = 1; k <= 5; ++k)
      if (rules.on[static_cast<std::size_t>(k)] && hit[k]) out.push_back({t[i].sample, 'X', k});
  }
  return out;
}

}  // namespace tv::chartsum
