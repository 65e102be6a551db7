// The study handle: one study of the database as the programs see it.
//
//   - StudyAddress: where a study lives (DataPath, study type, volume, product, study), made from
//     the shared state in one place, with the names of its files.
//   - Study: the database object of one study. Each of its operations opens the files it needs
//     (product library, characteristic file, sample file, companion file) once, reads under a
//     shared lock held for the read only, and closes them again.
//   - The answers the programs share, as reasons the programs turn into their own texts: whether
//     the study can take samples (SampleRefusal), whether the product in the library fits the
//     shared state (ProfileRefusal), and the bounds of a characteristic's display format.
//   - SampleAppender: the one way samples reach a sample file (and companion records a companion
//     file), under exclusive locks, in pieces of whole records, synced once per transfer.
//
// The locks (platform/file_lock.h) are open-file-description locks on whole files, taken in the
// order product library, characteristic file, sample file, companion file, audit file. A writer
// takes its lock and only then reads the length; record numbers and counts come from that length.
// A reader takes a shared lock for one read and reads within the count it took; where the file
// system gives no locks it reads without one. docs/database.md has the whole protocol.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"

namespace tv {

struct SharedState;

// ---- the address --------------------------------------------------------------------------------

/// Where a study lives: the values every database name of it is built from.
struct StudyAddress {
  std::string dataPath;
  std::string studyType;  ///< "CTL", "MVG" or "CAP"
  std::string volume;     ///< "A" ... "J"
  int productNo = 0;
  int studyNo = 0;

  /// The study the shared state names (DataPath, studyType, volumeLetter, productNo, studyNo).
  static StudyAddress Of(const SharedState& state);

  SampleLayout layout() const { return LayoutOf(studyType); }
  /// Control and moving studies ("CTL", "MVG") keep a companion file.
  bool control() const { return layout() == SampleLayout::kControl; }
  /// Records before the first sample (1 control, 2 capability).
  int header_records() const { return SampleRecordOffset(layout()); }

  std::string LibraryName() const;
  std::string CharacteristicFileName() const;
  std::string SampleFileName() const;
  std::string CompanionFileName() const;
  std::string VolumeLabelName() const;
  std::string VolumeDirectory() const;
};

// ---- the shared answers -------------------------------------------------------------------------

/// Why a study cannot take samples (kNone: it can).
enum class SampleRefusal {
  kNone,
  kNoHeader,       ///< the sample file has no record 1 (or does not exist)
  kNoStudyRecord,  ///< a capability study without record 2
  kDeleted,        ///< the deleted-study mark: "DLT" in the first three bytes of record 2
  kFull,           ///< the study holds kMaxSamples samples
};

/// The answer for a sample file of `records` records whose record 2 starts with `record2`.
SampleRefusal SampleRefusalOf(SampleLayout layout, std::int64_t records, std::string_view record2);

/// Why the product in the library does not fit what a program was handed (kNone: it fits).
enum class ProfileRefusal {
  kNone,
  kNoLibrary,            ///< the product library does not exist
  kProductPastEnd,       ///< productNo is 0 or beyond the library's last record
  kFreeSlot,             ///< the product's slot is free ("DLT")
  kBadCharCount,         ///< the product's charCount is outside 1 ... 10
  kBadSubgroupSize,      ///< a control product's subgroupSize is outside 1 ... 6
  kCharCountDiffers,     ///< the state's charCount is not the product's
  kSubgroupSizeDiffers,  ///< "CTL"/"MVG": the state's subgroupSize is not the product's
};

/// The most integer digits and decimals a characteristic's display format may have: what a chart,
/// a report and an export can hold.
inline constexpr int kMaxIntDigits = 7;
inline constexpr int kMaxDecimals = 6;

/// Whether a display format is within 0 ... kMaxIntDigits integer digits and 0 ... kMaxDecimals
/// decimals. Every program applies this one bound.
bool FormatWithinBounds(int intDigits, int decimals);
bool FormatWithinBounds(const CharacteristicRecord& c);

/// A study's product as the library and the characteristic file hold it.
struct StudyProfile {
  ProductRecord product;
  int charCount = 0;     ///< the product's charCount
  int subgroupSize = 0;  ///< the product's subgroupSize (1 for a capability study)
  /// Characteristics 1 ... charCount (chars[c - 1]); their intDigits and decimals are the formats.
  std::vector<CharacteristicRecord> chars;
};

/// Compares what the shared state says of the study's product with the profile read from the
/// library: charCount always, subgroupSize for "CTL" and "MVG".
ProfileRefusal CheckStateProfile(const SharedState& state, const StudyProfile& profile);

// ---- the database object ------------------------------------------------------------------------

/// What one look at a study's sample file found (read under a shared lock).
struct StudyFacts {
  bool exists = false;       ///< the sample file exists (a missing one is not created)
  std::int64_t records = 0;  ///< its record count
  std::int64_t samples = 0;  ///< records minus the header records, never below 0
  bool deleted = false;      ///< the deleted-study mark
  SampleHeader header;       ///< record 1 (when there is one)
  StudyRecord studyRecord;   ///< record 2 of a capability study (when there is one)
  SampleRefusal refusal = SampleRefusal::kNoHeader;
};

/// One study of the database. Every operation opens the files it needs once and closes them.
/// Files the operation only reads are never created (a missing file is reported as missing).
class Study {
 public:
  Study(FileSystem& files, StudyAddress address);

  const StudyAddress& address() const { return address_; }
  FileSystem& files() const { return files_; }

  /// The product record and characteristics 1 ... charCount: the library and the characteristic
  /// file each opened once, each read under a shared lock. A refusal leaves `profile` with what
  /// was read before it (the product record once the library was read). A failing file
  /// operation raises SystemError.
  ProfileRefusal LoadProfile(StudyProfile& profile) const;

  /// The sample file's facts, for a product of charCount characteristics.
  StudyFacts Facts(int charCount) const;
  /// Whether the study can take samples (Facts(charCount).refusal).
  SampleRefusal CanTakeSamples(int charCount) const { return Facts(charCount).refusal; }

  /// Samples first ... last, cut to the samples the file holds at the read (one shared lock over
  /// the whole read). A missing sample file gives none.
  std::vector<SampleRecord> ReadSamples(int charCount, std::int64_t first, std::int64_t last) const;
  /// The raw records of samples first ... last in the same way.
  std::vector<std::string> ReadSampleRecords(int charCount, std::int64_t first,
                                             std::int64_t last) const;
  /// Companion records first ... last, cut to the records the file holds; a missing companion
  /// file gives none.
  std::vector<CompanionRecord> ReadCompanions(std::int64_t first, std::int64_t last) const;

 private:
  FileSystem& files_;
  StudyAddress address_;
};

// ---- appending ----------------------------------------------------------------------------------

/// The size of the pieces an append writes: about 64 KiB, always a whole number of records.
inline constexpr std::size_t kAppendPieceBytes = 64 * 1024;

/// The appends of one transfer to a study. Begin locks the sample file (and, when the transfer
/// keeps the companion file, the companion file after it) and takes the counts under the lock;
/// Append gathers whole records and writes them in pieces; Sync makes them durable once; End
/// writes what is left and lets the files go. The locks are held from Begin to End (or to the
/// appender's end), so nothing another program appends meanwhile is overwritten or cut away.
///
/// Every failure is a SystemError raised from the call that met it, which may be called again
/// (a program's retry): a failed piece is cut back to the last whole record it wrote, the records
/// that reached the file are counted, and the rest stay queued for the next call.
class SampleAppender {
 public:
  /// charCount and subgroupSize of the product (from its record: StudyProfile).
  SampleAppender(FileSystem& files, StudyAddress address, int charCount, int subgroupSize);
  ~SampleAppender();
  SampleAppender(const SampleAppender&) = delete;
  SampleAppender& operator=(const SampleAppender&) = delete;

  /// Opens the sample file for writing (it must exist: a missing one gives the refusal
  /// kNoHeader and nothing is created) and takes its exclusive lock; with `companion`, then opens
  /// the companion file (created when missing) and takes its lock too. Reads both lengths under
  /// the locks. Raises SystemError(err::kFileLocked) when a lock is not taken within the wait
  /// (nothing is written), SystemError(err::kLockingUnavailable) on a file system without locks.
  /// Returns the refusal the study gives under the lock; after a refusal nothing may be appended
  /// (the files stay locked until End).
  SampleRefusal Begin(bool companion = false);

  /// Samples in the file when Begin took the lock (Part of LOGGERIN's m).
  std::int64_t existing() const { return existing_; }
  /// Samples in the file now (written pieces only).
  std::int64_t in_file() const;
  /// Samples in the file and queued.
  std::int64_t count() const { return in_file() + static_cast<std::int64_t>(queued_records()); }
  /// Samples this appender has put into the file.
  std::int64_t appended() const { return in_file() - existing_; }
  /// Whether the study takes no further sample (counting the queued ones).
  bool full() const { return count() >= kMaxSamples; }

  /// Queues one sample (encoded as the programs write samples) and writes a piece when about
  /// kAppendPieceBytes are queued. Returns false, queueing nothing, when the study is full.
  bool Append(const SampleRecord& sample);
  /// The same for already encoded bytes of one record (cut or padded to the record length).
  bool AppendRecord(std::string_view bytes);
  /// Writes every queued record.
  void Flush();

  /// Companion records: every sample in the file without one gets "N" and 40 blanks (records
  /// e + 1 ... in_file(), each read first so its last 4 bytes stay), and at the first call the
  /// records of 1 ... e that are all zero bytes are repaired the same way. Needs Begin(true).
  void FillMissingCompanions();

  /// Writes what is queued and syncs the sample file (and the companion file) to the disk.
  void Sync();
  /// Writes what is queued, then releases the locks and closes the files. Without End (an
  /// exception), queued records are dropped and the files let go.
  void End();

  int record_length() const { return record_length_; }

 private:
  std::size_t queued_records() const;
  void WritePiece(std::string_view bytes);
  void Release();

  FileSystem& files_;
  StudyAddress address_;
  int char_count_;
  int subgroup_size_;
  int record_length_;
  RandomFile samples_;
  RandomFile companions_;
  bool locked_ = false;
  bool companion_locked_ = false;
  std::int64_t length_ = 0;            ///< the sample file's length, held under the lock
  std::int64_t companion_length_ = 0;  ///< the companion file's length, held under the lock
  std::int64_t companion_base_ = -1;   ///< e at the first FillMissingCompanions (-1: none yet)
  std::int64_t existing_ = 0;
  std::string queue_;
  SampleRefusal refusal_ = SampleRefusal::kNoHeader;
};

}  // namespace tv
