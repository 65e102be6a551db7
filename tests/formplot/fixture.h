// Test fixture pieces for FORMPLOT: a small control-chart database written into a work directory,
// and a program control that keeps a copy of every PLOT.PLT that RZ is asked to print.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/database.h"
#include "platform/program_control.h"
#include "platform/system_error.h"
#include "tests/testkit/headless_run.h"

namespace tv::formplot::testing {

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Records starts; RunChild keeps the plot file RZ would print.
class CapturingPrograms : public ProgramControl {
 public:
  void StartAfresh(const std::string& name) override { starts.push_back("afresh " + name); }
  void StartWithState(const std::string& name, const std::string& f) override {
    starts.push_back("state " + name + " " + f);
  }
  int RunChild(const std::vector<std::string>& argv) override {
    std::string line = "child";
    for (const std::string& a : argv) line += " " + a;
    starts.push_back(line);
    plots.push_back(ReadHostFile("PLOT.PLT"));
    if (missing > 0) {
      --missing;
      throw SystemError(err::kFileNotFound, "File not found: RZ");
    }
    if (failures > 0) {
      --failures;
      return 2;
    }
    return 0;
  }
  bool ProgramExists(const std::string&) override { return true; }

  std::vector<std::string> starts;
  std::vector<std::string> plots;
  int missing = 0;
  int failures = 0;
};

/// The text after a label prefix in a plot file ("LBPART NO. " -> the part number), up to ETX.
inline std::string LabelText(const std::string& plot, const std::string& prefix) {
  const std::size_t at = plot.find(prefix);
  if (at == std::string::npos) return "";
  const std::size_t from = at + prefix.size();
  return plot.substr(from, plot.find('\x03', from) - from);
}

/// "PART/CHARACTERISTIC" of a chart, blanks trimmed.
inline std::string ChartName(const std::string& plot) {
  auto trim = [](std::string s) {
    const std::size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
  };
  return trim(LabelText(plot, "LBPART NO. ")) + "/" + trim(LabelText(plot, "LBCHARACTERISTIC "));
}

/// One characteristic of a test product with its samples' readings.
struct TestChar {
  std::string name;
  float storedLcl = NoValue;
  float storedUcl = NoValue;
  float storedRangeUcl = NoValue;
};

/// One sample: its flag per characteristic and the same readings for every characteristic.
struct TestSample {
  std::string flags;  ///< one flag per characteristic, "T", "S" or "F"
  std::vector<float> readings;
  std::string date = "03-01-1991";
};

struct TestStudy {
  std::string header1 = "LATHE 4";
  bool deleted = false;
  std::vector<TestSample> samples;
};

struct TestProduct {
  std::string partNo;
  std::string recordType = "CTL";
  int subgroupSize = 2;
  int historyWindow = 25;
  std::string exclusionSwitch = " ";
  std::vector<TestChar> chars;
  std::vector<TestStudy> studies;
  int charCountOverride = -1;  ///< a charCount other than chars.size()
};

/// Writes the product library of a volume and the files of its products.
inline void WriteVolume(const testkit::WorkDir& dir, const std::string& volume,
                        const std::vector<TestProduct>& products) {
  std::string library;
  for (std::size_t i = 0; i < products.size(); ++i) {
    const TestProduct& tp = products[i];
    const int p = static_cast<int>(i) + 1;
    ProductRecord pr;
    pr.recordType = tp.recordType;
    pr.partNo = tp.partNo;
    pr.partId = "ID-" + std::to_string(p);
    pr.headerCaption1 = "MACHINE";
    pr.headerCaption2 = "";
    pr.headerCaption3 = "";
    const int charCount =
        tp.charCountOverride >= 0 ? tp.charCountOverride : static_cast<int>(tp.chars.size());
    pr.charCount = static_cast<std::int16_t>(charCount);
    pr.subgroupSize = static_cast<std::int16_t>(tp.subgroupSize);
    pr.studyCount = static_cast<std::int16_t>(tp.studies.size());
    pr.sigmaMethod = " ";
    pr.exclusionSwitch = tp.exclusionSwitch;
    pr.historyWindow = static_cast<std::int16_t>(tp.historyWindow);
    library += EncodeProductRecord(pr);
    if (tp.recordType == "DLT") continue;

    std::string chars;
    for (const TestChar& tc : tp.chars) {
      CharacteristicRecord cr;
      cr.charName = tc.name;
      cr.units = "MM";
      cr.specNominal = 11.0f;
      cr.specUpper = 1.5f;
      cr.specLower = 1.5f;
      cr.intDigits = 2;
      cr.decimals = 2;
      cr.storedLcl = tc.storedLcl;
      cr.storedUcl = tc.storedUcl;
      cr.storedRangeUcl = tc.storedRangeUcl;
      chars += EncodeCharacteristicRecord(cr);
    }
    dir.Write("CTLDATA/" + volume + "/CTL-" + std::to_string(p), chars);

    const int reclen = SampleRecordLength(SampleLayout::kControl, charCount);
    for (std::size_t s = 0; s < tp.studies.size(); ++s) {
      const TestStudy& ts = tp.studies[s];
      SampleHeader h;
      h.headerValue1 = ts.header1;
      std::string bytes = EncodeSampleHeader(h, reclen);
      for (std::size_t k = 0; k < ts.samples.size(); ++k) {
        const TestSample& sample = ts.samples[k];
        SampleRecord sr;
        sr.sampleDate = (ts.deleted && k == 0) ? "DLT" : sample.date;
        sr.sampleTime = "10:00";
        for (int c = 0; c < charCount; ++c) {
          const char flag = c < static_cast<int>(sample.flags.size()) ? sample.flags[c] : 'T';
          CharBlock b = flag == 'S' ? CharBlock::Skipped() : CharBlock::Taken(sample.readings);
          b.charFlag = flag;
          sr.blocks.push_back(b);
        }
        bytes += EncodeSampleRecord(sr, SampleLayout::kControl, charCount, tp.subgroupSize);
      }
      dir.Write("CTLDATA/" + volume + "/CTL-" + std::to_string(p) + "." + std::to_string(s + 1),
                bytes);
    }
  }
  dir.Write("CTLDATA/CTL-LIB." + volume, library);
}

/// A study of `count` samples with readings 10.0 / 12.0 alternating in two-reading subgroups.
inline TestStudy SimpleStudy(int count, const std::string& flags = "TTTTTTTTTTTT") {
  TestStudy s;
  for (int k = 0; k < count; ++k) s.samples.push_back({flags, {10.0f, 12.0f}});
  return s;
}

/// A product with the given characteristic names and one study of five samples.
inline TestProduct SimpleProduct(const std::string& part, std::vector<std::string> names = {"DIA"}) {
  TestProduct p;
  p.partNo = part;
  for (const std::string& n : names) p.chars.push_back({n});
  p.studies.push_back(SimpleStudy(5));
  return p;
}

/// The standard SP.DAT of the tests: current directory, colour display.
inline void WriteStandardSetup(const testkit::WorkDir& dir) {
  dir.WriteSetup({"", "C", "", "TOLVANE WORKS", "X"});
}

}  // namespace tv::formplot::testing
