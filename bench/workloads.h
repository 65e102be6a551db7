// The benchmark workloads: databases, tables and key scripts generated from a fixed seed, so that
// every run measures the same bytes. Used by the generator (bench-gen) and the in-process chart
// run benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/database_records.h"

namespace tv::bench {

/// A deterministic generator (xorshift64*) with normally distributed draws (Box-Muller), the same
/// on every machine and library version.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 2685821657736338717ull + 1) {}
  double Uniform();  ///< in (0, 1)
  double Normal(double mean, double sd);

 private:
  std::uint64_t state_;
};

/// The whole digits of every benchmark characteristic's format.
inline constexpr int kIntDigits = 3;

/// One characteristic of a benchmark product: nominal and tolerance, decimals of the readings.
struct BenchChar {
  std::string name;
  float nominal = 10;
  float tolerance = 0.5f;
  int decimals = 3;
};

/// One product with one study of the given samples (a "CAP" study gets its study record).
struct BenchProduct {
  std::string partNo;
  int subgroupSize = 5;
  int historyWindow = 25;
  std::vector<BenchChar> chars;
  std::vector<SampleRecord> samples;
};

/// count samples of the product's characteristics: readings around each nominal, rounded to the
/// characteristic's decimals, dates and times advancing, a comment with a comma in every tenth.
std::vector<SampleRecord> MakeSamples(Random& random, const BenchProduct& product, int count);

/// Writes the product library, characteristic files and sample files of volume A below dir
/// (dir/<T>DATA/...), one study per product, and an SP.DAT with the database in dir.
void WriteVolume(const std::string& dir, const std::string& studyType,
                 const std::vector<BenchProduct>& products);

/// The product's samples as a delimited table, one line each: date, time and comment quoted, then
/// every reading with its characteristic's decimals.
std::string DelimitedTable(const BenchProduct& product);

/// The seed every workload is generated from.
inline constexpr std::uint64_t kSeed = 19910315;

/// Characteristics "CHAR 1" ... "CHAR count": nominal 10 + c, tolerance 0.5, 2 or 3 decimals.
std::vector<BenchChar> BenchChars(int count);

/// The products of the chart run: count products of 10 characteristics with 25 samples of 5
/// readings each, from the seed.
std::vector<BenchProduct> ChartProducts(int count);

/// Writes bytes to the file path (replacing it); false when it cannot be written.
bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace tv::bench
