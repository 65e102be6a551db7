// The names of the SPC database files: pure functions that build every DOS name by plain
// concatenation (DataPath + T + "DATA\" + V + "\" + T + "-" + p + "." + s, numbers without
// blanks or leading zeros). Nothing here touches a file.
#pragma once

#include <string>
#include <string_view>

namespace tv {

/// A number as the database names write it: decimal, no sign, blank or leading zero.
std::string DbNumber(int n);
/// DataPath + T + "DATA" (C:\SPC\CTLDATA).
std::string StudyTypeDirectory(std::string_view dataPath, std::string_view studyType);
/// DataPath + T + "DATA\" + V (C:\SPC\CTLDATA\A).
std::string VolumeDirectory(std::string_view dataPath, std::string_view studyType,
                            std::string_view volume);
/// DataPath + T + "DATA\" + T + "-LIB." + V (C:\SPC\CTLDATA\CTL-LIB.A).
std::string ProductLibraryName(std::string_view dataPath, std::string_view studyType,
                               std::string_view volume);
/// DataPath + T + "DATA\" + "Vol-LBL" (C:\SPC\CTLDATA\Vol-LBL).
std::string VolumeLabelName(std::string_view dataPath, std::string_view studyType);
/// DataPath + T + "DATA\" + V + "\" + T + "-" + p (C:\SPC\CTLDATA\A\CTL-12).
std::string CharacteristicFileName(std::string_view dataPath, std::string_view studyType,
                                   std::string_view volume, int productNo);
/// DataPath + T + "DATA\" + V + "\" + T + "-" + p + "." + s (C:\SPC\CTLDATA\A\CTL-12.3).
std::string SampleFileName(std::string_view dataPath, std::string_view studyType,
                           std::string_view volume, int productNo, int studyNo);
/// DataPath + T + "DATA\" + V + "\" + T + "X-" + p + "." + s (C:\SPC\CTLDATA\A\CTLX-12.3).
std::string CompanionFileName(std::string_view dataPath, std::string_view studyType,
                              std::string_view volume, int productNo, int studyNo);

}  // namespace tv
