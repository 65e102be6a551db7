// The editor's operations: one field of a record rewritten under the lock, and the removal of a
// range of samples in place, from a journal, with an undo file in the DIF form.
#include "foundation/editor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "foundation/database_names.h"
#include "foundation/format.h"
#include "platform/io.h"
#include "platform/publish.h"
#include "platform/system_error.h"

namespace tv {

// ---- one field ----------------------------------------------------------------------------------

EditOutcome RewriteRecordBytes(RandomFile& file, std::int64_t record, std::string_view seen,
                               std::size_t offset, std::string_view replacement) {
  const std::int64_t L = file.record_length();
  if (record < 1 || file.Length() < record * L) return EditOutcome::kMissing;
  std::string now = file.Read(record);
  if (now != seen) return EditOutcome::kChanged;
  if (offset + replacement.size() > now.size()) {
    throw SystemError(err::kBadRecordLength, "Bad record length: the field lies beyond the record");
  }
  now.replace(offset, replacement.size(), replacement);
  file.Write(record, now);
  file.Sync();
  return EditOutcome::kDone;
}

EditOutcome RewriteRecordBytes(FileSystem& files, const std::string& name, int record_length,
                               std::int64_t record, std::string_view seen, std::size_t offset,
                               std::string_view replacement) {
  if (!files.Exists(name)) return EditOutcome::kMissing;
  RandomFile file = files.OpenRandom(name, record_length, FileMode::kReadWrite);
  FileLockHold hold(file, LockKind::kExclusive, files.lock_wait_ms());
  return RewriteRecordBytes(file, record, seen, offset, replacement);
}

// ---- the DIF form -------------------------------------------------------------------------------

namespace {

// The indicator line of a data item: its type and its value as printed numbers.
std::string Indicator(int type, float value = 0) {
  return NumberStyle(static_cast<double>(type)) + "," + NumberStyle(value);
}

}  // namespace

std::string DifTable(const std::vector<SampleRecord>& samples, SampleLayout layout, int charCount,
                     int subgroupSize, const std::vector<CompanionRecord>* notes) {
  const bool capability = layout == SampleLayout::kCapability;
  const int chars = std::min(charCount, kMaxCharCount);
  const int n = capability ? 1 : subgroupSize;
  const bool with_notes = notes != nullptr && !notes->empty();
  const int vectors = (capability ? 2 * chars : (n + 1) * chars + 3) + (with_notes ? 2 : 0);
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += "\r\n";
  };
  const std::string empty = "\"\"";
  for (const std::string& l :
       {std::string("TABLE"), std::string("0,1"), empty, std::string("TUPLES"),
        "0," + NumberStyle(static_cast<double>(samples.size())), empty, std::string("VECTORS"),
        "0," + NumberStyle(static_cast<double>(vectors)), empty, std::string("DATA"),
        std::string("0,0"), empty})
    line(l);
  auto item = [&line](const std::string& indicator, const std::string& value) {
    line(indicator);
    line(value);
  };
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const SampleRecord& sample = samples[i];
    item(Indicator(-1), "BOT");
    if (!capability) {
      for (const std::string* text :
           {&sample.sampleDate, &sample.sampleTime, &sample.sampleComment})
        item(Indicator(1), "\"" + *text + "\"");
    }
    for (int c = 0; c < chars; ++c) {
      const CharBlock& block = sample.blocks[static_cast<std::size_t>(c)];
      item(Indicator(1), std::string(1, block.charFlag));
      for (int j = 0; j < n; ++j)
        item(Indicator(0, block.reading[static_cast<std::size_t>(j)]), "V");
    }
    if (with_notes) {
      const CompanionRecord note = i < notes->size() ? (*notes)[i] : CompanionRecord{};
      item(Indicator(1), note.noteFlag.empty() ? empty : note.noteFlag);
      item(Indicator(1), "\"" + note.noteText + "\"");
    }
  }
  line(Indicator(-1));
  line("EOD");
  return out;
}

// ---- removing samples ---------------------------------------------------------------------------

std::string DefaultUndoName(const StudyAddress& a, std::int64_t first, std::int64_t last) {
  return "REMOVED-" + a.studyType + a.volume + "-" + DbNumber(a.productNo) + "." +
         DbNumber(a.studyNo) + "-" + std::to_string(first) + "-" + std::to_string(last) + ".DIF";
}

std::string DefaultJournalName(const StudyAddress& a) {
  return "REMOVING-" + a.studyType + a.volume + "-" + DbNumber(a.productNo) + "." +
         DbNumber(a.studyNo) + ".JNL";
}

namespace {

constexpr std::string_view kJournalMagic = "TOLVANE REMOVAL JOURNAL 1\n";
constexpr std::size_t kRewritePiece = 64 * 1024;

// One file's part of a removal: the bytes from `cut` on as they were (`removed` then `tail`, the
// file `length` bytes long). The file becomes its bytes before `cut`, then `tail`.
struct JournalPart {
  std::string path;  // host path; empty: the part is not used
  std::int64_t cut = 0;
  std::int64_t length = 0;
  std::string removed;
  std::string tail;
  std::int64_t new_length() const { return cut + static_cast<std::int64_t>(tail.size()); }
};

struct Journal {
  std::int64_t first = 0, last = 0, before = 0;
  std::string undo_path;
  std::string undo;      // the undo file's bytes
  JournalPart parts[2];  // the sample file, the companion file
};

std::uint64_t Fnv(std::string_view bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string EncodeJournal(const Journal& j) {
  std::string head(kJournalMagic);
  auto put = [&head](std::string_view key, const std::string& value) {
    head += key;
    head += '=';
    head += value;
    head += '\n';
  };
  put("first", std::to_string(j.first));
  put("last", std::to_string(j.last));
  put("before", std::to_string(j.before));
  put("undo", j.undo_path);
  put("undo_bytes", std::to_string(j.undo.size()));
  for (int i = 0; i < 2; ++i) {
    const JournalPart& p = j.parts[i];
    const std::string k = i == 0 ? "sample_" : "companion_";
    put(k + "path", p.path);
    put(k + "cut", std::to_string(p.cut));
    put(k + "length", std::to_string(p.length));
    put(k + "removed", std::to_string(p.removed.size()));
    put(k + "tail", std::to_string(p.tail.size()));
  }
  head += "--\n";
  std::string body =
      head + j.undo + j.parts[0].removed + j.parts[0].tail + j.parts[1].removed + j.parts[1].tail;
  char sum[32];
  std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(Fnv(body)));
  return body + "\nEND " + sum + "\n";
}

// The journal's content, or false for a journal cut short or damaged.
bool DecodeJournal(const std::string& bytes, Journal& j) {
  if (bytes.compare(0, kJournalMagic.size(), kJournalMagic) != 0) return false;
  const std::size_t end = bytes.rfind("\nEND ");
  if (end == std::string::npos || bytes.size() != end + 5 + 16 + 1) return false;
  char sum[32];
  std::snprintf(sum, sizeof sum, "%016llx",
                static_cast<unsigned long long>(Fnv(std::string_view(bytes).substr(0, end))));
  if (bytes.compare(end + 5, 16, sum) != 0) return false;
  const std::size_t dashes = bytes.find("\n--\n");
  if (dashes == std::string::npos || dashes > end) return false;
  std::map<std::string, std::string> v;
  std::size_t pos = kJournalMagic.size();
  while (pos <= dashes) {
    const std::size_t nl = bytes.find('\n', pos);
    const std::string row = bytes.substr(pos, nl - pos);
    const std::size_t eq = row.find('=');
    if (eq == std::string::npos) return false;
    v[row.substr(0, eq)] = row.substr(eq + 1);
    pos = nl + 1;
  }
  auto num = [&v](const std::string& key) -> std::int64_t {
    auto it = v.find(key);
    return it == v.end() ? -1 : std::strtoll(it->second.c_str(), nullptr, 10);
  };
  j.first = num("first");
  j.last = num("last");
  j.before = num("before");
  j.undo_path = v["undo"];
  std::size_t at = dashes + 4;
  auto take = [&](std::int64_t n, std::string& out) {
    if (n < 0 || at + static_cast<std::size_t>(n) > end) return false;
    out = bytes.substr(at, static_cast<std::size_t>(n));
    at += static_cast<std::size_t>(n);
    return true;
  };
  if (!take(num("undo_bytes"), j.undo)) return false;
  for (int i = 0; i < 2; ++i) {
    JournalPart& p = j.parts[i];
    const std::string k = i == 0 ? "sample_" : "companion_";
    p.path = v[k + "path"];
    p.cut = num(k + "cut");
    p.length = num(k + "length");
    if (!take(num(k + "removed"), p.removed) || !take(num(k + "tail"), p.tail)) return false;
  }
  return at == end;
}

std::string HostFolder(const std::string& host_path) {
  const std::filesystem::path p(host_path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

void Publish(const std::string& host_path, std::string_view bytes) {
  Publication pub = Publication::Begin(HostFolder(host_path));
  pub.Write(bytes);
  pub.ReplaceNamed(host_path, true);
}

// Reads `count` bytes at a byte offset (what lies beyond the end is left out).
std::string ReadBytes(const RandomFile& file, std::int64_t offset, std::int64_t count) {
  std::string out(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), '\0');
  out.resize(
      ReadFullAt(file.fd(), out.data(), out.size(), static_cast<off_t>(offset), file.host_path()));
  return out;
}

void WriteBytes(RandomFile& file, std::int64_t offset, std::string_view bytes) {
  WriteAllAt(file.fd(), bytes, static_cast<off_t>(offset), file.host_path());
}

class Steps {
 public:
  explicit Steps(const RemovalStepHook& hook) : hook_(hook) {}
  void operator()() {
    if (hook_) hook_(++n_);
  }

 private:
  const RemovalStepHook& hook_;
  int n_ = 0;
};

// Brings one file of the journal to its new form. Until the cut, the bytes from the new length to
// the old one are untouched, so whether the cut was made is told by them: still the old bytes
// (the tail of removed + tail), the rewrite is (re)done; otherwise it was done and cut. Records a
// writer appended after an interrupted removal (the file longer than the journal says) join the
// tail first, in a journal published again.
void ApplyPart(RandomFile& file, JournalPart& part, Journal& journal,
               const std::string& journal_path, Steps& step) {
  for (;;) {
    const std::int64_t now = file.Length();
    const std::int64_t new_length = part.new_length();
    const std::string old = part.removed + part.tail;
    const std::int64_t stale_size = part.length - new_length;
    const std::string stale = old.substr(old.size() - static_cast<std::size_t>(stale_size));
    if (now < part.length || ReadBytes(file, new_length, stale_size) != stale) return;  // cut
    if (now > part.length) {
      part.tail += ReadBytes(file, part.length, now - part.length);
      part.length = now;
      Publish(journal_path, EncodeJournal(journal));
      step();
      continue;
    }
    for (std::size_t at = 0; at < part.tail.size(); at += kRewritePiece) {
      WriteBytes(file, part.cut + static_cast<std::int64_t>(at),
                 std::string_view(part.tail).substr(at, kRewritePiece));
      step();
    }
    file.Sync();
    step();
    file.Truncate(new_length);
    step();
    file.Sync();
    return;
  }
}

// Opens the file of a journal part (it must exist) and locks it.
RandomFile OpenPart(FileSystem& files, const JournalPart& part, int record_length) {
  RandomFile f = files.OpenRandom(part.path, record_length, FileMode::kReadWrite);
  f.Lock(LockKind::kExclusive, files.lock_wait_ms());
  return f;
}

// Completes a journal on the files, which are opened and locked here unless the caller holds
// them so already.
void Complete(FileSystem& files, Journal& j, const std::string& journal_path, int record_length,
              Steps& step, RandomFile samples = {}, RandomFile companions = {}) {
  if (!samples.is_open()) {
    samples = OpenPart(files, j.parts[0], record_length);
    if (!j.parts[1].path.empty()) companions = OpenPart(files, j.parts[1], kCompanionRecordLength);
    step();
  }
  if (!j.undo_path.empty() && !files.Exists(j.undo_path)) {
    Publish(j.undo_path, j.undo);
    step();
  }
  ApplyPart(samples, j.parts[0], j, journal_path, step);
  if (companions.is_open()) ApplyPart(companions, j.parts[1], j, journal_path, step);
  if (::unlink(journal_path.c_str()) != 0 && errno != ENOENT) ThrowFileErrno(errno, journal_path);
  step();
}

std::string RealFolder(const std::string& host_path) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(HostFolder(host_path), ec);
  return ec ? HostFolder(host_path) : folder.string();
}

bool Inside(const std::string& folder, const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path d = std::filesystem::weakly_canonical(dir, ec);
  if (ec) return false;
  const std::string ds = d.string();
  return folder == ds || (folder.size() > ds.size() && folder.compare(0, ds.size(), ds) == 0 &&
                          folder[ds.size()] == '/');
}

}  // namespace

RemovalResult RemoveSamples(FileSystem& files, const RemovalRequest& request,
                            const RemovalStepHook& hook) {
  RemovalResult result;
  Steps step(hook);
  const StudyAddress& a = request.address;
  Study study(files, a);
  StudyProfile profile;
  result.profile = study.LoadProfile(profile);
  if (result.profile != ProfileRefusal::kNone) {
    result.outcome = RemovalOutcome::kNoProduct;
    return result;
  }
  const int L = SampleRecordLength(a.layout(), SampleCharCount(profile.charCount));
  const std::string journal_path = files.Resolve(request.journalName);

  // An interrupted removal of this study is completed first, and alone.
  if (files.Exists(request.journalName)) {
    Journal j;
    std::string bytes;
    {
      RandomFile jf = files.OpenRandom(request.journalName, 1, FileMode::kRead);
      bytes = ReadBytes(jf, 0, jf.Length());
    }
    if (!DecodeJournal(bytes, j)) {
      // A journal takes its name only once it is whole and synced, so one that does not read
      // back was damaged afterwards: the study may be part way through its rewrite, and nothing
      // is done to it.
      result.outcome = RemovalOutcome::kJournalDamaged;
      return result;
    } else {
      Complete(files, j, journal_path, L, step);
      result.outcome = RemovalOutcome::kCompleted;
      result.first = j.first;
      result.last = j.last;
      result.samplesBefore = j.before;
      result.samplesAfter = j.before - (j.last - j.first + 1);
      result.undoHostPath = j.undo_path;
      return result;
    }
  }

  const std::string undo_path = files.Resolve(request.undoName);
  const std::string undo_folder = RealFolder(undo_path);
  for (const char* type : {"CTL", "MVG", "CAP"}) {
    if (Inside(undo_folder, files.Resolve(StudyTypeDirectory(a.dataPath, type)))) {
      result.outcome = RemovalOutcome::kUndoInDatabase;
      return result;
    }
  }
  if (files.Exists(request.undoName)) {
    result.outcome = RemovalOutcome::kUndoExists;
    return result;
  }
  if (!files.Exists(a.SampleFileName())) {
    result.outcome = RemovalOutcome::kNoSampleFile;
    return result;
  }

  // The locks: the sample file, then the companion file (when the study has one; it is not
  // made here).
  RandomFile samples = files.OpenRandom(a.SampleFileName(), L, FileMode::kReadWrite);
  samples.Lock(LockKind::kExclusive, files.lock_wait_ms());
  RandomFile companions;
  if (files.Exists(a.CompanionFileName())) {
    companions =
        files.OpenRandom(a.CompanionFileName(), kCompanionRecordLength, FileMode::kReadWrite);
    companions.Lock(LockKind::kExclusive, files.lock_wait_ms());
  }
  step();

  const std::int64_t length = samples.Length();
  const std::int64_t records = samples.RecordCountOf(length);
  const std::int64_t n = std::max<std::int64_t>(records - a.header_records(), 0);
  result.samplesBefore = result.samplesAfter = n;
  if (SampleRefusalOf(a.layout(), records, records >= 2 ? samples.Read(2) : "") ==
      SampleRefusal::kDeleted) {
    result.outcome = RemovalOutcome::kDeleted;
    return result;
  }
  if (request.first < 1 || request.first > request.last || request.last > n) {
    result.outcome = RemovalOutcome::kOutOfRange;
    return result;
  }
  // Removing sample 1 of a control study would move the deleted-study mark's place: the mark is
  // sample 1's date, so it is checked above on the record that stays.

  Journal j;
  j.first = request.first;
  j.last = request.last;
  j.before = n;
  j.undo_path = undo_path;
  JournalPart& sp = j.parts[0];
  sp.path = samples.host_path();
  sp.cut = (a.header_records() + request.first - 1) * static_cast<std::int64_t>(L);
  sp.length = length;
  const std::int64_t removed_end =
      (a.header_records() + request.last) * static_cast<std::int64_t>(L);
  sp.removed = ReadBytes(samples, sp.cut, removed_end - sp.cut);
  sp.tail = ReadBytes(samples, removed_end, length - removed_end);
  std::vector<CompanionRecord> notes;
  if (companions.is_open()) {
    JournalPart& cp = j.parts[1];
    cp.path = companions.host_path();
    cp.length = companions.Length();
    cp.cut = std::min<std::int64_t>((request.first - 1) * kCompanionRecordLength, cp.length);
    const std::int64_t cend =
        std::min<std::int64_t>(request.last * kCompanionRecordLength, cp.length);
    cp.removed = ReadBytes(companions, cp.cut, cend - cp.cut);
    cp.tail = ReadBytes(companions, cend, cp.length - cend);
    // A sample without a companion record (the file is shorter) gets empty cells.
    for (std::int64_t k = request.first; k <= request.last; ++k)
      notes.push_back(k * kCompanionRecordLength <= cp.length
                          ? DecodeCompanionRecord(companions.Read(k))
                          : CompanionRecord{"", "", ""});
  }
  std::vector<SampleRecord> removed;
  for (std::int64_t k = request.first; k <= request.last; ++k)
    removed.push_back(DecodeSampleRecord(samples.Read(k + a.header_records()), a.layout(),
                                         SampleCharCount(profile.charCount)));
  j.undo = DifTable(removed, a.layout(), profile.charCount, profile.subgroupSize,
                    companions.is_open() && j.parts[1].removed.size() > 0 ? &notes : nullptr);

  Publish(journal_path, EncodeJournal(j));
  step();
  Complete(files, j, journal_path, L, step, std::move(samples), std::move(companions));
  result.outcome = RemovalOutcome::kRemoved;
  result.first = request.first;
  result.last = request.last;
  result.samplesAfter = n - (request.last - request.first + 1);
  result.undoHostPath = undo_path;
  return result;
}

}  // namespace tv
