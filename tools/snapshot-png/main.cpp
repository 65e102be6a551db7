// snapshot-png: a headless snapshot as a PNG picture, for the pictures of the user guide.
//   snapshot-png SNAPSHOT OUT.png
// SNAPSHOT is a snapshot's name without its extension (snapshots/0007). A text screen (NNNN.txt
// and NNNN.colours) is drawn as the platform draws a screen into a picture: the 8 x 16 console
// font in the cells' PC colours, 640 x 400. A graphics screen is its pixels (NNNN.png), each row
// repeated as often as a 4:3 display stretches it (the 640 x 200 mode twice, to 640 x 400).
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/png.h"
#include "platform/printer.h"
#include "platform/screen.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::runtime_error(std::string("not a colour digit: ") + c);
}

// The text screen of a snapshot, rebuilt cell by cell from its text and colours.
tv::Screen TextScreen(const std::string& text, const std::string& colours) {
  std::istringstream text_lines(text), colour_lines(colours);
  std::string line, colour_line;
  std::getline(colour_lines, colour_line);  // the cursor line
  tv::Screen screen;
  for (int row = 1; row <= tv::Screen::kRows; ++row) {
    if (!std::getline(text_lines, line) || !std::getline(colour_lines, colour_line))
      throw std::runtime_error("the snapshot has fewer than 25 rows");
    const std::string cells = tv::Utf8ToCp437(line);
    if (cells.size() != tv::Screen::kCols || colour_line.size() != 2 * tv::Screen::kCols + 1)
      throw std::runtime_error("row " + std::to_string(row) +
                               " of the snapshot is not 80 cells wide");
    for (int col = 1; col <= tv::Screen::kCols; ++col) {
      screen.SetColour(HexDigit(colour_line[col - 1]),
                       HexDigit(colour_line[tv::Screen::kCols + col]));
      screen.PrintAt(row, col, cells.substr(col - 1, 1));
    }
  }
  return screen;
}

// The pixels of a graphics snapshot, each row repeated so that the picture is about 4:3.
tv::PngImage GraphicsPicture(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read " + path + ": " + image.message);
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> grey(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr))
    throw std::runtime_error("cannot read " + path + ": " + image.message);
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  const int repeat = std::max(1, width * 3 / 4 / height);
  tv::PngImage picture;
  picture.width = width;
  picture.height = height * repeat;
  picture.format = tv::PngFormat::kGrey1;
  for (int y = 0; y < height; ++y)
    for (int k = 0; k < repeat; ++k)
      for (int x = 0; x < width; ++x) picture.samples.push_back(grey[y * width + x] >= 128 ? 1 : 0);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(
        "usage: snapshot-png SNAPSHOT OUT.png  (SNAPSHOT: snapshots/0007 for 0007.txt ...)\n",
        stderr);
    return 2;
  }
  const std::string snapshot = argv[1], out = argv[2];
  try {
    const std::string colours = ReadFile(snapshot + ".colours");
    if (colours.find(" mode text") == std::string::npos) {
      tv::WritePng(GraphicsPicture(snapshot + ".png"), out);
    } else {
      tv::WriteScreenPng(TextScreen(ReadFile(snapshot + ".txt"), colours), out);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "snapshot-png: %s\n", e.what());
    return 1;
  }
  return 0;
}
