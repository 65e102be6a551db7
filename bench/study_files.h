// The study the benchmarks run the programs on, written with the database's own encoders below a
// working directory: SP.DAT (the database in the working directory), volume A with product 1
// ("SHAFT", subgroups of two) and its study 1, and the shared state naming it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "foundation/database_records.h"
#include "foundation/shared_state.h"

namespace tv::bench {

inline void Put(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    std::perror(path.c_str());
  if (f != nullptr) std::fclose(f);
}

// A volume A of one product of one characteristic in subgroups of two and one study, below dir
// (the working directory, where SP.DAT puts the database); `change` edits the characteristic.
// The sample file holds `samples` samples of the readings 10 and 12, or, for a damaged charCount,
// is sparse, `records` records long.
struct Study {
  int charCount = 1;
  int samples = 0;
  long long records = -1;  // sparse, this many records long; -1: the samples as written
  std::function<void(tv::CharacteristicRecord&)> change = {};
  std::function<void(tv::SampleRecord&)> change_sample = {};  // applied to sample 1
};

inline void WriteStudy(const std::string& dir, const Study& study) {
  ::mkdir((dir + "/CTLDATA").c_str(), 0755);
  ::mkdir((dir + "/CTLDATA/A").c_str(), 0755);
  Put(dir + "/SP.DAT", "\r\nC\r\n\r\nTOLVANE WORKS\r\nX\r\n");
  tv::ProductRecord r;
  r.recordType = "CTL";
  r.partNo = "SHAFT";
  r.charCount = static_cast<std::int16_t>(study.charCount);
  r.subgroupSize = 2;
  r.studyCount = 1;
  r.historyWindow = 25;
  Put(dir + "/CTLDATA/CTL-LIB.A", tv::EncodeProductRecord(r));
  tv::CharacteristicRecord c;
  c.charName = "DIA";
  if (study.change) study.change(c);
  Put(dir + "/CTLDATA/A/CTL-1", tv::EncodeCharacteristicRecord(c));
  const int length = tv::SampleRecordLength(tv::SampleLayout::kControl, study.charCount);
  std::string bytes = tv::EncodeSampleHeader({"LATHE 4", "", "", ""}, length);
  for (int k = 1; k <= study.samples; ++k) {
    tv::SampleRecord s;
    s.sampleDate = "03-01-1991";
    s.sampleTime = "10:00";
    s.blocks.push_back(tv::CharBlock::Taken({10.0f, 12.0f}));
    if (k == 1 && study.change_sample) study.change_sample(s);
    bytes += tv::EncodeSampleRecord(s, tv::SampleLayout::kControl, study.charCount, 2);
  }
  Put(dir + "/CTLDATA/A/CTL-1.1", bytes);
  if (study.records >= 0 &&
      ::truncate((dir + "/CTLDATA/A/CTL-1.1").c_str(), study.records * length) != 0)
    std::perror("truncate");
}

/// The shared state of the study with one characteristic and samples 1 to `last` as the range.
inline SharedState StudyState(int last) {
  SharedState st;
  st.volumeLetter = "A";
  st.productNo = 1;
  st.studyNo = 1;
  st.partNo = "SHAFT";
  st.firstSampleNo = 1;
  st.lastSampleNo = static_cast<std::int16_t>(last);
  st.charCount = 1;
  st.subgroupSize = 2;
  st.DisplayType = "C";
  st.studyType = "CTL";
  return st;
}

}  // namespace tv::bench
