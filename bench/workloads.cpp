/*
 * Makes synthetic measurement data for benchmarks and writes it out as database files or as a text
 * table. A product gets its characteristics first and then its samples, whose readings are drawn
 * one after another from one Random passed by reference. WriteVolume encodes finished products
 * into library, characteristic and sample files, while DelimitedTable prints the same samples as
 * text. The order of the draws is part of the data: an added or moved draw changes the readings
 * that follow it.
 */
#include "bench/workloads.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace tv::bench {

// The xorshift steps need a state other than zero, since they would leave zero at zero for good.
// The top 53 bits of the product plus a half are divided by 2^53; the half keeps the result above
// 0, so that Normal can take its logarithm.
double Random::Uniform() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  const std::uint64_t x = state_ * 2685821657736338717ull;
  return (static_cast<double>(x >> 11) + 0.5) / 9007199254740992.0;
}

// Each value costs exactly two draws, u for the distance from the mean and v for the angle. The
// sine partner that the method also offers is dropped, so nothing but the generator's state
// carries over between calls.
double Random::Normal(double mean, double sd) {
  const double u = Uniform(), v = Uniform();
  return mean + sd * std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

std::vector<SampleRecord> MakeSamples(Random& random, const BenchProduct& product, int count) {
  std::vector<SampleRecord> samples;
  samples.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    SampleRecord s;
    char text[32];
    // One sample every 10 minutes from 01-02-1991 06:00, 28-day months for the dates' sake.
    const int minutes = 6 * 60 + 10 * k;
    // Sample 107 falls on minute 1430, day 0 at 23:50; sample 108 on minute 1440, day 1 at 00:00,
    // dated 01-02-1991. Day 28 starts month 02, and after twelve such months the dates repeat.
    const int day = minutes / (24 * 60);
    std::snprintf(text, sizeof text, "%02d-%02d-1991", 1 + (day / 28) % 12, 1 + day % 28);
    s.sampleDate = text;
    std::snprintf(text, sizeof text, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
    s.sampleTime = text;
    // Both formats get both numbers; the shorter one ignores the second. Sample 50 reads "LOT 2,
    // SHIFT 3".
    std::snprintf(text, sizeof text, k % 10 == 0 ? "LOT %d, SHIFT %d" : "LOT %d", 1 + k / 50,
                  1 + k % 3);
    s.sampleComment = text;
    for (const BenchChar& c : product.chars) {
      std::vector<float> readings;
      const double scale = std::pow(10.0, c.decimals);
      for (int j = 0; j < product.subgroupSize; ++j) {
        // The standard deviation is a quarter of the tolerance: 0.125 for a tolerance of 0.5.
        const double x = random.Normal(c.nominal, c.tolerance / 4);
        readings.push_back(static_cast<float>(std::round(x * scale) / scale));
      }
      s.blocks.push_back(CharBlock::Taken(readings));
    }
    samples.push_back(std::move(s));
  }
  return samples;
}

// Odd numbers get 3 decimals and even ones 2, so both formats occur as soon as there are two
// characteristics.
std::vector<BenchChar> BenchChars(int count) {
  std::vector<BenchChar> chars;
  for (int c = 1; c <= count; ++c)
    chars.push_back({"CHAR " + std::to_string(c), 10.0f + static_cast<float>(c), 0.5f, 2 + c % 2});
  return chars;
}

// One generator runs through all the products, so a larger count leaves the earlier products as
// they were and only adds new ones at the end.
std::vector<BenchProduct> ChartProducts(int count) {
  Random random(kSeed + 1);
  std::vector<BenchProduct> list;
  for (int p = 1; p <= count; ++p) {
    BenchProduct bp;
    bp.partNo = "PART-" + std::to_string(p);
    bp.subgroupSize = 5;
    bp.historyWindow = 25;
    bp.chars = BenchChars(10);
    bp.samples = MakeSamples(random, bp, 25);
    list.push_back(std::move(bp));
  }
  return list;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

void WriteVolume(const std::string& dir, const std::string& T,
                 const std::vector<BenchProduct>& products) {
  const SampleLayout layout = LayoutOf(T);
  const std::string volume = dir + "/" + T + "DATA/A/";
  ::mkdir(dir.c_str(), 0755);
  ::mkdir((dir + "/" + T + "DATA").c_str(), 0755);
  ::mkdir(volume.c_str(), 0755);
  std::string library;
  // The number in the file names is the product's place in the library counted from 1: the first
  // product's files are T-1 and T-1.1.
  for (std::size_t i = 0; i < products.size(); ++i) {
    const BenchProduct& bp = products[i];
    const std::string p = std::to_string(i + 1);
    const int charCount = static_cast<int>(bp.chars.size());
    ProductRecord pr;
    pr.recordType = T;
    pr.partNo = bp.partNo;
    pr.partId = "ID" + p;
    pr.headerCaption1 = "MACHINE";
    pr.headerCaption2 = "OPERATOR";
    pr.charCount = static_cast<std::int16_t>(charCount);
    pr.subgroupSize = static_cast<std::int16_t>(bp.subgroupSize);
    pr.studyCount = 1;
    pr.sigmaMethod = " ";
    pr.exclusionSwitch = " ";
    pr.historyWindow = static_cast<std::int16_t>(bp.historyWindow);
    library += EncodeProductRecord(pr);
    std::string chars;
    for (const BenchChar& c : bp.chars) {
      CharacteristicRecord cr;
      cr.charName = c.name;
      cr.units = "MM";
      cr.specNominal = c.nominal;
      cr.specUpper = c.tolerance;
      cr.specLower = c.tolerance;
      cr.intDigits = kIntDigits;
      cr.decimals = static_cast<std::int16_t>(c.decimals);
      chars += EncodeCharacteristicRecord(cr);
    }
    WriteFile(volume + T + "-" + p, chars);
    // The header, the study record of a capability study and the samples are all encoded for this
    // one layout and characteristic count, and they follow each other in that order.
    const int reclen = SampleRecordLength(layout, charCount);
    SampleHeader h;
    h.headerValue1 = "LATHE " + std::to_string(i % 7 + 1);
    h.headerValue2 = "KIM";
    std::string bytes = EncodeSampleHeader(h, reclen);
    if (layout == SampleLayout::kCapability)
      bytes += EncodeStudyRecord({"03-01-1991", "08:00", "BENCH STUDY", ""}, reclen);
    bytes.reserve(bytes.size() + bp.samples.size() * static_cast<std::size_t>(reclen));
    for (const SampleRecord& s : bp.samples)
      bytes += EncodeSampleRecord(s, layout, charCount, bp.subgroupSize);
    WriteFile(volume + T + "-" + p + ".1", bytes);
  }
  WriteFile(dir + "/" + T + "DATA/" + T + "-LIB.A", library);
  WriteFile(dir + "/SP.DAT", "\r\nC\r\n\r\nTOLVANE WORKS\r\nX\r\n");
}

std::string DelimitedTable(const BenchProduct& product) {
  std::string out;
  out.reserve(product.samples.size() *
              (40 + 8 * product.chars.size() * static_cast<std::size_t>(product.subgroupSize)));
  char number[32];
  for (const SampleRecord& s : product.samples) {
    out += "\"" + s.sampleDate + "\",\"" + s.sampleTime + ":00\",\"" + s.sampleComment + "\"";
    // Relies on each sample having a block for every characteristic, in the product's order, and
    // at least subgroupSize readings in it.
    for (std::size_t c = 0; c < product.chars.size(); ++c) {
      for (int j = 0; j < product.subgroupSize; ++j) {
        std::snprintf(number, sizeof number, ",%.*f", product.chars[c].decimals,
                      static_cast<double>(s.blocks[c].reading[static_cast<std::size_t>(j)]));
        out += number;
      }
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace tv::bench
