// Reading the PDF documents of the printer back in tests, through the PDF tools of poppler-utils
// (pdftotext, pdfimages, pdfinfo, pdftoppm): the words with their places, the pictures, the sheets.
#pragma once

#include <string>
#include <vector>

#include "tests/testkit/png_read.h"

namespace tv::testkit {

/// A word of a document and where it stands, in PDF points from the sheet's top left corner.
struct PdfWord {
  int page = 0;  ///< from 1
  double x = 0, y = 0, x_end = 0, y_end = 0;
  std::string text;
};

/// The words of a document in reading order (pdftotext -bbox); empty when it cannot be read.
std::vector<PdfWord> PdfWords(const std::string& pdf);

/// The words of a document line by line, left to right, joined by blanks, a line end after each
/// line of words.
std::string PdfText(const std::vector<PdfWord>& words);

/// A picture of a document as pdfimages lists it.
struct PdfImage {
  int page = 0;
  int width = 0, height = 0;
  std::string type;          ///< "image", "smask", ...
  int x_ppi = 0, y_ppi = 0;  ///< its pixels per inch across and down as placed on the sheet
};
std::vector<PdfImage> PdfImages(const std::string& pdf);

/// The number of sheets (pdfinfo); 0 when the file is not a PDF document.
int PdfPages(const std::string& pdf);

/// The first picture of a document as it is stored (pdfimages -png), read back.
Decoded PdfFirstImage(const std::string& pdf, const std::string& work_dir);

/// A sheet rendered in grey at 72 dpi (one pixel a point), read back.
Decoded PdfPageGrey(const std::string& pdf, int page, const std::string& work_dir);

}  // namespace tv::testkit
