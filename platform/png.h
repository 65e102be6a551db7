// PNG images of the screen: the encoder behind the screen hard copies and the headless snapshots.
// An image is handed over as rows of samples, one byte per grey pixel or three per colour pixel.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tv {

/// The sample layouts the encoder writes.
enum class PngFormat {
  kGrey1,  ///< one byte per pixel, 0 black, anything else white; stored as a 1-bit grey image
  kRgb8,   ///< three bytes (red, green, blue) per pixel; stored as an 8-bit RGB image
};

/// An image as rows of samples, top row first.
struct PngImage {
  int width = 0;
  int height = 0;
  PngFormat format = PngFormat::kGrey1;
  std::vector<std::uint8_t> samples;  ///< width x height pixels in the layout of format
};

/// Encodes an image as PNG bytes; raises std::invalid_argument when the samples do not match the
/// size, std::runtime_error when the encoder fails.
std::vector<std::uint8_t> EncodePng(const PngImage& image);

/// Writes an image as a PNG file; raises SystemError (from errno) when the file cannot be written,
/// leaving no partial file behind.
void WritePng(const PngImage& image, const std::string& host_path);

/// The 16 colours of the PC palette as red, green, blue.
std::array<std::uint8_t, 3> PcColourRgb(int colour);

}  // namespace tv
