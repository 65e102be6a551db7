// The files of the SPC database under DataPath: one product library per study type and volume,
// one characteristic file per product, one sample file and one companion file per study, and one
// volume label file per study type. The operations the programs use: reading product,
// characteristic, header, study and sample records, counting samples, appending samples,
// companion file maintenance and the volume label lookup. Names are built by
// foundation/database_names.h, records coded by foundation/database_records.h.
//
// The programs of the suite never rewrite a product, characteristic, header or study record and
// never delete a database file; the operations below therefore only read those records. The
// rewrites (the database tool's, later the data-entry programs') are the editor's
// (foundation/editor.h); the study handle (foundation/study.h) gathers the reads and the appends
// of one study under the database's locks.
//
// Every failure of a file operation is the platform's SystemError; nothing here catches it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/database_records.h"
#include "platform/files.h"

namespace tv {

/// Creates the study type directory and the volume directory (FORMPLOT's start-up). A directory
/// that exists already, or any failure to create one, is ignored.
void CreateVolumeDirectories(FileSystem& files, std::string_view dataPath,
                             std::string_view studyType, std::string_view volume);

// Every file below is opened for reading only unless FileMode::kReadWrite is asked for (the
// database tool's rewrites, appends), so a database that may only be read can be charted; a missing
// file is still created empty, which fails with 70 where the database may not be written.

/// The product library of a study type and volume, open for reading.
class ProductLibrary {
 public:
  /// Opens (creates when missing) DataPath + T + "DATA\" + T + "-LIB." + V.
  static ProductLibrary Open(FileSystem& files, std::string_view dataPath,
                             std::string_view studyType, std::string_view volume,
                             FileMode mode = FileMode::kRead);
  /// Number of product records (rounded).
  std::int64_t RecordCount() const { return file_.RecordCount(); }
  /// Product record p (p >= 1); beyond the end it reads as zero bytes.
  ProductRecord Read(std::int64_t productNo) const;
  void Close() { file_.Close(); }
  /// The open file, to look at (its length); writes go through the editor (foundation/editor.h).
  const RandomFile& file() const { return file_; }

 private:
  RandomFile file_;
};

/// The characteristic file of one product, open for reading.
class CharacteristicFile {
 public:
  static CharacteristicFile Open(FileSystem& files, std::string_view dataPath,
                                 std::string_view studyType, std::string_view volume, int productNo,
                                 FileMode mode = FileMode::kRead);
  std::int64_t RecordCount() const { return file_.RecordCount(); }
  /// Characteristic record c (c >= 1).
  CharacteristicRecord Read(std::int64_t charNo) const;
  void Close() { file_.Close(); }
  const RandomFile& file() const { return file_; }

 private:
  RandomFile file_;
};

/// The most samples a study holds: sample numbers are 16-bit wherever they are handed on
/// (firstSampleNo, lastSampleNo), so sample 32768 could never be charted or exported.
inline constexpr std::int64_t kMaxSamples = 32767;

/// The sample file of one study: header, study record (capability), samples; samples are only
/// ever appended.
class SampleFile {
 public:
  /// Opens (creates when missing) the sample file with the record length of the study type's
  /// layout and SampleCharCount(charCount) (SystemError(err::kBadRecordLength) for a count of 0
  /// or below). Appending needs FileMode::kReadWrite.
  static SampleFile Open(FileSystem& files, std::string_view dataPath, std::string_view studyType,
                         std::string_view volume, int productNo, int studyNo, int charCount,
                         FileMode mode = FileMode::kRead);

  SampleLayout layout() const { return layout_; }
  /// The characteristics of each sample record (the product's charCount cut to 10).
  int charCount() const { return char_count_; }
  int record_length() const { return file_.record_length(); }
  /// Records of the file: length / record length rounded, halves to even.
  std::int64_t RecordCount() const { return file_.RecordCount(); }
  /// Samples: record count minus 1 (control) or 2 (capability); never below 0.
  std::int64_t SampleCount() const;
  /// Whether the study holds kMaxSamples samples and takes no more.
  bool Full() const { return SampleCount() >= kMaxSamples; }
  /// Record 1.
  SampleHeader ReadHeader() const;
  /// Record 2 (capability layout).
  StudyRecord ReadStudyRecord() const;
  /// Sample k (k >= 1): record k + 1 (control) or k + 2 (capability). A sample beyond the end of
  /// the file reads as zero bytes (flags '\0', readings 0).
  SampleRecord ReadSample(std::int64_t k) const;
  /// Samples first ... last (first >= 1), read together (RandomFile::ReadRecords).
  std::vector<SampleRecord> ReadSamples(std::int64_t first, std::int64_t last) const;
  /// The raw bytes of record r.
  std::string ReadRecord(std::int64_t r) const { return file_.Read(r); }
  /// Whether the study is deleted: the first three bytes of record 2 are "DLT".
  bool IsDeleted() const;
  /// Appends one sample as record (record count + 1), built by EncodeSampleRecord, under the
  /// file's exclusive lock taken for this one record (the length and the room are looked at under
  /// it). The whole record is written; when the write fails the file is cut back to the length it
  /// had before and the SystemError goes on to the caller, so a retry appends the same record
  /// again. A study that is Full() takes no more: SystemError(err::kBadRecordNumber), nothing
  /// written. A transfer of many samples uses SampleAppender (foundation/study.h) instead, which
  /// holds the lock for the whole transfer and writes in pieces.
  void AppendSample(const SampleRecord& sample, int subgroupSize);
  /// Appends already encoded record bytes (of the record length) in the same way.
  void AppendRecord(std::string_view bytes);
  /// Locks the sample file (RandomFile::Lock) for a transfer of several appends: the appends then
  /// take no lock of their own, and the lock is held until Unlock or Close.
  bool Lock(LockKind kind, int wait_ms);
  void Unlock();
  /// Syncs the file's data (fdatasync).
  void Sync() { file_.Sync(); }
  void Close() {
    held_ = false;
    file_.Close();
  }
  const RandomFile& file() const { return file_; }

 private:
  RandomFile file_;
  bool held_ = false;
  SampleLayout layout_ = SampleLayout::kControl;
  int char_count_ = 0;
  int lock_wait_ms_ = kDefaultLockWaitMs;
};

/// Appends one record to any record file as record (record count + 1); on failure the file is cut
/// back to its length before the append and the error is raised again. The caller holds the
/// file's exclusive lock (the length is read here, under it). Returns the record number written.
std::int64_t AppendWholeRecord(RandomFile& file, std::string_view bytes);

/// Companion file maintenance after a study grew from m to n samples: when the companion file
/// had no records, records 1 to m get noteFlag "N" and 40 blank noteText; then records m + 1 to
/// n the same. Each record is read before it is written, so its last 4 bytes keep what the file
/// held.
///
/// The object remembers how far it got: when Run fails (the SystemError goes on to the caller)
/// a record that grew the file is cut off again, and the next Run (the trap's retry) continues
/// with the record that failed, without looking at the record count again.
class CompanionUpdate {
 public:
  CompanionUpdate(int m, int n) : m_(m), n_(n) {}
  /// Opens the companion file of the study for writing, writes the outstanding records and closes
  /// it.
  void Run(FileSystem& files, std::string_view dataPath, std::string_view studyType,
           std::string_view volume, int productNo, int studyNo);
  /// The same on an open companion file (record length 45).
  void Run(RandomFile& file);
  bool done() const { return started_ && next_ > last_; }
  /// The last record known to be in place once a run has started (the one before the record
  /// that failed); -1 before any run has opened the file.
  int last_in_place() const { return started_ ? next_ - 1 : -1; }

 private:
  int m_;
  int n_;
  bool started_ = false;
  int next_ = 1;
  int last_ = 0;
};

/// One-shot companion file maintenance (CompanionUpdate(m, n).Run(...)).
void MaintainCompanionFile(FileSystem& files, std::string_view dataPath, std::string_view studyType,
                           std::string_view volume, int productNo, int studyNo, int m, int n);

/// The volume label lookup: opens DataPath + T + "DATA\Vol-LBL" (record length 20) for reading;
/// only when it has no records is it opened for writing, locked (exclusive), looked at again under
/// the lock and, still empty, given records 1 to 10, 20 blanks each, in one 200-byte write (cut
/// back to its length before when that fails, so a retry starts again). A file that holds records
/// is never written. The label is read under a shared lock. Returns the 20 characters of record
/// (code of V) - 64; bytes of that record beyond the end of a short file read as blanks.
std::string VolumeLabelLookup(FileSystem& files, std::string_view dataPath,
                              std::string_view studyType, std::string_view volume);

/// The label the lookup would give, without writing anything: a missing or empty Vol-LBL gives 20
/// blanks (the database tool's reading commands).
std::string ReadVolumeLabel(FileSystem& files, std::string_view dataPath,
                            std::string_view studyType, std::string_view volume);
}  // namespace tv
