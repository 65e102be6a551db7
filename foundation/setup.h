// The setup file SP.DAT and the start-up steps shared by the programs: reading the setup values,
// the display profile, and the names of the database directories of a volume.
#pragma once

#include <string>

#include "foundation/profile.h"
#include "platform/platform.h"

namespace tv {

/// Reads value_count values (4: FORMPLOT, 5: LAUNCHER) of "SP.DAT" in the working directory into
/// the profile, by the comma rule; lines may end with CR LF or LF. A missing file raises
/// SystemError(err::kFileNotFound), a file with fewer values SystemError(err::kInputPastEnd).
void ReadSetup(FileSystem& files, Profile& profile, int value_count);

/// The colour numbers of the display profile for a MonoFlag (15, 9, 10, 0; "M": 7, 0, 7, 0).
void SetProfileColours(Profile& profile);

/// The two database directories of a volume: DataPath + study type + "DATA", and that + "\" + the
/// volume letter (plain concatenation: "C:\SPC" gives "C:\SPCCTLDATA").
struct DatabaseDirectories {
  std::string study_type_dir;
  std::string volume_dir;
};
DatabaseDirectories DirectoriesOf(const std::string& data_path, const std::string& study_type,
                                  const std::string& volume_letter);

/// Forces a volume letter into "A".."J" (anything else, including an empty letter, becomes "A").
std::string ForceVolumeLetter(const std::string& letter);

}  // namespace tv
