// The names of the database files, built from DataPath, study type, volume, product and study
// numbers.
#include "foundation/database_names.h"

namespace tv {

// std::to_string adds no padding, so product 12 becomes "12" and never " 12" or "012".
std::string DbNumber(int n) { return std::to_string(n); }

std::string StudyTypeDirectory(std::string_view dataPath, std::string_view studyType) {
  std::string name(dataPath);
  // No separator goes in before the study type, so dataPath must end in its own backslash:
  // "C:\SPC\" and "CTL" give C:\SPC\CTLDATA, while "C:\SPC" would give C:\SPCCTLDATA.
  name += studyType;
  name += "DATA";
  return name;
}

std::string VolumeDirectory(std::string_view dataPath, std::string_view studyType,
                            std::string_view volume) {
  // The result has no trailing backslash; the functions that append a file name add it themselves.
  return StudyTypeDirectory(dataPath, studyType) + "\\" + std::string(volume);
}

std::string ProductLibraryName(std::string_view dataPath, std::string_view studyType,
                               std::string_view volume) {
  return StudyTypeDirectory(dataPath, studyType) + "\\" + std::string(studyType) + "-LIB." +
         std::string(volume);
}

std::string VolumeLabelName(std::string_view dataPath, std::string_view studyType) {
  return StudyTypeDirectory(dataPath, studyType) + "\\Vol-LBL";
}

std::string CharacteristicFileName(std::string_view dataPath, std::string_view studyType,
                                   std::string_view volume, int productNo) {
  return VolumeDirectory(dataPath, studyType, volume) + "\\" + std::string(studyType) + "-" +
         DbNumber(productNo);
}

std::string SampleFileName(std::string_view dataPath, std::string_view studyType,
                           std::string_view volume, int productNo, int studyNo) {
  // The characteristic file's name is the stem here, so a change to it also renames the sample
  // files.
  return CharacteristicFileName(dataPath, studyType, volume, productNo) + "." + DbNumber(studyNo);
}

std::string CompanionFileName(std::string_view dataPath, std::string_view studyType,
                              std::string_view volume, int productNo, int studyNo) {
  // The X stands between study type and hyphen, so the name cannot be made by extending
  // CharacteristicFileName: CTL-12.3 pairs with CTLX-12.3.
  return VolumeDirectory(dataPath, studyType, volume) + "\\" + std::string(studyType) + "X-" +
         DbNumber(productNo) + "." + DbNumber(studyNo);
}

}  // namespace tv
