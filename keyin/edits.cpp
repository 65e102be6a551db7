// The readings' rule and the changes to existing samples: exclusion, inclusion and correction,
// each under the sample file's exclusive lock with the whole record compared, the audit line
// first, then only the changed bytes of the record.
#include <cctype>
#include <cstdlib>

#include "foundation/audit.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/editor.h"
#include "foundation/format.h"
#include "foundation/little_endian.h"
#include "keyin/keyin.h"
#include "platform/files.h"

namespace tv::keyin {

// Splits the text into sign, whole digits and fraction, rounds on the characters and converts to
// float last, so binary fractions cannot shift a tie. decimals must not be negative, as it is used
// as an index. value is set only when kNone is returned.
ReadingFault ParseReading(std::string_view text, int intDigits, int decimals, float& value) {
  std::string t = Trim(text);
  if (t.empty()) return ReadingFault::kEmpty;
  std::size_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    i = 1;
  }
  std::string whole, fraction;
  bool point = false;
  for (; i < t.size(); ++i) {
    const char ch = t[i];
    if (ch == '.') {
      if (point) return ReadingFault::kNotANumber;
      point = true;
    } else if (std::isdigit(static_cast<unsigned char>(ch))) {
      (point ? fraction : whole) += ch;
    } else {
      return ReadingFault::kNotANumber;
    }
  }
  // Refuses a lone sign or point, while "5." and ".5" pass because one side has digits.
  if (whole.empty() && fraction.empty()) return ReadingFault::kNotANumber;
  // Rounded on the digits as typed: halves away from zero.
  if (static_cast<int>(fraction.size()) > decimals) {
    // The first dropped digit alone decides. With 2 decimals, "1.2349" looks at the 4 and gives
    // 1.23, and "1.235" looks at the 5 and gives 1.24. The sign is kept apart, so "-1.235" gives
    // -1.24.
    const bool up = fraction[static_cast<std::size_t>(decimals)] >= '5';
    std::string digits = whole + fraction.substr(0, static_cast<std::size_t>(decimals));
    if (up) {
      // Carries through trailing nines. "9.996" with 2 decimals leaves "999", which turns to "000"
      // and gets a leading 1; the split below then yields "10" and "00".
      int pos = static_cast<int>(digits.size()) - 1;
      while (pos >= 0 && digits[static_cast<std::size_t>(pos)] == '9')
        digits[static_cast<std::size_t>(pos--)] = '0';
      if (pos < 0)
        digits.insert(digits.begin(), '1');
      else
        ++digits[static_cast<std::size_t>(pos)];
    }
    whole = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    fraction = digits.substr(digits.size() - static_cast<std::size_t>(decimals));
  }
  // Counted after rounding, so "9.996" with 2 decimals and one integer digit is refused as 10.00.
  // Leading zeros are free: "007" counts one digit and "0.5" none.
  const std::size_t lead = whole.find_first_not_of('0');
  const std::size_t significant = lead == std::string::npos ? 0 : whole.size() - lead;
  if (static_cast<int>(significant) > intDigits) return ReadingFault::kTooManyDigits;
  const std::string number = std::string(negative ? "-" : "") + (whole.empty() ? "0" : whole) +
                             "." + (fraction.empty() ? "0" : fraction);
  value = std::strtof(number.c_str(), nullptr);
  return ReadingFault::kNone;
}

// Accepts MM-DD-YYYY with each digit present. The length is tested first because the fixed
// positions are indexed right after it.
bool ValidDate(std::string_view t) {
  if (t.size() != 10 || t[2] != '-' || t[5] != '-') return false;
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  const int m = std::atoi(std::string(t.substr(0, 2)).c_str());
  const int d = std::atoi(std::string(t.substr(3, 2)).c_str());
  const int y = std::atoi(std::string(t.substr(6, 4)).c_str());
  // The month must be proven to be 1 ... 12 before it indexes kDays.
  if (m < 1 || m > 12 || d < 1 || y < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = kDays[m - 1];
  // Century years are leap years only when divisible by 400: 02-29-2000 passes and 02-29-1900 does
  // not.
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) days = 29;
  return d <= days;
}

bool ValidTime(std::string_view t) {
  if (t.size() != 5 || t[2] != ':') return false;
  // The arithmetic below is meaningful only for digit characters. The hour ends at 23, so "24:00"
  // is refused.
  for (std::size_t i : {0u, 1u, 3u, 4u})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  const int h = (t[0] - '0') * 10 + (t[1] - '0');
  const int m = (t[3] - '0') * 10 + (t[4] - '0');
  return h <= 23 && m <= 59;
}

namespace {

std::string FlagName(char f) { return std::string(1, f); }

/// A reading as the audit line writes it: the number style without its sign blank; "" for none.
std::string ReadingText(float v) { return IsNoValue(v) ? std::string() : Trim(NumberStyle(v)); }

/// The sample file opened for writing and locked, the record k read again.
struct LockedSample {
  RandomFile file;
  std::string now;
  bool present = false;
};

// Returns with the exclusive lock still held through s.file, so the caller's comparison and its
// write happen under one lock. When present is false, now is empty and must not be used.
LockedSample LockSample(FileSystem& files, const StudyAddress& address, int charCount,
                        std::int64_t k) {
  LockedSample s;
  const int length = SampleRecordLength(address.layout(), charCount);
  s.file = files.OpenRandom(address.SampleFileName(), length);
  s.file.Lock(LockKind::kExclusive, files.lock_wait_ms());
  const std::int64_t record = k + address.header_records();
  // Without the k >= 1 test, k = 0 would land on a header record and be treated as a sample.
  s.present = k >= 1 && record <= s.file.RecordCount();
  if (s.present) s.now = s.file.Read(record);
  return s;
}

/// Writes the bytes of `changed` that differ from `seen` (one span from the first to the last
/// changed byte) into record k; the lock is held by the caller.
void WriteChangedSpan(RandomFile& file, std::int64_t record, const std::string& seen,
                      const std::string& changed) {
  // Both strings must have the same length. Going from "ABCDEF" to "AXCDYF" gives first = 1 and
  // last = 5, so "XCDY" is written, including the unchanged bytes in between.
  std::size_t first = 0;
  while (first < seen.size() && seen[first] == changed[first]) ++first;
  if (first == seen.size()) return;
  std::size_t last = seen.size();
  while (last > first && seen[last - 1] == changed[last - 1]) --last;
  RewriteRecordBytes(file, record, seen, first,
                     std::string_view(changed).substr(first, last - first));
}

}  // namespace

ChangeOutcome ToggleExclusion(FileSystem& files, const StudyAddress& address, int charCount,
                              int subgroupSize, std::int64_t k, int c, const std::string& seen,
                              bool exclude, const std::string& reason, const DateTime& at) {
  if (k < 1) return ChangeOutcome::kMissing;
  // A control study keeps the reason in companion record k: the appender makes sure it exists.
  if (address.control()) {
    SampleAppender app(files, address, charCount, subgroupSize);
    // Only a missing file or header stops here. A full or deleted study goes on, since no sample
    // is being added and Begin has opened the companion file all the same.
    if (app.Begin(true) == SampleRefusal::kNoHeader) return ChangeOutcome::kMissing;
    app.FillMissingCompanions();
    app.Sync();
    // The appender's locks must be gone before LockSample opens the file again. These locks belong
    // to the open file, so a second open conflicts even within the same program.
    app.End();
  }
  LockedSample s = LockSample(files, address, charCount, k);
  if (!s.present) return ChangeOutcome::kMissing;
  // The file was unlocked since the caller read the record, so a difference in a single byte stops
  // the change instead of overwriting someone else's.
  if (s.now != seen) return ChangeOutcome::kChanged;
  const CharBlockPlacement place = CharBlockPlacementOf(address.layout());
  const char from = exclude ? 'T' : 'F';
  const char to = exclude ? 'F' : 'T';
  std::string changed = s.now;
  std::vector<int> toggled;
  for (int b = 1; b <= charCount; ++b) {
    // c = 0 selects all characteristics, otherwise only number c is looked at. A block whose flag
    // is not the expected one, such as 'S', is left as it is.
    if (c != 0 && b != c) continue;
    const std::size_t at_flag = place.first_offset + place.width * static_cast<std::size_t>(b - 1);
    if (at_flag < changed.size() && changed[at_flag] == from) {
      changed[at_flag] = to;
      toggled.push_back(b);
    }
  }
  // Returns before the audit and the companion file are touched, so a request without effect
  // leaves no trace in them.
  if (toggled.empty()) return ChangeOutcome::kNotToggled;
  RandomFile notes;
  std::string note_seen;
  if (address.control()) {
    // Taken while the sample file's lock is held, in the same order the appender uses. The
    // opposite order could leave two programs waiting for each other.
    notes = files.OpenRandom(address.CompanionFileName(), kCompanionRecordLength);
    notes.Lock(LockKind::kExclusive, files.lock_wait_ms());
    note_seen = notes.Read(k);
  }
  // One audit line for each toggled characteristic, written before the record. If an audit append
  // throws, the sample still has its old flags.
  for (int b : toggled) {
    AuditEntry e = AuditEntryFor(address, at, exclude ? "EXCLUDE" : "INCLUDE");
    e.sample = k;
    e.characteristic = b;
    e.field = "charFlag";
    e.oldValue = FlagName(from);
    e.newValue = FlagName(to);
    e.reason = reason;
    AppendAudit(files, address.dataPath, address.studyType, e);
  }
  const std::int64_t record = k + address.header_records();
  WriteChangedSpan(s.file, record, s.now, changed);
  if (address.control()) {
    // The companion text has room for 40 bytes after its first one, so a longer reason is cut
    // there and a shorter one blanked out to the end. The audit entry gets the reason uncut.
    std::string text = reason.substr(0, 40);
    text.resize(40, ' ');
    RewriteRecordBytes(notes, k, note_seen, 1, text);
  }
  return ChangeOutcome::kDone;
}

ChangeOutcome CorrectSample(FileSystem& files, const StudyAddress& address, int charCount,
                            int subgroupSize, std::int64_t k, const std::string& seen,
                            const Correction& corr, const DateTime& at) {
  LockedSample s = LockSample(files, address, charCount, k);
  if (!s.present) return ChangeOutcome::kMissing;
  if (s.now != seen) return ChangeOutcome::kChanged;
  const SampleLayout layout = address.layout();
  const SampleRecord before = DecodeSampleRecord(s.now, layout, charCount);
  // Edits go into this copy and reach the file only at the end, so the early return for a bad
  // characteristic or reading number changes nothing.
  std::string changed = s.now;
  AuditEntry e = AuditEntryFor(address, at, "CORRECT");
  e.sample = k;
  // Cuts or pads the new text to the field's width, so that the fields after it keep their
  // offsets: date at 0, time at 10, comment at 15.
  auto put_text = [&](std::size_t offset, std::size_t width, const std::string& old) {
    std::string t = corr.text.substr(0, width);
    t.resize(width, ' ');
    changed.replace(offset, width, t);
    e.oldValue = old;
    e.newValue = t;
  };
  switch (corr.field) {
    case Correction::Field::kDate:
      e.field = "sampleDate";
      put_text(0, 10, before.sampleDate);
      break;
    case Correction::Field::kTime:
      e.field = "sampleTime";
      put_text(10, 5, before.sampleTime);
      break;
    case Correction::Field::kComment:
      e.field = "sampleComment";
      put_text(15, 20, before.sampleComment);
      break;
    case Correction::Field::kReading: {
      const CharBlockPlacement place = CharBlockPlacementOf(layout);
      const int n = layout == SampleLayout::kControl ? subgroupSize : 1;
      // Must precede the indexing of blocks and reading below. A capability study has one reading
      // per characteristic, so there j can only be 1.
      if (corr.c < 1 || corr.c > charCount || corr.j < 1 || corr.j > n)
        return ChangeOutcome::kMissing;
      const std::size_t block =
          place.first_offset + place.width * static_cast<std::size_t>(corr.c - 1);
      const CharBlock& b = before.blocks[static_cast<std::size_t>(corr.c - 1)];
      e.characteristic = corr.c;
      e.field = "reading" + std::to_string(corr.j);
      e.oldValue = ReadingText(b.reading[static_cast<std::size_t>(corr.j - 1)]);
      e.newValue = ReadingText(corr.value);
      // A block is its flag byte followed by 4-byte singles, so reading 3 starts at block + 1 + 8.
      le::StoreSingle(changed, block + 1 + 4 * static_cast<std::size_t>(corr.j - 1), corr.value);
      // Checked after the new value is stored, so it counts too. An 'S' flag turns to 'T' only
      // when the n readings all hold values; an excluded block keeps its 'F'.
      if (b.charFlag == 'S') {
        bool all = true;
        for (int j = 1; j <= n; ++j)
          if (IsNoValue(le::LoadSingle(changed, block + 1 + 4 * static_cast<std::size_t>(j - 1))))
            all = false;
        if (all) changed[block] = 'T';
      }
      break;
    }
  }
  AppendAudit(files, address.dataPath, address.studyType, e);
  WriteChangedSpan(s.file, k + address.header_records(), s.now, changed);
  return ChangeOutcome::kDone;
}

}  // namespace tv::keyin
