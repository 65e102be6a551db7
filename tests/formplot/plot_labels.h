// The labels of a FORMPLOT chart in its plot file: which product and characteristic it shows.
#pragma once

#include <string>

namespace tv::formplot::testing {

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

}  // namespace tv::formplot::testing
