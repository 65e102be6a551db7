// cairo, the library the print jobs are composed with, loaded when the first job is composed and
// not when a program starts: it brings some twenty libraries of its own (pixman, fontconfig,
// freetype, X11, ...) that a program which prints nothing would map and relocate at every start.
// The functions are taken from the library by name, each with the type cairo's own header gives it.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

namespace tv {

// The cairo functions the print jobs and the chart pages use, by their names without the "cairo_"
// prefix.
// clang-format off
#define TV_CAIRO_FUNCTIONS(X)                                                               \
  X(create) X(destroy) X(status) X(status_to_string) X(save) X(restore) X(translate)       \
  X(scale) X(paint) X(move_to) X(show_text) X(show_page) X(set_source_rgb)                 \
  X(set_source_surface) X(get_source) X(pattern_set_filter) X(select_font_face)             \
  X(set_font_size) X(text_extents) X(surface_destroy) X(surface_status) X(surface_flush)   \
  X(surface_mark_dirty) X(surface_finish) X(image_surface_create)                           \
  X(image_surface_create_from_png_stream) X(image_surface_get_width)                        \
  X(image_surface_get_height) X(image_surface_get_data) X(image_surface_get_stride)         \
  X(pdf_surface_create_for_stream) X(pdf_surface_set_metadata) X(new_path) X(line_to)        \
  X(close_path) X(stroke) X(set_line_width) X(set_line_cap) X(set_line_join) X(set_antialias)
// clang-format on

struct CairoFunctions {
#define TV_CAIRO_MEMBER(name) decltype(&::cairo_##name) name = nullptr;
  TV_CAIRO_FUNCTIONS(TV_CAIRO_MEMBER)
#undef TV_CAIRO_MEMBER
};

/// cairo's functions, libcairo.so.2 loaded on the first call. Raises SystemError(kDeviceFault),
/// naming the library and why it could not be used, when it cannot be loaded or lacks one of them;
/// the next call tries again.
const CairoFunctions& Cairo();

/// Loads the shared library of that name and takes the functions from it, or raises as Cairo()
/// does. A library that loaded stays loaded.
CairoFunctions LoadCairo(const char* library);

}  // namespace tv
