// The PNG encoder over libpng. libpng reports failures by a long jump back into the routine that
// set it up, so the encoding runs in one routine whose frame holds no C++ objects; the bytes go
// into a buffer and only a complete image is written to the file.
#include "platform/png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/io.h"
#include "platform/publish.h"
#include "platform/system_error.h"

namespace tv {

namespace {

constexpr std::size_t kMessageSize = 160;

// Leaves the text in the buffer given to png_create_write_struct, cut to 159 characters, then
// jumps to the setjmp in EncodeRows. libpng does not allow an error handler to return.
void OnPngError(png_structp png, png_const_charp message) {
  auto* buffer = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(buffer, kMessageSize, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Appends to the vector registered with png_set_write_fn. A C++ exception must not pass through
// libpng's C frames, so a failed insert is only noted, and png_error is called after the catch
// block has finished and released the exception.
void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    stored = false;
  }
  if (!stored) png_error(png, "out of memory");
}

void OnPngFlush(png_structp) {}

// Runs libpng over prepared rows; false with message filled in when libpng fails.
bool EncodeRows(int width, int height, int bit_depth, int colour_type, png_bytepp rows,
                std::vector<std::uint8_t>* out, char* message) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, message, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(message, kMessageSize, "cannot start the PNG encoder");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(message, kMessageSize, "cannot start the PNG encoder");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bit_depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const PngImage& image) {
  if (image.width <= 0 || image.height <= 0)
    throw std::invalid_argument("PNG image without pixels");
  const std::size_t w = static_cast<std::size_t>(image.width);
  const std::size_t h = static_cast<std::size_t>(image.height);
  const bool grey = image.format == PngFormat::kGrey1;
  if (image.samples.size() != w * h * (grey ? 1 : 3))
    throw std::invalid_argument("PNG samples do not match the image size");

  std::size_t row_bytes = grey ? (w + 7) / 8 : w * 3;
  std::vector<std::uint8_t> packed;
  if (grey) {
    packed.assign(row_bytes * h, 0);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        if (image.samples[y * w + x] != 0) packed[y * row_bytes + x / 8] |= 0x80 >> (x % 8);
  }
  const std::uint8_t* base = grey ? packed.data() : image.samples.data();
  std::vector<png_bytep> rows(h);
  for (std::size_t y = 0; y < h; ++y) rows[y] = const_cast<png_bytep>(base + y * row_bytes);

  std::vector<std::uint8_t> out;
  char message[kMessageSize] = "";
  if (!EncodeRows(image.width, image.height, grey ? 1 : 8,
                  grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, rows.data(), &out, message))
    throw std::runtime_error(std::string("PNG encoding failed: ") + message);
  return out;
}

// Writes the encoded image through a publication in the target's folder, so a failure or a kill
// leaves the old file (or none) under the name, never a torn picture. A device in the name's place
// (a snapshot sent to /dev/stdout) is written as it is; a folder or FIFO there is refused.
void WritePng(const PngImage& image, const std::string& host_path) {
  const std::vector<std::uint8_t> bytes = EncodePng(image);
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  struct stat st {};
  if (::lstat(host_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    if (!S_ISCHR(st.st_mode))
      throw SystemError(err::kPathFileAccess, ErrorText(err::kPathFileAccess) + ": " + host_path +
                                                  " is not a regular file");
    UniqueFd fd(::open(host_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd) ThrowFileErrno(errno, host_path);
    WriteAll(fd.get(), data, host_path);
    fd.Close(host_path);
    return;
  }
  const std::size_t slash = host_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : host_path.substr(0, slash);
  try {
    Publication page = Publication::Begin(folder);
    page.Write(data);
    page.ReplaceNamed(host_path, false);
  } catch (const SystemError& e) {
    throw SystemError(e.number(), ErrorText(e.number()) + ": " + host_path);
  }
}

std::array<std::uint8_t, 3> PcColourRgb(int colour) {
  static constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette = {{
      {0x00, 0x00, 0x00},
      {0x00, 0x00, 0xAA},
      {0x00, 0xAA, 0x00},
      {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00},
      {0xAA, 0x00, 0xAA},
      {0xAA, 0x55, 0x00},
      {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55},
      {0x55, 0x55, 0xFF},
      {0x55, 0xFF, 0x55},
      {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55},
      {0xFF, 0x55, 0xFF},
      {0xFF, 0xFF, 0x55},
      {0xFF, 0xFF, 0xFF},
  }};
  return kPalette[static_cast<std::size_t>(((colour % 16) + 16) % 16)];
}

}  // namespace tv
