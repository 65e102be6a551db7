/*
 * Builds the files and the shared state of one study, so a test can start a program on known data.
 * Write lays down the product library, the characteristics and a sample file for each study
 * number, with fillers before the wanted product and study. State describes the same study from
 * the same fields, so changing a field between the two calls makes them disagree. Sample supplies
 * the records for the files, and Reading gives a test the single values to expect.
 */
#include "tests/testkit/study_fixture.h"

#include <cstdio>

#include "foundation/format.h"

namespace tv::testkit {

namespace {

// The remainder keeps the result at two digits: 7 gives 07 and 103 gives 03.
std::string Two(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

}  // namespace

// Reading and Sample call each other, but never in a circle: with given data Reading looks into
// Sample, and without it Sample fills its blocks from Reading.
float StudyFixture::Reading(int k, int c, int j) const {
  // Sample 3, characteristic 2, reading 1 gives 20 + 0.03 + 0.1 = 20.13; k and c count from 1, j
  // from 0.
  if (given.empty()) return static_cast<float>(10.0 * c + k / 100.0 + j / 10.0);
  return Sample(k).blocks[static_cast<std::size_t>(c - 1)].reading[static_cast<std::size_t>(j)];
}

SampleRecord StudyFixture::Sample(int k) const {
  SampleRecord s;
  if (!given.empty()) {
    // Samples count from 1, so k must lie between 1 and the size of given.
    const GivenSample& g = given[static_cast<std::size_t>(k - 1)];
    if (LayoutOf(studyType) == SampleLayout::kControl) {
      s.sampleDate = g.date;
      s.sampleTime = g.time;
      s.sampleComment = g.comment;
    }
    for (int c = 1; c <= charCount(); ++c) {
      const std::size_t i = static_cast<std::size_t>(c - 1);
      // A test may list fewer flags or readings than there are characteristics: a missing flag
      // counts as T, and missing readings give a taken block with none.
      const char flag = i < g.flags.size() ? g.flags[i] : 'T';
      CharBlock b = flag == 'S' ? CharBlock::Skipped()
                                : CharBlock::Taken(i < g.readings.size() ? g.readings[i]
                                                                         : std::vector<float>{});
      // Letters other than S and T also go through Taken, so the given letter is put back here to
      // reach the record unchanged.
      b.charFlag = flag;
      s.blocks.push_back(b);
    }
    return s;
  }
  if (LayoutOf(studyType) == SampleLayout::kControl) {
    // The remainder keeps the day between 01 and 28: sample 1 is dated 03-02, sample 27 03-28 and
    // sample 28 03-01 again, so dates do not keep rising in long studies.
    s.sampleDate = "03-" + Two(k % 28 + 1) + "-1991";
    s.sampleTime = "10:" + Two(k % 60);
    s.sampleComment = "LOT " + std::to_string(k);
  }
  for (int c = 1; c <= charCount(); ++c) {
    std::vector<float> r;
    for (int j = 0; j < readings(); ++j) r.push_back(Reading(k, c, j));
    s.blocks.push_back(CharBlock::Taken(r));
  }
  return s;
}

std::string StudyFixture::LibraryName() const {
  return studyType + "DATA/" + studyType + "-LIB." + volume;
}
std::string StudyFixture::SampleFileName() const {
  // Type C, volume A, product 2 and study 3 give CDATA/A/C-2.3; the companion file is
  // CDATA/A/CX-2.3.
  return studyType + "DATA/" + volume + "/" + studyType + "-" + std::to_string(productNo) + "." +
         std::to_string(studyNo);
}
std::string StudyFixture::CompanionFileName() const {
  return studyType + "DATA/" + volume + "/" + studyType + "X-" + std::to_string(productNo) + "." +
         std::to_string(studyNo);
}

void StudyFixture::Write(const WorkDir& dir) const {
  const SampleLayout layout = LayoutOf(studyType);
  // The header and the study record are encoded to the length of a sample record, which depends on
  // the layout and the number of characteristics.
  const int L = SampleRecordLength(layout, charCount());
  std::string library;
  // The position in the library is the product number, so product 3 needs two fillers before it.
  // Fillers claim one characteristic and no studies.
  for (int p = 1; p <= productNo; ++p) {
    ProductRecord pr;
    pr.recordType = studyType;
    pr.partNo = p == productNo ? partNo : "FILLER " + std::to_string(p);
    pr.partId = "ID-" + std::to_string(p);
    pr.headerCaption1 = "MACHINE";
    pr.charCount = static_cast<std::int16_t>(p == productNo ? charCount() : 1);
    pr.subgroupSize =
        static_cast<std::int16_t>(layout == SampleLayout::kCapability ? 1 : subgroupSize);
    pr.studyCount = static_cast<std::int16_t>(p == productNo ? studyNo : 0);
    pr.sigmaMethod = " ";
    pr.exclusionSwitch = exclusionSwitch;
    pr.historyWindow = static_cast<std::int16_t>(historyWindow);
    library += EncodeProductRecord(pr);
  }
  dir.Write(LibraryName(), library);
  std::string chars;
  for (const TestChar& tc : this->chars) {
    chars += EncodeCharacteristicRecord(TestCharacteristicRecord(tc, specNominal));
  }
  const std::string folder = studyType + "DATA/" + volume + "/";
  dir.Write(folder + studyType + "-" + std::to_string(productNo), chars);
  // Studies before the wanted one get the heading EARLIER and a single sample, so a program that
  // opens the wrong study shows it.
  for (int s = 1; s <= studyNo; ++s) {
    const int count = s == studyNo ? SampleCount() : 1;
    std::string bytes = s == studyNo ? EncodeSampleHeader({header1, header2, header3, ""}, L)
                                     : EncodeSampleHeader({"EARLIER", "", "", ""}, L);
    // In the capability layout a study record stands between the header and the first sample.
    if (layout == SampleLayout::kCapability)
      bytes += EncodeStudyRecord({"02-01-1991", "08:15", "FIRST ARTICLE", ""}, L);
    for (int k = 1; k <= count; ++k)
      bytes += EncodeSampleRecord(Sample(k), layout, charCount(), readings());
    dir.Write(folder + studyType + "-" + std::to_string(productNo) + "." + std::to_string(s),
              bytes);
  }
  // With no companions the file is not written at all, rather than left empty.
  if (companions > 0) {
    std::string notes;
    for (int k = 1; k <= companions; ++k)
      notes += EncodeCompanionRecord({"N", std::string(40, ' '), ""});
    dir.Write(CompanionFileName(), notes);
  }
}

SharedState StudyFixture::State() const {
  SharedState st;
  st.volumeLetter = volume;
  st.productNo = static_cast<std::int16_t>(productNo);
  st.studyNo = static_cast<std::int16_t>(studyNo);
  // Texts are filled with blanks to fixed widths: "ID-2" becomes eight characters with four blanks
  // at the end.
  st.partNo = PadRight(partNo, 16);
  st.partId = PadRight("ID-" + std::to_string(productNo), 8);
  st.headerCaption1 = PadRight("MACHINE", 10);
  st.headerValue1 = PadRight(header1, 10);
  st.headerValue2 = PadRight(header2, 10);
  st.headerValue3 = PadRight(header3, 10);
  st.headerCaption2 = st.headerCaption3 = std::string(10, ' ');
  st.firstSampleNo = 1;
  // Together with first sample 1, this selects all the samples that Write stores for the study.
  st.lastSampleNo = static_cast<std::int16_t>(SampleCount());
  st.charCount = static_cast<std::int16_t>(charCount());
  st.studyCount = static_cast<std::int16_t>(studyNo);
  st.DataPath = "";
  st.DisplayType = "C";
  st.MonoFlag = "";
  st.CompanyName = companyName;
  st.studyType = studyType;
  st.subgroupSize = static_cast<std::int16_t>(readings());
  return st;
}

void StudyFixture::WriteState(const WorkDir& dir, const std::string& name) const {
  dir.Write(name, EncodeSharedState(State()));
}

StudyAddress StudyFixture::Address() const { return {"", studyType, volume, productNo, studyNo}; }

FileSystem StudyFixture::Files(const WorkDir& dir) {
  // Only these two settings apply here; entries in the directory's own settings map reach program
  // runs but not this file system.
  return FileSystem(Settings::FromValues({{"work_dir", dir.path()}, {"lock_wait_ms", "200"}}));
}

}  // namespace tv::testkit
