// The capability analysis of the hubs: the form that asks for the study and the analysis settings
// (CHARTHUB's option 3, MOVEHUB's option 1), the loading of the data into the shared state and the
// start of SPREADSTAT; MOVEHUB's menu; the start of CHARTSUM and MOVESUM (chartsum/) with the
// hand-over for their capability analysis.
#include "standins/hubs.h"

#include <algorithm>
#include <vector>

#include "chartsum/chartsum.h"
#include "formplot/tv_limt.h"
#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "foundation/getinp.h"
#include "foundation/screen_kit.h"
#include "foundation/setup.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "standins/standins.h"

namespace tv::standins {

namespace {

std::string Plain(float v) { return Trim(NumberText(v)); }

}  // namespace

std::string CellSpecText(const AnalysisRequest& r) {
  const float values[] = {static_cast<float>(r.cellMode), r.cellStart, r.cellWidth,
                          r.rangeGiven ? 1.0f : 0.0f,     r.rangeLow,  r.rangeHigh};
  std::string text;
  for (float v : values) text += Plain(v) + "/";
  return text;
}

namespace {

// The blocks of characteristic c in samples first ... last of a study.
struct LoadedSample {
  // Sample number in the study, counted from 1; the capability load uses it to report the last
  // sample taken.
  int number = 0;
  SampleRecord record;
  CharBlock block;
};

std::vector<LoadedSample> LoadSamples(const SampleFile& f, int c, int first, int last) {
  std::vector<LoadedSample> v;
  std::vector<SampleRecord> records = f.ReadSamples(first, last);
  for (int k = first; k <= last; ++k) {
    LoadedSample s;
    s.number = k;
    s.record = std::move(records[static_cast<std::size_t>(k - first)]);
    if (c <= static_cast<int>(s.record.blocks.size()))
      s.block = s.record.blocks[static_cast<std::size_t>(c - 1)];
    v.push_back(std::move(s));
  }
  return v;
}

// Clears what a previous analysis left in the data arrays of the state.
void ClearData(SharedState& st) {
  // Subgroups past the new count would otherwise keep readings from a longer earlier study. The
  // loop below runs to the size of status, so the three sample text arrays must be at least as
  // long.
  st.X = {};
  st.subgroupAverage = {};
  st.subgroupRange = {};
  st.measurements = {};
  for (std::size_t a = 0; a < st.status.size(); ++a) {
    st.status[a].clear();
    st.sampleDates[a].clear();
    st.sampleTimes[a].clear();
    st.sampleComments[a].clear();
  }
  st.grandAverage = st.averageRange = 0;
}

// Subgroup averages and ranges (moving ranges for "MVG") with the grand average and the average
// range, as the control-chart programs compute them; too few counted subgroups leave them 0.
void SubgroupStatistics(SharedState& st) {
  // The readings, statuses, subgroup count, subgroup size and countT must be in the state before
  // this call. Capability studies take the moving-range branch as "MVG" does, since both are
  // loaded with a subgroup size of 1.
  try {
    if (st.studyType == "CTL")
      formplot::CALCXBR(st.subgroupAverage, st.subgroupRange, st.X, st.subgroupCount,
                        st.subgroupSize, st.countT, st.status, st.grandAverage, st.averageRange);
    else
      formplot::CALCXMR(st.subgroupAverage, st.subgroupRange, st.X, st.subgroupCount, st.countT,
                        st.status, st.grandAverage, st.averageRange);
  } catch (const SystemError&) {
    // Only the two overall figures are reset; the per-subgroup arrays keep whatever was written
    // before the error.
    st.grandAverage = st.averageRange = 0;
  }
}

}  // namespace

std::string FillAnalysisState(FileSystem& files, const Profile& profile, const AnalysisRequest& r,
                              SharedState& st) {
  const std::string& dp = profile.DataPath;
  const std::string& type = r.studyType;
  if (r.volumeLetter.size() != 1 || r.volumeLetter[0] < 'A' || r.volumeLetter[0] > 'J')
    return "VOLUME MUST BE A TO J.";
  if (!files.Exists(ProductLibraryName(dp, type, r.volumeLetter)))
    return "NO " + type + " PRODUCTS ON VOLUME " + r.volumeLetter + ".";
  ProductLibrary lib = ProductLibrary::Open(files, dp, type, r.volumeLetter);
  if (r.productNo < 1 || r.productNo > lib.RecordCount()) return "NO SUCH PRODUCT.";
  const ProductRecord prod = lib.Read(r.productNo);
  lib.Close();
  if (prod.IsFreeSlot() || prod.recordType != type) return "NO SUCH PRODUCT.";
  if (prod.charCount < 1 || prod.charCount > kMaxCharCount) return "PRODUCT RECORD DAMAGED.";
  const int studyNo = r.studyNo == 0 ? prod.studyCount : r.studyNo;
  if (studyNo < 1 || studyNo > prod.studyCount) return "NO SUCH STUDY.";
  if (r.charNo < 1 || r.charNo > prod.charCount) return "NO SUCH CHARACTERISTIC.";
  if (!files.Exists(CharacteristicFileName(dp, type, r.volumeLetter, r.productNo)) ||
      !files.Exists(SampleFileName(dp, type, r.volumeLetter, r.productNo, studyNo)))
    return "STUDY FILES MISSING.";
  CharacteristicFile cf = CharacteristicFile::Open(files, dp, type, r.volumeLetter, r.productNo);
  if (r.charNo > cf.RecordCount()) return "NO SUCH CHARACTERISTIC.";
  const CharacteristicRecord ch = cf.Read(r.charNo);
  cf.Close();
  SampleFile f =
      SampleFile::Open(files, dp, type, r.volumeLetter, r.productNo, studyNo, prod.charCount);
  const int N = f.SampleCount();
  if (N < 1) return "THE STUDY HAS NO SAMPLES.";
  if (f.IsDeleted()) return "THE STUDY IS DELETED.";
  const SampleHeader header = f.ReadHeader();
  const bool cap = f.layout() == SampleLayout::kCapability;

  ClearData(st);
  st.volumeLetter = r.volumeLetter;
  st.productNo = static_cast<std::int16_t>(r.productNo);
  st.studyNo = static_cast<std::int16_t>(studyNo);
  st.charNo = static_cast<std::int16_t>(r.charNo);
  CopyProductRecord(prod, st);
  CopySampleHeader(header, st);
  CopyCharacteristicRecord(ch, st);
  st.DataPath = profile.DataPath;
  st.DisplayType = profile.DisplayType;
  st.MonoFlag = profile.MonoFlag;
  st.CompanyName = profile.CompanyName;
  st.studyType = type;
  if (!r.sigmaMethod.empty()) st.sigmaMethod = r.sigmaMethod;
  st.factorTable = BuildFactorTable();
  st.analysisMode = r.analysisMode;
  st.cellCount = static_cast<std::int16_t>(r.cellCount);
  st.cellSpec = CellSpecText(r);
  st.runOption = static_cast<std::int16_t>(r.runOption);

  if (cap) {
    // Every reading taken, up to the measurement list's bound; the first 100 samples also as
    // subgroups of one for the summary.
    const StudyRecord study = f.ReadStudyRecord();
    const std::vector<LoadedSample> samples = LoadSamples(f, r.charNo, 1, N);
    int taken = 0, last = 0;
    for (const LoadedSample& s : samples) {
      if (s.block.charFlag != 'T' || taken == kMeasurementBound) continue;
      st.measurements[++taken] = s.block.reading[0];
      last = s.number;
    }
    const int K = std::min(N, kSubgroupBound);
    int countT = 0;
    for (int a = 1; a <= K; ++a) {
      const CharBlock& b = samples[static_cast<std::size_t>(a - 1)].block;
      st.X[a][1] = b.reading[0];
      st.status[a] = std::string(1, b.charFlag);
      if (b.charFlag == 'T') ++countT;
    }
    st.subgroupSize = 1;
    st.subgroupCount = static_cast<std::int16_t>(K);
    st.countT = static_cast<std::int16_t>(countT);
    SubgroupStatistics(st);
    // Every analysis counts all the readings taken: a summary line gathers the first 100 from X
    // and keeps the rest of the measurement list as handed over.
    st.countT = static_cast<std::int16_t>(taken);
    st.firstSampleNo = 1;
    st.lastSampleNo = static_cast<std::int16_t>(std::max(last, 1));
    const std::string line = Trim(study.studyDate) + " " + Trim(study.studyComment);
    CapStudyText(st) = Trim(line).substr(0, kCapStudyTextWidth);
    st.periodFrom = st.periodTo = "";
    return "";
  }

  // The history window of the product, the latest 100 samples of it at most.
  const int window = std::max<int>(prod.historyWindow, 1);
  const int first = std::max({1, N - window + 1, N - kSubgroupBound + 1});
  const std::vector<LoadedSample> samples = LoadSamples(f, r.charNo, first, N);
  const int n = std::clamp<int>(prod.subgroupSize, 1, kMaxSubgroupSize);
  int countT = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int a = static_cast<int>(i) + 1;
    const LoadedSample& s = samples[i];
    for (int j = 1; j <= n; ++j) st.X[a][j] = s.block.reading[static_cast<std::size_t>(j - 1)];
    st.status[a] = std::string(1, s.block.charFlag);
    st.sampleDates[a] = s.record.sampleDate;
    st.sampleTimes[a] = s.record.sampleTime;
    st.sampleComments[a] = s.record.sampleComment;
    if (s.block.charFlag == 'T') ++countT;
  }
  st.subgroupSize = static_cast<std::int16_t>(type == "MVG" ? 1 : n);
  st.subgroupCount = static_cast<std::int16_t>(samples.size());
  st.countT = static_cast<std::int16_t>(countT);
  SubgroupStatistics(st);
  st.firstSampleNo = static_cast<std::int16_t>(first);
  st.lastSampleNo = static_cast<std::int16_t>(N);
  st.periodFrom = Trim(samples.front().record.sampleDate);
  st.periodTo = Trim(samples.back().record.sampleDate);
  return "";
}

namespace {

// ---- the hub's screens -------------------------------------------------------------------------

struct Hub {
  const char* name;     // CHARTHUB or MOVEHUB
  bool capability_too;  // CHARTHUB also serves capability studies
};

constexpr Hub kCharthub{"CHARTHUB", true};
constexpr Hub kMovehub{"MOVEHUB", false};

// The fields of the analysis form: label, width, GETINP field type.
struct FormField {
  const char* label;
  int width;
  const char* type;
};

enum FieldIndex {
  kStudyType,
  kVolume,
  kProduct,
  kStudy,
  kChar,
  kAnalysis,
  kCells,
  kMode,
  kStart,
  kWidth,
  kRangeLow,
  kRangeHigh,
  kSigma,
  kRunOption,
  kFieldCount
};

// clang-format off
constexpr FormField kFields[kFieldCount] = {
    {"STUDY TYPE (CTL/CAP) :", 3, kTextField}, {"VOLUME (A-J)         :", 1, kTextField},
    {"PRODUCT NO.          :", 4, kNumericField}, {"STUDY NO. (0 LATEST) :", 4, kNumericField},
    {"CHARACTERISTIC NO.   :", 2, kNumericField}, {"ANALYSIS HIS/CAP/NORM:", 4, kTextField},
    {"NUMBER OF CELLS      :", 2, kNumericField}, {"CELL MODE (A/M/B)    :", 1, kTextField},
    {"FIRST MIDVAL./BOUND. :", 10, kNumericField}, {"CELL WIDTH           :", 10, kNumericField},
    {"CHART RANGE FROM     :", 10, kNumericField}, {"CHART RANGE TO       :", 10, kNumericField},
    {"STD DEV (A/E, BLANK: PRODUCT'S):", 1, kTextField},
    {"RUN 1, 200, 210, 220 :", 3, kNumericField},
};
// clang-format on

constexpr int kFirstFieldRow = 4;
constexpr int kLabelCol = 3;
constexpr int kFieldCol = 26;

// Leaves one blank row before the analysis settings: the characteristic number is on row 8, the
// analysis on row 10 and the run option on row 18, above the help text that starts on row 20.
int FieldRow(int i) { return kFirstFieldRow + i + (i >= kAnalysis ? 1 : 0); }
// The standard deviation label is 32 characters long and would run under the common field column,
// so its field starts at column 37 instead of 26.
int FieldCol(int i) { return i == kSigma ? kLabelCol + 34 : kFieldCol; }

std::string Num(int v) { return Trim(NumberText(static_cast<double>(v))); }

void DrawForm(Kit& kit, const Hub& hub, const std::vector<std::string>& values,
              const std::string& message) {
  SCRNS(kit, ScrnsArgs{"CAPABILITY ANALYSIS", values[kStudyType], true, values[kVolume],
                       VolumeLabelOf(kit, values[kStudyType], values[kVolume])});
  Screen& s = kit.p.screen;
  s.PrintAt(2, kLabelCol, "ONE CHARACTERISTIC FOR SPREADSTAT");
  for (int i = 0; i < kFieldCount; ++i) {
    if (i == kStudyType && !hub.capability_too) {
      s.PrintAt(FieldRow(i), kLabelCol, "STUDY TYPE           : MVG");
      continue;
    }
    s.PrintAt(FieldRow(i), kLabelCol, kFields[i].label);
    s.PrintAt(
        FieldRow(i), FieldCol(i),
        PadRight(values[static_cast<std::size_t>(i)], static_cast<std::size_t>(kFields[i].width)));
  }
  s.PrintAt(20, kLabelCol, "CELL MODE M: FIRST MIDVALUE, B: FIRST");
  s.PrintAt(21, kLabelCol, "LOWER BOUNDARY; A: AUTOMATIC CELLS.");
  s.PrintAt(22, kLabelCol, "NO CHART RANGE: LEAVE BOTH BLANK.");
  StandinLines(s, hub.name);
  s.PrintAt(13, 50, "<Enter> <Up> <Down> Move");
  s.PrintAt(15, 50, "<F4> Start The Analysis");
  s.PrintAt(17, 50, "<F2> Back To The Menu");
  if (!message.empty()) {
    s.PrintAt(21, 50, message.substr(0, 29));
    if (message.size() > 29) s.PrintAt(22, 50, message.substr(29, 29));
  }
}

// The request of the form's values, or a message about the first value that cannot be used.
std::string ReadRequest(const Hub& hub, const std::vector<std::string>& v, AnalysisRequest& r,
                        int& field) {
  r.studyType = hub.capability_too ? Trim(v[kStudyType]) : "MVG";
  if (hub.capability_too && r.studyType != "CTL" && r.studyType != "CAP")
    return "STUDY TYPE MUST BE CTL OR CAP.";
  r.volumeLetter = Trim(v[kVolume]);
  auto whole = [&](int i, int& out) {
    const double x = ReadNumber(v[static_cast<std::size_t>(i)]);
    if (!(x >= -32768 && x <= 32767)) return false;
    out = static_cast<int>(x);
    return true;
  };
  if (!whole(kProduct, r.productNo) || !whole(kStudy, r.studyNo) || !whole(kChar, r.charNo) ||
      !whole(kCells, r.cellCount))
    return "A NUMBER IS OUT OF RANGE.";
  r.analysisMode = Trim(v[kAnalysis]);
  // The field's editor types over what it held: "HIS" over "NORM" leaves "HISM", for which
  // SPREADSTAT would show nothing.
  if (r.analysisMode != "HIS" && r.analysisMode != "CAP" && r.analysisMode != "NORM") {
    field = kAnalysis;
    return "ANALYSIS MUST BE HIS, CAP OR NORM.";
  }
  const std::string mode = Trim(v[kMode]);
  r.cellMode = mode == "M" ? 2 : mode == "B" ? 3 : 1;
  if (!mode.empty() && mode != "A" && mode != "M" && mode != "B")
    return "CELL MODE MUST BE A, M OR B.";
  r.cellStart = static_cast<float>(ReadNumber(v[kStart]));
  r.cellWidth = static_cast<float>(ReadNumber(v[kWidth]));
  r.rangeGiven = !Trim(v[kRangeLow]).empty() || !Trim(v[kRangeHigh]).empty();
  r.rangeLow = static_cast<float>(ReadNumber(v[kRangeLow]));
  r.rangeHigh = static_cast<float>(ReadNumber(v[kRangeHigh]));
  r.sigmaMethod = Trim(v[kSigma]);
  if (!r.sigmaMethod.empty() && r.sigmaMethod != "A" && r.sigmaMethod != "E")
    return "STD DEV MUST BE A, E OR BLANK.";
  r.runOption = Trim(v[kRunOption]).empty() ? 1 : static_cast<int>(ReadNumber(v[kRunOption]));
  if (r.runOption != 1 && r.runOption != 200 && r.runOption != 210 && r.runOption != 220)
    return "RUN MUST BE 1, 200, 210 OR 220.";
  return "";
}

// ---- the summary report (run option 220) ---------------------------------------------------
//
// A summary report prints one line per characteristic of the product, from the one chosen to the
// last: the hub prints columns 1 to 47 and starts SPREADSTAT with run option 220, which prints the
// rest of the line and starts the hub again; the hub goes on with the next characteristic. The
// report's progress travels in the state's further bytes.

constexpr const char* kSummaryMark = "TV-SUMMARY ";

std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

struct SummaryProgress {
  // next is the characteristic to print when the hub is started again; last is included in the
  // report.
  int next = 0, last = 0;
  // The choice made on the form, kept apart from the state's own sigmaMethod because each load
  // replaces that one. Blank lets every characteristic use the setting from its records.
  std::string sigmaMethod;
};

bool SummaryInProgress(const SharedState& st, SummaryProgress& out) {
  if (st.runOption != 220 || st.further.rfind(kSummaryMark, 0) != 0) return false;
  const std::vector<std::string> items =
      SplitItems(st.further.substr(std::string(kSummaryMark).size()));
  if (items.size() < 2) return false;
  // No product has more characteristics than a product record holds: a progress beyond them
  // (a damaged state) ends the report instead of trying every number up to it.
  const int chars = std::clamp<int>(st.charCount, 0, kMaxCharCount);
  auto bounded = [&](const std::string& item) {
    const double v = ReadNumber(item);
    return v >= 0 && v <= chars ? static_cast<int>(v) : v > chars ? chars + 1 : 0;
  };
  out.next = bounded(items[0]);
  out.last = std::min(bounded(items[1]), chars);
  out.sigmaMethod = items.size() > 2 ? items[2] : "";
  return true;
}

void KeepProgress(SharedState& st, const SummaryProgress& progress) {
  st.further =
      kSummaryMark + Num(progress.next) + "," + Num(progress.last) + "," + progress.sigmaMethod;
}

// The study a summary report covers: its type and number, and its period (a capability study's
// date and comment).
std::string SummaryStudyLine(const SharedState& st) {
  const std::string number = Num(st.studyNo);
  if (st.studyType == "CAP") return "CAPABILITY STUDY " + number + "  " + Trim(CapStudyText(st));
  const std::string kind = st.studyType == "MVG" ? "MOVING STATISTICS STUDY " : "CONTROL STUDY ";
  return kind + number + "  SAMPLES " + Num(st.firstSampleNo) + " TO " + Num(st.lastSampleNo) +
         "  PERIOD " + Trim(st.periodFrom) + " TO " + Trim(st.periodTo);
}

// The report's heading (the company, the product with the date, the study with its period, the
// column heads) and the progress: the characteristics from the one chosen to the last.
void BeginSummary(Platform& p, const AnalysisRequest& r, SharedState& st) {
  const std::string company = Trim(st.CompanyName);
  const std::size_t indent = company.size() < 78 ? (78 - company.size()) / 2 : 0;
  const std::string product = "SUMMARY REPORT  " + Trim(st.partNo) + "  " + Trim(st.partId);
  p.printer->Write(std::string(indent, ' ') + company + "\r\n\r\n" + PadRight(product, 61) +
                   " DATE: " + DateText(p.clock->Now()) + "\r\n" + SummaryStudyLine(st) +
                   "\r\n\r\n");
  p.printer->Write(PadRight("CHR  CHARACTERISTIC         READINGS", 47) +
                   "A R   CP     CPK   % >    % <" + "\r\n");
  KeepProgress(st, {r.charNo + 1, std::max<int>(st.charCount, r.charNo), r.sigmaMethod});
}

// Columns 1 to 47 of a characteristic's line, left open for SPREADSTAT.
void SummaryColumns(Platform& p, const SharedState& st) {
  // The readings figure is the same product of subgroup size and countT that SPREADSTAT takes as
  // its n, so both halves of the line describe one data set.
  const std::string line = PadLeft(Num(st.charNo), 3) + "  " + PadRight(Trim(st.charName), 20) +
                           " " + PadLeft(Num(st.subgroupSize * st.countT), 8);
  // Exactly 47 characters and no line end, because SPREADSTAT continues on this line.
  p.printer->Write(PadRight(line, 47).substr(0, 47));
}

// The next characteristic of a summary report in progress: fills the state and starts SPREADSTAT
// (true), or ends the report with a form feed (false).
bool ContinueSummary(Kit& kit, SharedState& st, const SummaryProgress& progress,
                     std::string& note) {
  SummaryProgress at = progress;
  while (at.next <= at.last) {
    AnalysisRequest r;
    r.studyType = st.studyType;
    r.volumeLetter = st.volumeLetter;
    r.productNo = st.productNo;
    r.studyNo = st.studyNo;
    r.charNo = at.next++;
    r.analysisMode = "CAP";
    r.sigmaMethod = at.sigmaMethod;
    r.runOption = 220;
    KeepProgress(st, at);
    const std::string message = HandOverToSpreadstat(kit, r, st);
    if (message.empty()) return true;
    // SPREADSTAT could not be started: the hand-over has ended the report.
    if (st.further.empty()) {
      st.runOption = 4;
      note = message;
      return false;
    }
  }
  kit.p.printer->Write("\x0c");
  st.further.clear();
  st.runOption = 4;
  note = "SUMMARY REPORT PRINTED";
  return false;
}

// The analysis form. Returns true when SPREADSTAT was started, false for F2 / Esc.
bool AnalysisForm(Kit& kit, const Hub& hub, std::vector<std::string>& values, SharedState& st) {
  std::string message;
  int i = hub.capability_too ? kStudyType : kVolume;
  for (;;) {
    DrawForm(kit, hub, values, message);
    std::string key;
    float poll_only = 0;
    std::string& field = values[static_cast<std::size_t>(i)];
    const std::string before = field;
    GETINP(kit, FieldRow(i), FieldCol(i), field, kFields[i].width, "<>HP", kFields[i].type, key,
           kit.profile.DisplayType, kEditingFirst, poll_only);
    message.clear();
    // A study number belongs to its study type: another type starts from its latest study.
    if (i == kStudyType && Trim(field) != Trim(before)) values[kStudy] = "0";
    const int first = hub.capability_too ? kStudyType : kVolume;
    if (key == key::kEsc || key == key::kF2) return false;
    if (key == key::kUp) {
      i = i == first ? kFieldCount - 1 : i - 1;
      continue;
    }
    if (key != key::kF4) {
      i = i == kFieldCount - 1 ? first : i + 1;
      continue;
    }
    AnalysisRequest r;
    message = ReadRequest(hub, values, r, i);
    if (!message.empty()) continue;
    // The form begins a summary report afresh.
    st.further.clear();
    message = HandOverToSpreadstat(kit, r, st);
    if (message.empty()) return true;
  }
}

// The form's values from the state a hub was started with (the last choice, when it was one of
// the hub's study types), or the defaults.
std::vector<std::string> FormValues(const SharedState& st, const Hub& hub) {
  std::vector<std::string> v = {"CTL", "A", "1", "0", "1", "HIS", "8",
                                "A",   "",  "",  "",  "",  "",    "1"};
  const bool served =
      hub.capability_too ? st.studyType == "CTL" || st.studyType == "CAP" : st.studyType == "MVG";
  if (st.productNo > 0 && served) {
    v[kVolume] = st.volumeLetter;
    v[kProduct] = Num(st.productNo);
    v[kStudy] = Num(st.studyNo);
    // LOGGERIN hands back charNo past the last characteristic.
    v[kChar] = Num(st.charNo >= 1 && st.charNo <= std::max<int>(st.charCount, 1) ? st.charNo : 1);
    if (st.analysisMode == "HIS" || st.analysisMode == "CAP" || st.analysisMode == "NORM")
      v[kAnalysis] = st.analysisMode;
    if (st.runOption == 200 || st.runOption == 210 || st.runOption == 220)
      v[kRunOption] = Num(st.runOption);
    if (st.cellCount > 0) v[kCells] = Num(st.cellCount);
  }
  v[kStudyType] = !hub.capability_too ? "MVG" : st.studyType == "CAP" ? "CAP" : "CTL";
  return v;
}

}  // namespace

std::string HandOverToSpreadstat(Kit& kit, const AnalysisRequest& r, SharedState& st) {
  const std::string message = FillAnalysisState(kit.p.files, kit.profile, r, st);
  if (!message.empty()) return message;
  std::string note;
  if (r.runOption != 220) return StartFromHub(kit, st, "SPREADSTAT", note) ? "" : note;
  SummaryProgress progress;
  if (!SummaryInProgress(st, progress)) BeginSummary(kit.p, r, st);
  SummaryColumns(kit.p, st);
  try {
    StartWithSharedState(kit.p, "SPREADSTAT", st);
  } catch (const SystemError&) {
    kit.p.printer->Write("\r\n\x0c");
    st.further.clear();
    return "SPREADSTAT IS NOT INSTALLED.";
  }
  return "";
}

// Called before a hub draws its menu. True means SPREADSTAT has been started and the hub must end;
// false means the menu follows, with a note if a report has just been finished.
bool SummaryReportGoesOn(Kit& kit, SharedState& st, std::string& note) {
  SummaryProgress progress;
  if (!SummaryInProgress(st, progress)) return false;
  return ContinueSummary(kit, st, progress, note);
}

// A hub started with arguments takes its settings from the state it receives. Otherwise they come
// from the setup file and are copied into the state, so that programs started from the menu
// receive them.
Profile HubStart(Platform& p, SharedState& st) {
  Profile profile;
  if (!p.args.empty()) {
    st = ReceiveSharedState(p, {});
    profile.DataPath = st.DataPath;
    profile.DisplayType = st.DisplayType;
    profile.MonoFlag = st.MonoFlag;
    profile.CompanyName = st.CompanyName;
    return profile;
  }
  profile.DisplayType = "C";
  try {
    ReadSetup(p.files, profile, 4);
  } catch (const SystemError&) {
    // Set again because ReadSetup may have changed the display type before it failed.
    profile.DisplayType = "C";
  }
  st.DataPath = profile.DataPath;
  st.DisplayType = profile.DisplayType;
  st.MonoFlag = profile.MonoFlag;
  st.CompanyName = profile.CompanyName;
  return profile;
}

bool CapabilityAnalysisForm(Kit& kit, SharedState& st, const std::string& hub_name) {
  const Hub& hub = hub_name == kMovehub.name ? kMovehub : kCharthub;
  // Built anew each time the form opens, so entries left with F2 or Esc are not kept.
  std::vector<std::string> values = FormValues(st, hub);
  return AnalysisForm(kit, hub, values, st);
}

// The form passes the volume as typed, so a blank or invalid letter is normal here and gives an
// empty label, as does a missing label file.
std::string VolumeLabelOf(Kit& kit, const std::string& studyType, const std::string& volume) {
  const std::string& dp = kit.profile.DataPath;
  if (volume.size() != 1 || volume[0] < 'A' || volume[0] > 'J') return "";
  if (!kit.p.files.Exists(VolumeLabelName(dp, studyType))) return "";
  return VolumeLabelLookup(kit.p.files, dp, studyType, volume);
}

int MovehubMain(Platform& p) {
  const HubMenuSpec hub{"MOVEHUB",
                        "MOVING STATISTICS",
                        {"MVG"},
                        {{"1. CAPABILITY ANALYSIS",
                          [](Kit& kit, SharedState& st, std::string&) {
                            return CapabilityAnalysisForm(kit, st, "MOVEHUB");
                          }},
                         {"2. DATA TRANSLATION",
                          [](Kit& kit, SharedState& st, std::string& note) {
                            return TranslationEntry(kit, st, "MVG", note);
                          }},
                         {"3. ENTER SAMPLES",
                          [](Kit& kit, SharedState& st, std::string& note) {
                            return StudyEntry(kit, st, "MVG", "KEYINCHART", note);
                          }},
                         {"4. CONTROL CHART", [](Kit& kit, SharedState& st, std::string& note) {
                            return ControlChartEntry(kit, st, "MVG", "MOVESUM", note);
                          }}}};
  return HubMenu(p, hub);
}
namespace {

// The control chart programs' F1: the capability analysis of the charted characteristic over the
// limits' window, handed over as the hubs hand it (interactive, the "CAP" analysis).
chartsum::Hooks ChartHooks() {
  chartsum::Hooks hooks;
  hooks.capability = [](Kit& kit, SharedState& st) {
    AnalysisRequest r;
    r.studyType = st.studyType;
    r.volumeLetter = st.volumeLetter;
    r.productNo = st.productNo;
    r.studyNo = st.studyNo;
    r.charNo = st.charNo;
    r.analysisMode = "CAP";
    r.cellCount = st.cellCount >= 1 && st.cellCount <= 99 ? st.cellCount : 8;
    r.runOption = 1;
    st.further.clear();
    return HandOverToSpreadstat(kit, r, st);
  };
  return hooks;
}

}  // namespace

bool ControlChartEntry(Kit& kit, SharedState& st, const std::string& studyType,
                       const std::string& program, std::string& note) {
  int row = 15;
  std::string type = studyType;
  if (type.empty()) {
    bool left = false;
    type = Trim(AskField(kit, row, "STUDY TYPE (CTL/CAP): ", st.studyType == "CAP" ? "CAP" : "CTL",
                         3, kTextField, left));
    if (left) return false;
    if (type != "CTL" && type != "CAP") {
      note = "STUDY TYPE MUST BE CTL OR CAP.";
      return false;
    }
    row += 2;
  }
  const bool same = st.studyType == type && st.productNo > 0;
  const int product = AskNumber(kit, row, "PRODUCT NO.: ", same ? st.productNo : 1);
  if (product == 0) return false;
  const int study =
      AskNumber(kit, row + 2, "STUDY NO.:   ",
                same && st.productNo == product && st.studyNo > 0
                    ? st.studyNo
                    : LatestStudy(kit, st.DataPath, type,
                                  st.volumeLetter.empty() ? "A" : st.volumeLetter, product));
  if (study == 0) return false;
  const int ch = AskNumber(kit, row + 4, "CHAR. NO.:   ", same && st.charNo > 0 ? st.charNo : 1);
  if (ch == 0) return false;
  if (st.volumeLetter.empty()) st.volumeLetter = "A";
  st.studyType = type;
  st.productNo = static_cast<std::int16_t>(product);
  st.studyNo = static_cast<std::int16_t>(study);
  st.charNo = static_cast<std::int16_t>(ch);
  return StartFromHub(kit, st, program, note);
}

int ChartsumMain(Platform& p) { return chartsum::Run(p, "CHARTSUM", "CHARTHUB", ChartHooks()); }
int MovesumMain(Platform& p) { return chartsum::Run(p, "MOVESUM", "MOVEHUB", ChartHooks()); }

}  // namespace tv::standins
