#include "platform/print_document.h"

#include <cairo-ft.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/cairo_loader.h"
#include "platform/cp437.h"
#include "platform/print_head.h"
#include "platform/system_error.h"

#if defined(__SANITIZE_ADDRESS__)
#define TV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef TV_ADDRESS_SANITIZER
// fontconfig, which cairo asks for the monospaced font, keeps its configuration until the process
// ends and never frees it; the leak checker of the sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace tv {
namespace {

constexpr PaperSize kPapers[] = {{"a4", 595.276, 841.890}, {"letter", 612, 792}};
constexpr double kMarginPt = 36;
constexpr double kDisplayAspect = 3.0 / 4.0;  // height : width of the screen the picture showed
constexpr double kHardCopyDpi = 150;          // a hard copy's pixels across, per inch at least
constexpr const char* kFontFamily = "monospace";
// The file of the system's monospaced font, DejaVu Sans Mono of fonts-dejavu-core (a dependency of
// the package).
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

[[noreturn]] void DocumentFault(const std::string& what) {
  throw SystemError(err::kDeviceFault, "Device fault: print job document: " + what);
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { Cairo().surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { Cairo().destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// The document's bytes go into the publication; the first failed write is kept, and every later
// write is refused too, so nothing after a hole is taken for the document.
struct PublicationSink {
  Publication* out;
  bool failed = false;
  std::string error;
};

cairo_status_t WriteToPublication(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<PublicationSink*>(closure);
  if (sink->failed) return CAIRO_STATUS_WRITE_ERROR;
  try {
    sink->out->Write(std::string_view(reinterpret_cast<const char*>(data), length));
  } catch (const SystemError& e) {
    sink->failed = true;
    sink->error = e.what();
    return CAIRO_STATUS_WRITE_ERROR;
  } catch (const std::bad_alloc&) {
    sink->failed = true;
    sink->error = "out of memory";
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

struct PngSource {
  std::string_view bytes;
  std::size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* src = static_cast<PngSource*>(closure);
  // Delivers all the bytes asked for or fails. As at never passes the size, the subtraction cannot
  // wrap.
  if (src->bytes.size() - src->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, src->bytes.data() + src->at, length);
  src->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// The hard copy as it goes on paper: every lit pixel of the screen black, every dark one white.
Surface InkImage(std::string_view png) {
  const CairoFunctions& cairo = Cairo();
  PngSource src{png};
  Surface image(cairo.image_surface_create_from_png_stream(ReadPng, &src));
  if (cairo.surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
    DocumentFault("a hard copy is not a PNG");
  const int width = cairo.image_surface_get_width(image.get());
  const int height = cairo.image_surface_get_height(image.get());
  Surface ink(cairo.image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (cairo.surface_status(ink.get()) != CAIRO_STATUS_SUCCESS)
    DocumentFault("no memory for a hard copy");
  // Painted onto black first, so that a transparent pixel counts as dark.
  Context cr(cairo.create(ink.get()));
  cairo.set_source_rgb(cr.get(), 0, 0, 0);
  cairo.paint(cr.get());
  cairo.set_source_surface(cr.get(), image.get(), 0, 0);
  cairo.paint(cr.get());
  cr.reset();
  cairo.surface_flush(ink.get());
  unsigned char* data = cairo.image_surface_get_data(ink.get());
  const int stride = cairo.image_surface_get_stride(ink.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];
      const int luma =
          (299 * ((p >> 16) & 0xFF) + 587 * ((p >> 8) & 0xFF) + 114 * (p & 0xFF)) / 1000;
      row[x] = luma > 127 ? 0x000000u : 0xFFFFFFu;
    }
  }
  cairo.surface_mark_dirty(ink.get());
  return ink;
}

// The monospaced font read from its file through FreeType, once per program, or no face when the
// file (or a function of cairo's FreeType backend) is missing. A font face cairo's toy interface
// selects by family asks fontconfig, which reads its whole configuration (some two hundred files)
// in every program that composes a job; the face from the file is the font fontconfig gives for
// "monospace" where the package is installed, drawn the same, without that.
struct FileFont {
  cairo_font_face_t* face = nullptr;
  decltype(&::cairo_set_font_face) set = nullptr;
};

const FileFont& FileFontFace() {
  static const FileFont font = []() -> FileFont {
    if (::access(kFontFile, R_OK) != 0) return {};
    // cairo is loaded already (Cairo()); its FreeType backend and FreeType itself are reached
    // through it.
    void* library = ::dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (library == nullptr) return {};
    const auto set =
        reinterpret_cast<decltype(&::cairo_set_font_face)>(::dlsym(library, "cairo_set_font_face"));
    const auto init =
        reinterpret_cast<decltype(&::FT_Init_FreeType)>(::dlsym(library, "FT_Init_FreeType"));
    const auto open = reinterpret_cast<decltype(&::FT_New_Face)>(::dlsym(library, "FT_New_Face"));
    const auto done = reinterpret_cast<decltype(&::FT_Done_Face)>(::dlsym(library, "FT_Done_Face"));
    const auto create = reinterpret_cast<decltype(&::cairo_ft_font_face_create_for_ft_face)>(
        ::dlsym(library, "cairo_ft_font_face_create_for_ft_face"));
    const auto status = reinterpret_cast<decltype(&::cairo_font_face_status)>(
        ::dlsym(library, "cairo_font_face_status"));
    const auto destroy = reinterpret_cast<decltype(&::cairo_font_face_destroy)>(
        ::dlsym(library, "cairo_font_face_destroy"));
    ::dlclose(library);  // the reference Cairo() holds keeps it loaded
    if (set == nullptr || init == nullptr || open == nullptr || done == nullptr ||
        create == nullptr || status == nullptr || destroy == nullptr)
      return {};
    // The FreeType library and face live as long as the program: the font face is never let go.
    FT_Library freetype = nullptr;
    if (init(&freetype) != 0) return {};
    FT_Face ft = nullptr;
    if (open(freetype, kFontFile, 0, &ft) != 0) return {};
    cairo_font_face_t* made = create(ft, 0);
    if (status(made) != CAIRO_STATUS_SUCCESS) {
      destroy(made);
      done(ft);
      return {};
    }
    return {made, set};
  }();
  return font;
}

// Lays the pieces out on sheets: the current line's characters by column, the line on the sheet.
class Composer {
 public:
  Composer(cairo_t* cr, const PaperSize& paper) : cr_(cr) {
    text_width_ = paper.width_pt - 2 * kMarginPt;
    pitch_ = (paper.height_pt - 2 * kMarginPt) / kPrintLinesPerSheet;
    advance_ = text_width_ / PrintHead::kColumns;
    if (const FileFont& font = FileFontFace(); font.face != nullptr)
      font.set(cr_, font.face);
    else
      cairo_.select_font_face(cr_, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_.set_font_size(cr_, 10);
    cairo_text_extents_t m{};
    cairo_.text_extents(cr_, "M", &m);
    const double size = m.x_advance > 0 ? 10 * advance_ / m.x_advance : pitch_;
    cairo_.set_font_size(cr_, std::min(size, pitch_));
    cairo_.set_source_rgb(cr_, 0, 0, 0);
  }

  void Text(std::string_view bytes) {
    for (unsigned char b : bytes) {
      const PrintStep step = head_.Feed(b);
      if (step.continues_line) EndLine();
      if (step.kind == PrintByte::kCharacter) {
        // A tab moves the head without storing anything, so the gap is filled when the next
        // character comes: after "A" and a tab, "B" prints at column 9 and lands at index 8.
        if (line_.size() < static_cast<std::size_t>(step.column)) line_.resize(step.column, ' ');
        line_[static_cast<std::size_t>(step.column - 1)] = static_cast<char>(b);
      } else if (step.ends_line) {
        EndLine();
      }
    }
  }

  void HardCopy(std::string_view png) {
    if (head_.column() > 1 || !line_.empty()) EndLine();
    head_.Reset();
    Surface image = InkImage(png);
    const double w = cairo_.image_surface_get_width(image.get());
    const double h = cairo_.image_surface_get_height(image.get());
    // The screen's pixels at no less than kHardCopyDpi across, centred between the margins, as
    // high as the 4:3 display showed it.
    const double width = std::min(text_width_, w * 72 / kHardCopyDpi);
    const double height = width * kDisplayAspect;
    const int lines = static_cast<int>(height / pitch_ + 0.999);
    NextSheetWhileBeyond();
    if (line_no_ > 0 && line_no_ + lines > kPrintLinesPerSheet) NewSheet();
    cairo_.save(cr_);
    cairo_.translate(cr_, kMarginPt + (text_width_ - width) / 2, kMarginPt + line_no_ * pitch_);
    cairo_.scale(cr_, width / w, height / h);
    cairo_.set_source_surface(cr_, image.get(), 0, 0);
    cairo_.pattern_set_filter(cairo_.get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_.paint(cr_);
    cairo_.restore(cr_);
    line_no_ += lines;
  }

  void Finish() {
    if (!line_.empty()) EndLine();
  }

 private:
  // A blank line only advances the count. Pages are turned just before something is drawn, so
  // trailing blank lines add no empty sheet.
  void EndLine() {
    const std::size_t end = line_.find_last_not_of(' ');
    if (end != std::string::npos) {
      NextSheetWhileBeyond();
      cairo_.move_to(cr_, kMarginPt, kMarginPt + line_no_ * pitch_ + 0.78 * pitch_);
      cairo_.show_text(cr_, Cp437ToUtf8(line_.substr(0, end + 1)).c_str());
    }
    line_.clear();
    ++line_no_;
  }

  void NextSheetWhileBeyond() {
    while (line_no_ >= kPrintLinesPerSheet) {
      cairo_.show_page(cr_);
      line_no_ -= kPrintLinesPerSheet;
    }
  }

  void NewSheet() {
    cairo_.show_page(cr_);
    line_no_ = 0;
  }

  const CairoFunctions& cairo_ = Cairo();
  // Borrowed from the caller, whose context must outlive the composer.
  cairo_t* cr_;
  PrintHead head_;
  std::string line_;
  int line_no_ = 0;  // the line on the current sheet, from 0
  double text_width_ = 0;
  double pitch_ = 0;
  double advance_ = 0;
};

}  // namespace

const PaperSize& PaperByName(std::string_view name) {
  for (const PaperSize& p : kPapers) {
    if (name.size() == p.name.size() && std::equal(name.begin(), name.end(), p.name.begin(),
                                                   [](char a, char b) { return (a | 0x20) == b; }))
      return p;
  }
  return kPapers[0];
}

bool PrintsAnything(const std::vector<PrintJobPiece>& pieces) {
  for (const PrintJobPiece& piece : pieces) {
    if (piece.kind == PrintJobPiece::Kind::kHardCopy) return true;
    for (unsigned char b : piece.bytes)
      if (b != ' ' && ClassifyPrintByte(b) == PrintByte::kCharacter) return true;
  }
  return false;
}

void WritePrintJobPdf(const std::vector<PrintJobPiece>& pieces, const PaperSize& paper,
                      Publication& out) {
  const CairoFunctions& cairo = Cairo();
  PublicationSink sink{&out, false, {}};
  Surface surface(cairo.pdf_surface_create_for_stream(WriteToPublication, &sink, paper.width_pt,
                                                      paper.height_pt));
  if (cairo.surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    DocumentFault("cannot be started");
  cairo.pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, "Print job");
  {
    Context cr(cairo.create(surface.get()));
    Composer composer(cr.get(), paper);
    for (const PrintJobPiece& piece : pieces) {
      if (piece.kind == PrintJobPiece::Kind::kHardCopy)
        composer.HardCopy(piece.bytes);
      else
        composer.Text(piece.bytes);
    }
    composer.Finish();
    if (cairo.status(cr.get()) != CAIRO_STATUS_SUCCESS)
      DocumentFault(cairo.status_to_string(cairo.status(cr.get())));
  }
  cairo.surface_finish(surface.get());
  // The writer's error first: cairo does not always carry a failed write into the surface status.
  if (sink.failed) DocumentFault(sink.error);
  if (cairo.surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    DocumentFault(cairo.status_to_string(cairo.surface_status(surface.get())));
}

}  // namespace tv

namespace tv {

// The text "Hi" becomes "T2:Hi" and a line feed. Since the length is given, the bytes may
// themselves hold colons and line feeds.
std::string PrintJobRecord(const PrintJobPiece& piece) {
  std::string r(1, piece.kind == PrintJobPiece::Kind::kHardCopy ? 'H' : 'T');
  r += std::to_string(piece.bytes.size());
  r += ':';
  r += piece.bytes;
  r += '\n';
  return r;
}

ParsedPrintJob ParsePrintJob(std::string_view content) {
  ParsedPrintJob job;
  if (content.size() < kPrintJobHeader.size()) {
    // A beginning of the header, even an empty file, counts as cut short rather than damaged, with
    // whole_bytes left at 0.
    job.damaged = content != kPrintJobHeader.substr(0, content.size());
    return job;
  }
  if (content.substr(0, kPrintJobHeader.size()) != kPrintJobHeader) {
    job.damaged = true;
    return job;
  }
  std::size_t at = kPrintJobHeader.size();
  job.whole_bytes = at;
  while (at < content.size()) {
    PrintJobPiece piece;
    const char kind = content[at];
    if (kind == 'H') {
      piece.kind = PrintJobPiece::Kind::kHardCopy;
    } else if (kind != 'T') {
      job.damaged = true;
      return job;
    }
    std::size_t p = at + 1;
    std::size_t length = 0;
    int digits = 0;
    while (p < content.size() && content[p] >= '0' && content[p] <= '9') {
      // Twelve digits keep the length far below the limit of a 64-bit size, so neither the
      // multiplication nor length + 1 wraps.
      if (++digits > 12) {
        job.damaged = true;
        return job;
      }
      length = length * 10 + static_cast<std::size_t>(content[p] - '0');
      ++p;
    }
    if (p == content.size()) return job;  // cut short in its length
    // The writer gives a length without leading zeros; one with them is no record it wrote.
    const bool leading_zero = digits > 1 && content[at + 1] == '0';
    if (digits == 0 || leading_zero || content[p] != ':') {
      job.damaged = true;
      return job;
    }
    ++p;
    // The extra byte is the closing line feed; without it the record is still incomplete.
    if (content.size() - p < length + 1) return job;  // cut short in its bytes
    if (content[p + length] != '\n') {
      job.damaged = true;
      return job;
    }
    piece.bytes.assign(content.substr(p, length));
    job.pieces.push_back(std::move(piece));
    at = p + length + 1;
    // Moves only past complete records: the 12-byte header, "T2:Hi" with its line feed and a cut
    // "T5:ab" give 18 and one piece.
    job.whole_bytes = at;
  }
  return job;
}

}  // namespace tv
