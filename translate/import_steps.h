// TRANSLATE: the steps every import shares and the appends of a transfer.
#pragma once

#include "translate/field_map.h"
#include "translate/result_screen.h"
#include "translate/translate.h"

namespace tv::translate {

/// The refusal of a source file without a first record (empty, or of blanks only; for the DIF
/// import also a file that is no DIF file).
inline constexpr const char* kNoFirstRecord =
    "UNABLE TO READ FIRST RECORD.   CANNOT PERFORM TRANSFER.";
/// The first line of the source file (TransferSource's bounds), and the second when asked: "" with
/// the line, or the refusal of a file without one or of a line over the bound.
std::string ReadFirstLine(Translate& t, std::string& line, std::string* second = nullptr);
/// The transfer of a file of one record a line, from its first line: each line into the fields by
/// toFields (which gives kStatusOk, or the transferStatus of a line it cannot take), the sample
/// built and appended, the count shown at row 7 through `progress`, until the end of the file or
/// the first line that cannot be taken.
TransferResult TransferLines(Translate& t,
                             const std::function<int(Translate&, std::string_view)>& toFields,
                             const char* progress);
/// What the current study's sample file holds (nothing is created), looked at under `step`.
StudyFacts StudyFactsOf(Translate& t, int step);
/// TRANSLATE's text for a study that cannot take samples ("" for kNone).
std::string SampleRefusalText(SampleRefusal refusal);
/// The steps every import shares: the file name screen (F2: back), the characteristic formats,
/// the sample file's refusal, readStart (the first record into the fields, or a refusal shown
/// and waited on), the screen that chooses where the items come from (the mapping screen; false
/// after F2: back to the file name) and transfer, whose count the result screen shows over
/// resultPrompt.
void RunImport(Translate& t, const std::function<std::string(Translate&)>& readStart,
               const std::function<TransferResult(Translate&)>& transfer,
               const std::function<bool(Translate&)>& choose = MapFields,
               const char* resultPrompt = kResultPrompt);
/// The refusal of an import into a sample file that lacks its header record (and, for "CAP",
/// its study record), where the first sample would take their place, into a deleted study or into
/// a study that holds kMaxSamples samples already; "" when it can take samples.
std::string SampleFileRefusal(Translate& t);
/// The open of a transfer: the sample file locked for this transfer alone. False, with the
/// result's transferStatus set, when the lock is refused, locking is not available or the study
/// can no longer take samples.
bool BeginAppending(Translate& t, SampleAppender& samples, TransferResult& result);
/// One step of an import transfer: the sample built from the fields and queued to be appended
/// whole. False, with the result's transferStatus set, when it cannot be built, the study can take
/// no more samples or the disk is full.
bool AppendFields(Translate& t, SampleAppender& samples, TransferResult& result);
/// The end of a transfer of result.count samples: the samples written and synced once, the lock
/// let go. Returns the result with the samples transferred (after a full disk, those in the file).
TransferResult EndAppending(Translate& t, SampleAppender& samples, TransferResult result);

}  // namespace tv::translate
