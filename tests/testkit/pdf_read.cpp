/*
 * Each tool-based reader runs one poppler program, lets it write text or a PNG to a scratch file
 * and parses that into words, pictures, a sheet count or pixels. They share ToolOutput, which
 * records a nonzero exit as a test failure but lets the caller go on with whatever was written.
 * PdfText runs no tool; it arranges words that PdfWords has returned. Scratch names come from the
 * PDF path or the work directory, so concurrent reads that share these would overwrite each
 * other's files.
 */
#include "tests/testkit/pdf_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/child_process.h"
#include "tests/testkit/program_controls.h"

namespace tv::testkit {
namespace {

// Runs a PDF tool and gives what it wrote to its standard output.
std::string ToolOutput(const std::vector<std::string>& argv, const std::string& out_file) {
  // Without this, a tool that fails to write could pass off the output of an earlier call as its
  // own.
  std::filesystem::remove(out_file);
  const int status = RunTool(argv, out_file);
  EXPECT_EQ(status, 0) << argv[0] << " failed on " << argv.back();
  return ReadHostFile(out_file);
}

std::string Scratch(const std::string& pdf, const char* what) { return pdf + "." + what; }

std::string Unescape(std::string s) {
  // The ampersand comes last: the source "&amp;lt;" means the literal text "&lt;", and decoding
  // the ampersand first would turn it into "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1))
      s.replace(p, std::char_traits<char>::length(from), to);
  }
  return s;
}

}  // namespace

std::vector<PdfWord> PdfWords(const std::string& pdf) {
  const std::string out = Scratch(pdf, "bbox.html");
  // The words go to the file named on the command line; the log takes just the standard output.
  ToolOutput({"pdftotext", "-bbox", pdf, out}, out + ".log");
  const std::string html = ReadHostFile(out);
  std::filesystem::remove(out);
  std::vector<PdfWord> words;
  // Page tags are matched along with words because the matches come in document order, so counting
  // the tags gives the page of the words that follow.
  const std::regex tag(
      R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  int page = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), tag), end; it != end; ++it) {
    const std::smatch& m = *it;
    if (m.str(0) == "<page ") {
      ++page;
      continue;
    }
    words.push_back({page, std::stod(m.str(1)), std::stod(m.str(2)), std::stod(m.str(3)),
                     std::stod(m.str(4)), Unescape(m.str(5))});
  }
  return words;
}

std::string PdfText(const std::vector<PdfWord>& words) {
  // Words whose middles are within a third of a line of each other stand on one line.
  std::vector<PdfWord> sorted = words;
  const auto middle = [](const PdfWord& w) { return (w.y + w.y_end) / 2; };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const PdfWord& a, const PdfWord& b) {
    if (a.page != b.page) return a.page < b.page;
    // For a word 12 points high the tolerance is 4: middles at 100 and 103 are ordered by x as one
    // line, while 100 and 105 are ordered top to bottom.
    if (std::abs(middle(a) - middle(b)) > (a.y_end - a.y) / 3) return middle(a) < middle(b);
    return a.x < b.x;
  });
  std::string text;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) {
      // A new page breaks the line even when both words stand at the same height.
      const bool same_line = sorted[i].page == sorted[i - 1].page &&
                             std::abs(middle(sorted[i]) - middle(sorted[i - 1])) <=
                                 (sorted[i].y_end - sorted[i].y) / 3;
      text += same_line ? " " : "\n";
    }
    text += sorted[i].text;
  }
  return sorted.empty() ? text : text + "\n";
}

std::vector<PdfImage> PdfImages(const std::string& pdf) {
  const std::string listing = ToolOutput({"pdfimages", "-list", pdf}, Scratch(pdf, "images.txt"));
  std::vector<PdfImage> images;
  std::istringstream in(listing);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (++n <= 2) continue;  // the heading and its rule
    std::istringstream fields(line);
    PdfImage image;
    int num = 0;
    // A row without these five leading columns, such as an empty one, is no picture and is
    // skipped.
    if (!(fields >> image.page >> num >> image.type >> image.width >> image.height)) continue;
    std::string colour, encoding, interpolate;
    int components = 0, bits = 0, object = 0, id = 0;
    // When the later columns do not all parse, the picture is kept with its type and size, and
    // both resolutions become 0.
    if (!(fields >> colour >> components >> bits >> encoding >> interpolate >> object >> id >>
          image.x_ppi >> image.y_ppi))
      image.x_ppi = image.y_ppi = 0;
    images.push_back(image);
  }
  return images;
}

int PdfPages(const std::string& pdf) {
  const std::string info = ToolOutput({"pdfinfo", pdf}, Scratch(pdf, "info.txt"));
  std::smatch m;
  if (!std::regex_search(info, m, std::regex(R"re(Pages:\s+([0-9]+))re"))) return 0;
  return std::stoi(m.str(1));
}

Decoded PdfFirstImage(const std::string& pdf, const std::string& work_dir) {
  const std::string root = work_dir + "/extracted";
  ToolOutput({"pdfimages", "-png", "-f", "1", pdf, root}, root + ".log");
  // pdfimages numbers its files from 000 and appends the number to the root name.
  return ReadPng(root + "-000.png");
}

Decoded PdfPageGrey(const std::string& pdf, int page, const std::string& work_dir) {
  const std::string root = work_dir + "/sheet";
  const std::string p = std::to_string(page);
  // Equal first and last pages select one sheet, and -singlefile keeps the page number out of the
  // name, so the result is sheet.png.
  ToolOutput({"pdftoppm", "-gray", "-png", "-r", "72", "-f", p, "-l", p, "-singlefile", pdf, root},
             root + ".log");
  return ReadPng(root + ".png");
}

}  // namespace tv::testkit
