// The setup values of SP.DAT and the display profile that follows from them.
#pragma once

#include <string>

namespace tv {

/// The values of the setup file and the four colour numbers computed by SETSCR.
struct Profile {
  std::string DataPath;
  std::string DisplayType;  ///< "C" colour text display; anything else: Hercules
  std::string MonoFlag;     ///< "M": the monochrome colour set
  std::string CompanyName;
  std::string FifthValue;  ///< read by LAUNCHER only, not used
  int TextFg = 15;
  int TextBg = 9;
  int FrameFg = 10;
  int FrameBg = 0;

  bool colour() const { return DisplayType == "C"; }
  bool hercules() const { return DisplayType == "H"; }
};

}  // namespace tv
