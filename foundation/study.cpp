// The study handle: the address, the shared answers (room for samples, the product's profile, the
// format bounds), the reads under shared locks and the appender under exclusive locks.
#include "foundation/study.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "foundation/shared_state.h"
#include "platform/io.h"
#include "platform/system_error.h"

namespace tv {

// ---- the address --------------------------------------------------------------------------------

StudyAddress StudyAddress::Of(const SharedState& state) {
  // The values fill StudyAddress in the order its members are declared. Swapping two string
  // members there would still compile and build wrong file names.
  return {state.DataPath, state.studyType, state.volumeLetter, state.productNo, state.studyNo};
}

std::string StudyAddress::LibraryName() const {
  return ProductLibraryName(dataPath, studyType, volume);
}
std::string StudyAddress::CharacteristicFileName() const {
  // The tv:: qualifier is needed here and below because the unqualified name would find this
  // member, which takes no arguments, and hide the free function.
  return tv::CharacteristicFileName(dataPath, studyType, volume, productNo);
}
std::string StudyAddress::SampleFileName() const {
  return tv::SampleFileName(dataPath, studyType, volume, productNo, studyNo);
}
std::string StudyAddress::CompanionFileName() const {
  return tv::CompanionFileName(dataPath, studyType, volume, productNo, studyNo);
}
std::string StudyAddress::VolumeLabelName() const {
  return tv::VolumeLabelName(dataPath, studyType);
}
std::string StudyAddress::VolumeDirectory() const {
  return tv::VolumeDirectory(dataPath, studyType, volume);
}

// ---- the shared answers -------------------------------------------------------------------------

SampleRefusal SampleRefusalOf(SampleLayout layout, std::int64_t records, std::string_view record2) {
  // The order of the tests decides which reason wins. A capability file of one record passes this
  // line and gets kNoStudyRecord from the next; an empty file of either layout stops here.
  if (records < 1) return SampleRefusal::kNoHeader;
  if (layout == SampleLayout::kCapability && records < 2) return SampleRefusal::kNoStudyRecord;
  if (records >= 2 && record2.substr(0, 3) == "DLT") return SampleRefusal::kDeleted;
  // Header records do not count as samples. With one header record, a control file of kMaxSamples
  // + 1 records is full, and one record fewer still takes a sample.
  if (records - SampleRecordOffset(layout) >= kMaxSamples) return SampleRefusal::kFull;
  return SampleRefusal::kNone;
}

bool FormatWithinBounds(int intDigits, int decimals) {
  return intDigits >= 0 && intDigits <= kMaxIntDigits && decimals >= 0 && decimals <= kMaxDecimals;
}

bool FormatWithinBounds(const CharacteristicRecord& c) {
  return FormatWithinBounds(c.intDigits, c.decimals);
}

ProfileRefusal CheckStateProfile(const SharedState& state, const StudyProfile& profile) {
  if (state.charCount != profile.charCount) return ProfileRefusal::kCharCountDiffers;
  // Only control layouts compare the subgroup size. For a capability study LoadProfile sets it to
  // 1 whatever the product record says, so a difference there would mean nothing.
  if (LayoutOf(state.studyType) == SampleLayout::kControl &&
      state.subgroupSize != profile.subgroupSize)
    return ProfileRefusal::kSubgroupSizeDiffers;
  return ProfileRefusal::kNone;
}

// ---- reads --------------------------------------------------------------------------------------

namespace {

// A file that exists, opened for reading and held under a shared lock for one read.
struct ReadHold {
  RandomFile file;
  bool locked = false;
  ReadHold(FileSystem& files, const std::string& name, int record_length) {
    file = files.OpenRandom(name, record_length, FileMode::kRead);
    // Lock can return without a lock being held, and the read then goes on without one. The result
    // is kept so that the destructor unlocks only what was locked.
    locked = file.Lock(LockKind::kShared, files.lock_wait_ms());
  }
  ~ReadHold() {
    // The destructor body runs before the member file is destroyed, so the unlock still has an
    // open file to work on.
    if (locked) file.Unlock();
  }
  // A copy would carry the locked flag along and unlock the same hold a second time.
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;
};

}  // namespace

Study::Study(FileSystem& files, StudyAddress address)
    : files_(files), address_(std::move(address)) {}

ProfileRefusal Study::LoadProfile(StudyProfile& profile) const {
  // Starting from an empty profile matters when the caller reuses one: chars is filled with
  // push_back below and would otherwise grow behind the old entries.
  profile = StudyProfile{};
  if (!files_.Exists(address_.LibraryName())) return ProfileRefusal::kNoLibrary;
  {
    // The inner block ends the library's hold before the characteristic file is opened, so the two
    // locks are not held together.
    ReadHold lib(files_, address_.LibraryName(), kProductRecordLength);
    const std::int64_t count = lib.file.RecordCount();
    // Product numbers are record numbers and start at 1. The range is checked against the count
    // taken under this lock, before the record is read.
    if (address_.productNo < 1 || address_.productNo > count)
      return ProfileRefusal::kProductPastEnd;
    profile.product = DecodeProductRecord(lib.file.Read(address_.productNo));
  }
  const ProductRecord& r = profile.product;
  if (r.IsFreeSlot()) return ProfileRefusal::kFreeSlot;
  // Both values are stored before their range checks, so after kBadCharCount or kBadSubgroupSize
  // the caller can still see the number that was refused.
  profile.charCount = r.charCount;
  profile.subgroupSize = address_.control() ? r.subgroupSize : 1;
  // This must come before chars is filled: a negative charCount cast to size_t below would ask for
  // an enormous vector.
  if (r.charCount < 1 || r.charCount > kMaxCharCount) return ProfileRefusal::kBadCharCount;
  if (address_.control() && (r.subgroupSize < 1 || r.subgroupSize > kMaxSubgroupSize))
    return ProfileRefusal::kBadSubgroupSize;
  if (files_.Exists(address_.CharacteristicFileName())) {
    ReadHold cf(files_, address_.CharacteristicFileName(), kCharacteristicRecordLength);
    for (int c = 1; c <= r.charCount; ++c)
      profile.chars.push_back(DecodeCharacteristicRecord(cf.file.Read(c)));
  } else {
    // Without a characteristic file, each characteristic is what an all-zero record decodes to.
    // chars thus has charCount entries either way, and chars[c - 1] stays valid for callers.
    profile.chars.assign(
        static_cast<std::size_t>(r.charCount),
        DecodeCharacteristicRecord(std::string(kCharacteristicRecordLength, '\0')));
  }
  return ProfileRefusal::kNone;
}

StudyFacts Study::Facts(int charCount) const {
  StudyFacts facts;
  const std::string name = address_.SampleFileName();
  // The defaults are the answer for a missing file: exists is false, the counts are 0 and the
  // refusal is kNoHeader.
  if (!files_.Exists(name)) return facts;
  facts.exists = true;
  const SampleLayout layout = address_.layout();
  // The record length depends on charCount, and the record count on the record length. A charCount
  // that is not the product's therefore gives wrong counts and shifted records.
  ReadHold hold(files_, name, SampleRecordLength(layout, SampleCharCount(charCount)));
  facts.records = hold.file.RecordCount();
  // A capability file holding only its first record would give 1 - 2 = -1, which is raised to 0.
  facts.samples = std::max<std::int64_t>(facts.records - SampleRecordOffset(layout), 0);
  std::string record2;
  if (facts.records >= 1) facts.header = DecodeSampleHeader(hold.file.Read(1));
  if (facts.records >= 2) {
    record2 = hold.file.Read(2);
    if (layout == SampleLayout::kCapability) facts.studyRecord = DecodeStudyRecord(record2);
  }
  facts.deleted = facts.records >= 2 && record2.compare(0, 3, "DLT") == 0;
  facts.refusal = SampleRefusalOf(layout, facts.records, record2);
  return facts;
}

std::vector<std::string> Study::ReadSampleRecords(int charCount, std::int64_t first,
                                                  std::int64_t last) const {
  std::vector<std::string> out;
  const std::string name = address_.SampleFileName();
  if (!files_.Exists(name)) return out;
  const SampleLayout layout = address_.layout();
  ReadHold hold(files_, name, SampleRecordLength(layout, SampleCharCount(charCount)));
  const std::int64_t samples =
      std::max<std::int64_t>(hold.file.RecordCount() - SampleRecordOffset(layout), 0);
  // The requested range is cut at both ends. For a control file of 4 samples, a request for 0 ...
  // 10 becomes 1 ... 4 and reads 4 records from record 2 on; a request for 6 ... 9 becomes empty
  // and returns nothing.
  const std::int64_t from = std::max<std::int64_t>(first, 1);
  const std::int64_t to = std::min(last, samples);
  if (from > to) return out;
  return hold.file.ReadRecords(from + SampleRecordOffset(layout), to - from + 1);
}

std::vector<SampleRecord> Study::ReadSamples(int charCount, std::int64_t first,
                                             std::int64_t last) const {
  std::vector<SampleRecord> out;
  // ReadSampleRecords has closed the file and dropped its lock by the time the loop body runs, so
  // decoding does not hold up a writer.
  for (const std::string& bytes : ReadSampleRecords(charCount, first, last))
    out.push_back(DecodeSampleRecord(bytes, address_.layout(), SampleCharCount(charCount)));
  return out;
}

std::vector<CompanionRecord> Study::ReadCompanions(std::int64_t first, std::int64_t last) const {
  std::vector<CompanionRecord> out;
  const std::string name = address_.CompanionFileName();
  if (!files_.Exists(name)) return out;
  ReadHold hold(files_, name, kCompanionRecordLength);
  const std::int64_t records = hold.file.RecordCount();
  // Companion files have no header records: companion record k belongs to sample k, so no offset
  // is added here, unlike in the sample file.
  for (std::int64_t k = std::max<std::int64_t>(first, 1); k <= std::min(last, records); ++k)
    out.push_back(DecodeCompanionRecord(hold.file.Read(k)));
  return out;
}

// ---- appending ----------------------------------------------------------------------------------

namespace {

// Writes bytes at a byte offset of an open file, every byte or SystemError. The first record goes
// through the file's own record write (and so past the file service's fault hook), the rest in
// one write-all.
void WriteRecordsAt(RandomFile& file, std::int64_t offset, std::string_view bytes) {
  // Expects whole records, since the first branch removes a full record length from bytes. With a
  // record length of 100 and an offset of 300, the first 100 bytes go out as record 4 and the rest
  // follows from offset 400.
  const std::int64_t L = file.record_length();
  if (bytes.empty()) return;
  if (offset % L == 0) {
    file.Write(offset / L + 1, bytes.substr(0, static_cast<std::size_t>(L)));
    bytes.remove_prefix(static_cast<std::size_t>(L));
    offset += L;
  }
  if (!bytes.empty()) WriteAllAt(file.fd(), bytes, static_cast<off_t>(offset), file.host_path());
}

constexpr std::string_view kBlankNote = "N                                        ";
// FillMissingCompanions replaces exactly 41 bytes with this text. Another length would change the
// record's size and move its last 4 bytes.
static_assert(kBlankNote.size() == 41);

}  // namespace

// record_length_ is computed from address_ and char_count_, which works because the class declares
// both before it. Members are initialised in declaration order, not in the order of this list.
SampleAppender::SampleAppender(FileSystem& files, StudyAddress address, int charCount,
                               int subgroupSize)
    : files_(files),
      address_(std::move(address)),
      char_count_(SampleCharCount(charCount)),
      subgroup_size_(subgroupSize),
      record_length_(SampleRecordLength(LayoutOf(address_.studyType), char_count_)) {}

// Nothing is flushed here: a failing write would throw out of a destructor, which ends the
// program. Callers that want the queue written must call End.
SampleAppender::~SampleAppender() { Release(); }

// Lets go in the reverse of the locking order. The flags and is_open tests make a repeated call
// harmless, which Begin, End and the destructor rely on. The lengths are left alone, so in_file()
// and appended() still answer after End.
void SampleAppender::Release() {
  queue_.clear();
  if (companion_locked_) {
    companions_.Unlock();
    companion_locked_ = false;
  }
  if (companions_.is_open()) companions_.Close();
  if (locked_) {
    samples_.Unlock();
    locked_ = false;
  }
  if (samples_.is_open()) samples_.Close();
}

SampleRefusal SampleAppender::Begin(bool companion) {
  // A second Begin on the same appender drops the earlier queue and locks first. Resetting
  // companion_base_ makes the zero-record repair run again for the new transfer.
  Release();
  companion_base_ = -1;
  const std::string name = address_.SampleFileName();
  // Set before anything can fail, so that after a missing file or an exception from the open or
  // the lock, AppendRecord still refuses to queue.
  refusal_ = SampleRefusal::kNoHeader;
  if (!files_.Exists(name)) return refusal_;
  samples_ = files_.OpenRandom(name, record_length_, FileMode::kReadWrite);
  // The length must be read after the lock is taken. Read earlier, it could miss records another
  // program was just adding, and this appender would write over them.
  locked_ = samples_.Lock(LockKind::kExclusive, files_.lock_wait_ms());
  length_ = samples_.Length();
  const std::int64_t records = samples_.RecordCountOf(length_);
  existing_ = std::max<std::int64_t>(records - address_.header_records(), 0);
  // A file whose length is not a whole number of records (damage from outside the suite) is
  // taken at its rounded count: the next record goes right after the last whole one.
  length_ = records * record_length_;
  refusal_ = SampleRefusalOf(address_.layout(), records, records >= 2 ? samples_.Read(2) : "");
  // The companion file is opened even when the study refuses samples, for instance because it is
  // full. FillMissingCompanions can then still serve a change to an existing sample.
  if (companion) {
    companions_ = files_.OpenRandom(address_.CompanionFileName(), kCompanionRecordLength,
                                    FileMode::kReadWrite);
    companion_locked_ = companions_.Lock(LockKind::kExclusive, files_.lock_wait_ms());
    companion_length_ = companions_.Length();
  }
  return refusal_;
}

std::size_t SampleAppender::queued_records() const {
  return queue_.size() / static_cast<std::size_t>(record_length_);
}

std::int64_t SampleAppender::in_file() const {
  return std::max<std::int64_t>(length_ / record_length_ - address_.header_records(), 0);
}

bool SampleAppender::Append(const SampleRecord& sample) {
  return AppendRecord(EncodeSampleRecord(sample, address_.layout(), char_count_, subgroup_size_));
}

bool SampleAppender::AppendRecord(std::string_view bytes) {
  if (!samples_.is_open() || refusal_ != SampleRefusal::kNone) {
    throw SystemError(err::kBadFileMode, "Bad file mode: the study was not opened for appending");
  }
  if (full()) return false;
  const auto length = static_cast<std::size_t>(record_length_);
  const std::size_t at = queue_.size();
  // Longer input is cut and shorter input padded with zero bytes, so the queue stays a whole
  // number of records. queued_records() and the cutting into pieces in Flush depend on that.
  queue_.append(bytes.substr(0, std::min(bytes.size(), length)));
  queue_.resize(at + length, '\0');
  // Writes as soon as one more record would exceed the piece size. With records of 100 bytes, that
  // is at 655 queued records: 65500 + 100 is more than 65536.
  if (queue_.size() + static_cast<std::size_t>(record_length_) > kAppendPieceBytes) Flush();
  return true;
}

void SampleAppender::WritePiece(std::string_view bytes) {
  try {
    WriteRecordsAt(samples_, length_, bytes);
  } catch (const SystemError&) {
    // Only whole records stay: a piece cut short keeps the records it wrote in full, and the
    // part of one after them is cut off. The lock makes the length ours, so nothing another
    // program wrote is cut.
    std::int64_t now = length_;
    try {
      now = samples_.Length();
    } catch (const SystemError&) {
      // No length: nothing is cut, and the write's own error is the one raised below.
    }
    // Suppose length_ is 1000, records are 100 bytes and the file now ends at 1250. Then whole is
    // 200, the file is cut to 1200, and two records leave the queue. The clamp keeps the erase
    // within this piece.
    const std::int64_t whole =
        std::clamp<std::int64_t>((now - length_) / record_length_ * record_length_, 0,
                                 static_cast<std::int64_t>(bytes.size()));
    try {
      if (now != length_ + whole) samples_.Truncate(length_ + whole);
    } catch (const SystemError&) {
      // A cut-back that fails too must not hide the write's error.
    }
    length_ += whole;
    // bytes is a view into queue_, so it must not be used after this erase. Removing the written
    // records here lets a repeated Flush continue with the first one not yet in the file.
    queue_.erase(0, static_cast<std::size_t>(whole));
    throw;
  }
  length_ += static_cast<std::int64_t>(bytes.size());
}

void SampleAppender::Flush() {
  if (queue_.empty()) return;
  // A record longer than kAppendPieceBytes would give 0 records per piece and a loop without
  // progress, so a piece holds at least one.
  const std::size_t piece_records =
      std::max<std::size_t>(kAppendPieceBytes / static_cast<std::size_t>(record_length_), 1);
  const std::size_t piece = piece_records * static_cast<std::size_t>(record_length_);
  while (!queue_.empty()) {
    const std::size_t n = std::min(piece, queue_.size());
    WritePiece(std::string_view(queue_).substr(0, n));
    queue_.erase(0, n);
  }
}

void SampleAppender::FillMissingCompanions() {
  if (!companions_.is_open()) {
    throw SystemError(err::kBadFileMode, "Bad file mode: the companion file was not opened");
  }
  const std::int64_t e = companions_.RecordCountOf(companion_length_);
  auto write_note = [&](std::int64_t k) {
    // "N" and 40 blanks; the last 4 bytes keep what the file held.
    std::string bytes = companions_.Read(k);
    bytes.replace(0, 41, kBlankNote);
    const std::int64_t end = k * kCompanionRecordLength;
    try {
      companions_.Write(k, bytes);
    } catch (const SystemError&) {
      try {
        // Cuts back only when record k would have extended the file. A failed repair inside the
        // existing length leaves the size alone, so later records are not lost.
        if (end > companion_length_ && companions_.Length() > companion_length_)
          companions_.Truncate(companion_length_);
      } catch (const SystemError&) {
        // A cut-back that fails too must not hide the write's error.
      }
      throw;
    }
    companion_length_ = std::max(companion_length_, end);
  };
  if (companion_base_ < 0) {
    // The records a kill or a full disk left as zero bytes, repaired once per transfer.
    const std::int64_t upto = std::min(e, in_file());
    for (std::int64_t k = 1; k <= upto; ++k) {
      const std::string r = companions_.Read(k);
      if (r == std::string(kCompanionRecordLength, '\0')) write_note(k);
    }
    // Set only after the whole scan. If a repair throws, the next call scans again, and records
    // already repaired pass because they now start with "N".
    companion_base_ = e;
  }
  // A companion file of more records than the study has samples is left as it is.
  companion_length_ = std::max(companion_length_, e * kCompanionRecordLength);
  // With 7 companion records and 10 samples in the file, this writes 8, 9 and 10. Queued samples
  // are not in in_file() and get none until they are flushed. A call after a failure resumes where
  // companion_length_ stopped.
  for (std::int64_t k = companions_.RecordCountOf(companion_length_) + 1; k <= in_file(); ++k)
    write_note(k);
}

void SampleAppender::Sync() {
  // The queue has to reach the file first, because a sync covers only what has been written.
  Flush();
  if (samples_.is_open()) samples_.Sync();
  if (companions_.is_open()) companions_.Sync();
}

void SampleAppender::End() {
  // If the flush throws, Release is not reached: the locks and the unwritten records remain, and
  // End can be called again.
  Flush();
  Release();
}

}  // namespace tv
