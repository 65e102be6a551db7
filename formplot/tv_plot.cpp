// TV-PLOT: the chart form writer. The form is built by named sections in a fixed order; each
// section appends its HP-GL lines to the file and records its name for the error report. A line is
// made of items written one after another: texts as they are, number items in the number style ("
// 300 "), and the zone separator, which pads the line with blanks to the next multiple of 14 beyond
// its length. Every label ends with ETX (code 3). The sheet geometry and the fixed lists below are
// the only coordinates the form uses; everything else is an offset from them.
#include "formplot/tv_plot.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/database_records.h"
#include "foundation/format.h"
#include "foundation/screen_kit.h"
#include "platform/system_error.h"

namespace tv::formplot {
namespace {

// ---- the sheet ----------------------------------------------------------------------------------

struct SheetGeometry {
  int left = 300;
  int right = 10095;
  int bottom = 25;
  int top = 7750;
  int headerDivider = 7450;  // top - 300
  int tableTop = 7150;       // top - 600
  int averageTop = 4990;     // table top - 2160
  int rangeTop = 2590;       // average top - 2400
  int notesTop = 990;        // range top - 1600
};
constexpr SheetGeometry kSheet{};

constexpr std::array<int, 4> kBand1Offsets = {2430, 3600, 6480, 8050};
constexpr std::array<int, 4> kBand2Offsets = {2070, 4140, 6210, 8190};
constexpr std::string_view kReadingsWord = "READINGS";
constexpr std::string_view kNotesWord = "NOTES";
constexpr std::string_view kAveragesWord = "AVERAGES";
constexpr std::string_view kRangesWord = "RANGES";

constexpr std::string_view kEtx = "\x03";
/// "Illegal function call": a negative digit count for a picture.
constexpr int kIllegalFunctionCall = 5;

constexpr std::array<std::string_view, 4> kNoteLines = {
    "LB- ANY NON-RANDOM PATTERN",
    "LB- A RUN OF 7 CONSECUTIVE POINTS UP ( DOWN )",
    "LB- A RUN OF 7 POINTS, ALL ABOVE OR BELOW THE CENTRAL LINE",
    "LB- ANY POINT OUTSIDE THE CONTROL LIMIT",
};

// ---- single-precision arithmetic ----------------------------------------------------------------

float Single(double value) {
  if (std::isnan(value)) throw SystemError(err::kOverflow, "Overflow");
  if (std::fabs(value) > std::numeric_limits<float>::max())
    throw SystemError(err::kOverflow, "Overflow");
  return static_cast<float>(value);
}

/// 10^e as a single (exact for 0 <= e <= 10; the nearest single below).
float Pow10(int e) { return Single(std::pow(10.0, e)); }

/// A value of the characteristic in scaled units, to the nearest 32-bit integer (ties to even).
std::int32_t Scaled(float value, int d) {
  return ToInt32(static_cast<double>(value) * static_cast<double>(Pow10(d)));
}

float Divide(double a, double b) {
  if (b == 0) throw SystemError(err::kDivisionByZero, "Division by zero");
  return Single(a / b);
}

std::string Hashes(int count) {
  if (count < 0) throw SystemError(kIllegalFunctionCall, "Illegal function call");
  return std::string(static_cast<std::size_t>(count), '#');
}

/// The smallest whole number not below v, as the form computes it (nearest, plus one when below).
std::int32_t Ceiling(float v) {
  std::int32_t r = ToInt32(v);
  if (static_cast<double>(r) < v) r = ToInt32(static_cast<double>(r) + 1);
  return r;
}
/// The largest whole number not above v (nearest, minus one when above).
std::int32_t Floor(float v) {
  std::int32_t r = ToInt32(v);
  if (static_cast<double>(r) > v) r = ToInt32(static_cast<double>(r) - 1);
  return r;
}

/// Scales one chart: the step between ticks and the base (tick 1), and the span.
void ScaleChart(bool average, std::int32_t H, std::int32_t L, float& span, float& step,
                float& base) {
  const std::int64_t delta64 = static_cast<std::int64_t>(H) - L;
  if (delta64 < std::numeric_limits<std::int32_t>::min() ||
      delta64 > std::numeric_limits<std::int32_t>::max())
    throw SystemError(err::kOverflow, "Overflow");
  const double delta = static_cast<double>(delta64);
  const double fifteen = 0.15f;
  const float topValue = Single(H + fifteen * delta);
  const float bottomValue = average ? Single(L - fifteen * delta) : 0.0f;
  span = Single(static_cast<double>(topValue) - bottomValue);
  step = Single(static_cast<double>(span) / (average ? 5 : 3));
  base = 0;
  if (span >= 50) {
    std::string text = std::to_string(ToInt32(step));
    if (text.back() <= '5') {
      text.back() = '5';
    } else {
      text = std::to_string(static_cast<std::int64_t>(ToInt32(step)) + 10);
      text.back() = '0';
    }
    step = Single(static_cast<double>(std::stoll(text)));
    if (average) {
      std::string b = std::to_string(ToInt32(bottomValue));
      b.back() = b.back() <= '5' ? '0' : '5';
      base = Single(static_cast<double>(std::stoll(b)));
    }
  } else if (span >= 5) {
    step = static_cast<float>(Ceiling(step));
    if (average) base = static_cast<float>(Floor(bottomValue));
  } else {
    step = Single(Ceiling(Single(static_cast<double>(step) * 10)) / 10.0);
    if (average) base = Single(Floor(Single(static_cast<double>(bottomValue) * 10)) / 10.0);
  }
}

// ---- the lines of the file ----------------------------------------------------------------------

class PlotText {
 public:
  /// Lines written into the text's own buffer, or appended to `target`.
  PlotText() : out_(&own_) {}
  explicit PlotText(std::string& target) : out_(&target), line_start_(target.size()) {}
  PlotText(const PlotText&) = delete;
  PlotText& operator=(const PlotText&) = delete;

  PlotText& Text(std::string_view s) {
    out_->append(s);
    return *this;
  }
  PlotText& Number(float v) {
    AppendNumberStyle(*out_, v);
    return *this;
  }
  /// The zone separator: blanks up to the next multiple of 14 beyond the line's length.
  PlotText& Zone() {
    const std::size_t length = out_->size() - line_start_;
    out_->append((length / 14 + 1) * 14 - length, ' ');
    return *this;
  }
  void End() {
    out_->append("\r\n");
    line_start_ = out_->size();
  }
  /// A number's text in the number style, made once for many lines (a thick line's strokes
  /// share their heights).
  struct Styled {
    std::string text;
  };
  static Styled Style(float v) {
    Styled s;
    AppendNumberStyle(s.text, v);
    return s;
  }
  PlotText& Number(const Styled& v) { return Text(v.text); }
  PlotText& Pa(float x, float y) { return Text("PA").Number(x).Zone().Number(y); }
  /// One straight line, pen up at both ends.
  void Line(float x1, float y1, float x2, float y2) {
    Pa(x1, y1).Text("PD").Number(x2).Zone().Number(y2).Text("PU").End();
  }
  /// A level line at a height styled once.
  void Line(float x1, float x2, const Styled& y) {
    Text("PA").Number(x1).Zone().Number(y).Text("PD").Number(x2).Zone().Number(y).Text("PU").End();
  }
  /// A label at a position on one line.
  void Label(float x, float y, std::string_view text) {
    Pa(x, y).Text("LB").Text(text).Text(kEtx).End();
  }
  void Lone(std::string_view text) { Text(text).End(); }
  const std::string& str() const { return *out_; }

 private:
  std::string own_;
  std::string* out_;
  std::size_t line_start_ = 0;  // where the line being written starts
};

// ---- the form -----------------------------------------------------------------------------------

/// The inputs of one chart form and the scale state the sections share.
class ChartForm {
 public:
  ChartForm(const LimitSet& limits, const ChartLabels& labels, int n, std::string_view company)
      : ls_(limits), labels_(labels), n_(n), company_(company) {}

  void SetVariables() {
    D_ = ToInt32(ls_.intDigits);
    d_ = ToInt32(ls_.decimals);
  }

  void Frame(PlotText& t) {
    t.Lone("IN");
    t.Text("SP1;PU;PA").Number(kSheet.left).Zone().Number(kSheet.bottom).End();
    t.Text("PD;PA").Number(kSheet.right).Zone().Number(kSheet.bottom).Zone();
    t.Number(kSheet.right).Zone().Number(kSheet.top).Zone();
    t.Number(kSheet.left).Zone().Number(kSheet.top).Zone();
    t.Number(kSheet.left).Zone().Number(kSheet.bottom).Text("PU").End();
  }

  void Header(PlotText& t) {
    t.Line(kSheet.left, kSheet.headerDivider, kSheet.right, kSheet.headerDivider);
    t.Line(kSheet.right, kSheet.tableTop, kSheet.left, kSheet.tableTop);
    for (int v : kBand1Offsets)
      t.Line(kSheet.left + v, kSheet.top, kSheet.left + v, kSheet.headerDivider);
    for (int v : kBand2Offsets)
      t.Line(kSheet.left + v, kSheet.headerDivider, kSheet.left + v, kSheet.tableTop);
  }

  void Table(PlotText& t) {
    const int top = kSheet.tableTop;
    t.Line(kSheet.left, top - 200, kSheet.right, top - 200);
    for (int i = 2; i <= 6; ++i) t.Line(kSheet.right, top - 200 * i, 540, top - 200 * i);
    for (int i = 7; i <= 10; ++i) t.Line(kSheet.right, top - 200 * i, kSheet.left, top - 200 * i);
    t.Line(kSheet.right, kSheet.averageTop, kSheet.left, kSheet.averageTop);
    t.Line(540, 5750, 540, top - 200);
    t.Line(kSheet.left, top - 200, 1100, top);
    for (int i = 0; i <= 24; ++i) t.Line(1100 + 360 * i, top, 1100 + 360 * i, kSheet.averageTop);
  }

  static int GridEnd(int i) { return (i % 5 == 0 && i / 5 >= 1 && i / 5 <= 5) ? 1020 : 1100; }

  void Average(PlotText& t) {
    for (int i = 1; i <= 29; ++i)
      t.Line(kSheet.right, kSheet.averageTop - 80 * i, GridEnd(i), kSheet.averageTop - 80 * i);
    t.Line(kSheet.right, kSheet.rangeTop, kSheet.left, kSheet.rangeTop);
  }

  void Range(PlotText& t) {
    for (int i = 1; i <= 19; ++i)
      t.Line(kSheet.right, kSheet.rangeTop - 80 * i, GridEnd(i), kSheet.rangeTop - 80 * i);
    t.Line(kSheet.right, kSheet.notesTop, kSheet.left, kSheet.notesTop);
    for (int i = 0; i <= 24; ++i)
      t.Line(1280 + 360 * i, kSheet.averageTop, 1280 + 360 * i, kSheet.notesTop);
    t.Line(6295, kSheet.notesTop, 6295, kSheet.bottom);
  }

  void HeaderLabel(PlotText& t) {
    t.Pa(700, 7810).Text("SI0.2,0.3").Text("LB").Text(company_).Text(kEtx).End();
    t.Label(8135, 7810, "CONTROL CHART");
    t.Pa(340, 7565).Text("SI0.15,0.225").Text("LBPART NO. ").Text(labels_(1)).Text(kEtx).End();
    t.Label(2770, 7565, "ID " + labels_(2));
    t.Label(3940, 7565, "CHARACTERISTIC " + labels_(3));
    t.Label(6820, 7565, "UNITS " + labels_(4));
    constexpr std::array<int, 3> kFieldX = {340, 2410, 4480};
    for (int k = 1; k <= 3; ++k) {
      const std::string& caption = labels_(4 + k);
      if (PadRight(caption, 10) == std::string(10, ' ')) continue;
      t.Pa(kFieldX[k - 1], 7265).End();
      t.Lone(FormatUsing("LB\\        \\ \\        \\ &",
                         {caption, labels_(7 + k), std::string(kEtx)}));
    }
    const std::string p = "LB" + Hashes(D_) + "." + Hashes(d_) + "&";
    auto value_line = [&](float v) {
      t.Lone(FormatUsing(p, {static_cast<double>(v), std::string(kEtx)}));
    };
    if (!IsNoValue(ls_.specNominal)) {
      t.Pa(6550, 7265).End();
      t.Lone("LBSPEC. " + std::string(kEtx));
      value_line(ls_.specNominal);
      if (!IsNoValue(ls_.specUpper)) {
        t.Pa(7720, 7350).End();
        t.Lone("SI0.15,0.15LB+" + std::string(kEtx));
        value_line(ls_.specUpper);
      }
      if (!IsNoValue(ls_.specLower)) {
        t.Pa(7720, 7190).End();
        t.Lone("LB-" + std::string(kEtx));
        value_line(ls_.specLower);
      }
    } else {
      // A one-sided tolerance takes the nominal's place; should both limits be given they
      // share that field on two lines, the maximum above the minimum, instead of overprinting.
      const bool both = !IsNoValue(ls_.specUpper) && !IsNoValue(ls_.specLower);
      if (!IsNoValue(ls_.specUpper)) {
        t.Pa(6550, both ? 7350 : 7265).End();
        t.Lone("LBMAX.  " + std::string(kEtx));
        value_line(ls_.specUpper);
      }
      if (!IsNoValue(ls_.specLower)) {
        t.Pa(6550, both ? 7190 : 7265).End();
        t.Lone("LBMIN.  " + std::string(kEtx));
        value_line(ls_.specLower);
      }
    }
    t.Pa(8530, 7265).End();
    t.Lone("SI0.15,.225LBSAMPLE SIZE " + std::string(kEtx));
    t.Lone(FormatUsing("LB#&", {static_cast<double>(n_), std::string(kEtx)}));
  }

  void TableLabel(PlotText& t) {
    t.Pa(320, 7040).Text("SI0.1,0.15").Text("LBDATE").Text(kEtx).End();
    t.Label(820, 6980, "TIME");
    t.Lone("SI0.15,0.225" + std::string(kEtx));
    for (int i = 0; i <= 7; ++i) t.Label(380, 6790 - 130 * i, kReadingsWord.substr(i, 1));
    for (int i = 0; i <= 5; ++i) t.Label(780, 6810 - 200 * i, std::to_string(i + 1));
    t.Label(380, 5610, "SUM");
    t.Label(380, 5410, "AVERAGE");
    t.Label(380, 5210, "RANGE");
    t.Pa(380, 5030).Text("SI0.15,0.2").Text("LBSAMPLE").Text(kEtx).End();
    for (int i = 0; i <= 8; ++i) t.Label(1280 + 360 * i, 5030, std::to_string(i + 1));
    for (int i = 9; i <= 24; ++i) t.Label(1190 + 360 * i, 5030, std::to_string(i + 1));
  }

  void Notes(PlotText& t) {
    t.Lone("SI0.1,0.15" + std::string(kEtx));
    for (int i = 0; i < static_cast<int>(kNoteLines.size()); ++i)
      t.Pa(6375, 105 + 120 * i).Text(kNoteLines[i]).Text(kEtx).End();
    t.Lone("SI0.15,0.2" + std::string(kEtx));
    t.Label(7115, 785, "ACTION ON SPECIAL CAUSES");
    t.Lone("SI0.1,0.15" + std::string(kEtx));
    for (int i = 0; i <= 4; ++i) t.Label(380, 580 - 100 * i, kNotesWord.substr(i, 1));
  }

  void AverageLabel(PlotText& t) {
    t.Lone("SI0.1,0.15" + std::string(kEtx));
    for (int i = 0; i <= 7; ++i) t.Label(380, 4110 - 100 * i, kAveragesWord.substr(i, 1));
  }

  void RangeLabel(PlotText& t) {
    t.Lone("SI0.1,0.15" + std::string(kEtx));
    for (int i = 0; i <= 5; ++i) t.Label(380, 1970 - 100 * i, kRangesWord.substr(i, 1));
  }

  void ScaleAverage() { ScaleAverageChart(scale_, ls_.ucl, ls_.lcl, d_); }
  void ScaleRange() { ScaleRangeChart(scale_, ls_.rangeUcl, d_); }

  /// The picture of the axis labels: one decimal more when the span is below 5.
  std::string AxisPicture(float span) const {
    const int a = span < 5 ? d_ + 1 : d_;
    if (a == 0) return "LB" + Hashes(D_) + "&";
    return "LB" + Hashes(D_) + "." + Hashes(a) + "&";
  }

  void LabelAxisAvg(PlotText& t) {
    t.Lone("SI0.12,0.17" + std::string(kEtx));
    const std::string q = AxisPicture(scale_.avgSpan);
    const float unit = Pow10(-d_);
    for (int k = 5; k >= 1; --k) {
      const int i = 5 * (6 - k);
      t.Pa(500, kSheet.averageTop - 80 * i).End();
      const float value = Single(static_cast<double>(scale_.avgTick[k]) * unit);
      t.Lone(FormatUsing(q, {static_cast<double>(value), std::string(kEtx)}));
    }
  }

  /// A thick line: nine parallel strokes one unit apart around y.
  // The nine strokes of a thick line lie at base - 4 ... base + 4 above the height y.
  static std::array<PlotText::Styled, 9> StrokeHeights(int base, float y) {
    std::array<PlotText::Styled, 9> heights;
    for (int j = -4; j <= 4; ++j)
      heights[static_cast<std::size_t>(j + 4)] =
          PlotText::Style(Single(static_cast<double>(base + j) + y));
    return heights;
  }
  static void ThickSolid(PlotText& t, int base, float y) {
    for (const PlotText::Styled& yy : StrokeHeights(base, y)) t.Line(1100, kSheet.right, yy);
  }
  static void ThickDashed(PlotText& t, int base, float y) {
    const std::array<PlotText::Styled, 9> heights = StrokeHeights(base, y);
    for (int i = 0; i <= 22; ++i)
      for (const PlotText::Styled& yy : heights) t.Line(1100 + 400 * i, 1300 + 400 * i, yy);
  }

  void LimitAverage(PlotText& t) {
    const float u = Divide(Single(static_cast<double>(scale_.avgTick[2]) - scale_.avgTick[1]), 400);
    const std::int32_t H = Scaled(ls_.ucl, d_);
    const std::int32_t L = Scaled(ls_.lcl, d_);
    const float yU = Divide(static_cast<double>(H) - scale_.avgTick[1], u);
    const float yL = Divide(static_cast<double>(L) - scale_.avgTick[1], u);
    const int base = (-2000) + kSheet.averageTop;  // the major line of tick 1, y 2990
    ThickDashed(t, base, yU);
    ThickDashed(t, base, yL);
    const float yC = Single((static_cast<double>(yU) + yL) / 2);
    ThickSolid(t, base, yC);
    t.Label(940, Single(2950.0 + yC), "X");
    t.Label(940, Single(3030.0 + yC), "-");
    t.Label(940, Single(3070.0 + yC), "-");
  }

  void LabelAxisRng(PlotText& t) {
    t.Lone("SI0.12,0.17" + std::string(kEtx));
    const std::string q = AxisPicture(scale_.rngSpan);
    const float unit = Pow10(-d_);
    for (int k = 4; k >= 2; --k) {
      const int i = 5 * (5 - k);
      t.Pa(500, kSheet.rangeTop - 80 * i).End();
      const float value = Single(static_cast<double>(scale_.rngTick[k]) * unit);
      t.Lone(FormatUsing(q, {static_cast<double>(value), std::string(kEtx)}));
    }
  }

  void LimitRange(PlotText& t) {
    const float u = Divide(Single(static_cast<double>(scale_.rngTick[2]) - scale_.rngTick[1]), 400);
    const std::int32_t R = Scaled(ls_.rangeUcl, d_);
    const float yU = Divide(static_cast<double>(R) - scale_.rngTick[1], u);
    const float scaledRange =
        Single(static_cast<double>(ls_.averageRange) * static_cast<double>(Pow10(d_)));
    const float yR = Divide(static_cast<double>(scaledRange) - scale_.rngTick[1], u);
    const int base = (-1600) + kSheet.rangeTop;  // the bottom line of the range chart, y 990
    ThickDashed(t, base, yU);
    ThickSolid(t, base, yR);
    t.Label(940, Single(950.0 + yR), "R");
    t.Label(940, Single(1030.0 + yR), "-");
  }

  void LimitValue(PlotText& t) {
    t.Lone("SI0.12,0.17" + std::string(kEtx));
    const std::string c = "LB" + Hashes(D_) + "." + Hashes(d_ + 1) + "&";
    auto value_line = [&](const std::string& picture, float v) {
      t.Lone(FormatUsing(picture, {static_cast<double>(v), std::string(kEtx)}));
    };
    auto etx_at = [&](float x, float y) { t.Pa(x, y).Text(kEtx).End(); };
    t.Label(380, 830, "X =");
    t.Label(380, 890, "-");
    t.Label(380, 920, "-");
    etx_at(670, 830);
    value_line(c, ls_.centerLine);
    t.Label(3625, 830, "R =");
    t.Label(3625, 890, "-");
    etx_at(3985, 830);
    value_line(c, ls_.averageRange);
    const std::string l =
        d_ == 0 ? "LB" + Hashes(D_) + "&" : "LB" + Hashes(D_) + "." + Hashes(d_) + "&";
    t.Label(1315, 830, "UCL =");
    etx_at(1750, 830);
    value_line(l, ls_.ucl);
    t.Label(2325, 830, "LCL =");
    etx_at(2760, 830);
    value_line(l, ls_.lcl);
    t.Label(4705, 830, "UCL =");
    etx_at(5210, 830);
    value_line(l, ls_.rangeUcl);
    t.Line(3408, kSheet.notesTop, 3408, 750);
    t.Line(kSheet.left, 750, 6295, 750);
  }

 private:
  const LimitSet& ls_;
  const ChartLabels& labels_;
  int n_;
  std::string company_;
  int D_ = 0;
  int d_ = 0;
  ChartScale scale_;
};

// ---- the order of the sections ------------------------------------------------------------------

/// What the section list asks of the one who runs it.
class SectionRunner {
 public:
  virtual ~SectionRunner() = default;
  /// A section that computes only.
  virtual void Compute(const char* name, const std::function<void()>& body) = 0;
  /// A section that writes lines of the file.
  virtual void Draw(const char* name, const std::function<void(PlotText&)>& body) = 0;
  /// "COMMUN": the file is created.
  virtual void CreateFile() = 0;
  /// "MESSAGECALC" and "MESSAGECHART".
  virtual void MessageCalc() = 0;
  virtual void MessageChart() = 0;
};

void RunSections(ChartForm& f, SectionRunner& r) {
  r.Compute("SETVARIABLES", [&] { f.SetVariables(); });
  r.CreateFile();
  r.MessageCalc();
  r.Draw("FRAME", [&](PlotText& t) { f.Frame(t); });
  r.Draw("HEADER", [&](PlotText& t) { f.Header(t); });
  r.Draw("TABLE", [&](PlotText& t) { f.Table(t); });
  r.Draw("AVERAGE", [&](PlotText& t) { f.Average(t); });
  r.Draw("RANGE", [&](PlotText& t) { f.Range(t); });
  r.Draw("HEADERLABEL", [&](PlotText& t) { f.HeaderLabel(t); });
  r.Draw("TABLELABEL", [&](PlotText& t) { f.TableLabel(t); });
  r.Draw("NOTES", [&](PlotText& t) { f.Notes(t); });
  r.Draw("AVERAGELABEL", [&](PlotText& t) { f.AverageLabel(t); });
  r.Draw("RANGELABEL", [&](PlotText& t) { f.RangeLabel(t); });
  r.Compute("SETAVGCHART", [] {});
  r.Compute("SCALE", [&] { f.ScaleAverage(); });
  r.Compute("SETRNGCHART", [] {});
  r.Compute("SCALE", [&] { f.ScaleRange(); });
  r.Draw("LABELAXISAVG", [&](PlotText& t) { f.LabelAxisAvg(t); });
  r.Draw("LIMITAVERAGE", [&](PlotText& t) { f.LimitAverage(t); });
  r.Draw("LABELAXISRNG", [&](PlotText& t) { f.LabelAxisRng(t); });
  r.MessageChart();
  r.Draw("LIMITRANGE", [&](PlotText& t) { f.LimitRange(t); });
  r.Draw("LIMITVALUE", [&](PlotText& t) { f.LimitValue(t); });
}

/// Builds the file's bytes in memory.
class TextRunner : public SectionRunner {
 public:
  void Compute(const char*, const std::function<void()>& body) override { body(); }
  void Draw(const char*, const std::function<void(PlotText&)>& body) override { body(text); }
  void CreateFile() override {}
  void MessageCalc() override {}
  void MessageChart() override {}
  PlotText text;
};

/// Step codes of the sections for the error trap.
enum Step : int {
  kStepCompute = 3401,
  kStepCreate = 3402,
  kStepDraw = 3403,
  kStepMessage = 3404,
  kStepPrint = 3405,
  kStepRemove = 3406,
  kStepHercules = 3407,
  kStepClose = 3408,
};

/// Writes the file under TV-PLOT's trap: the sections' lines are gathered and written in pieces of
/// at least kPlotPiece bytes, the rest once the last section is drawn (Finish), so that a chart
/// form is one write. A write that failed is made again with everything written before it, on a
/// file made afresh, so a retried piece never leaves a gap or a repeated piece in the file.
class FileRunner : public SectionRunner {
 public:
  FileRunner(Formplot& fp, const ChartLabels& labels) : fp_(fp), labels_(labels) {}

  void Enter(const char* name) { fp_.Enter(fp_.plotTrap, name); }

  void Compute(const char* name, const std::function<void()>& body) override {
    Enter(name);
    fp_.Guarded(kStepCompute, body);
  }
  void Draw(const char* name, const std::function<void(PlotText&)>& body) override {
    Enter(name);
    bool drawn = false;  // a retry after a failed write does not draw the section twice
    fp_.Guarded(kStepDraw, [&] {
      if (!drawn) {
        // The section's lines go straight behind the ones before; a section that fails part
        // way leaves none of its lines.
        const std::size_t before = file_.size();
        try {
          PlotText t(file_);
          body(t);
        } catch (...) {
          file_.resize(before);
          throw;
        }
        drawn = true;
      }
      if (file_.size() - written_ >= kPlotPiece) WritePending();
    });
  }
  /// Writes what is gathered, under the last section's name.
  void Finish() {
    fp_.Guarded(kStepDraw, [&] { WritePending(); });
  }
  void CreateFile() override {
    Enter("COMMUN");
    fp_.Guarded(kStepCreate, [&] {
      writer_ = fp_.p.files.CreateText(kPlotFile);
      open_ = true;
    });
  }
  void MessageCalc() override {
    Enter("MESSAGECALC");
    ClearWindow(fp_.kit);
    Screen& s = fp_.p.screen;
    s.PrintAt(12, 49, "Please Wait......            ");
    s.PrintAt(15, 49, "Calculations Being Performed");
    s.PrintAt(17, 49, "PART NO. " + labels_(1));
    s.PrintAt(18, 49, "CHARACT. " + labels_(3));
    s.PrintAt(20, 49, "<F1> Stop Print");
  }
  void MessageChart() override {
    Enter("MESSAGECHART");
    Screen& s = fp_.p.screen;
    s.PrintAt(15, 49, std::string(30, ' '));
    s.PrintAt(15, 49, "Chart Being Generated");
  }
  // The file's close may report a lost write (a network file system): F10 writes it again whole.
  void Close() {
    fp_.Guarded(kStepClose, [&] {
      Reopen();
      try {
        writer_.Close();
      } catch (const SystemError&) {
        open_ = false;
        throw;
      }
      open_ = false;
    });
  }

 private:
  static constexpr std::size_t kPlotPiece = 256 * 1024;

  // After a failure the file is made again with everything written so far.
  void Reopen() {
    if (open_) return;
    writer_ = fp_.p.files.CreateText(kPlotFile);
    open_ = true;
    writer_.Write(std::string_view(file_).substr(0, written_));
  }
  // Gives the file up after a failed write.
  void Drop() {
    open_ = false;
    try {
      writer_.Close();
    } catch (const SystemError&) {
      // A close that fails too must not hide the write's error.
    }
  }

  void WritePending() {
    if (file_.size() == written_) return;
    Reopen();
    try {
      writer_.Write(std::string_view(file_).substr(written_));
    } catch (const SystemError&) {
      Drop();
      throw;
    }
    written_ = file_.size();
  }

  Formplot& fp_;
  const ChartLabels& labels_;
  TextWriter writer_;
  bool open_ = false;
  std::string file_;         // the lines drawn so far
  std::size_t written_ = 0;  // how many of them reached the file
};

}  // namespace

void ScaleAverageChart(ChartScale& scale, float ucl, float lcl, int d) {
  float step = 0;
  float base = 0;
  ScaleChart(true, Scaled(ucl, d), Scaled(lcl, d), scale.avgSpan, step, base);
  for (int i = 0; i <= 6; ++i)
    scale.avgTick[i] = Single((i - 1) * static_cast<double>(step) + base);
}

void ScaleRangeChart(ChartScale& scale, float rangeUcl, int d) {
  float step = 0;
  float base = 0;
  ScaleChart(false, Scaled(rangeUcl, d), 0, scale.rngSpan, step, base);
  for (int i = 1; i <= 4; ++i)
    scale.rngTick[i] = Single((i - 1) * static_cast<double>(step) + base);
}

std::string PlotFileText(const LimitSet& limits, const ChartLabels& labels, int n,
                         std::string_view companyName) {
  ChartForm form(limits, labels, n, companyName);
  TextRunner runner;
  RunSections(form, runner);
  return runner.text.str();
}

void COMMUN(Formplot& fp, const LimitSet& limits, const ChartLabels& labels, int n) {
  ChartForm form(limits, labels, n, fp.profile.CompanyName);
  FileRunner runner(fp, labels);
  RunSections(form, runner);
  runner.Finish();

  fp.Enter(fp.plotTrap, "PRINTAPLOT");
  runner.Close();
  Platform& p = fp.p;
  if (fp.profile.DisplayType == "H") {
    fp.Guarded(kStepHercules, [&] { p.programs->StartAfresh("RZHERC"); });
    throw ProgramEnd{kExitOk};
  }
  // A print utility that is missing or fails is a device fault, so F10 retries the print.
  fp.Guarded(kStepPrint, [&] {
    int status = 0;
    try {
      status = p.programs->RunChild({"RZ", kPlotFile, "PLOT.RZ"});
    } catch (const SystemError& e) {
      throw SystemError(err::kDeviceFault, "RZ could not be started: " + std::string(e.what()));
    }
    if (status != 0)
      throw SystemError(err::kDeviceFault, "RZ failed with status " + std::to_string(status));
  });
  fp.Guarded(kStepRemove, [&] { p.files.Remove(kPlotFile); });
}

}  // namespace tv::formplot
