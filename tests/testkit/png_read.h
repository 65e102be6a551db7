// Reading PNG files back in tests, to compare their pixels with the screen they were made from.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tv::testkit {

/// A PNG as stored (IHDR depth and colour type) and as pixels expanded to 8-bit samples.
struct Decoded {
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int colour_type = -1;
  std::vector<std::uint8_t> samples;  ///< 1 byte (grey) or 3 bytes (RGB) per pixel
  int channels() const { return colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1; }
};

/// Reads a PNG file; a file that is no PNG is a test failure and gives an empty result.
Decoded ReadPng(const std::string& path);

}  // namespace tv::testkit
