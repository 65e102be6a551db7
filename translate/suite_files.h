// TRANSLATE: the files of the suite a transfer file must not be.
#pragma once

#include "translate/translate.h"

namespace tv::translate {

/// Whether a host path is, or leads to, a file of the suite: anything in the study type folders of
/// DataPath or in the print folder, the setup file, platform.conf, the shared state file, the key
/// script, the session file, a temporary file of the I/O layer or a program of the suite in the
/// working directory.
/// Compared by device and inode of the name itself and of its target; a name that does not exist
/// yet by the folder it would be made in.
bool IsSuiteFile(Translate& t, const std::string& host_path);

}  // namespace tv::translate
