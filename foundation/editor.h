// The editor: the rewrites of the database, apart from the readers and the appends. Each
// operation has a name and takes the database's locks itself:
//
//   - RewriteField: one field of one record, through the record's codec, under the file's
//     exclusive lock: the record is read again, compared whole with what the caller saw (another
//     program's change is refused, not overwritten), only the field's bytes change, and the file is
//     synced.
//   - RemoveSamples: samples FROM ... TO of a study and their companion records go; later samples
//     move down. The removed records are first written, and synced, to an undo file outside the
//     database (the DIF form TRANSLATE's DIF import reads, which appends them back at the end of a
//     study), and the rewrite is done in place under the locks from a journal beside the undo file,
//     so a kill at any point leaves the old study, the new one, or a journal that the same command
//     completes. A writer waiting for the lock meanwhile appends to the study as it is after the
//     removal, never to a replaced file; owner, group and mode of the files stay.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/database_records.h"
#include "foundation/study.h"

namespace tv {

// ---- one field ----------------------------------------------------------------------------------

/// What a rewrite did.
enum class EditOutcome {
  kDone,
  kChanged,  ///< the record is no longer what the caller saw: another program changed it
  kMissing,  ///< the file does not exist or the record lies beyond its end
};

/// Rewrites bytes [offset, offset + replacement.size()) of record `record` of the file `name`
/// (record length record_length): under the exclusive lock the record is read again and compared
/// whole with `seen`; only when they agree are the bytes written and the file synced. The file is
/// never created.
EditOutcome RewriteRecordBytes(FileSystem& files, const std::string& name, int record_length,
                               std::int64_t record, std::string_view seen, std::size_t offset,
                               std::string_view replacement);
/// The same on a file the caller holds open and locked (exclusive).
EditOutcome RewriteRecordBytes(RandomFile& file, std::int64_t record, std::string_view seen,
                               std::size_t offset, std::string_view replacement);

/// Rewrites the field `field` of a record through its codec: `seen` is the record as the caller
/// read it (its `raw` bytes are what is compared), `changed` the same record with the field's new
/// value; only the field's bytes of the encoded `changed` are written.
template <typename Record>
EditOutcome RewriteField(FileSystem& files, const std::string& name, int record_length,
                         std::int64_t record, const RecordField<Record>& field, const Record& seen,
                         const Record& changed, std::string (*encode)(const Record&)) {
  const std::string bytes = encode(changed);
  return RewriteRecordBytes(files, name, record_length, record, seen.raw, field.offset,
                            std::string_view(bytes).substr(field.offset, field.width));
}

/// The field of a record layout by its name (the field tables of foundation/database_records.h);
/// raises std::out_of_range for a name the layout does not have.
template <typename Record>
const RecordField<Record>& FieldNamed(std::span<const RecordField<Record>> fields,
                                      std::string_view name) {
  for (const RecordField<Record>& f : fields)
    if (f.name == name) return f;
  throw std::out_of_range("no field " + std::string(name));
}

// ---- the DIF form -------------------------------------------------------------------------------

/// Samples as the DIF table TRANSLATE's DIF export writes (and its DIF import reads): the header
/// entries, one tuple per sample (date, time and comment in the control layout, then each
/// characteristic's flag and its subgroupSize readings), lines ending in CR LF. With `notes`
/// (one companion record per sample, or empty), every tuple ends with two more vectors, the
/// record's noteFlag and noteText.
std::string DifTable(const std::vector<SampleRecord>& samples, SampleLayout layout, int charCount,
                     int subgroupSize, const std::vector<CompanionRecord>* notes = nullptr);

// ---- removing samples ---------------------------------------------------------------------------

/// What a removal is asked to do.
struct RemovalRequest {
  StudyAddress address;
  std::int64_t first = 0;  ///< the first sample removed
  std::int64_t last = 0;   ///< the last sample removed
  /// The undo file (a name of the file service: relative to the working directory, or a DOS or
  /// Linux path); it must not exist yet and must not lie in a database folder.
  std::string undoName;
  /// The journal (the same kind of name); a journal found there is an interrupted removal, which
  /// is completed instead.
  std::string journalName;
};

/// The default names: "REMOVED-<T><V>-<p>.<s>-<FROM>-<TO>.DIF" in the working directory, and the
/// journal "REMOVING-<T><V>-<p>.<s>.JNL" (one per study, so a re-run with other numbers still
/// finds it).
std::string DefaultUndoName(const StudyAddress& address, std::int64_t first, std::int64_t last);
std::string DefaultJournalName(const StudyAddress& address);

enum class RemovalOutcome {
  kRemoved,         ///< the samples were removed
  kCompleted,       ///< an interrupted removal (its journal) was completed; nothing else was done
  kNoProduct,       ///< the profile refuses (no library, past the end, free slot, bad counts)
  kNoSampleFile,    ///< the study has no sample file
  kDeleted,         ///< the study carries the deleted mark
  kOutOfRange,      ///< FROM ... TO is not within 1 ... the samples of the study
  kUndoExists,      ///< the undo file exists already
  kUndoInDatabase,  ///< the undo file would lie in a database folder
  kJournalDamaged,  ///< a journal is there but does not read back (damaged): nothing is done
};

struct RemovalResult {
  RemovalOutcome outcome = RemovalOutcome::kRemoved;
  std::int64_t first = 0, last = 0;  ///< what was removed (for kCompleted: the journal's range)
  std::int64_t samplesBefore = 0;    ///< samples when the removal began
  std::int64_t samplesAfter = 0;     ///< samples when it ended
  std::string undoHostPath;          ///< the undo file written
  ProfileRefusal profile = ProfileRefusal::kNone;
};

/// A test's view of the steps of a removal: called with a running number at each point where a
/// kill leaves a different state (after the locks, the journal, the undo file, each piece of the
/// rewrite, the cut, the sync and the journal's removal).
using RemovalStepHook = std::function<void(int step)>;

/// Removes samples first ... last of a study (see the top of this file). SystemError for a
/// failing file operation (err::kFileLocked when a lock is not taken within the wait: nothing is
/// written then).
RemovalResult RemoveSamples(FileSystem& files, const RemovalRequest& request,
                            const RemovalStepHook& step = {});

}  // namespace tv
