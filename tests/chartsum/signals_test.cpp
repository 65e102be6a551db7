// The signal rules of the control chart against the oracle of tests/chartsum/oracle.h. The table's
// cases are chosen on values exact in binary, so the zone lines, the limits and the centre are met
// exactly where a case says "on".
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chartsum/signals.h"
#include "tests/chartsum/oracle.h"

namespace tv::chartsum {
namespace {

// ---- the table ----------------------------------------------------------------------------------

// Points numbered from `first`: a number is a "T" point, "F:v" and "S" the others.
struct Pt {
  char flag;
  float value;
};
Pt T(float v) { return {'T', v}; }
Pt F(float v) { return {'F', v}; }
const Pt S{'S', 0};

std::vector<ChartPoint> Points(const std::vector<Pt>& pts, int first = 1) {
  std::vector<ChartPoint> out;
  for (const Pt& p : pts) out.push_back({first++, p.flag, p.value});
  return out;
}

constexpr ChartLines kSym{10, 13, 7};   // thirds of 1 on both sides: zones 11, 12 and 9, 8
constexpr ChartLines kAsym{10, 13, 4};  // below the centre thirds of 2: zones 8 and 6

RuleSet Only(int rule, int run = 7) {
  RuleSet r;
  r.on.fill(false);
  r.on[static_cast<std::size_t>(rule)] = true;
  r.runLength = run;
  return r;
}

struct Case {
  const char* name;
  std::vector<Pt> pts;
  ChartLines lines;
  RuleSet rules;
  std::vector<Signal> expected;
  int first = 1;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Rules : public testing::TestWithParam<Case> {};

TEST_P(Rules, SignalAsTheRulesSay) {
  const Case& c = GetParam();
  const std::vector<ChartPoint> pts = Points(c.pts, c.first);
  EXPECT_EQ(Oracle(pts, c.lines, c.rules), c.expected) << "the oracle disagrees with the case";
  EXPECT_EQ(CentreChartSignals(pts, c.lines, c.rules), c.expected);
}

const RuleSet kAll{};

INSTANTIATE_TEST_SUITE_P(
    Table, Rules,
    testing::Values(
        // Rule 1: strictly beyond; a point on a limit is inside. 7 lies on the LCL but beyond
        // 2 sigma, so with 6.75 two of three are beyond on the lower side.
        Case{"rule1_both_sides_and_on_the_limits",
             {T(10.5), T(13.25), T(9.5), T(7), T(10.5), T(6.75), T(13)},
             kSym,
             kAll,
             {{2, 'X', 1}, {6, 'X', 1}, {6, 'X', 2}}},
        Case{"rule2_met_above", {T(9.5), T(12.25), T(11), T(12.5)}, kSym, kAll, {{4, 'X', 2}}},
        Case{
            "rule2_missed_above_on_the_zone_line", {T(9.5), T(12), T(11), T(12.5)}, kSym, kAll, {}},
        Case{"rule2_met_below", {T(10.5), T(7.75), T(9), T(7.5)}, kSym, kAll, {{4, 'X', 2}}},
        Case{"rule2_missed_below_on_the_zone_line", {T(10.5), T(8), T(9), T(7.5)}, kSym, kAll, {}},
        // The newest point of the window must itself be beyond: the fourth is not flagged.
        Case{"rule2_newest_inside_is_not_flagged",
             {T(9.5), T(12.25), T(12.5), T(11)},
             kSym,
             kAll,
             {{3, 'X', 2}}},
        // Two beyond on opposite sides are no pattern.
        Case{"rule2_opposite_sides", {T(12.5), T(9.5), T(7.5)}, kSym, kAll, {}},
        Case{"rule3_met_above",
             {T(9.5), T(11.25), T(11.5), T(10.5), T(11.75), T(11.5)},
             kSym,
             kAll,
             {{6, 'X', 3}}},
        Case{"rule3_missed_above_on_the_zone_line",
             {T(9.5), T(11.25), T(11), T(10.5), T(11.75), T(11.5)},
             kSym,
             kAll,
             {}},
        // Below the centre the zones are thirds of centre - LCL: 8 is the 1-sigma line here.
        Case{"rule3_met_below_asymmetric",
             {T(10.5), T(7.5), T(7.75), T(9), T(7), T(7.5)},
             kAsym,
             kAll,
             {{6, 'X', 3}}},
        // 8.5 and 8 would be beyond 1 sigma with a symmetric lower zone (9); here they are not,
        // and 7 and 6.5 are not beyond 2 sigma (6).
        Case{"rule3_missed_below_asymmetric",
             {T(10.5), T(7.5), T(8), T(8.5), T(7), T(6.5)},
             kAsym,
             kAll,
             {}},
        Case{
            "rule2_asymmetric_below", {T(10.5), T(5.5), T(9), T(5.75)}, kAsym, kAll, {{4, 'X', 2}}},
        // Rule 4: seven on one side, each later point of the run flagged again.
        Case{"rule4_met_above_and_again",
             {T(10.5), T(10.25), T(10.5), T(10.25), T(10.5), T(10.25), T(10.5), T(10.25)},
             kSym,
             kAll,
             {{7, 'X', 4}, {8, 'X', 4}}},
        Case{"rule4_missed_above",
             {T(10.5), T(10.25), T(10.5), T(10.25), T(10.5), T(10.25), T(9.75)},
             kSym,
             kAll,
             {}},
        Case{"rule4_met_below",
             {T(9.5), T(9.75), T(9.5), T(9.75), T(9.5), T(9.75), T(9.5)},
             kSym,
             kAll,
             {{7, 'X', 4}}},
        // A point on the centre belongs to neither side and breaks the run.
        Case{"rule4_broken_by_the_centre",
             {T(10.5), T(10.25), T(10.5), T(10), T(10.25), T(10.5), T(10.25), T(10.5), T(10.25)},
             kSym,
             kAll,
             {}},
        // "F" and "S" are passed over: the run bridges them, and the "F" far below is not flagged.
        Case{"rule4_bridges_f_and_s",
             {T(10.5), T(10.25), T(10.5), F(5), S, T(10.25), T(10.5), T(10.25), T(10.5)},
             kSym,
             kAll,
             {{9, 'X', 4}}},
        Case{"rule4_western_electric_needs_eight",
             {T(10.5), T(10.25), T(10.5), T(10.25), T(10.5), T(10.25), T(10.5)},
             kSym,
             Only(4, 8),
             {}},
        Case{"rule4_western_electric_eight",
             {T(10.5), T(10.25), T(10.5), T(10.25), T(10.5), T(10.25), T(10.5), T(10.25)},
             kSym,
             Only(4, 8),
             {{8, 'X', 4}}},
        // A run across a page boundary (samples 20 ... 28): signals do not know pages.
        Case{"rule4_across_a_page",
             {T(9.5), T(10.5), T(10.25), T(10.5), T(10.25), T(10.5), T(10.25), T(10.5), T(9.5)},
             kSym,
             kAll,
             {{27, 'X', 4}},
             20},
        // Rule 5: seven points, six rises.
        Case{"rule5_met_rising",
             {T(9.25), T(9.5), T(9.75), T(10.25), T(10.5), T(10.75), T(10.875)},
             kSym,
             kAll,
             {{7, 'X', 5}}},
        Case{"rule5_missed_rising_a_tie",
             {T(9.25), T(9.5), T(9.75), T(9.75), T(10.5), T(10.75), T(10.875)},
             kSym,
             kAll,
             {}},
        Case{"rule5_missed_six_points",
             {T(10.5), T(9.5), T(9.75), T(10.25), T(10.5), T(10.75), T(10.875)},
             kSym,
             kAll,
             {}},
        Case{"rule5_met_falling",
             {T(10.75), T(10.5), T(10.25), T(9.75), T(9.5), T(9.25), T(9.125)},
             kSym,
             kAll,
             {{7, 'X', 5}}},
        Case{"rule5_bridges_an_f_and_an_s",
             {T(9.25), T(9.5), F(13.5), T(9.75), S, T(10.25), T(10.5), T(10.75), T(10.875)},
             kSym,
             kAll,
             {{9, 'X', 5}}},
        // Rules switched off are not applied.
        Case{"only_rule1",
             {T(10.5), T(10.25), T(10.5), T(10.25), T(10.5), T(10.25), T(13.5)},
             kSym,
             Only(1),
             {{7, 'X', 1}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The range chart has an upper limit only: a range of 0 is never a signal, an "F" never counts.
TEST(RangeRules, UpperSideOnly) {
  const std::vector<ChartPoint> pts = Points({T(0.5), T(4), T(4.25), T(0), F(9), S, T(3.75)});
  EXPECT_EQ(RangeChartSignals(pts, 4, kAll), (std::vector<Signal>{{3, 'R', 1}}));
  EXPECT_TRUE(RangeChartSignals(pts, 4, Only(4)).empty()) << "rule 1 switched off";
}

// Random charts on a grid of quarters (so that many points lie on the lines), with "F" and "S"
// among them and random rule sets: the program agrees with the oracle on every one.
TEST(RulesAgainstTheOracle, RandomCharts) {
  std::mt19937 gen(20270102);
  std::uniform_int_distribution<int> quarter(-24, 24), flag(0, 9), bit(0, 1);
  std::array<int, 6> seen{};
  for (int trial = 0; trial < 2000; ++trial) {
    const ChartLines lines = trial % 2 ? kSym : kAsym;
    std::vector<Pt> pts;
    const int n = 1 + trial % 60;
    // A drift now and then makes runs and trends likely.
    const int drift = trial % 3 - 1;
    for (int i = 0; i < n; ++i) {
      const float v = 10.0f + static_cast<float>(quarter(gen) / (trial % 4 == 0 ? 4 : 8)) * 0.25f +
                      static_cast<float>(drift * i) * 0.125f;
      const int f = flag(gen);
      pts.push_back(f == 0 ? F(v) : f == 1 ? S : T(v));
    }
    RuleSet rules;
    for (int k = 1; k <= 5; ++k)
      rules.on[static_cast<std::size_t>(k)] = trial % 5 == 0 ? bit(gen) == 1 : true;
    rules.runLength = trial % 7 == 0 ? 8 : 7;
    const std::vector<ChartPoint> points = Points(pts);
    const std::vector<Signal> found = CentreChartSignals(points, lines, rules);
    ASSERT_EQ(found, Oracle(points, lines, rules)) << "trial " << trial;
    for (const Signal& s : found) ++seen[static_cast<std::size_t>(s.rule)];
  }
  for (int k = 1; k <= 5; ++k)
    EXPECT_GT(seen[static_cast<std::size_t>(k)], 20) << "rule " << k << " seldom met";
}

TEST(RuleSetting, DigitsAndTheWesternElectricRun) {
  struct C {
    const char* setting;
    std::array<bool, 6> on;
    int run;
    const char* text;
  };
  for (const C& c :
       {C{"", {false, true, true, true, true, true}, 7, "1, 2, 3, 4 (7 POINTS), 5"},
        C{"145", {false, true, false, false, true, true}, 7, "1, 4 (7 POINTS), 5"},
        C{"12345W", {false, true, true, true, true, true}, 8, "1, 2, 3, 4 (8 POINTS), 5"},
        C{"W", {false, true, true, true, true, true}, 8, "1, 2, 3, 4 (8 POINTS), 5"},
        C{"0", {false, false, false, false, false, false}, 7, "NONE"}}) {
    const RuleSet r = ParseRules(c.setting);
    EXPECT_EQ(r.on, c.on) << c.setting;
    EXPECT_EQ(r.runLength, c.run) << c.setting;
    EXPECT_EQ(RulesText(r), c.text) << c.setting;
  }
}

}  // namespace
}  // namespace tv::chartsum
