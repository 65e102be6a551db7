// The audit file: one per study-type folder of the database (DataPath + T + "DATA\Audit-LOG"),
// one line per change a program makes to a study's samples, so every station's changes are in
// one place. A line is appended under the file's own exclusive lock (the last lock of the
// database's lock order) and synced before the caller goes on. docs/database.md gives the line:
//
//   "01-02-2027 11:52:37","ANNA","CORRECT","A",1,2,14,3,"reading2","12.5","12.15","TYPO"
//
// date and time, user, action, volume, product, study, sample, characteristic (0: none), field,
// old value, new value, reason: texts in double quotes, numbers without, separated by commas,
// lines ending in CR LF. A double quote inside a text is written as an apostrophe, so the line
// reads back item by item as the suite reads comma-separated text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/study.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tv {

/// The audit file of a study type: DataPath + T + "DATA\Audit-LOG".
std::string AuditFileName(std::string_view dataPath, std::string_view studyType);

/// One line of the audit file.
struct AuditEntry {
  DateTime at;
  std::string user;
  std::string action;  ///< "ADD", "EXCLUDE", "INCLUDE", "CORRECT", "LIMITS" or "REMOVE"
  std::string volume;
  int productNo = 0;
  int studyNo = 0;
  std::int64_t sample = 0;  ///< 0: the line is not about one sample
  int characteristic = 0;   ///< 0: not about one characteristic
  std::string field;        ///< the field as tvdb names it ("sampleDate", "charFlag", "reading3")
  std::string oldValue;
  std::string newValue;
  std::string reason;
};

/// The entry's values for a study (volume, product, study from the address).
AuditEntry AuditEntryFor(const StudyAddress& address, const DateTime& at, std::string action);

/// The user name of the login the program runs under (the password database's name of the real
/// user id, never an environment variable); "?" when the id has no name.
std::string LoginUserName();

/// The line of an entry, with its CR LF.
std::string AuditLine(const AuditEntry& entry);

/// Appends the entry's line to the study type's audit file (created when missing) under the
/// file's exclusive lock and syncs it. SystemError for a failing file operation
/// (err::kFileLocked when the lock is not taken within the wait).
void AppendAudit(FileSystem& files, std::string_view dataPath, std::string_view studyType,
                 const AuditEntry& entry);

}  // namespace tv
