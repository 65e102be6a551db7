// Key scripts for the hub stand-ins' capability analysis form (standins/hubs.cpp): its fields in
// their order, and the keys that set some of them and start the analysis.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tv::testkit {

/// The fields of the form in their order; MOVEHUB's form starts at kFormVolume.
enum FormField {
  kFormType,
  kFormVolume,
  kFormProduct,
  kFormStudy,
  kFormChar,
  kFormAnalysis,
  kFormCells,
  kFormMode,
  kFormStart,
  kFormWidth,
  kFormLow,
  kFormHigh,
  kFormSigma,
  kFormRun
};

/// The keys that set form fields (index, text), in their order from the field `first`, each
/// typed over what the field held, then F4.
inline std::string FormKeys(int first, const std::vector<std::pair<int, std::string>>& fields) {
  std::string keys;
  int at = first;
  for (const auto& [i, text] : fields) {
    for (; at < i; ++at) keys += "<Enter>";
    keys += "<Home>";
    for (int k = 0; k < 10; ++k) keys += "<Del>";
    keys += text;
  }
  return keys + "<F4>";
}

}  // namespace tv::testkit
