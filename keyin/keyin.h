// KEYINCHART and KEYINSPREAD: the data-entry programs. One program acting by the name it was
// started under: KEYINCHART for control and moving studies ("CTL", "MVG"), KEYINSPREAD for
// capability studies ("CAP"). Started with the shared state naming a study, it reads the
// product's shape from the database (never from the state), lets the operator type samples on a
// form and appends each one through the study handle, and shows the last samples below the form.
// On an existing sample a characteristic's block is excluded or included with a reason, and one
// field is corrected; each change is written to the study type's audit file before the record.
// F2 hands the shared state, unchanged, on to CHARTHUB (MOVEHUB for "MVG").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/study.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace tv::keyin {

/// The program, acting as `name` ("KEYINCHART" or "KEYINSPREAD").
int Run(Platform& p, const std::string& name);

// ---- readings ---------------------------------------------------------------------------------

/// Why a typed reading is refused (kNone: accepted).
enum class ReadingFault {
  kNone,
  kEmpty,          ///< nothing typed
  kNotANumber,     ///< not one decimal number (a comma, two points, letters, an exponent)
  kTooManyDigits,  ///< more integer digits than the format's intDigits (after rounding)
};

/// Reads a typed reading: its whole trimmed text must be one decimal number (an optional sign,
/// digits, at most one point). More decimals than `decimals` are rounded on the decimal text,
/// halves away from zero, and the rounded text converted to a single once.
ReadingFault ParseReading(std::string_view text, int intDigits, int decimals, float& value);

/// Whether a typed date is a calendar date written mm-dd-yyyy (which no "DLT..." text is).
bool ValidDate(std::string_view text);
/// Whether a typed time is hh:mm, 00:00 ... 23:59.
bool ValidTime(std::string_view text);

// ---- the changes to an existing sample ---------------------------------------------------------

enum class ChangeOutcome {
  kDone,
  kChanged,     ///< the record is no longer the one the operator saw: nothing written
  kNotToggled,  ///< the block's flag is neither "T" nor "F" ("S" and others are not toggled)
  kMissing,     ///< the sample is not in the study
};

/// Excludes ("T" to "F") or includes ("F" to "T") the block of characteristic c of sample k
/// (c = 0: every block of the sample that is "T" or "F"). Under the sample file's exclusive lock
/// the record is read again and compared whole with `seen`; the audit line goes first (written
/// and synced), then the record's flag bytes. A control study's companion record k gets the
/// reason as its note (the appender fills missing companion records first).
ChangeOutcome ToggleExclusion(FileSystem& files, const StudyAddress& address, int charCount,
                              int subgroupSize, std::int64_t k, int c, const std::string& seen,
                              bool exclude, const std::string& reason, const DateTime& at);

/// What a correction changes: the date, time or comment of a control sample, or reading j of
/// characteristic c.
struct Correction {
  enum class Field { kDate, kTime, kComment, kReading } field = Field::kReading;
  int c = 0;
  int j = 0;
  std::string text;  ///< the new date, time or comment
  float value = 0;   ///< the new reading
};

/// Corrects one field of sample k under the same rules: only the field's bytes change (and, for
/// a reading of an "S" block, the flag to "T" once all subgroupSize readings hold values).
ChangeOutcome CorrectSample(FileSystem& files, const StudyAddress& address, int charCount,
                            int subgroupSize, std::int64_t k, const std::string& seen,
                            const Correction& correction, const DateTime& at);

}  // namespace tv::keyin
