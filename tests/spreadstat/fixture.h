// The capability analysis's test fixture: shared states for fixed data sets, and a headless run of
// SPREADSTAT on one of them in a work directory, with the state it handed on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/database_records.h"
#include "foundation/shared_state.h"
#include "spreadstat/spreadstat.h"
#include "tests/testkit/headless_run.h"

namespace tv::spreadstat::testing {

/// The 25 diameters of reference_figures.py (2 decimals, spec 10.00 +0.30 -0.20).
inline std::vector<float> CapSet() {
  return {10.02f, 9.95f,  10.11f, 10.07f, 9.98f,  10.04f, 10.15f, 9.91f,  10.03f,
          10.08f, 10.00f, 10.12f, 9.97f,  10.05f, 10.09f, 9.94f,  10.01f, 10.21f,
          10.06f, 9.99f,  10.13f, 10.04f, 9.96f,  10.10f, 10.02f};
}

/// A capability study ("CAP") of the readings, as a hub hands it over.
inline SharedState CapStudy(const std::vector<float>& readings, const std::string& mode = "CAP") {
  SharedState s;
  s.volumeLetter = "A";
  s.productNo = 1;
  s.studyNo = 1;
  s.partNo = "SHAFT 40-118";
  s.partId = "S40118";
  s.headerCaption1 = "MACHINE";
  s.headerValue1 = "LATHE 4";
  s.headerCaption2 = "OPERATOR";
  s.headerValue2 = "R. DUVAL";
  s.headerCaption3 = "GAUGE";
  s.headerValue3 = "MIC-117";
  s.firstSampleNo = 1;
  s.lastSampleNo = static_cast<std::int16_t>(readings.size());
  s.analysisMode = mode;
  s.DisplayType = "C";
  s.MonoFlag = "";
  s.CompanyName = "NORTHFIELD PRECISION PARTS";
  s.runOption = 1;
  s.studyType = "CAP";
  s.sampleDates[1] = "04-02-1991 INCOMING INSPECT";
  for (std::size_t i = 0; i < readings.size(); ++i) {
    s.measurements[i + 1] = readings[i];
    if (i < 100) {
      s.X[i + 1][1] = readings[i];
      s.status[i + 1] = "T";
    }
  }
  s.factorTable = BuildFactorTable();
  s.charName = "OUTER DIAMETER";
  s.units = "MM";
  s.specNominal = 10.0f;
  s.specUpper = 0.3f;
  s.specLower = 0.2f;
  s.intDigits = 2;
  s.decimals = 2;
  s.storedLcl = s.storedUcl = s.storedRangeUcl = NoValue;
  s.sigmaMethod = "A";
  s.countT = static_cast<std::int16_t>(readings.size());
  s.subgroupCount = static_cast<std::int16_t>(std::min<std::size_t>(readings.size(), 100));
  s.subgroupSize = 1;
  s.cellCount = 8;
  s.cellSpec = "1/0/0/0/0/0/";
  return s;
}

/// A control chart study ("CTL") of subgroups (status "T" unless given).
inline SharedState ControlStudy(const std::vector<std::vector<float>>& rows,
                                std::vector<std::string> status = {},
                                const std::string& type = "CTL") {
  SharedState s = CapStudy({}, "HIS");
  s.studyType = type;
  s.sampleDates[1] = "";
  s.periodFrom = "01-07-1991";
  s.periodTo = "02-15-1991";
  s.subgroupCount = static_cast<std::int16_t>(rows.size());
  s.subgroupSize = static_cast<std::int16_t>(rows[0].size());
  s.countT = 0;
  s.lastSampleNo = s.subgroupCount;
  for (std::size_t a = 0; a < rows.size(); ++a) {
    const std::string st = a < status.size() ? status[a] : "T";
    s.status[a + 1] = st;
    if (st == "T") ++s.countT;
    float sum = 0, lo = rows[a][0], hi = rows[a][0];
    for (std::size_t j = 0; j < rows[a].size(); ++j) {
      s.X[a + 1][j + 1] = rows[a][j];
      sum += rows[a][j];
      lo = std::min(lo, rows[a][j]);
      hi = std::max(hi, rows[a][j]);
    }
    s.subgroupAverage[a + 1] = sum / static_cast<float>(rows[a].size());
    s.subgroupRange[a + 1] = hi - lo;
  }
  return s;
}

/// The CAP set as five subgroups of five.
inline std::vector<std::vector<float>> CapSetSubgroups() {
  const std::vector<float> v = CapSet();
  std::vector<std::vector<float>> rows;
  for (int a = 0; a < 5; ++a) rows.emplace_back(v.begin() + 5 * a, v.begin() + 5 * a + 5);
  return rows;
}

/// One run of SPREADSTAT.
struct Run {
  testkit::RunResult result;
  bool handed_on = false;
  SharedState state;  ///< the state handed on (when handed_on)
};

/// Runs SPREADSTAT on the state with the key script in a fresh work directory, or in `keep`, where
/// the snapshots are also written as files to the folder "snaps".
inline Run RunSpreadstat(const SharedState& state, const std::string& keys,
                         testkit::WorkDir* keep = nullptr,
                         const std::function<void(Platform&)>& prepare = {}) {
  testkit::WorkDir local;
  testkit::WorkDir& dir = keep != nullptr ? *keep : local;
  for (const char* program : {"CHARTSUM", "MOVESUM", "CHARTHUB", "MOVEHUB"})
    dir.MakeProgram(program);
  WriteSharedStateFile(*std::make_unique<FileSystem>(Settings::FromValues({})).get(),
                       dir.path() + "/TVSTATE.DAT", state);
  Run r;
  if (keep != nullptr) dir.settings["snapshots"] = dir.path() + "/snaps";
  r.result = dir.Run(tv::spreadstat::Run, keys, {"TVSTATE.DAT"}, prepare);
  if (!r.result.starts.empty()) {
    r.handed_on = true;
    r.state = DecodeSharedState(dir.Read("TVSTATE.DAT"));
  }
  return r;
}

/// The lines of a printer stream ended by CR LF, from byte `from` on; an unfinished last line is
/// left out.
inline std::vector<std::string> PrintedLines(const std::string& stream, std::size_t from = 0) {
  std::vector<std::string> lines;
  for (std::size_t at = from; at < stream.size();) {
    const std::size_t end = stream.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(stream.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

/// Row r (1-based) of the screen before the program left (the snapshot at the last key wait).
inline std::string Row(const testkit::RunResult& r, std::size_t snapshot, int row) {
  return testkit::RunResult::Row(r.snapshots.at(snapshot), row);
}

}  // namespace tv::spreadstat::testing
