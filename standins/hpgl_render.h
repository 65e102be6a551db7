// The chart page renderer of the print utility stand-ins: reads the HP-GL that FORMPLOT writes
// (PLOT.PLT) and draws it onto one landscape sheet, as a 300 dpi 1-bit PNG (rasterised by cairo) or
// as a vector PDF (written here, without cairo). Only the instructions FORMPLOT writes are read:
//   IN            initialise (pen up at 0,0, the default character size)
//   SP1           select pen 1 (the only pen)
//   PU            lift the pen (no coordinates)
//   PD [x,y ...]  lower the pen, then draw to each point given
//   PA [x,y ...]  go to each point, drawing while the pen is down
//   SIw,h         character width and height in centimetres
//   LBtext<ETX>   a label at the pen position; the pen ends after its last character
// separated by blanks, line ends and semicolons; numbers by blanks or a comma. An ETX between
// instructions is passed over (FORMPLOT ends some instructions with one). Anything else is refused
// with the line it is on, so a plot that FORMPLOT did not write is never printed half understood.
//
// Plotter units are 0.025 mm. The drawing keeps its true size and is centred on the sheet; one
// larger than the sheet less a margin of 18 points on every side is scaled down to fit. Labels are
// drawn in a stroke font (standins/stroke_font.inc), as a plotter's pen draws them, so the page
// needs no font files and the PDF holds only lines.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tv::standins {

/// A plot that is not FORMPLOT's HP-GL; what() names the line and what was found there.
class PlotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// What a plot draws: pen strokes in plotter units, each a polyline.
struct PlotDrawing {
  struct Point {
    double x;
    double y;
  };
  std::vector<Point> points;      ///< every stroke's points, one after another
  std::vector<std::size_t> ends;  ///< the index past each stroke's last point
  /// The box of every point drawn (plotter units); empty when nothing is drawn.
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool empty() const { return ends.empty(); }
};

/// Reads FORMPLOT's HP-GL; raises PlotError for anything else.
PlotDrawing ReadHpgl(std::string_view text);

/// A landscape sheet in PostScript points.
struct ChartSheet {
  double width_pt = 842;
  double height_pt = 595;
};

/// The pen's width on the sheet, in millimetres.
inline constexpr double kPenWidthMm = 0.25;
/// The resolution of PNG pages.
inline constexpr int kChartPageDpi = 300;

/// Receives a page's bytes in order; raises (SystemError) when they cannot be written.
using PageSink = std::function<void(std::string_view bytes)>;

/// Draws the plot onto the sheet as a 1-bit grey PNG at kChartPageDpi, handing its bytes to sink.
/// Raises what sink raises, and std::runtime_error when cairo fails.
void WritePngPage(const PlotDrawing& drawing, const ChartSheet& sheet, const PageSink& sink);

/// Draws the plot onto the sheet as a one-page PDF 1.4 of lines: one uncompressed content stream
/// of path operators in points, stroked with the pen's width and round ends. Needs no library;
/// raises what sink raises, at the first failed write.
void WritePdfPage(const PlotDrawing& drawing, const ChartSheet& sheet, const PageSink& sink);

}  // namespace tv::standins
