#include "chartsum/signals.h"

#include <cstddef>

namespace tv::chartsum {

RuleSet ParseRules(std::string_view setting) {
  RuleSet r;
  bool any = false;
  for (char c : setting) any = any || (c >= '1' && c <= '5') || c == 'W' || c == 'w' || c == '0';
  if (!any) return r;
  r.on.fill(false);
  for (char c : setting) {
    if (c >= '1' && c <= '5') r.on[static_cast<std::size_t>(c - '0')] = true;
    if (c == 'W' || c == 'w') r.runLength = 8;
  }
  // "W" alone keeps every rule with the longer run.
  bool digit = false;
  for (char c : setting) digit = digit || (c >= '1' && c <= '5');
  if (!digit && r.runLength == 8) {
    r.on.fill(true);
    r.on[0] = false;
  }
  return r;
}

std::string RulesText(const RuleSet& rules) {
  std::string text;
  for (int k = 1; k <= 5; ++k) {
    if (!rules.on[static_cast<std::size_t>(k)]) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(k);
    if (k == 4) text += " (" + std::to_string(rules.runLength) + " POINTS)";
  }
  return text.empty() ? "NONE" : text;
}

namespace {

// The side of the centre line a value lies on: +1 above, -1 below, 0 on it.
int Side(float v, float centre) { return v > centre ? 1 : v < centre ? -1 : 0; }

// Whether v lies beyond `thirds` thirds of the way to the limit on side `side`.
bool Beyond(float v, const ChartLines& l, int side, int thirds) {
  if (side > 0) {
    const float zone = l.centre + (l.ucl - l.centre) / 3.0f * static_cast<float>(thirds);
    return v > zone;
  }
  const float zone = l.centre - (l.centre - l.lcl) / 3.0f * static_cast<float>(thirds);
  return v < zone;
}

// Whether, of the last `window` tested values ending at index i, at least `need` lie beyond
// `thirds` on the side of value i, value i among them.
bool ZoneRule(const std::vector<float>& v, std::size_t i, const ChartLines& l, std::size_t window,
              std::size_t need, int thirds) {
  if (i + 1 < window) return false;
  for (int side : {1, -1}) {
    if (!Beyond(v[i], l, side, thirds)) continue;
    std::size_t count = 0;
    for (std::size_t j = i + 1 - window; j <= i; ++j)
      count += Beyond(v[j], l, side, thirds) ? 1 : 0;
    if (count >= need) return true;
  }
  return false;
}

}  // namespace

std::vector<Signal> CentreChartSignals(const std::vector<ChartPoint>& points,
                                       const ChartLines& lines, const RuleSet& rules) {
  std::vector<Signal> out;
  std::vector<float> v;         // the tested values so far
  int sideRun = 0, side = 0;    // the run on one side of the centre ending here
  int trendRun = 0, trend = 0;  // the points of the run up (down) ending here
  for (const ChartPoint& p : points) {
    if (p.flag != 'T') continue;
    const float x = p.value;
    const std::size_t i = v.size();
    v.push_back(x);
    const int s = Side(x, lines.centre);
    sideRun = s == 0 ? 0 : s == side ? sideRun + 1 : 1;
    side = s;
    if (i == 0) {
      trendRun = 1;
      trend = 0;
    } else {
      const int t = x > v[i - 1] ? 1 : x < v[i - 1] ? -1 : 0;
      if (t == 0) {
        trendRun = 1;
      } else if (t == trend) {
        ++trendRun;
      } else {
        trendRun = 2;
      }
      trend = t;
    }
    const bool hit[6] = {false,
                         x > lines.ucl || x < lines.lcl,
                         ZoneRule(v, i, lines, 3, 2, 2),
                         ZoneRule(v, i, lines, 5, 4, 1),
                         sideRun >= rules.runLength,
                         trend != 0 && trendRun >= 7};
    for (int k = 1; k <= 5; ++k)
      if (rules.on[static_cast<std::size_t>(k)] && hit[k]) out.push_back({p.sample, 'X', k});
  }
  return out;
}

std::vector<Signal> RangeChartSignals(const std::vector<ChartPoint>& points, float rangeUcl,
                                      const RuleSet& rules) {
  std::vector<Signal> out;
  if (!rules.on[1]) return out;
  for (const ChartPoint& p : points)
    if (p.flag == 'T' && p.value > rangeUcl) out.push_back({p.sample, 'R', 1});
  return out;
}

}  // namespace tv::chartsum
