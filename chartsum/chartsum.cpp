/*
 * Builds control charts from the samples of a study, finds the signals in them and presents them
 * on the screen, as a text report and as a plotter page. LoadCharts reads the study once and fills
 * a ChartData for each characteristic with its points, limits and signals, or with a message
 * saying why there is no chart. The screen program, the report and the page take their figures
 * from that ChartData. StoreLimits writes limits back into the characteristic's record, after
 * which the screen program loads the chart again. Samples are numbered from 1 throughout, so
 * vector accesses subtract 1.
 */
#include "chartsum/chartsum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formplot/tv_hist.h"
#include "foundation/audit.h"
#include "foundation/database_names.h"
#include "foundation/editor.h"
#include "foundation/format.h"
#include "foundation/setup.h"
#include "foundation/study.h"
#include "platform/file_lock.h"
#include "platform/keys.h"
#include "platform/settings.h"

namespace tv::chartsum {
namespace {

// HP-GL ends the text of an LB instruction at this character; without it the instructions that
// follow would be drawn as text.
constexpr const char* kEtx = "\x03";

// The upper bound is 7 because centre lines and averages are printed with one decimal more than
// Decimals allows, which is at most 6. The largest float with 7 decimals still fits the buffer.
std::string Fixed(float v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 7), static_cast<double>(v));
  return buf;
}

int Decimals(const ChartData& c) {
  return std::clamp<int>(static_cast<int>(c.characteristic.decimals), 0, 6);
}

// The centre-chart values of samples of a control study, as CALCXBR computes them, a hundred
// subgroups at a time.
void AveragesAndRanges(const std::vector<SampleRecord>& samples, int c, int n, ChartData& out) {
  // X, status and the results count from 1 within a batch, while samples counts from 0 over the
  // whole study. The second batch's first sample is therefore i = 0 here, row 1 in X, and gets the
  // number from + 1.
  for (std::size_t from = 0; from < samples.size(); from += kSubgroupBound) {
    const std::size_t count = std::min<std::size_t>(kSubgroupBound, samples.size() - from);
    SubgroupReadings X{};
    SubgroupTexts status;
    for (std::size_t i = 0; i < count; ++i) {
      const CharBlock& b = samples[from + i].blocks[static_cast<std::size_t>(c - 1)];
      for (int j = 1; j <= n; ++j) X[i + 1][j] = b.reading[static_cast<std::size_t>(j - 1)];
      // Every sample is passed as "T", whatever its own flag, so that excluded samples get an
      // average and a range too. The true flag travels with the point below, for the signals and
      // the marks.
      status[i + 1] = "T";
    }
    SubgroupSingles avg{}, rng{};
    // The call needs these two, but nothing reads them afterwards: they cover one batch only. The
    // chart's own centre line and average range come from the window in ChartFrom.
    float centre = 0, averageRange = 0;
    formplot::CALCXBR(avg, rng, X, static_cast<std::int16_t>(count), static_cast<std::int16_t>(n),
                      1, status, centre, averageRange);
    for (std::size_t i = 0; i < count; ++i) {
      const char flag = samples[from + i].blocks[static_cast<std::size_t>(c - 1)].charFlag;
      const int k = static_cast<int>(from + i) + 1;
      out.centre.push_back({k, flag, avg[i + 1]});
      out.range.push_back({k, flag, rng[i + 1]});
    }
  }
}

// Individuals and the moving ranges chained from one "T" sample to the next, as CALCXMR forms
// them; the first "T" sample has no moving range.
void IndividualsAndMovingRanges(const std::vector<SampleRecord>& samples, int c, ChartData& out) {
  // Readings 5.0 "T", 5.3 "F" and 5.1 "T" give the ranges "S", "S" and "T" 0.1: the last one is
  // taken against 5.0, as previous moves on only at a "T" sample. Both vectors still get one entry
  // per sample, which the drawing code relies on when it indexes them by sample number.
  bool have = false;
  float previous = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const CharBlock& b = samples[i].blocks[static_cast<std::size_t>(c - 1)];
    const int k = static_cast<int>(i) + 1;
    const float x = b.reading[0];
    out.centre.push_back({k, b.charFlag, x});
    if (b.charFlag != 'T') {
      out.range.push_back({k, 'S', 0});  // no moving range ends at it
      continue;
    }
    out.range.push_back({k, have ? 'T' : 'S', have ? std::fabs(x - previous) : 0.0f});
    previous = x;
    have = true;
  }
}

// The chart of characteristic ch from the study's profile and its samples (at least one).
void ChartFrom(const StudyProfile& profile, const std::vector<SampleRecord>& samples, int ch,
               const SharedState& st, const RuleSet& rules, ChartData& c) {
  c.samples = static_cast<int>(samples.size());
  for (const SampleRecord& s : samples) c.dates.push_back(Trim(s.sampleDate));
  // Any study type but "CTL" is charted as individuals, where only the first reading of each
  // sample counts.
  c.individuals = st.studyType != "CTL";
  c.subgroupSize = c.individuals ? 1 : std::clamp<int>(profile.subgroupSize, 1, kMaxSubgroupSize);
  if (c.individuals)
    IndividualsAndMovingRanges(samples, ch, c);
  else
    AveragesAndRanges(samples, ch, c.subgroupSize, c);

  // The limits: the characteristic's stored limits, else the product's window of the latest
  // samples as FORMPLOT's chart run loads it.
  const int window = c.product.historyWindow > 0 ? c.product.historyWindow : c.samples;
  std::vector<formplot::WindowSample> loaded;
  // The window only decides which samples the limits come from. The points above cover the whole
  // study, so the older ones are judged by limits they had no part in.
  const std::int64_t first = formplot::WindowStart(c.samples, window);
  for (std::int64_t k = first; k <= c.samples; ++k) {
    const CharBlock& b =
        samples[static_cast<std::size_t>(k - 1)].blocks[static_cast<std::size_t>(ch - 1)];
    formplot::WindowSample w;
    w.flag = b.charFlag;
    for (int j = 0; j < 6; ++j)
      w.reading[static_cast<std::size_t>(j)] = b.reading[static_cast<std::size_t>(j)];
    w.sample = k;
    loaded.push_back(w);
  }
  const formplot::LoadedHistory h = formplot::HistoryOf(loaded, c.product.exclusionSwitch);
  c.windowCut = h.cut;
  // The history counts its samples from 1. With no subgroups the two numbers are left untouched,
  // and WindowLine takes a windowFirst of 0 as no window.
  if (h.subgroupCount > 0) {
    c.windowFirst = static_cast<int>(h.sample[1]);
    c.windowLast = static_cast<int>(h.sample[static_cast<std::size_t>(h.subgroupCount)]);
  }
  // A reference into the chart, so that what the limit functions below write lands in c.limits
  // directly.
  formplot::LimitSet& ls = c.limits;
  const CharacteristicRecord& cr = c.characteristic;
  ls.lcl = cr.storedLcl;
  ls.ucl = cr.storedUcl;
  ls.rangeUcl = cr.storedRangeUcl;
  ls.specNominal = cr.specNominal;
  ls.specUpper = cr.specUpper;
  ls.specLower = cr.specLower;
  ls.intDigits = cr.intDigits;
  ls.decimals = cr.decimals;
  c.storedLimits = cr.HasStoredLimits();
  // Exactly one of three things happens: the subgroup size rules limits out, too little history
  // rules them out unless limits are stored, or they are worked out. A text in noLimits is the
  // sign the rest of the code uses for a chart without limits.
  if (!c.individuals && !formplot::IsChartableSubgroupSize(c.subgroupSize)) {
    c.noLimits = "NO LIMITS: SAMPLE SIZE NOT 2-6.";
  } else if (h.noHistory && !c.storedLimits) {
    c.noLimits = "NO LIMITS: FEWER THAN TWO \"T\" SAMPLES.";
  } else {
    try {
      // Stored limits let a study with too little history get this far, and then there is nothing
      // to average.
      if (!h.noHistory) {
        SubgroupSingles values{}, ranges{};
        if (c.individuals)
          formplot::CALCXMR(values, ranges, h.X, h.subgroupCount, h.countT, h.status, ls.centerLine,
                            ls.averageRange);
        else
          formplot::CALCXBR(values, ranges, h.X, h.subgroupCount,
                            static_cast<std::int16_t>(c.subgroupSize), h.countT, h.status,
                            ls.centerLine, ls.averageRange);
      }
      if (c.individuals && c.storedLimits) {
        // Stored limits at n = 1: the centre is their midpoint and the average moving range
        // the stored range limit divided by 3.27.
        ls.centerLine = (ls.ucl + ls.lcl) / 2;
        // Stored limits of 10.6 and 10.0 with a range limit of 0.327 give a centre of 10.3 and an
        // average moving range of 0.1. Both are taken before the limits go through CnvrtFormat, so
        // they start from the values as stored.
        ls.averageRange = ls.rangeUcl / 3.27f;
        const auto d = static_cast<std::int16_t>(ls.decimals);
        formplot::CnvrtFormat(ls.ucl, d);
        formplot::CnvrtFormat(ls.lcl, d);
        formplot::CnvrtFormat(ls.rangeUcl, d);
        // One decimal more for the centre and the average, the same as LimitsLine shows.
        formplot::CnvrtFormat(ls.centerLine, static_cast<std::int16_t>(d + 1));
        formplot::CnvrtFormat(ls.averageRange, static_cast<std::int16_t>(d + 1));
      } else {
        formplot::CntlLimit(ls, formplot::BuildFactorTable(),
                            static_cast<std::int16_t>(c.subgroupSize),
                            c.individuals ? "MVG" : "CTL");
      }
    } catch (const SystemError& e) {
      // A failed calculation costs the chart its limits and signals but not its points. The text
      // is cut to 40 characters.
      c.noLimits = "NO LIMITS: " + ToUpper(e.what()).substr(0, 40);
    }
  }
  // Signals need limits to be judged against, so without limits the list stays empty. The merge
  // expects each list in sample order; where both charts signal at the same sample, the centre
  // chart's signal comes first.
  if (c.noLimits.empty()) {
    const std::vector<Signal> a =
        CentreChartSignals(c.centre, {ls.centerLine, ls.ucl, ls.lcl}, rules);
    const std::vector<Signal> r = RangeChartSignals(c.range, ls.rangeUcl, rules);
    std::merge(a.begin(), a.end(), r.begin(), r.end(), std::back_inserter(c.signals),
               [](const Signal& x, const Signal& y) { return x.sample < y.sample; });
  }
}

}  // namespace

// Returns one chart per entry of charNos, in the same order, even when loading fails; a chart that
// could not be made carries a message. The profile and the samples are read once and shared by all
// the charts, so asking for several together saves reading the study again.
std::vector<ChartData> LoadCharts(FileSystem& files, const SharedState& st, const RuleSet& rules,
                                  const std::vector<int>& charNos) {
  std::vector<ChartData> charts(charNos.size());
  for (ChartData& c : charts) c.rules = rules;
  const Study study(files, StudyAddress::Of(st));
  StudyProfile profile;
  const ProfileRefusal refusal = study.LoadProfile(profile);
  if (refusal != ProfileRefusal::kNone) {
    for (ChartData& c : charts) c.message = "NO SUCH PRODUCT IN THE LIBRARY.";
    return charts;
  }
  std::vector<std::size_t> open;  // the charts of characteristics the product has
  for (std::size_t i = 0; i < charts.size(); ++i) {
    ChartData& c = charts[i];
    const int ch = charNos[i];
    c.product = profile.product;
    // Both bounds are checked, since the count in the profile and the records actually held may
    // differ, and the line after this block indexes chars.
    if (ch < 1 || ch > profile.charCount || static_cast<std::size_t>(ch) > profile.chars.size()) {
      c.message = "NO SUCH CHARACTERISTIC.";
      continue;
    }
    c.characteristic = profile.chars[static_cast<std::size_t>(ch - 1)];
    open.push_back(i);
  }
  if (open.empty()) return charts;
  // Gives the message only to the charts still open, so that a chart already refused for its
  // characteristic number keeps its own.
  const auto refused = [&](const char* message) {
    for (std::size_t i : open) charts[i].message = message;
    return charts;
  };
  // The facts come first because they tell a missing or deleted study apart and supply the number
  // of samples to read. ChartFrom and the drawing code need at least one sample, which the check
  // for an empty list ensures.
  const StudyFacts facts = study.Facts(profile.charCount);
  if (!facts.exists || facts.refusal == SampleRefusal::kNoHeader)
    return refused("THE STUDY HAS NO SAMPLE FILE.");
  if (facts.deleted) return refused("THE STUDY IS DELETED.");
  const std::vector<SampleRecord> samples = study.ReadSamples(profile.charCount, 1, facts.samples);
  if (samples.empty()) return refused("THE STUDY HAS NO SAMPLES.");
  for (std::size_t i : open) ChartFrom(profile, samples, charNos[i], st, rules, charts[i]);
  return charts;
}

ChartData LoadChart(FileSystem& files, const SharedState& st, const RuleSet& rules) {
  // One number in gives one chart out, so front() has an element even when the load was refused.
  return std::move(LoadCharts(files, st, rules, {st.charNo}).front());
}

std::string SignalLine(const Signal& s, bool individuals) {
  const std::string chart = s.chart == 'X' ? (individuals ? "I" : "X") : (individuals ? "MR" : "R");
  return "SUBGROUP " + FormatUsing("#####", {static_cast<double>(s.sample)}) + " " + chart +
         " RULE " + std::to_string(s.rule);
}

namespace {

// The reason for missing limits takes the place of the whole line, so that unset figures are not
// shown as if they were limits.
std::string LimitsLine(const ChartData& c) {
  if (!c.noLimits.empty()) return c.noLimits;
  const int d = Decimals(c);
  const formplot::LimitSet& l = c.limits;
  const std::string r = c.individuals ? "MR" : "R";
  return "UCL " + Fixed(l.ucl, d) + "  CL " + Fixed(l.centerLine, d + 1) + "  LCL " +
         Fixed(l.lcl, d) + "  " + r + " UCL " + Fixed(l.rangeUcl, d) + "  " + r + "BAR " +
         Fixed(l.averageRange, d + 1) + (c.storedLimits ? "  (STORED)" : "");
}

// The tolerance limits as SPREADSTAT derives them: with a nominal the upper and lower fields are
// tolerances about it, without one they are the limits themselves.
void SpecLimits(const ChartData& c, float& upper, float& lower) {
  const formplot::LimitSet& l = c.limits;
  const bool nominal = !IsNoValue(l.specNominal);
  // With a nominal of 10, an upper field of 0.5 and a lower one of 0.2 the limits are 10.5 and
  // 9.8. A field without a value gives NoValue in both cases, and callers test for that before
  // they use the limit.
  upper = IsNoValue(l.specUpper) ? NoValue : nominal ? l.specNominal + l.specUpper : l.specUpper;
  lower = IsNoValue(l.specLower) ? NoValue : nominal ? l.specNominal - l.specLower : l.specLower;
}

// With a nominal the fields appear as signed tolerances, such as "SPEC. NOM. 10.00 +0.50 -0.50";
// without one they are labelled UPPER and LOWER. If no field added anything, the text is still the
// bare prefix and the line says NONE.
std::string SpecLine(const ChartData& c) {
  const int d = Decimals(c);
  const formplot::LimitSet& l = c.limits;
  std::string text = "SPEC.";
  if (!IsNoValue(l.specNominal)) {
    text += " NOM. " + Fixed(l.specNominal, d);
    if (!IsNoValue(l.specUpper)) text += " +" + Fixed(l.specUpper, d);
    if (!IsNoValue(l.specLower)) text += " -" + Fixed(l.specLower, d);
  } else {
    if (!IsNoValue(l.specUpper)) text += " UPPER " + Fixed(l.specUpper, d);
    if (!IsNoValue(l.specLower)) text += " LOWER " + Fixed(l.specLower, d);
  }
  return text == "SPEC." ? "SPEC. NONE" : text;
}

std::string WindowLine(const ChartData& c) {
  // Stored limits are tested first because a window is loaded for them as well, and its sample
  // numbers would name the wrong source.
  if (c.storedLimits) return "LIMITS STORED WITH THE CHARACTERISTIC";
  if (c.windowFirst == 0) return "";
  return "LIMITS FROM SAMPLES " + std::to_string(c.windowFirst) + " TO " +
         std::to_string(c.windowLast) + (c.windowCut ? " (LAST 100)" : "");
}

}  // namespace

std::string ReportText(const ChartData& c, const SharedState& st) {
  const std::string company = Trim(st.CompanyName);
  // Centres the name in 78 columns: 12 characters get an indent of 33. The comparison keeps the
  // unsigned subtraction from wrapping round for a longer name, which starts at the left edge.
  const std::size_t indent = company.size() < 78 ? (78 - company.size()) / 2 : 0;
  std::string t = std::string(indent, ' ') + company + "\r\n\r\n";
  t += std::string(c.individuals ? "INDIVIDUALS AND MOVING RANGE CHART" : "X-BAR AND R CHART") +
       "\r\n";
  t += "PRODUCT " + Trim(c.product.partNo) + "  " + Trim(c.product.partId) + "\r\n";
  t += "CHARACTERISTIC " + std::to_string(st.charNo) + "  " + Trim(c.characteristic.charName) +
       "  " + Trim(c.characteristic.units) + "\r\n";
  t += "STUDY " + std::string(st.studyType) + " " + std::to_string(st.studyNo) + "  SAMPLES 1 TO " +
       std::to_string(c.samples);
  if (!c.dates.empty()) t += "  PERIOD " + c.dates.front() + " TO " + c.dates.back();
  t += "\r\n" + LimitsLine(c) + "\r\n";
  const std::string window = WindowLine(c);
  if (!window.empty()) t += window + "\r\n";
  t += SpecLine(c) + "\r\n";
  t += "RULES APPLIED: " + RulesText(c.rules) + "\r\n\r\n";
  if (!c.noLimits.empty())
    t += "NO SIGNALS: THE CHART HAS NO LIMITS\r\n";
  else if (c.signals.empty())
    t += "NO SIGNALS\r\n";
  for (const Signal& s : c.signals) t += SignalLine(s, c.individuals) + "\r\n";
  return t;
}

// ---- the printed page -------------------------------------------------------------------------

namespace {

// Page coordinates of the chart form (plotter units, landscape).
constexpr int kLeft = 1350, kRight = 10000;
// Plotter y grows upwards, so a top is larger than its bottom. The sample numbers are printed 150
// units below the range box, at 1050, and the reason for missing limits below them, at 900.
constexpr int kCentreTop = 6600, kCentreBottom = 3700;
constexpr int kRangeTop = 3200, kRangeBottom = 1200;

// Maps values linearly to plotter units, lo to bottom and hi to top. With 0 to 10 over 1200 to
// 3200, the value 2.5 lands at 1700. ScaleOf sets lo and hi, with hi above lo so that the division
// holds; the caller must set top and bottom before using Y.
struct Scale {
  float lo = 0, hi = 1;
  int top = 0, bottom = 0;
  int Y(float v) const {
    return bottom + static_cast<int>(
                        std::lround((static_cast<double>(v) - lo) / (hi - lo) * (top - bottom)));
  }
};

// The y-scale of a chart over its limits and every point of the page, with a margin.
Scale ScaleOf(const std::vector<ChartPoint>& pts, int first, int last, std::vector<float> lines,
              bool fromZero) {
  float lo = fromZero ? 0.0f : 0, hi = 0;
  bool any = false;
  // The points join the limits in the caller's list, which was passed by value, so one loop finds
  // the span of both. Excluded "F" points count too, because they are drawn; "S" entries have no
  // reading and are left out.
  for (int k = first; k <= last; ++k) {
    const ChartPoint& p = pts[static_cast<std::size_t>(k - 1)];
    if (p.flag == 'S') continue;
    lines.push_back(p.value);
  }
  for (float v : lines) {
    if (IsNoValue(v) || !std::isfinite(v)) continue;
    if (!any) {
      lo = fromZero ? std::min(0.0f, v) : v;
      hi = v;
      any = true;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  float margin = (hi - lo) * 0.08f;
  // Equal values leave no span to take 8 percent of, and Y would divide by zero. A flat chart at
  // 10 gets a margin of 0.5 and runs from 9.5 to 10.5; one at 0 gets 0.001.
  if (!(margin > 0)) margin = std::max(std::fabs(hi) * 0.05f, 1e-3f);
  Scale s;
  // A range chart stands on zero itself, with the margin added at the top only: ranges up to 0.5
  // give a scale from 0 to 0.54.
  s.lo = fromZero && lo >= 0 ? 0.0f : lo - margin;
  s.hi = hi + margin;
  return s;
}

// The pieces of the line through a page's points, each the samples it joins in order: the "T"
// points, an "S" (no reading, no point) ending a piece, an "F" point (excluded) passed over, so
// the line bridges it as the runs do and the "F" mark stands apart from it.
std::vector<std::vector<int>> LinePieces(const std::vector<ChartPoint>& pts, int first, int last) {
  // Flags T T S T F T for samples 1 to 6 give the pieces {1, 2} and {4, 6}. A new piece is opened
  // only after a filled one, so a run of "S" entries does not pile up empty ones.
  std::vector<std::vector<int>> pieces(1);
  for (int k = first; k <= last; ++k) {
    const char flag = pts[static_cast<std::size_t>(k - 1)].flag;
    if (flag == 'S' && !pieces.back().empty()) pieces.emplace_back();
    if (flag == 'T') pieces.back().push_back(k);
  }
  // A single point has no line to draw, and the polyline in ChartPart needs a second point to be
  // complete.
  std::erase_if(pieces, [](const std::vector<int>& piece) { return piece.size() < 2; });
  return pieces;
}

// Starts and ends with the pen up, so the next move leaves no stroke on the paper.
void Line(std::string& out, int x1, int y1, int x2, int y2) {
  out += "PU;PA" + std::to_string(x1) + "," + std::to_string(y1) + ";PD;PA" + std::to_string(x2) +
         "," + std::to_string(y2) + ";PU;\r\n";
}
void Label(std::string& out, int x, int y, const std::string& text) {
  out += "PU;PA" + std::to_string(x) + "," + std::to_string(y) + ";LB" + text + kEtx + "\r\n";
}

// Draws the frame, the named lines, the line through the points and then the marks. The scale must
// already have its top and bottom. Limits without a value are passed over.
void ChartPart(std::string& out, const ChartData& c, const std::vector<ChartPoint>& pts, int first,
               int last, Scale s, const std::vector<std::pair<std::string, float>>& lines,
               char chart) {
  Line(out, kLeft, s.bottom, kRight, s.bottom);
  Line(out, kRight, s.bottom, kRight, s.top);
  Line(out, kRight, s.top, kLeft, s.top);
  Line(out, kLeft, s.top, kLeft, s.bottom);
  const int d = Decimals(c);
  for (const auto& [name, v] : lines) {
    if (IsNoValue(v)) continue;
    const int y = s.Y(v);
    Line(out, kLeft, y, kRight, y);
    Label(out, 60, y - 40, name + " " + Fixed(v, name == "CL" || name == "RBAR" ? d + 1 : d));
  }
  const int step = (kRight - kLeft) / kPageSize;
  // Places each sample in the middle of its own slot, counted from the page's first sample, so a
  // short last page keeps the same spacing.
  auto X = [&](int k) { return kLeft + step / 2 + step * (k - first); };
  // The line through the "T" points first (LinePieces); then the marks, as labels.
  for (const std::vector<int>& piece : LinePieces(pts, first, last)) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const int k = piece[i];
      const std::string at = std::to_string(X(k)) + "," +
                             std::to_string(s.Y(pts[static_cast<std::size_t>(k - 1)].value));
      // Builds one polyline, "PU;PAx1,y1;PD;PAx2,y2,x3,y3;PU;": the pen travels to the first point
      // raised, the second follows PA directly and later ones need a comma before them.
      out += i == 0 ? "PU;PA" + at + ";PD;PA" : i == 1 ? at : "," + at;
    }
    out += ";PU;\r\n";
  }
  for (int k = first; k <= last; ++k) {
    const ChartPoint& p = pts[static_cast<std::size_t>(k - 1)];
    const int x = X(k);
    // Comes before the test for "S", so a sample without a range still gets its number on the
    // axis. Only the last three digits are printed: sample 1234 appears as 234.
    if (chart == 'R') Label(out, x - 60, kRangeBottom - 150, std::to_string(k % 1000));
    if (p.flag == 'S') continue;
    const int y = s.Y(p.value);
    Label(out, x - 30, y - 40, p.flag == 'T' ? "*" : "o");
    // A point may break several rules, but there is room for one number beside it, and the lowest
    // is shown. Zero stands for no signal.
    int rule = 0;
    for (const Signal& sg : c.signals)
      if (sg.sample == k && sg.chart == chart && (rule == 0 || sg.rule < rule)) rule = sg.rule;
    if (rule != 0) Label(out, x + 40, y + 40, std::to_string(rule));
  }
}

}  // namespace

std::string ChartPageHpgl(const ChartData& c, const SharedState& st, int first, int last) {
  std::string out = "IN;\r\nSP1;\r\n";
  // The name is drawn in larger characters; the SI instruction on the next line then sets the
  // smaller size that the rest of the page keeps.
  out += "PU;PA700,7810;SI0.2,0.3;LB" + Trim(st.CompanyName) + kEtx + "\r\n";
  out += "SI0.15,0.225;\r\n";
  Label(out, 7600, 7810, c.individuals ? "INDIVIDUALS CHART" : "X-BAR AND R CHART");
  Label(out, 340, 7400,
        "PART NO. " + Trim(c.product.partNo) + "  ID " + Trim(c.product.partId) +
            "  CHARACTERISTIC " + Trim(c.characteristic.charName) + "  UNITS " +
            Trim(c.characteristic.units));
  Label(out, 340, 7150,
        "STUDY " + std::to_string(st.studyNo) + "  SAMPLES " + std::to_string(first) + " TO " +
            std::to_string(last) + " OF " + std::to_string(c.samples) + "  " + LimitsLine(c));
  Label(out, 340, 6900, SpecLine(c) + "  RULES APPLIED: " + RulesText(c.rules));
  const formplot::LimitSet& l = c.limits;
  const bool limits = c.noLimits.empty();
  std::vector<std::pair<std::string, float>> centreLines, rangeLines;
  if (limits) centreLines = {{"UCL", l.ucl}, {"CL", l.centerLine}, {"LCL", l.lcl}};
  // Tolerances apply to single readings, so they are drawn on a chart of individuals and not on
  // one of averages. They do not depend on control limits and appear even when there are none.
  if (c.individuals) {
    float usl = 0, lsl = 0;
    SpecLimits(c, usl, lsl);
    if (!IsNoValue(usl)) centreLines.push_back({"USL", usl});
    if (!IsNoValue(lsl)) centreLines.push_back({"LSL", lsl});
  }
  if (limits) rangeLines = {{"UCL", l.rangeUcl}, {"RBAR", l.averageRange}};
  // The line values go into the scales along with the points, so that every limit falls inside its
  // box however narrowly the points lie.
  std::vector<float> cv, rv;
  for (const auto& [n, v] : centreLines) cv.push_back(v);
  for (const auto& [n, v] : rangeLines) rv.push_back(v);
  Scale cs = ScaleOf(c.centre, first, last, cv, false);
  cs.top = kCentreTop;
  cs.bottom = kCentreBottom;
  Scale rs = ScaleOf(c.range, first, last, rv, true);
  rs.top = kRangeTop;
  rs.bottom = kRangeBottom;
  ChartPart(out, c, c.centre, first, last, cs, centreLines, 'X');
  ChartPart(out, c, c.range, first, last, rs, rangeLines, 'R');
  if (!limits) Label(out, 340, 900, c.noLimits);
  out += "PU;\r\n";
  return out;
}

// ---- storing limits ----------------------------------------------------------------------------

EditOutcome StoreLimits(FileSystem& files, const StudyAddress& address, int charNo,
                        const CharacteristicRecord& seen, float lcl, float ucl, float rangeUcl,
                        const DateTime& at, const std::string& reason) {
  const std::string name = address.CharacteristicFileName();
  // Tested before opening in read-write mode, so a missing file is reported as an outcome.
  if (!files.Exists(name)) return EditOutcome::kMissing;
  RandomFile file = files.OpenRandom(name, kCharacteristicRecordLength, FileMode::kReadWrite);
  // The lock covers the comparison, the audit lines and the rewrite together, so that no other
  // program that takes it can change the record between the check and the write. It is declared
  // after file and therefore goes before the file does.
  FileLockHold hold(file, LockKind::kExclusive, files.lock_wait_ms());
  if (charNo < 1 || file.Length() < static_cast<std::int64_t>(charNo) * kCharacteristicRecordLength)
    return EditOutcome::kMissing;
  // seen is the record as it was when the user decided. Any difference in its bytes, even in a
  // field not touched here, stops the change before anything is written.
  if (file.Read(charNo) != seen.raw) return EditOutcome::kChanged;
  CharacteristicRecord changed = seen;
  changed.storedLcl = lcl;
  changed.storedUcl = ucl;
  changed.storedRangeUcl = rangeUcl;
  // The audit lines first, synced, then the record: a kill between them leaves a line for a change
  // the record does not show, never a change without its line.
  auto text = [](float v) { return IsNoValue(v) ? std::string() : Trim(NumberStyle(v)); };
  const std::pair<const char*, std::pair<float, float>> fields[] = {
      {"storedLcl", {seen.storedLcl, lcl}},
      {"storedUcl", {seen.storedUcl, ucl}},
      {"storedRangeUcl", {seen.storedRangeUcl, rangeUcl}}};
  // Writes one line for each of the three fields, also for one whose value stays the same. A limit
  // without a value appears as an empty text, so clearing shows the old figure against nothing.
  for (const auto& [field, values] : fields) {
    AuditEntry e = AuditEntryFor(address, at, "LIMITS");
    e.characteristic = charNo;
    e.field = field;
    e.oldValue = text(values.first);
    e.newValue = text(values.second);
    e.reason = reason;
    AppendAudit(files, address.dataPath, address.studyType, e);
  }
  // Only the bytes from the start of storedLcl to the end of storedRangeUcl are rewritten, which
  // depends on storedUcl lying between those two in the record's layout. The text is kept in a
  // named string because the view passed on points into it.
  const auto all = CharacteristicRecordFields();
  const auto& first = FieldNamed(all, "storedLcl");
  const auto& last = FieldNamed(all, "storedRangeUcl");
  const std::string bytes = EncodeCharacteristicRecord(changed);
  return RewriteRecordBytes(
      file, charNo, seen.raw, first.offset,
      std::string_view(bytes).substr(first.offset, last.offset + last.width - first.offset));
}

// ---- the screen --------------------------------------------------------------------------------

namespace {

constexpr int kCentreRows[2] = {6, 14};  // the chart of averages or individuals
constexpr int kRangeRows[2] = {16, 20};  // the range chart
constexpr int kPointCol = 6;             // the column of the page's first point

// The counterpart of Scale for text rows, which count downwards, so hi belongs to the top row.
// With 0 to 10 over rows 6 to 14, the value 7.5 lands on row 8.
struct ScreenScale {
  float lo = 0, hi = 1;
  int top = 0, bottom = 0;
  int Row(float v) const {
    const double f = (static_cast<double>(hi) - v) / (static_cast<double>(hi) - lo);
    return top + static_cast<int>(std::lround(f * (bottom - top)));
  }
};

// The interactive chart. Run receives the shared state, loads the chart into c_ and then
// alternates between drawing and handling a key. The page is described by its last sample, end_,
// alone; its first is worked out from that.
class Program {
 public:
  Program(Platform& p, std::string name, std::string hub, const Hooks& hooks)
      : p_(p),
        name_(std::move(name)),
        hub_(std::move(hub)),
        hooks_(hooks),
        kit_{p, profile_, nullptr, {}, nullptr} {}

  int Run();

 private:
  void Load();
  void Draw();
  void DrawChart(const std::vector<ChartPoint>& pts,
                 const std::vector<std::pair<std::string, float>>& lines, const int rows[2],
                 bool fromZero, char chart);
  void Print();
  void StoreLimits(bool clear);
  void ShowList();
  void BackToHub();
  int PageFirst() const { return std::max(1, end_ - kPageSize + 1); }

  Platform& p_;
  std::string name_, hub_;
  Hooks hooks_;
  Profile profile_;
  // Declared after profile_, since members are initialised in this order and the kit is built from
  // the profile.
  Kit kit_;
  SharedState st_;
  ChartData c_;
  int end_ = 0;  // the page's last sample
  std::string message_;
};

// Replaces the chart as a whole and leaves end_ alone, so the caller has to fit the page to the
// new sample count. A system error ends in an empty chart with a message, which Draw shows in
// place of the chart.
void Program::Load() {
  const RuleSet rules = ParseRules(p_.settings.Get(Setting::kChartRules));
  try {
    c_ = LoadChart(p_.files, st_, rules);
  } catch (const SystemError& e) {
    c_ = ChartData{};
    c_.rules = rules;
    c_.message = ToUpper(e.what()).substr(0, 70);
  }
}

void Program::DrawChart(const std::vector<ChartPoint>& pts,
                        const std::vector<std::pair<std::string, float>>& lines, const int rows[2],
                        bool fromZero, char chart) {
  Screen& s = p_.screen;
  const int first = PageFirst();
  std::vector<float> values;
  for (const auto& [n, v] : lines) values.push_back(v);
  const Scale sc = ScaleOf(pts, first, end_, values, fromZero);
  ScreenScale ss{sc.lo, sc.hi, rows[0], rows[1]};
  // A graphics screen draws the lines in the pixels through the middle of their rows, the text
  // layer keeping only their names: the control limits dashed, the centre line and the average
  // range dotted, the tolerance limits dash-dotted. A character screen draws them with - . and :.
  const double cw = s.cell_width(), ch = s.cell_height();
  // Rows count from 1 and pixels from 0: with cells 16 pixels high, the middle of row 6 is at 88.
  auto Middle = [&](int row) { return (row - 1) * ch + ch / 2; };
  for (const auto& [label, v] : lines) {
    if (IsNoValue(v)) continue;
    const int row = ss.Row(v);
    // The second letter tells the tolerance limits, USL and LSL, from UCL, LCL, CL and RBAR. A new
    // line name must keep to this or it gets the wrong style.
    const bool centre = label == "CL" || label == "RBAR", spec = label[1] == 'S';
    s.PrintAt(row, 1, PadRight(label.substr(0, 4), 4));
    if (s.graphics()) {
      s.SetDash(centre ? 0x8888 : spec ? 0xFE38 : 0xFCFC);
      s.Line((kPointCol - 2) * cw, Middle(row), Screen::kCols * cw - 1, Middle(row));
    } else {
      // Fills 76 characters, from column 5 to the right edge at column 80, beside the name in
      // columns 1 to 4.
      s.PrintAt(row, kPointCol - 1,
                std::string(80 - kPointCol + 2, centre ? '.'
                                                : spec ? ':'
                                                       : '-'));
    }
  }
  // On a graphics screen the line through the points (LinePieces, as on the printed page) goes
  // from cell centre to cell centre before the marks are drawn: each mark and rule number drawn
  // after it clears its own cell, so the line stops short of them and they stay legible.
  if (s.graphics()) {
    auto X = [&](int k) { return (kPointCol + 3 * (k - first) - 1) * cw + cw / 2; };
    auto Y = [&](int k) { return Middle(ss.Row(pts[static_cast<std::size_t>(k - 1)].value)); };
    s.SetDash(0xFFFF);
    for (const std::vector<int>& piece : LinePieces(pts, first, end_))
      for (std::size_t i = 1; i < piece.size(); ++i)
        s.Line(X(piece[i - 1]), Y(piece[i - 1]), X(piece[i]), Y(piece[i]));
  }
  for (int k = first; k <= end_; ++k) {
    const ChartPoint& pt = pts[static_cast<std::size_t>(k - 1)];
    if (pt.flag == 'S') continue;
    // Each sample takes three columns, at 6, 9, 12 and so on: the mark, then the rule number right
    // beside it. The X used for the line above follows the same spacing and must change together
    // with this.
    const int col = kPointCol + 3 * (k - first);
    s.PrintAt(ss.Row(pt.value), col, pt.flag == 'T' ? "*" : "o");
    int rule = 0;
    for (const Signal& sg : c_.signals)
      if (sg.sample == k && sg.chart == chart && (rule == 0 || sg.rule < rule)) rule = sg.rule;
    if (rule != 0) s.PrintAt(ss.Row(pt.value), col + 1, std::to_string(rule));
  }
}

void Program::Draw() {
  Screen& s = p_.screen;
  CLR(kit_, profile_.TextFg, profile_.TextBg);
  s.Clear();
  // The study type is asked as well because a chart that could not be loaded never had its
  // individuals flag set.
  const std::string title = c_.individuals || st_.studyType != "CTL"
                                ? "INDIVIDUALS AND MOVING RANGE CHART"
                                : "X-BAR AND R CHART";
  s.PrintAt(
      1, 1,
      PadRight(name_ + "  " + title, 50) +
          PadRight("STUDY " + st_.studyType + " " + std::to_string(st_.studyNo), 30).substr(0, 30));
  // Must return here: a chart with a message may have no samples, and the lines below index its
  // dates and points.
  if (!c_.message.empty()) {
    s.PrintAt(3, 2, c_.message);
    s.PrintAt(24, 1, "<F2> BACK TO " + hub_);
    return;
  }
  s.PrintAt(2, 1,
            ("PART " + Trim(c_.product.partNo) + " " + Trim(c_.product.partId) + "  CHAR. " +
             std::to_string(st_.charNo) + " " + Trim(c_.characteristic.charName) + " " +
             Trim(c_.characteristic.units))
                .substr(0, 80));
  s.PrintAt(3, 1, LimitsLine(c_).substr(0, 80));
  const int first = PageFirst();
  std::string period = "SAMPLES " + std::to_string(first) + "-" + std::to_string(end_) + " OF " +
                       std::to_string(c_.samples) + "  " +
                       c_.dates[static_cast<std::size_t>(first - 1)] + " TO " +
                       c_.dates[static_cast<std::size_t>(end_ - 1)];
  s.PrintAt(4, 1, period.substr(0, 80));
  s.PrintAt(5, 1, (SpecLine(c_) + "  " + WindowLine(c_)).substr(0, 80));
  const formplot::LimitSet& l = c_.limits;
  const bool limits = c_.noLimits.empty();
  std::vector<std::pair<std::string, float>> centreLines, rangeLines;
  if (c_.individuals) {
    float usl = 0, lsl = 0;
    SpecLimits(c_, usl, lsl);
    if (!IsNoValue(usl)) centreLines.push_back({"USL", usl});
    if (!IsNoValue(lsl)) centreLines.push_back({"LSL", lsl});
  }
  if (limits) {
    // Lines are drawn in list order and a later name replaces an earlier one on the same row. The
    // control limits thus cover the tolerance limits, and the centre line covers both.
    centreLines.push_back({"UCL", l.ucl});
    centreLines.push_back({"LCL", l.lcl});
    centreLines.push_back({"CL", l.centerLine});
    rangeLines = {{"RBAR", l.averageRange}, {"UCL", l.rangeUcl}};
  }
  DrawChart(c_.centre, centreLines, kCentreRows, false, 'X');
  // The sample numbers under the chart, every fifth.
  std::string axis(80, ' ');
  for (int k = first; k <= end_; ++k)
    if ((k - first) % 5 == 0) {
      const std::string n = std::to_string(k);
      // Column 6 is position 5 in the string. On a page starting at sample 26, "26" goes to
      // position 5 and "31" to position 20, each starting under its own mark.
      axis.replace(static_cast<std::size_t>(kPointCol - 1 + 3 * (k - first)), n.size(), n);
    }
  s.PrintAt(15, 1, axis.substr(0, 80));
  DrawChart(c_.range, rangeLines, kRangeRows, true, 'R');
  // The signals of the page.
  std::vector<std::string> lines;
  int later = 0;
  for (const Signal& sg : c_.signals)
    if (sg.sample >= first && sg.sample <= end_) {
      // Two rows of three are free for signals; the rest are only counted, for the hint to the
      // full list.
      if (lines.size() < 6)
        lines.push_back(SignalLine(sg, c_.individuals));
      else
        ++later;
    }
  if (!limits)
    s.PrintAt(21, 2, c_.noLimits);
  else if (c_.signals.empty())
    s.PrintAt(21, 2, "NO SIGNALS IN THE STUDY.  RULES: " + RulesText(c_.rules));
  else if (lines.empty())
    s.PrintAt(21, 2,
              "NO SIGNALS ON THIS PAGE (" + std::to_string(c_.signals.size()) + " IN THE STUDY)");
  // Fills rows 21 and 22 from left to right, 26 columns apart: the fifth signal, i = 4, goes to
  // row 22, column 28.
  for (std::size_t i = 0; i < lines.size(); ++i)
    s.PrintAt(21 + static_cast<int>(i / 3), 2 + 26 * static_cast<int>(i % 3), lines[i]);
  if (later > 0)
    s.PrintAt(23, 2, "AND " + std::to_string(later) + " MORE ON THIS PAGE: <L> LISTS THEM ALL");
  s.PrintAt(24, 1,
            "<PGUP><PGDN><HOME><END> <L>IST <P>RINT <F1>CAPABILITY <F5>STORE <F6>CLEAR <F2>");
  if (!message_.empty()) s.PrintAt(25, 1, message_.substr(0, 79));
}

void Program::ShowList() {
  Screen& s = p_.screen;
  std::size_t from = 0;
  // A page holds two columns of 20 signals. The 26th on the page, offset 25, stands on row 8 of
  // the right column, which starts at column 42.
  constexpr std::size_t kRows = 20;
  for (;;) {
    CLR(kit_, profile_.TextFg, profile_.TextBg);
    s.Clear();
    s.PrintAt(1, 1, name_ + "  SIGNALS OF THE STUDY  RULES APPLIED: " + RulesText(c_.rules));
    if (c_.signals.empty()) s.PrintAt(3, 2, c_.noLimits.empty() ? "NO SIGNALS" : c_.noLimits);
    for (std::size_t i = from; i < c_.signals.size() && i < from + 2 * kRows; ++i)
      s.PrintAt(3 + static_cast<int>((i - from) % kRows),
                2 + 40 * static_cast<int>((i - from) / kRows),
                SignalLine(c_.signals[i], c_.individuals));
    s.PrintAt(24, 1, "<PGUP><PGDN> MORE   ANY OTHER KEY RETURNS TO THE CHART");
    const std::string k = WaitKey(*p_.keyboard);
    // from moves in steps of 40 and stays below the number of signals. On the last page this test
    // fails, so page down counts as any other key and returns to the chart.
    if (k == key::kPgDn && from + 2 * kRows < c_.signals.size())
      from += 2 * kRows;
    else if (k == key::kPgUp)
      from = from >= 2 * kRows ? from - 2 * kRows : 0;
    else
      return;
  }
}

void Program::Print() {
  try {
    {
      // Closed before the child program is started, so that it finds the whole page in the file.
      TextWriter plot = p_.files.CreateText("PLOT.PLT", false, "");
      plot.Write(ChartPageHpgl(c_, st_, PageFirst(), end_));
      plot.Close();
    }
    const int status = p_.programs->RunChild({"RZ", "PLOT.PLT", "PLOT.RZ"});
    // Removed whether or not the child succeeded. The text report is printed in either case, and
    // the message then tells whether the chart page came out too.
    p_.files.Remove("PLOT.PLT");
    p_.printer->Write(ReportText(c_, st_) + "\x0c");
    message_ =
        status == 0 ? "CHART AND LIST PRINTED." : "THE CHART PAGE COULD NOT BE PRINTED (RZ).";
  } catch (const SystemError& e) {
    message_ = "NOT PRINTED: " + ToUpper(e.what());
  }
}

void Program::StoreLimits(bool clear) {
  // Each refusal leaves before the question is asked: there must be limits to store, they must not
  // be stored already, and clearing needs stored ones.
  if (!clear && !c_.noLimits.empty()) {
    message_ = "NO LIMITS TO STORE.";
    return;
  }
  if (!clear && c_.storedLimits) {
    message_ = "THE LIMITS SHOWN ARE STORED ALREADY.";
    return;
  }
  if (clear && !c_.storedLimits) {
    message_ = "NO LIMITS ARE STORED.";
    return;
  }
  p_.screen.PrintAt(25, 1, std::string(79, ' '));
  p_.screen.PrintAt(
      25, 1, clear ? "CLEAR THE STORED LIMITS?" : "STORE THESE LIMITS WITH THE CHARACTERISTIC?");
  std::string answer = "Y";
  Sure(kit_, answer);
  if (answer != "Y" && answer != "y") {
    message_ = "NOTHING CHANGED.";
    return;
  }
  // Clearing writes NoValue into the same three fields that storing fills, so both go through the
  // same check, audit and rewrite.
  const float lcl = clear ? NoValue : c_.limits.lcl;
  const float ucl = clear ? NoValue : c_.limits.ucl;
  const float rangeUcl = clear ? NoValue : c_.limits.rangeUcl;
  const std::string reason = clear ? "CLEARED"
                                   : "FROM SAMPLES " + std::to_string(c_.windowFirst) + " TO " +
                                         std::to_string(c_.windowLast);
  try {
    // The qualified name is needed because the member function of the same name hides the free
    // one. The record passed is the one loaded with the chart, so a change made by someone else
    // since then is noticed.
    const EditOutcome o =
        chartsum::StoreLimits(p_.files, StudyAddress::Of(st_), st_.charNo, c_.characteristic, lcl,
                              ucl, rangeUcl, p_.clock->Now(), reason);
    message_ = o == EditOutcome::kDone      ? (clear ? "STORED LIMITS CLEARED." : "LIMITS STORED.")
               : o == EditOutcome::kChanged ? "CHANGED BY ANOTHER PROGRAM"
                                            : "THE CHARACTERISTIC RECORD IS MISSING.";
  } catch (const SystemError& e) {
    message_ = "NOT STORED: " + ToUpper(e.what());
  }
  // Loads again after success and failure alike, so that the chart shows what the file now holds
  // and a second try after a conflict starts from the current record. The page stays where it was,
  // within the new sample count; the lower bound of 1 keeps the clamp's range valid when loading
  // gave no samples.
  const int end = end_;
  Load();
  end_ = std::clamp(end, 1, std::max(c_.samples, 1));
}

void Program::BackToHub() {
  try {
    // If the hub cannot be started, the screen is cleared and the program still ends in the normal
    // way.
    StartWithSharedState(p_, hub_, st_);
  } catch (const SystemError&) {
    p_.screen.Clear();
  }
}

int Program::Run() {
  // The shared state has to arrive first: the profile is filled from it, the colours are set from
  // the profile, and the chart is loaded by the study it names.
  st_ = ReceiveSharedState(p_, StateFieldSet{});
  profile_.DisplayType = st_.DisplayType;
  profile_.MonoFlag = st_.MonoFlag;
  profile_.DataPath = st_.DataPath;
  profile_.CompanyName = st_.CompanyName;
  SetProfileColours(profile_);
  SETSCR(kit_);
  // A summary report going on passes through to the hub, which prints its next line.
  if (st_.runOption == 220 && st_.further.rfind("TV-SUMMARY ", 0) == 0) {
    BackToHub();
    return kExitOk;
  }
  Load();
  // Back from SPREADSTAT the page ends at the last sample it analysed; else at the study's end.
  end_ = c_.samples;
  // The sample number is taken over only when it lies within the study as loaded now, because end_
  // is used as an index.
  if (st_.runOption == 4 && st_.lastSampleNo >= 1 && st_.lastSampleNo <= c_.samples)
    end_ = st_.lastSampleNo;
  for (;;) {
    Draw();
    const std::string k = WaitKey(*p_.keyboard);
    // Cleared after the key, once Draw has shown it, so a message stays for one screen and does
    // not linger into the next.
    message_.clear();
    if (k == key::kF2 || k == key::kEsc) break;
    // Without a chart only the keys that leave are accepted, since paging, printing and storing
    // need samples.
    if (!c_.message.empty()) continue;
    const int lastPage = c_.samples;
    // The first page is named by its last sample, as end_ is: a full page, or the whole study when
    // it is shorter. Paging stops at this and at the last sample, so a step near either end is
    // shorter and its page overlaps the one before.
    const int firstPage = std::min(kPageSize, c_.samples);
    if (k == key::kPgUp)
      end_ = std::max(firstPage, end_ - kPageSize);
    else if (k == key::kPgDn)
      end_ = std::min(lastPage, end_ + kPageSize);
    else if (k == key::kHome)
      end_ = firstPage;
    else if (k == key::kEnd)
      end_ = lastPage;
    else if (k == "L" || k == "l")
      ShowList();
    else if (k == "P" || k == "p")
      Print();
    else if (k == key::kF5)
      StoreLimits(false);
    else if (k == key::kF6)
      StoreLimits(true);
    else if (k == key::kF1 && hooks_.capability) {
      // The hook gets a copy, so st_ is unchanged if it comes back with a message and the chart
      // goes on. An empty message ends this program at once, without a return to the hub.
      SharedState handed = st_;
      message_ = hooks_.capability(kit_, handed);
      if (message_.empty()) return kExitOk;
    }
  }
  BackToHub();
  return kExitOk;
}

}  // namespace

int Run(Platform& p, const std::string& name, const std::string& hub, const Hooks& hooks) {
  Program program(p, name, hub, hooks);
  return program.Run();
}

}  // namespace tv::chartsum
