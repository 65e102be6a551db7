/*
 * Fills the profile from the setup file, derives the display colours from it, and forms directory
 * names and a valid volume letter. ReadSetup has to run before SetProfileColours, which tests the
 * MonoFlag it stores.
 */
#include "foundation/setup.h"

#include "foundation/database_names.h"
#include "platform/system_error.h"

namespace tv {

void ReadSetup(FileSystem& files, Profile& profile, int value_count) {
  TextReader in = files.OpenText("SP.DAT");
  std::string* targets[] = {&profile.DataPath, &profile.DisplayType, &profile.MonoFlag,
                            &profile.CompanyName, &profile.FifthValue};
  // The values are all read before the first is stored, so a file that ends early raises its error
  // with the profile unchanged.
  std::string values[5];
  for (int i = 0; i < value_count && i < 5; ++i) values[i] = in.ReadItem();
  for (int i = 0; i < value_count && i < 5; ++i) *targets[i] = values[i];
}

void SetProfileColours(Profile& profile) {
  if (profile.MonoFlag == "M") {
    profile.TextFg = 7;
    profile.TextBg = 0;
    profile.FrameBg = 0;
    profile.FrameFg = 7;
  } else {
    profile.TextFg = 15;
    profile.TextBg = 9;
    profile.FrameBg = 0;
    profile.FrameFg = 10;
  }
}

DatabaseDirectories DirectoriesOf(const std::string& data_path, const std::string& study_type,
                                  const std::string& volume_letter) {
  return {StudyTypeDirectory(data_path, study_type),
          VolumeDirectory(data_path, study_type, volume_letter)};
}

std::string ForceVolumeLetter(const std::string& letter) {
  // Lower case is out of range too: "b", "K" and "AB" all give "A".
  if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'J') return "A";
  return letter;
}

}  // namespace tv
