// The steps every import shares, whatever file it reads: the file name, the product and the
// sample file checked, the first record read, the items chosen, then the transfer of the records
// under the study's lock, one sample each, and its result; the appends and their end.
#include "translate/import_steps.h"
#include "foundation/database_records.h"
#include "foundation/study.h"
#include "platform/keys.h"
#include "translate/menu.h"
#include "translate/record_builder.h"
#include "translate/result_screen.h"
#include "translate/study_checks.h"
#include "translate/transfer_file.h"

namespace tv::translate {

StudyFacts StudyFactsOf(Translate& t, int step) {
  StudyFacts facts;
  Guard(t.traps, step,
        [&] { facts = Study(t.p.files, StudyAddress::Of(t.st)).Facts(t.st.charCount); });
  return facts;
}

std::string SampleRefusalText(SampleRefusal refusal) {
  switch (refusal) {
    case SampleRefusal::kNone:
      break;
    case SampleRefusal::kNoHeader:
      return "THE STUDY HAS NO HEADER RECORD.   CANNOT PERFORM TRANSFER.";
    case SampleRefusal::kNoStudyRecord:
      return "THE STUDY HAS NO STUDY RECORD.   CANNOT PERFORM TRANSFER.";
    case SampleRefusal::kDeleted:
      return "THE STUDY IS DELETED.   CANNOT PERFORM TRANSFER.";
    case SampleRefusal::kFull:
      return "THE STUDY HOLDS 32767 SAMPLES.   CANNOT PERFORM TRANSFER.";
  }
  return "";
}

std::string SampleFileRefusal(Translate& t) {
  return SampleRefusalText(StudyFactsOf(t, kStepSampleFile).refusal);
}

bool AppendFields(Translate& t, SampleAppender& samples, TransferResult& result) {
  // One sample built over and over: its texts and blocks keep their storage from record to
  // record (each program is one thread).
  thread_local SampleRecord sample;
  if (!BuildRecord(t, sample, result)) return false;
  // The appender queues the sample and writes whole pieces; a write that failed leaves the
  // records it did not write queued, so a retry writes them (and never queues the sample twice).
  bool queued = false;
  bool room = true;
  const bool done = Guard(t.traps, kStepAppend, [&] {
    if (queued) {
      samples.Flush();
      return;
    }
    queued = true;
    room = samples.Append(sample);
  });
  if (!done) {
    // The disk is full: what reached the file is whole samples, the transfer stops.
    result.transferStatus = kStatusDiskFull;
    return false;
  }
  if (!room) {
    result.transferStatus = kStatusStudyFull;
    return false;
  }
  return true;
}

bool BeginAppending(Translate& t, SampleAppender& samples, TransferResult& result) {
  SampleRefusal refusal = SampleRefusal::kNone;
  const Outcome locked =
      Attempt(t.traps, kStepOpenTransfer, [&] { refusal = samples.Begin(false); });
  if (locked.Is(Verdict::kQuit)) throw ProgramEnd{kExitError};
  if (!locked.done) {
    // TRANSLATE's own case skipped the lock: refused, or no locks on the disk.
    result.transferStatus =
        locked.error == err::kLockingUnavailable ? kStatusNoLocking : kStatusStudyLocked;
    return false;
  }
  if (refusal != SampleRefusal::kNone) {
    // Another program changed the study since it was looked at.
    result.transferStatus = kStatusStudyRefused;
    result.studyRefusal = SampleRefusalText(refusal);
    return false;
  }
  return true;
}

TransferResult EndAppending(Translate& t, SampleAppender& samples, TransferResult result) {
  if (result.transferStatus == kStatusDiskFull) {
    result.count = static_cast<int>(samples.appended());
    return result;
  }
  // Once per transfer, before the result is shown: the samples are on the disk.
  const bool synced = Guard(t.traps, kStepSyncTransfer, [&] {
    samples.Sync();
    samples.End();
  });
  if (!synced) {
    result.transferStatus = kStatusDiskFull;
    result.count = static_cast<int>(samples.appended());
  }
  return result;
}

void RunImport(Translate& t, const std::function<std::string(Translate&)>& readStart,
               const std::function<TransferResult(Translate&)>& transfer,
               const std::function<bool(Translate&)>& choose, const char* resultPrompt) {
  for (;;) {
    if (!FileNameScreen(t)) return;
    t.headerLine = false;
    std::string refusal = ProfileRefusal(t);
    if (!refusal.empty()) {
      RefusalScreen(t, refusal);
      return;
    }
    CharFormats(t);
    refusal = SampleFileRefusal(t);
    if (refusal.empty()) refusal = readStart(t);
    if (!refusal.empty()) {
      RefusalScreen(t, refusal);
      return;
    }
    if (!choose(t)) continue;
    ResultScreen(t, transfer(t), resultPrompt);
    return;
  }
}

std::string ReadFirstLine(Translate& t, std::string& line, std::string* second) {
  TransferSource::Next next = TransferSource::Next::kEnd;
  Guard(t.traps, kStepReadFirst, [&] {
    TransferSource source;
    source.Open(t.p.files, t.transferPath);
    next = source.Read(line);
    if (second != nullptr) {
      second->clear();
      if (next == TransferSource::Next::kRecord &&
          source.Read(*second) != TransferSource::Next::kRecord)
        second->clear();
    }
    source.Close();
  });
  // An empty file, or one of blanks only, has no first record to show.
  if (next == TransferSource::Next::kEnd) return kNoFirstRecord;
  if (next == TransferSource::Next::kTooLong)
    return "FIRST RECORD IS TOO LONG.   CANNOT PERFORM TRANSFER.";
  return "";
}

TransferResult TransferLines(Translate& t,
                             const std::function<int(Translate&, std::string_view)>& toFields,
                             const char* progress) {
  Screen& s = t.p.screen;
  s.Clear();
  s.PrintAt(5, 10, "Please wait while transferring data");
  TransferResult result;
  const SharedState& st = t.st;
  TransferSource source;
  if (!Guard(t.traps, kStepOpenSource, [&] { source.Open(t.p.files, t.transferPath); })) {
    result.transferStatus = kStatusSourceGone;
    return result;
  }
  // The study is locked from here to the end of the transfer (never across a key wait).
  SampleAppender samples(t.p.files, StudyAddress::Of(st), st.charCount, t.subgroupSize());
  if (!BeginAppending(t, samples, result)) {
    source.Close();
    return result;
  }
  // A line of column names is not a sample.
  bool skip = t.headerLine;
  CountLine line_of_count(progress);
  std::string line;
  for (;;) {
    TransferSource::Next next = TransferSource::Next::kEnd;
    Guard(t.traps, kStepReadRecord, [&] { next = source.Read(line); });
    if (next == TransferSource::Next::kEnd) break;
    if (next == TransferSource::Next::kTooLong) {
      result.transferStatus = kStatusRecordTooLong;
      break;
    }
    if (skip) {
      skip = false;
      continue;
    }
    result.transferStatus = toFields(t, line);
    if (result.transferStatus != kStatusOk || !AppendFields(t, samples, result)) break;
    ++result.count;
    s.PrintAt(7, 10, line_of_count(result.count));
    t.p.PresentIfChanged();
  }
  source.Close();
  return EndAppending(t, samples, std::move(result));
}

}  // namespace tv::translate
