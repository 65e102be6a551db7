/*
 * Turns one change to a study into a line of comma-separated text and adds it to the log of its
 * study type. AuditEntryFor starts the entry, the caller fills in what changed, and AppendAudit
 * formats it through AuditLine before writing. Nothing is kept between calls.
 */
#include "foundation/audit.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "foundation/database_names.h"
#include "platform/io.h"

namespace tv {

std::string AuditFileName(std::string_view dataPath, std::string_view studyType) {
  return StudyTypeDirectory(dataPath, studyType) + "\\Audit-LOG";
}

// Sample and characteristic stay 0, and field, values and reason stay empty, until the caller sets
// them.
AuditEntry AuditEntryFor(const StudyAddress& address, const DateTime& at, std::string action) {
  AuditEntry e;
  e.at = at;
  e.user = LoginUserName();
  e.action = std::move(action);
  e.volume = address.volume;
  e.productNo = address.productNo;
  e.studyNo = address.studyNo;
  return e;
}

std::string LoginUserName() {
  const uid_t uid = getuid();
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit; cast unchecked, that would ask for a huge
  // buffer.
  if (size < 1024) size = 1024;
  std::vector<char> buf(static_cast<std::size_t>(size));
  passwd pw{};
  passwd* found = nullptr;
  // pw_name points into buf, so the name is copied out on return. A failed lookup also ends in
  // "?".
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  return "?";
}

namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') ch = '\'';
    // A line break would split the entry in two; CR LF becomes two spaces.
    if (ch == '\r' || ch == '\n') ch = ' ';
    out += ch;
  }
  return out + "\"";
}

}  // namespace

std::string AuditLine(const AuditEntry& e) {
  std::string line = Quoted(DateText(e.at) + " " + TimeText(e.at));
  line += "," + Quoted(e.user) + "," + Quoted(e.action) + "," + Quoted(e.volume);
  line += "," + std::to_string(e.productNo) + "," + std::to_string(e.studyNo);
  line += "," + std::to_string(e.sample) + "," + std::to_string(e.characteristic);
  line += "," + Quoted(e.field) + "," + Quoted(e.oldValue) + "," + Quoted(e.newValue);
  line += "," + Quoted(e.reason) + "\r\n";
  return line;
}

void AppendAudit(FileSystem& files, std::string_view dataPath, std::string_view studyType,
                 const AuditEntry& entry) {
  const std::string line = AuditLine(entry);
  // Opened as a file of one-byte records: its length is the byte count, and the line goes at the
  // end the lock holder reads.
  RandomFile file = files.OpenRandom(AuditFileName(dataPath, studyType), 1);
  // Taken before Length() is read, or two stations could write at the same offset.
  FileLockHold hold(file, LockKind::kExclusive, files.lock_wait_ms());
  WriteAllAt(file.fd(), line, static_cast<off_t>(file.Length()), file.host_path());
  file.Sync();
}

}  // namespace tv
