/*
 * Turns plain descriptions of products and studies into encoded database files in a work
 * directory. WriteVolume does the main work: it gathers one library record per product in memory,
 * writes the characteristic and sample files as it goes, and writes the library last. The Simple
 * helpers build input for it, while the demo database comes from running an external tool instead.
 */
#include "tests/testkit/database_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

namespace tv::testkit {

CharacteristicRecord TestCharacteristicRecord(const TestChar& tc, float specNominal) {
  CharacteristicRecord cr;
  cr.charName = tc.name;
  cr.units = "MM";
  cr.specNominal = specNominal;
  // Both limits are distances from the nominal, so a nominal of 11.0 allows 9.5 to 12.5.
  cr.specUpper = 1.5f;
  cr.specLower = 1.5f;
  cr.intDigits = static_cast<std::int16_t>(tc.intDigits);
  cr.decimals = static_cast<std::int16_t>(tc.decimals);
  cr.readingOffset = tc.readingOffset;
  cr.readingFactor = tc.readingFactor;
  cr.storedLcl = tc.storedLcl;
  cr.storedUcl = tc.storedUcl;
  cr.storedRangeUcl = tc.storedRangeUcl;
  return cr;
}

void WriteVolume(const WorkDir& dir, const std::string& volume,
                 const std::vector<TestProduct>& products, const std::string& studyType) {
  const std::string T = studyType;
  const SampleLayout layout = LayoutOf(T);
  std::string library;
  for (std::size_t i = 0; i < products.size(); ++i) {
    const TestProduct& tp = products[i];
    const int p = static_cast<int>(i) + 1;
    ProductRecord pr;
    // Only "DLT" is taken from the description; any other record type gives way to the study type.
    pr.recordType = tp.recordType == "DLT" ? tp.recordType : T;
    pr.partNo = tp.partNo;
    pr.partId = "ID-" + std::to_string(p);
    pr.headerCaption1 = "MACHINE";
    pr.headerCaption2 = "";
    pr.headerCaption3 = "";
    // An override of 0 counts too. With one entry in chars and an override of 3, the library
    // record and the sample blocks use 3, but the characteristic file still holds one record.
    const int charCount =
        tp.charCountOverride >= 0 ? tp.charCountOverride : static_cast<int>(tp.chars.size());
    pr.charCount = static_cast<std::int16_t>(charCount);
    pr.subgroupSize = static_cast<std::int16_t>(tp.subgroupSize);
    pr.studyCount = static_cast<std::int16_t>(tp.studies.size());
    pr.sigmaMethod = " ";
    pr.exclusionSwitch = tp.exclusionSwitch;
    pr.historyWindow = static_cast<std::int16_t>(tp.historyWindow);
    library += EncodeProductRecord(pr);
    // The library record is already added, so a deleted product keeps its slot and the next one's
    // file number still matches its position.
    if (tp.recordType == "DLT") continue;

    std::string chars;
    for (const TestChar& tc : tp.chars) {
      chars += EncodeCharacteristicRecord(TestCharacteristicRecord(tc, 11.0f));
    }
    dir.Write(T + "DATA/" + volume + "/" + T + "-" + std::to_string(p), chars);

    const int reclen = SampleRecordLength(layout, charCount);
    for (std::size_t s = 0; s < tp.studies.size(); ++s) {
      const TestStudy& ts = tp.studies[s];
      SampleHeader h;
      h.headerValue1 = ts.header1;
      h.headerValue2 = ts.header2;
      h.headerValue3 = ts.header3;
      std::string bytes = EncodeSampleHeader(h, reclen);
      if (layout == SampleLayout::kCapability)
        bytes += EncodeStudyRecord({ts.studyDate, ts.studyTime, ts.studyComment, ""}, reclen);
      for (std::size_t k = 0; k < ts.samples.size(); ++k) {
        const TestSample& sample = ts.samples[k];
        SampleRecord sr;
        // The mark sits on the first sample, so a deleted study without samples shows no deletion.
        sr.sampleDate = (ts.deleted && k == 0) ? "DLT" : sample.date;
        sr.sampleTime = "10:00";
        for (int c = 0; c < charCount; ++c) {
          // Missing flags count as 'T': "TS" with three characteristics gives T, S, T.
          const char flag = c < static_cast<int>(sample.flags.size()) ? sample.flags[c] : 'T';
          CharBlock b = flag == 'S' ? CharBlock::Skipped() : CharBlock::Taken(sample.readings);
          // Set after construction so that an 'F' block keeps its readings and still carries its
          // own flag.
          b.charFlag = flag;
          sr.blocks.push_back(b);
        }
        bytes += EncodeSampleRecord(sr, layout, charCount, tp.subgroupSize);
      }
      dir.Write(
          T + "DATA/" + volume + "/" + T + "-" + std::to_string(p) + "." + std::to_string(s + 1),
          bytes);
    }
  }
  dir.Write(T + "DATA/" + T + "-LIB." + volume, library);
}

TestStudy SimpleStudy(int count, const std::string& flags) {
  TestStudy s;
  // Each subgroup has mean 11.0, the nominal WriteVolume uses, and range 2.0.
  for (int k = 0; k < count; ++k) s.samples.push_back({flags, {10.0f, 12.0f}});
  return s;
}

TestProduct SimpleProduct(const std::string& part, std::vector<std::string> names) {
  TestProduct p;
  p.partNo = part;
  for (const std::string& n : names) p.chars.push_back({n});
  p.studies.push_back(SimpleStudy(5));
  return p;
}

void WriteStandardSetup(const WorkDir& dir) { dir.WriteSetup({"", "C", "", "TOLVANE WORKS", "X"}); }

void WriteDemoDatabase(const WorkDir& dir) {
  const char* build = std::getenv("TV_BINARY_DIR");
  // The environment variable, when set, wins over the path compiled in.
  const std::string tvdb = std::string(build != nullptr ? build : TV_BINARY_DIR) + "/tools/tvdb";
  const std::string cmd = "'" + tvdb + "' demo '" + dir.path() + "' >/dev/null";
  const int status = std::system(cmd.c_str());
  // The exit code is meaningful only after a normal exit, hence the order. A failed assertion
  // returns from this function only, and the caller runs on.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
}

}  // namespace tv::testkit
