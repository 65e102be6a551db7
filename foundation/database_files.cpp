// The database files: the readers of product, characteristic and sample files, the appends (whole
// records or nothing), the companion file maintenance and the volume label lookup.
#include "foundation/database_files.h"

#include <algorithm>

#include "foundation/database_names.h"
#include "platform/system_error.h"

namespace tv {

// ---- directories ----------------------------------------------------------------------------

void CreateVolumeDirectories(FileSystem& files, std::string_view dataPath,
                             std::string_view studyType, std::string_view volume) {
  try {
    files.MakeDir(StudyTypeDirectory(dataPath, studyType));
  } catch (const SystemError&) {
    // Skipped silently, as FORMPLOT's start-up does: a folder missing shows at its files.
  }
  try {
    files.MakeDir(VolumeDirectory(dataPath, studyType, volume));
  } catch (const SystemError&) {
    // Skipped silently, as above.
  }
}

// ---- appends --------------------------------------------------------------------------------

std::int64_t AppendWholeRecord(RandomFile& file, std::string_view bytes) {
  // One look at the length serves both the record number and the cut back.
  const std::int64_t before = file.Length();
  const std::int64_t r = file.RecordCountOf(before) + 1;
  try {
    file.Write(r, bytes);
    return r;
  } catch (const SystemError&) {
    // A write cut short (disk full, I/O error) must not leave part of a record at the end, where
    // the rounded record count would later take it for a record.
    try {
      if (file.Length() != before) file.Truncate(before);
    } catch (const SystemError&) {
      // A cut-back that fails too must not hide the write's error.
    }
    throw;
  }
}

// ---- product library and characteristic file ------------------------------------------------

ProductLibrary ProductLibrary::Open(FileSystem& files, std::string_view dataPath,
                                    std::string_view studyType, std::string_view volume,
                                    FileMode mode) {
  ProductLibrary lib;
  lib.file_ =
      files.OpenRandom(ProductLibraryName(dataPath, studyType, volume), kProductRecordLength, mode);
  return lib;
}

ProductRecord ProductLibrary::Read(std::int64_t productNo) const {
  return DecodeProductRecord(file_.Read(productNo));
}

CharacteristicFile CharacteristicFile::Open(FileSystem& files, std::string_view dataPath,
                                            std::string_view studyType, std::string_view volume,
                                            int productNo, FileMode mode) {
  CharacteristicFile cf;
  cf.file_ = files.OpenRandom(CharacteristicFileName(dataPath, studyType, volume, productNo),
                              kCharacteristicRecordLength, mode);
  return cf;
}

CharacteristicRecord CharacteristicFile::Read(std::int64_t charNo) const {
  return DecodeCharacteristicRecord(file_.Read(charNo));
}

// ---- sample file ----------------------------------------------------------------------------

SampleFile SampleFile::Open(FileSystem& files, std::string_view dataPath,
                            std::string_view studyType, std::string_view volume, int productNo,
                            int studyNo, int charCount, FileMode mode) {
  SampleFile sf;
  sf.layout_ = LayoutOf(studyType);
  sf.char_count_ = SampleCharCount(charCount);
  sf.file_ = files.OpenRandom(SampleFileName(dataPath, studyType, volume, productNo, studyNo),
                              SampleRecordLength(sf.layout_, sf.char_count_), mode);
  sf.lock_wait_ms_ = files.lock_wait_ms();
  return sf;
}

std::int64_t SampleFile::SampleCount() const {
  const std::int64_t n = file_.RecordCount() - SampleRecordOffset(layout_);
  return n < 0 ? 0 : n;
}

SampleHeader SampleFile::ReadHeader() const { return DecodeSampleHeader(file_.Read(1)); }

StudyRecord SampleFile::ReadStudyRecord() const { return DecodeStudyRecord(file_.Read(2)); }

SampleRecord SampleFile::ReadSample(std::int64_t k) const {
  return DecodeSampleRecord(file_.Read(k + SampleRecordOffset(layout_)), layout_, char_count_);
}

std::vector<SampleRecord> SampleFile::ReadSamples(std::int64_t first, std::int64_t last) const {
  std::vector<SampleRecord> out;
  if (first > last) return out;
  const std::vector<std::string> records =
      file_.ReadRecords(first + SampleRecordOffset(layout_), last - first + 1);
  out.reserve(records.size());
  for (const std::string& bytes : records)
    out.push_back(DecodeSampleRecord(bytes, layout_, char_count_));
  return out;
}

bool SampleFile::IsDeleted() const { return file_.Read(2).compare(0, 3, "DLT") == 0; }

void SampleFile::AppendSample(const SampleRecord& sample, int subgroupSize) {
  AppendRecord(EncodeSampleRecord(sample, layout_, char_count_, subgroupSize));
}

bool SampleFile::Lock(LockKind kind, int wait_ms) {
  held_ = file_.Lock(kind, wait_ms);
  return held_;
}

void SampleFile::Unlock() {
  if (held_) file_.Unlock();
  held_ = false;
}

void SampleFile::AppendRecord(std::string_view bytes) {
  // Under the caller's lock when it holds one, otherwise under one for this record.
  const bool own = !held_;
  if (own) file_.Lock(LockKind::kExclusive, lock_wait_ms_);
  try {
    if (Full()) throw SystemError(err::kBadRecordNumber, ErrorText(err::kBadRecordNumber));
    AppendWholeRecord(file_, bytes);
  } catch (...) {
    if (own) file_.Unlock();
    throw;
  }
  if (own) file_.Unlock();
}

// ---- companion file -------------------------------------------------------------------------

void CompanionUpdate::Run(FileSystem& files, std::string_view dataPath, std::string_view studyType,
                          std::string_view volume, int productNo, int studyNo) {
  RandomFile file =
      files.OpenRandom(CompanionFileName(dataPath, studyType, volume, productNo, studyNo),
                       kCompanionRecordLength, FileMode::kReadWrite);
  Run(file);
  file.Close();
}

void CompanionUpdate::Run(RandomFile& file) {
  if (!started_) {
    // The record count decides once whether records 1 to m are filled in; a retry after a
    // failure goes on from the record that failed.
    next_ = file.RecordCount() == 0 ? 1 : m_ + 1;
    if (next_ < 1) next_ = 1;
    last_ = n_;
    started_ = true;
  }
  for (; next_ <= last_; ++next_) {
    CompanionRecord note = DecodeCompanionRecord(file.Read(next_));
    note.noteFlag.assign(1, 'N');
    note.noteText = std::string(40, ' ');
    const std::int64_t before = file.Length();
    try {
      file.Write(next_, EncodeCompanionRecord(note));
    } catch (const SystemError&) {
      try {
        if (file.Length() > before) file.Truncate(before);
      } catch (const SystemError&) {
        // A cut-back that fails too must not hide the write's error.
      }
      throw;
    }
  }
}

void MaintainCompanionFile(FileSystem& files, std::string_view dataPath, std::string_view studyType,
                           std::string_view volume, int productNo, int studyNo, int m, int n) {
  CompanionUpdate(m, n).Run(files, dataPath, studyType, volume, productNo, studyNo);
}

// ---- volume label ---------------------------------------------------------------------------

namespace {

// Record `record` of an open Vol-LBL. A record beyond the end of a short file (left by another
// program) is a blank label, not zero bytes that would cut the frame line where it is shown.
std::string LabelAt(const RandomFile& file, std::int64_t record) {
  std::string label = file.Read(record);
  const std::int64_t present = file.Length() - (record - 1) * kVolumeLabelRecordLength;
  for (std::int64_t i = std::max<std::int64_t>(present, 0); i < kVolumeLabelRecordLength; ++i) {
    label[static_cast<std::size_t>(i)] = ' ';
  }
  return label;
}

}  // namespace

std::string VolumeLabelLookup(FileSystem& files, std::string_view dataPath,
                              std::string_view studyType, std::string_view volume) {
  const std::string name = VolumeLabelName(dataPath, studyType);
  RandomFile file = files.OpenRandom(name, kVolumeLabelRecordLength, FileMode::kRead);
  if (file.RecordCount() == 0) {
    // The ten blank records as one record of 200 bytes: one write, so a program killed or a disk
    // filling up leaves no file of three or four records behind.
    constexpr int kAll = kVolumeLabelRecordLength * kVolumeLabelRecords;
    RandomFile fill = files.OpenRandom(name, kAll, FileMode::kReadWrite);
    {
      // The check and the fill under one lock: of two programs starting at once, one fills and
      // the other finds the ten records.
      FileLockHold hold(fill, LockKind::kExclusive, files.lock_wait_ms());
      const std::int64_t before = fill.Length();
      if (file.RecordCountOf(before) == 0) {
        try {
          fill.Write(1, std::string(kAll, ' '));
          // Synced before the lock goes: a write the disk loses after all (a network file
          // system) is reported here, not found later as a short file.
          fill.Sync();
        } catch (const SystemError&) {
          // Ten records or none: a retry then starts again from an empty file.
          try {
            if (fill.Length() != before) fill.Truncate(before);
          } catch (const SystemError&) {
            // A cut-back that fails too must not hide the write's error.
          }
          throw;
        }
      }
    }
    fill.Close();
    file.Close();
    file = files.OpenRandom(name, kVolumeLabelRecordLength, FileMode::kRead);
  }
  std::string label;
  {
    FileLockHold hold(file, LockKind::kShared, files.lock_wait_ms());
    label = LabelAt(file, VolumeLabelRecord(volume));
  }
  file.Close();
  return label;
}

std::string ReadVolumeLabel(FileSystem& files, std::string_view dataPath,
                            std::string_view studyType, std::string_view volume) {
  const std::string name = VolumeLabelName(dataPath, studyType);
  const int record = VolumeLabelRecord(volume);
  if (record < 1) throw SystemError(err::kBadRecordNumber, "Bad record number: " + name);
  if (!files.Exists(name)) return std::string(kVolumeLabelRecordLength, ' ');
  return LabelAt(files.OpenRandom(name, kVolumeLabelRecordLength, FileMode::kRead), record);
}

}  // namespace tv
