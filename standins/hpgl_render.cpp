#include "standins/hpgl_render.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/cairo_loader.h"

namespace tv::standins {
namespace {

// ---- the stroke font ----------------------------------------------------------------------------

constexpr const char* kGlyphs[] = {
#include "standins/stroke_font.inc"
};
static_assert(std::size(kGlyphs) == 95, "the characters 32 to 126");

/// The font's cap height and baseline in its own units (y grows downwards).
constexpr double kFontCapTop = -12;
constexpr double kFontBaseline = 9;
/// The width in font units that fills a character's width: the stems of H, O and the digits.
constexpr double kFontBodyWidth = 14;

// ---- reading the plot ---------------------------------------------------------------------------

class HpglReader {
 public:
  explicit HpglReader(std::string_view text) : text_(text) {}

  PlotDrawing Read() {
    // A chart's plot holds a point for some ten of its characters.
    drawing_.points.reserve(text_.size() / 8);
    drawing_.ends.reserve(text_.size() / 32);
    Initialise();
    for (;;) {
      SkipSeparators(true);
      if (at_ >= text_.size()) break;
      const std::size_t start = at_;
      if (at_ + 2 > text_.size() || !IsLetter(text_[at_]) || !IsLetter(text_[at_ + 1])) {
        Fail("\"" + Shown(text_.substr(start, std::min<std::size_t>(8, text_.size() - start))) +
             "\" is no instruction");
      }
      const std::string_view name = text_.substr(at_, 2);
      at_ += 2;
      if (name == "IN") {
        Initialise();
      } else if (name == "SP") {
        const std::vector<double>& n = Numbers();
        if (n.size() != 1 || n[0] != 1) Fail("SP selects pen 1 and no other");
      } else if (name == "PU") {
        if (!Numbers().empty()) Fail("PU takes no coordinates");
        pen_down_ = false;
      } else if (name == "PD") {
        pen_down_ = true;
        MoveThrough(Numbers(), "PD");
      } else if (name == "PA") {
        MoveThrough(Numbers(), "PA");
      } else if (name == "SI") {
        const std::vector<double>& n = Numbers();
        if (n.size() != 2) Fail("SI takes a width and a height");
        if (n[0] < 0 || n[1] < 0 || n[0] > 100 || n[1] > 100) Fail("SI size out of range");
        char_width_ = n[0] * 400;  // centimetres to plotter units
        char_height_ = n[1] * 400;
      } else if (name == "LB") {
        Label();
      } else {
        Fail("instruction " + std::string(name) + " is not one FORMPLOT writes");
      }
    }
    EndStroke();
    return std::move(drawing_);
  }

 private:
  static bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
  static bool IsNumberStart(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
  }
  static std::string Shown(std::string_view s) {
    std::string out;
    for (const char c : s) {
      if (c == '\r' || c == '\n') break;
      out += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
    }
    return out;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    const long line =
        1 + std::count(text_.begin(),
                       text_.begin() + static_cast<std::ptrdiff_t>(std::min(at_, text_.size())),
                       '\n');
    throw PlotError("line " + std::to_string(line) + ": " + what);
  }

  void Initialise() {
    EndStroke();
    pen_down_ = false;
    x_ = y_ = 0;
    char_width_ = 0.19 * 400;
    char_height_ = 0.27 * 400;
  }

  /// Blanks, line ends and semicolons; between instructions also an ETX.
  void SkipSeparators(bool etx) {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == ' ' || c == '\r' || c == '\n' || c == ';' || (etx && c == '\x03'))
        ++at_;
      else
        break;
    }
  }

  /// The numbers after an instruction, separated by blanks or a comma; valid until the next call.
  const std::vector<double>& Numbers() {
    std::vector<double>& values = numbers_;
    values.clear();
    for (;;) {
      std::size_t look = at_;
      while (look < text_.size() &&
             (text_[look] == ' ' || text_[look] == '\r' || text_[look] == '\n'))
        ++look;
      if (!values.empty() && look < text_.size() && text_[look] == ',') {
        ++look;
        while (look < text_.size() && text_[look] == ' ') ++look;
        if (look >= text_.size() || !IsNumberStart(text_[look])) {
          at_ = look;
          Fail("a comma without a number after it");
        }
      }
      if (look >= text_.size() || !IsNumberStart(text_[look])) {
        if (look < text_.size() && text_[look] == ',') {
          at_ = look;
          Fail("a comma without a number before it");
        }
        return values;
      }
      at_ = look;
      values.push_back(Number());
    }
  }

  double Number() {
    const std::size_t start = at_;
    if (text_[at_] == '-' || text_[at_] == '+') ++at_;
    int digits = 0;
    double value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && digits < 40) {
      value = value * 10 + (text_[at_++] - '0');
      ++digits;
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      double scale = 0.1;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && digits < 40) {
        value += (text_[at_++] - '0') * scale;
        scale /= 10;
        ++digits;
      }
    }
    if (digits == 0 || digits >= 40 ||
        (at_ < text_.size() && (IsNumberStart(text_[at_]) || text_[at_] == 'e'))) {
      at_ = start;
      Fail("\"" + Shown(text_.substr(start, 12)) + "\" is no number");
    }
    if (std::fabs(value) > kMaxCoordinate) {
      at_ = start;
      Fail("the number " + Shown(text_.substr(start, at_ - start + 12)) + " lies off any sheet");
    }
    return text_[start] == '-' ? -value : value;
  }

  void MoveThrough(const std::vector<double>& n, const char* name) {
    if (n.size() % 2 != 0) Fail(std::string(name) + " with an odd number of coordinates");
    for (std::size_t i = 0; i < n.size(); i += 2) {
      if (pen_down_) {
        if (stroke_start_ == drawing_.points.size()) Add(x_, y_);
        Add(n[i], n[i + 1]);
      } else {
        EndStroke();
      }
      x_ = n[i];
      y_ = n[i + 1];
    }
    if (!pen_down_) EndStroke();
  }

  void Add(double x, double y) {
    if (drawing_.points.empty() && drawing_.ends.empty()) {
      drawing_.min_x = drawing_.max_x = x;
      drawing_.min_y = drawing_.max_y = y;
    }
    drawing_.min_x = std::min(drawing_.min_x, x);
    drawing_.max_x = std::max(drawing_.max_x, x);
    drawing_.min_y = std::min(drawing_.min_y, y);
    drawing_.max_y = std::max(drawing_.max_y, y);
    drawing_.points.push_back({x, y});
  }

  void EndStroke() {
    const std::size_t n = drawing_.points.size() - stroke_start_;
    if (n == 1) drawing_.ends.push_back(drawing_.points.size());  // a dot: the pen went down here
    if (n >= 2) drawing_.ends.push_back(drawing_.points.size());
    stroke_start_ = drawing_.points.size();
  }

  // Each character takes a cell 1.5 widths wide; its glyph is centred on the character's width
  // (the cell's left two thirds), standing on the baseline at the pen's height.
  void Label() {
    EndStroke();
    const std::size_t end = text_.find('\x03', at_);
    if (end == std::string_view::npos) Fail("a label without the ETX that ends it");
    const double sx = char_width_ / kFontBodyWidth;
    const double sy = char_height_ / (kFontBaseline - kFontCapTop);
    for (std::size_t i = at_; i < end; ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c > 32 && c < 127) {
        const char* g = kGlyphs[c - 32];
        const double centre = ((g[0] - 'R') + (g[1] - 'R')) / 2.0;
        bool lifted = true;
        for (const char* p = g + 2; p[0] != '\0' && p[1] != '\0'; p += 2) {
          if (p[0] == ' ' && p[1] == 'R') {
            EndStroke();
            lifted = true;
            continue;
          }
          if (lifted) EndStroke();
          lifted = false;
          Add(x_ + char_width_ / 2 + (p[0] - 'R' - centre) * sx,
              y_ + (kFontBaseline - (p[1] - 'R')) * sy);
        }
        EndStroke();
      }
      // Other characters (a blank, a control character, a character past 126) take their cell
      // and draw nothing.
      x_ += 1.5 * char_width_;
    }
    at_ = end + 1;
  }

  static constexpr double kMaxCoordinate = 1e7;

  std::string_view text_;
  std::size_t at_ = 0;
  std::vector<double> numbers_;
  PlotDrawing drawing_;
  std::size_t stroke_start_ = 0;
  bool pen_down_ = false;
  double x_ = 0, y_ = 0;
  double char_width_ = 0, char_height_ = 0;
};

// ---- placing and drawing ------------------------------------------------------------------------

constexpr double kPointsPerUnit = 72.0 / 1016.0;  // 0.025 mm
constexpr double kMarginPt = 18;
constexpr double kPenPt = kPenWidthMm / 25.4 * 72;

/// Sheet point = offset + unit * scale (y upwards from the sheet's bottom edge).
struct Placement {
  double scale;  // points per plotter unit
  double dx;
  double dy;
};

Placement Place(const PlotDrawing& d, const ChartSheet& sheet) {
  if (d.empty()) return {kPointsPerUnit, sheet.width_pt / 2, sheet.height_pt / 2};
  // The box of the ink: the points and half the pen around them.
  const double pen_units = kPenPt / kPointsPerUnit;
  const double x0 = d.min_x - pen_units / 2, x1 = d.max_x + pen_units / 2;
  const double y0 = d.min_y - pen_units / 2, y1 = d.max_y + pen_units / 2;
  double scale = kPointsPerUnit;
  if ((x1 - x0) * scale > sheet.width_pt - 2 * kMarginPt)
    scale = (sheet.width_pt - 2 * kMarginPt) / (x1 - x0);
  if ((y1 - y0) * scale > sheet.height_pt - 2 * kMarginPt)
    scale = (sheet.height_pt - 2 * kMarginPt) / (y1 - y0);
  return {scale, (sheet.width_pt - (x1 - x0) * scale) / 2 - x0 * scale,
          (sheet.height_pt - (y1 - y0) * scale) / 2 - y0 * scale};
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { Cairo().surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { Cairo().destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

[[noreturn]] void CairoFailed(const char* what, cairo_status_t status) {
  throw std::runtime_error(std::string("chart page: ") + what + ": " +
                           Cairo().status_to_string(status));
}

/// Strokes the drawing in black; device = (sheet point) * k, y downwards from height_dev.
void Draw(cairo_t* cr, const PlotDrawing& d, const Placement& at, double k, double height_dev) {
  const CairoFunctions& cairo = Cairo();
  cairo.set_source_rgb(cr, 0, 0, 0);
  cairo.set_line_width(cr, kPenPt * k);
  cairo.set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo.set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo.new_path(cr);
  std::size_t begin = 0;
  for (const std::size_t end : d.ends) {
    for (std::size_t i = begin; i < end; ++i) {
      const double x = (at.dx + d.points[i].x * at.scale) * k;
      const double y = height_dev - (at.dy + d.points[i].y * at.scale) * k;
      if (i == begin)
        cairo.move_to(cr, x, y);
      else
        cairo.line_to(cr, x, y);
    }
    if (end - begin == 1) cairo.close_path(cr);  // a dot: a round cap on a stroke of no length
    begin = end;
  }
  cairo.stroke(cr);
}

// ---- PNG ----------------------------------------------------------------------------------------

std::uint32_t Crc(std::string_view type, const unsigned char* data, std::size_t size) {
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type.data()), 4);
  return static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

void PutBig(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void Chunk(const PageSink& sink, std::string_view type, const unsigned char* data,
           std::size_t size) {
  std::string head;
  PutBig(head, static_cast<std::uint32_t>(size));
  head += type;
  sink(head);
  if (size > 0) sink(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string tail;
  PutBig(tail, Crc(type, data, size));
  sink(tail);
}

/// The bits of one byte in reverse order, inverted: a cairo A1 byte (first pixel in the lowest
/// bit on a little-endian machine, 1 = ink) as a PNG 1-bit grey byte (first pixel highest, 0 =
/// black).
constexpr std::array<unsigned char, 256> InkToPng(bool reverse) {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) {
    int r = b;
    if (reverse) {
      r = 0;
      for (int i = 0; i < 8; ++i)
        if ((b >> i) & 1) r |= 0x80 >> i;
    }
    t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(~r & 0xFF);
  }
  return t;
}

}  // namespace

PlotDrawing ReadHpgl(std::string_view text) { return HpglReader(text).Read(); }

void WritePngPage(const PlotDrawing& drawing, const ChartSheet& sheet, const PageSink& sink) {
  const CairoFunctions& cairo = Cairo();
  const double k = kChartPageDpi / 72.0;
  const int width = static_cast<int>(std::lround(sheet.width_pt * k));
  const int height = static_cast<int>(std::lround(sheet.height_pt * k));
  Surface surface(cairo.image_surface_create(CAIRO_FORMAT_A1, width, height));
  if (cairo.surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    CairoFailed("no page image", cairo.surface_status(surface.get()));
  {
    Context cr(cairo.create(surface.get()));
    cairo.set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
    Draw(cr.get(), drawing, Place(drawing, sheet), k, height);
    if (cairo.status(cr.get()) != CAIRO_STATUS_SUCCESS)
      CairoFailed("drawing", cairo.status(cr.get()));
  }
  cairo.surface_flush(surface.get());
  const unsigned char* data = cairo.image_surface_get_data(surface.get());
  const int stride = cairo.image_surface_get_stride(surface.get());

  static constexpr std::array<unsigned char, 256> kLittle = InkToPng(true);
  static constexpr std::array<unsigned char, 256> kBig = InkToPng(false);
  const std::array<unsigned char, 256>& convert =
      std::endian::native == std::endian::little ? kLittle : kBig;

  sink(std::string_view("\x89PNG\r\n\x1a\n", 8));
  std::string ihdr;
  PutBig(ihdr, static_cast<std::uint32_t>(width));
  PutBig(ihdr, static_cast<std::uint32_t>(height));
  ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit grey, deflate, no filter, no interlace
  Chunk(sink, "IHDR", reinterpret_cast<const unsigned char*>(ihdr.data()), ihdr.size());
  // pHYs: 300 dpi as pixels per metre.
  std::string phys;
  const auto per_metre = static_cast<std::uint32_t>(std::lround(kChartPageDpi / 0.0254));
  PutBig(phys, per_metre);
  PutBig(phys, per_metre);
  phys += '\x01';
  Chunk(sink, "pHYs", reinterpret_cast<const unsigned char*>(phys.data()), phys.size());

  // The rows, each a filter byte (none) and the row's bits, deflated at the fastest level: a chart
  // page is mostly white runs, which that level packs nearly as tightly as any.
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK)
    throw std::runtime_error("chart page: no memory for the compressor");
  struct ZEnd {
    z_stream* z;
    ~ZEnd() { deflateEnd(z); }
  } z_end{&z};
  const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
  std::vector<unsigned char> row(row_bytes + 1);
  std::vector<unsigned char> out(64 * 1024);
  const unsigned char pad = static_cast<unsigned char>(0xFF >> (width % 8 == 0 ? 8 : width % 8));
  auto pump = [&](int flush) {
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("chart page: the compressor failed");
      const std::size_t made = out.size() - z.avail_out;
      if (made > 0) Chunk(sink, "IDAT", out.data(), made);
    } while (z.avail_out == 0);
  };
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = data + static_cast<std::ptrdiff_t>(y) * stride;
    row[0] = 0;
    for (std::size_t i = 0; i < row_bytes; ++i) row[i + 1] = convert[src[i]];
    row[row_bytes] |= pad;  // the bits past the last pixel: white
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    while (z.avail_in > 0) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR)
        throw std::runtime_error("chart page: the compressor failed");
      const std::size_t made = out.size() - z.avail_out;
      if (made > 0) Chunk(sink, "IDAT", out.data(), made);
    }
  }
  pump(Z_FINISH);
  Chunk(sink, "IEND", nullptr, 0);
}

namespace {

/// The longest number PutNumber writes: a sign, 19 digits, the point and two decimals.
constexpr std::size_t kMaxNumberChars = 23;

/// Writes v at p rounded to a hundredth, without trailing zeros, and returns the end: a hundredth
/// of a point is some 4 µm on the sheet, far below a 300 dpi printer's dot.
char* PutNumber(char* p, double v) {
  const double hundredths = v * 100;
  long long n = static_cast<long long>(hundredths < 0 ? hundredths - 0.5 : hundredths + 0.5);
  if (n < 0) {
    *p++ = '-';
    n = -n;
  }
  const auto cents = static_cast<unsigned>(n % 100);
  const long long whole = n / 100;
  if (whole < 1000) {  // every point of a sheet: its digits written straight
    const auto w = static_cast<unsigned>(whole);
    if (w >= 100) *p++ = static_cast<char>('0' + w / 100);
    if (w >= 10) *p++ = static_cast<char>('0' + w / 10 % 10);
    *p++ = static_cast<char>('0' + w % 10);
  } else {
    char digits[20];
    char* d = digits + sizeof digits;
    for (long long rest = whole; rest > 0; rest /= 10) *--d = static_cast<char>('0' + rest % 10);
    while (d < digits + sizeof digits) *p++ = *d++;
  }
  if (cents != 0) {
    *p++ = '.';
    *p++ = static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) *p++ = static_cast<char>('0' + cents % 10);
  }
  return p;
}

void PutNumber(std::string& out, double v) {
  char number[kMaxNumberChars];
  out.append(number, static_cast<std::size_t>(PutNumber(number, v) - number));
}

/// A page's content stream, written once into a buffer of its largest size.
struct PdfStream {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::string_view view() const { return {bytes.get(), size}; }
};

/// The page's drawing as PDF path operators in the sheet's own coordinates (points, y upwards
/// from the bottom edge), stroked once in black with the pen's round ends and corners.
PdfStream PdfContent(const PlotDrawing& d, const Placement& at) {
  char pen[64];
  const int pen_size = std::snprintf(pen, sizeof pen, "0 G\n%.4f w\n1 J\n1 j\n", kPenPt);
  // Each point: two numbers, a blank, the operator and a blank or line end; each dot's "h ".
  constexpr std::size_t kPointChars = 2 * kMaxNumberChars + 4;
  PdfStream out;
  out.bytes.reset(new char[static_cast<std::size_t>(pen_size) + d.points.size() * kPointChars +
                           d.ends.size() * 2 + 1]);
  char* p = out.bytes.get();
  std::memcpy(p, pen, static_cast<std::size_t>(pen_size));
  p += pen_size;
  char* line = p;  // PDF asks for lines of at most 255 characters
  std::size_t begin = 0;
  for (const std::size_t end : d.ends) {
    for (std::size_t i = begin; i < end; ++i) {
      p = PutNumber(p, at.dx + d.points[i].x * at.scale);
      *p++ = ' ';
      p = PutNumber(p, at.dy + d.points[i].y * at.scale);
      *p++ = ' ';
      *p++ = i == begin ? 'm' : 'l';
      if (p - line > 200) {
        *p++ = '\n';
        line = p;
      } else {
        *p++ = ' ';
      }
    }
    if (end - begin == 1) {  // a dot: a round cap on a stroke of no length
      *p++ = 'h';
      *p++ = ' ';
    }
    begin = end;
  }
  *p++ = 'S';
  out.size = static_cast<std::size_t>(p - out.bytes.get());
  return out;
}

/// Appends the cross-reference entry of an object at that offset.
void PutXrefEntry(std::string& out, std::size_t offset) {
  char entry[24];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
  out += entry;
}

}  // namespace

// The page is written here rather than by cairo's PDF surface: it is nothing but one stroked path,
// and cairo's document machinery (loading the library and its twenty dependencies, deflating the
// content) made RZ printing a chart some six times slower than writing the path's bytes does. The
// content stays uncompressed: a chart is some 100 KB of path operators, written as fast as a
// compressor at its fastest level would pack them.
void WritePdfPage(const PlotDrawing& drawing, const ChartSheet& sheet, const PageSink& sink) {
  const PdfStream stream = PdfContent(drawing, Place(drawing, sheet));
  std::size_t offset = 0;
  std::array<std::size_t, 5> at{};  // where objects 1 to 4 start; [0] is the free entry's
  const auto put = [&](std::string_view bytes) {
    sink(bytes);
    offset += bytes.size();
  };
  const auto object = [&](std::size_t n, const std::string& body) {
    at[n] = offset;
    put(std::to_string(n) + " 0 obj\n" + body + "\nendobj\n");
  };
  // The second line's bytes above 127 mark the file as binary for programs that look.
  put("%PDF-1.4\n%\xB5\xED\xAE\xFB\n");
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
  PutNumber(page, sheet.width_pt);
  page += ' ';
  PutNumber(page, sheet.height_pt);
  page += "] /Resources << >> /Contents 4 0 R >>";
  object(3, page);
  at[4] = offset;
  put("4 0 obj\n<< /Length " + std::to_string(stream.size) + " >>\nstream\n");
  put(stream.view());
  put("\nendstream\nendobj\n");
  std::string tail = "xref\n0 5\n0000000000 65535 f \n";
  for (std::size_t n = 1; n < at.size(); ++n) PutXrefEntry(tail, at[n]);
  tail += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(offset) + "\n%%EOF\n";
  sink(tail);
}

}  // namespace tv::standins
