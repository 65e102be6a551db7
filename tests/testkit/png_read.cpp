/*
 * Takes the stored depth and colour type straight from the header bytes, then has libpng decode
 * the same bytes in memory to 8-bit samples.
 */
#include "tests/testkit/png_read.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tv::testkit {

Decoded ReadPng(const std::string& path) {
  Decoded d;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so offsets 24 and 25 below
  // exist.
  if (bytes.size() < 33 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    ADD_FAILURE() << path << " is not a PNG file";
    return d;
  }
  d.bit_depth = bytes[24];
  d.colour_type = bytes[25];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    ADD_FAILURE() << image.message;
    return d;
  }
  // Every type but plain RGB is converted to grey, which agrees with the one channel that
  // channels() reports for it.
  image.format = d.colour_type == PNG_COLOR_TYPE_RGB ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  d.width = static_cast<int>(image.width);
  d.height = static_cast<int>(image.height);
  d.samples.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.samples.data(), 0, nullptr)) {
    ADD_FAILURE() << image.message;
    d.samples.clear();
  }
  return d;
}

}  // namespace tv::testkit
