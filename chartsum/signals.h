// The signal rules of the control chart: which plotted points show a process out of control.
// The points are the study's subgroups in sample order; only "T" points are tested and counted,
// "F" (excluded) and "S" (skipped) points are passed over, and the windows and runs bridge them.
// Every comparison is strict and in single precision against the limits as drawn; the sigma
// zones are thirds of UCL - centre above the centre line and of centre - LCL below it, since the
// rounded limits need not be symmetric.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tv::chartsum {

/// One plotted subgroup: its sample number in the study, its flag and its value (the subgroup
/// average, the individual, the range or the moving range).
struct ChartPoint {
  int sample = 0;
  char flag = 'T';
  float value = 0;
};

/// The limits of a chart as drawn.
struct ChartLines {
  float centre = 0;
  float ucl = 0;
  float lcl = 0;
};

/// Which rules are applied. Rule 4 needs `runLength` points on one side of the centre (7, or 8
/// with the Western Electric setting); rule 5 needs 7 points, each above (below) the one before.
struct RuleSet {
  std::array<bool, 6> on{false, true, true, true, true, true};  ///< on[1] ... on[5]
  int runLength = 7;
};

/// The rules of the setting "chart_rules": the digits 1 to 5 name the rules applied, a "W"
/// makes rule 4 a run of 8; an empty value gives the default (every rule, runs of 7). Other
/// characters are ignored.
RuleSet ParseRules(std::string_view setting);
/// "1, 2, 3, 4 (7 POINTS), 5" for the report heading's RULES APPLIED, or "NONE".
std::string RulesText(const RuleSet& rules);

/// One signal: the subgroup that completed a pattern and the rule. `chart` is 'X' for the chart
/// of averages or individuals, 'R' for the range or moving-range chart.
struct Signal {
  int sample = 0;
  char chart = 'X';
  int rule = 0;
  bool operator==(const Signal&) const = default;
};

/// The signals of the averages (individuals) chart, in sample order and rule order within a
/// subgroup. The flagged subgroup is the newest of its window; every later subgroup that
/// completes a pattern is flagged again.
std::vector<Signal> CentreChartSignals(const std::vector<ChartPoint>& points,
                                       const ChartLines& lines, const RuleSet& rules);
/// The signals of the range (moving-range) chart: rule 1 on the upper side only.
std::vector<Signal> RangeChartSignals(const std::vector<ChartPoint>& points, float rangeUcl,
                                      const RuleSet& rules);

}  // namespace tv::chartsum
