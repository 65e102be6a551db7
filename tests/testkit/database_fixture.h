// A small database written into a work directory: the product library of a volume, each product's
// characteristic file and its sample files, from plain descriptions of products, characteristics,
// studies and samples.
#pragma once

#include <string>
#include <vector>

#include "foundation/database_records.h"
#include "tests/testkit/headless_run.h"

namespace tv::testkit {

/// One characteristic of a test product, with its stored limits (NoValue: none).
struct TestChar {
  std::string name;
  float storedLcl = NoValue;
  float storedUcl = NoValue;
  float storedRangeUcl = NoValue;
  int decimals = 2;
  float readingOffset = 0;  ///< what the data logger's readings are shifted by
  float readingFactor = 1;  ///< and multiplied by first
  int intDigits = 2;        ///< digits before the point of the display format
};

/// The characteristic record of a test characteristic: units "MM", the nominal specNominal
/// ± 1.5, its formats, logger factors and stored limits.
CharacteristicRecord TestCharacteristicRecord(const TestChar& tc, float specNominal);

/// One sample: its flag per characteristic and the same readings for every characteristic.
struct TestSample {
  std::string flags;  ///< one flag per characteristic, "T", "S" or "F"
  std::vector<float> readings;
  std::string date = "03-01-1991";
};

struct TestStudy {
  std::string header1 = "LATHE 4";
  std::string header2;
  std::string header3;
  /// The study record of a capability study (record 2).
  std::string studyDate = "02-01-1991";
  std::string studyTime = "08:15";
  std::string studyComment = "FIRST ARTICLE";
  bool deleted = false;  ///< the first sample's date is "DLT"
  std::vector<TestSample> samples;
};

struct TestProduct {
  std::string partNo;
  std::string recordType = "CTL";  ///< "DLT" writes a deleted slot and no files
  int subgroupSize = 2;
  int historyWindow = 25;
  std::string exclusionSwitch = " ";
  std::vector<TestChar> chars;
  std::vector<TestStudy> studies;
  int charCountOverride = -1;  ///< a charCount other than chars.size()
};

/// Writes the product library <T>DATA/<T>-LIB.<volume> and, below <T>DATA/<volume>/, the
/// characteristic file <T>-<p> and the sample files <T>-<p>.<s> of every product p, T being the
/// study type ("CAP": the capability layout with its study record; a product's record type is
/// the study type unless it is "DLT").
void WriteVolume(const WorkDir& dir, const std::string& volume,
                 const std::vector<TestProduct>& products, const std::string& studyType = "CTL");

/// A study of `count` samples with the readings 10.0 and 12.0 (subgroups of two).
TestStudy SimpleStudy(int count, const std::string& flags = "TTTTTTTTTTTT");

/// A product with the given characteristic names and one study of five samples.
TestProduct SimpleProduct(const std::string& part, std::vector<std::string> names = {"DIA"});

/// The standard SP.DAT of the tests: the database in the working directory, a colour display.
void WriteStandardSetup(const WorkDir& dir);

/// The demo database of `tvdb demo` (the build's tools/tvdb; TV_BINARY_DIR names the build) with
/// its SP.DAT: the database in the directory, a colour display. Fails the test when tvdb fails.
void WriteDemoDatabase(const WorkDir& dir);

}  // namespace tv::testkit
