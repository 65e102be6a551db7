// CHARTSUM and MOVESUM: the control chart of a study's data, one characteristic at a time. The
// chart of averages and ranges ("CTL") or of individuals and moving ranges ("MVG" and "CAP"),
// 25 subgroups a page, the limits as FORMPLOT computes them (or as stored with the
// characteristic), the signals of the rules (chartsum/signals.h) over the whole study, their list,
// the printed page, the capability analysis of the same characteristic, and storing or clearing
// the characteristic's limits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "chartsum/signals.h"
#include "formplot/tv_limt.h"
#include "foundation/database_records.h"
#include "foundation/editor.h"
#include "foundation/screen_kit.h"
#include "foundation/shared_state.h"
#include "foundation/study.h"
#include "platform/platform.h"

namespace tv::chartsum {

/// Subgroups a page shows, as FORMPLOT's form has.
inline constexpr int kPageSize = 25;

/// The chart of one characteristic of one study, everything the screen and the page show.
struct ChartData {
  std::string message;       ///< why there is no chart at all ("" when there is one)
  std::string noLimits;      ///< why the chart has no limits ("" when it has)
  bool individuals = false;  ///< individuals and moving ranges (n = 1)
  bool storedLimits = false;
  ProductRecord product;
  CharacteristicRecord characteristic;
  int subgroupSize = 1;
  int samples = 0;  ///< the study's samples
  /// Every sample of the study: its centre-chart value (average or individual) and its range
  /// (moving range: 'S' flag for the first "T" point, which has none).
  std::vector<ChartPoint> centre, range;
  std::vector<std::string> dates;       ///< the sample dates, index sample - 1
  formplot::LimitSet limits;            ///< as drawn (rounded)
  int windowFirst = 0, windowLast = 0;  ///< the samples the computed limits come from
  bool windowCut = false;
  RuleSet rules;
  std::vector<Signal> signals;  ///< both charts, in sample order
};

/// Loads and computes the chart of characteristic charNo of the study the state names, reading
/// the database under its shared locks.
ChartData LoadChart(FileSystem& files, const SharedState& st, const RuleSet& rules);
/// The charts of the characteristics charNos of the same study, each as LoadChart makes it for
/// that charNo, the study's files read once for all of them.
std::vector<ChartData> LoadCharts(FileSystem& files, const SharedState& st, const RuleSet& rules,
                                  const std::vector<int>& charNos);

/// The list line of one signal: "SUBGROUP ##### X RULE #" ("I" and "MR" on a chart of
/// individuals).
std::string SignalLine(const Signal& s, bool individuals);

/// The text report of a chart: the heading (company, product, characteristic, study, period,
/// limits, rules applied) and the list of signals, lines ending in CR LF.
std::string ReportText(const ChartData& c, const SharedState& st);

/// The HP-GL page of the chart (the instructions FORMPLOT's forms use) for the page of
/// subgroups first ... last.
std::string ChartPageHpgl(const ChartData& c, const SharedState& st, int first, int last);

/// Stores lcl, ucl and rangeUcl (NoValue: clears them) in characteristic record charNo of the
/// study's product: under the characteristic file's exclusive lock the record is read again and
/// compared whole with `seen` (kChanged: another program changed it, nothing written); a LIMITS
/// line per field goes to the audit file, synced, and then only the three fields' bytes of the
/// record are written and synced.
EditOutcome StoreLimits(FileSystem& files, const StudyAddress& address, int charNo,
                        const CharacteristicRecord& seen, float lcl, float ucl, float rangeUcl,
                        const DateTime& at, const std::string& reason);

/// What the program needs from the hubs: the capability analysis of the characteristic handed to
/// SPREADSTAT ("" once SPREADSTAT is started, else the message).
struct Hooks {
  std::function<std::string(Kit&, SharedState&)> capability;
};

/// The program: `name` CHARTSUM or MOVESUM, `hub` the module menu F2 goes back to.
int Run(Platform& p, const std::string& name, const std::string& hub, const Hooks& hooks);

}  // namespace tv::chartsum
