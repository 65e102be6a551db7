// A study and the shared state that names it, built from the fixture's own values: the product
// library of one volume (products before the study's product as plain filler products), the
// product's characteristic file, its sample files (studies before the study's own with one sample
// each) and, when asked, the companion file, plus the SharedState a program is started with.
//
//     testkit::StudyFixture study;            // CTL, volume A, product 1, study 1, 2 x 3 readings
//     study.samples = 4;
//     study.Write(dir);
//     study.WriteState(dir);                  // TVSTATE.DAT naming it
//     FileSystem files = study.Files(dir);    // the file service of a program run in dir
//     Study handle(files, study.Address());
//
// A test about particular readings (reference data, a flagged sample) gives its samples in `given`
// instead; they take the place of the formula's samples:
//     study.given = {{{{74.030f, 74.002f}}}, {{{73.995f, 73.992f}}, "F"}};
#pragma once

#include <string>
#include <vector>

#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/shared_state.h"
#include "foundation/study.h"
#include "tests/testkit/database_fixture.h"
#include "tests/testkit/headless_run.h"

namespace tv::testkit {

/// A sample given to the fixture: its readings per characteristic, each characteristic's flag
/// ('T' taken, 'S' skipped: written without readings, 'F' marked outside this system; a missing
/// flag is 'T'), and its date, time and comment (a control study's only).
struct GivenSample {
  std::vector<std::vector<float>> readings;  ///< readings[c - 1]: characteristic c's
  std::string flags{};
  std::string date = "03-01-1991";
  std::string time = "10:00";
  std::string comment{};
};

struct StudyFixture {
  std::string studyType = "CTL";
  std::string volume = "A";
  int productNo = 1;
  int studyNo = 1;
  std::string partNo = "SHAFT";
  std::vector<TestChar> chars = {{"DIAMETER"}, {"LENGTH"}};
  int subgroupSize = 3;  ///< the product's; a capability study holds one reading whatever it is
  int samples = 5;
  /// Companion records for the samples ("N" and blanks) of a control study; fewer than the
  /// samples leave the rest without one.
  int companions = 0;
  std::string header1 = "LATHE 4";
  std::string header2;  ///< the study's second and third header values (blank)
  std::string header3;
  /// Values of the product and its characteristics that few tests are about.
  float specNominal = 10.0f;  ///< every characteristic's nominal (tolerances +/- 1.5)
  int historyWindow = 25;
  std::string exclusionSwitch = " ";
  std::string companyName = "TOLVANE WORKS";  ///< the state's CompanyName
  /// The study's samples when not empty, in place of the formula's; `samples` is then not used.
  std::vector<GivenSample> given;

  /// The readings of sample k, characteristic c (1-based): 10 c + k / 100 + j / 10, j = 0 ...;
  /// with given samples, the reading as sample k holds it (a skipped block's NoValue).
  float Reading(int k, int c, int j) const;
  /// Sample k as the fixture writes it (date 03-kk-1991, time 10:kk, comment "LOT k"; or the
  /// given sample k).
  SampleRecord Sample(int k) const;
  /// The study's sample count: `samples`, or the number of given samples.
  int SampleCount() const { return given.empty() ? samples : static_cast<int>(given.size()); }
  int charCount() const { return static_cast<int>(chars.size()); }
  int readings() const {
    return LayoutOf(studyType) == SampleLayout::kCapability ? 1 : subgroupSize;
  }

  /// Writes the study's files below dir (DataPath is the work directory: the empty prefix).
  void Write(const WorkDir& dir) const;
  /// The state a hub hands on with the study: DataPath "", the study's numbers, the product's
  /// values (part number, identification, captions, charCount, subgroupSize, studyCount) and the
  /// study's header values, the company name; the range firstSampleNo ... lastSampleNo is
  /// 1 ... SampleCount().
  SharedState State() const;
  void WriteState(const WorkDir& dir, const std::string& name = "TVSTATE.DAT") const;

  /// The study's address (DataPath "", as the programs see it in the work directory).
  StudyAddress Address() const;
  /// The file service of a program running in dir (its names relative to dir).
  static FileSystem Files(const WorkDir& dir);
  /// The names of the study's files relative to dir.
  std::string SampleFileName() const;
  std::string CompanionFileName() const;
  std::string LibraryName() const;
};

}  // namespace tv::testkit
