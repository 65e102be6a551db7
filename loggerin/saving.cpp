// The save prompt, the abandon confirmation and the saving of the transferred samples: one
// sample per set of readings appended to the study's sample file through the study handle's
// appender (whole records only, under the study's locks, synced once), and for a control study
// the companion records of every sample that has none.
#include "loggerin/saving.h"

#include <sys/stat.h>

#include <cmath>

#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "foundation/study.h"
#include "loggerin/logger_field.h"
#include "loggerin/transfer.h"
#include "platform/keys.h"

namespace tv::loggerin {
namespace {

// A reading read back from its text in ReadingBuffer and rounded again to the decimals.
float ReadBack(const std::string& text, int decimals) {
  return RoundSingle(static_cast<float>(ReadNumber(text)), decimals);
}

// F2 on the save prompt: true when the operator confirmed that nothing is to be saved.
bool AbandonConfirmation(Loggerin& lg) {
  Screen& s = lg.p.screen;
  s.PrintAt(6, 2, "DATA TRANSFERED SO FAR");
  s.PrintAt(7, 2, "WILL NOT BE SAVED ON DISK");
  s.PrintAt(8, 2, "CONFIRM (Y/N)? ");
  for (;;) {
    const FieldAnswer a = LoggerField(lg, 8, 19, 1);
    if (a.extended) continue;
    if (a.text == "Y" || a.text == "y" || a.text == "N" || a.text == "n") {
      ClearInstructions(lg);
      return a.text == "Y" || a.text == "y";
    }
  }
}

// The companion records of every sample in the file that has none, under the appender's locks.
// After a full disk (after_full_disk, or a full disk here) once more unguarded; when that fails
// too, says how many of the saved samples have none; then LOGGERIN ends.
Next KeepCompanionFile(Loggerin& lg, SampleAppender& app, bool after_full_disk) {
  auto fill = [&] { app.FillMissingCompanions(); };
  if (!after_full_disk) {
    const Outcome filled = Attempt(lg.traps, kStepCompanion, fill);
    if (!filled.Is(Verdict::kQuit) || !DataDiskFull(filled.error)) return NextAfter(filled);
  }
  // After "DATA DISK IS FULL" and F10: one more try, then LOGGERIN ends.
  try {
    fill();
  } catch (const SystemError&) {
    const int m = static_cast<int>(app.existing());
    const int saved = static_cast<int>(app.appended());
    // The records in place, from the file's length (a full disk still tells a length).
    int have = m;
    try {
      struct stat st {};
      const std::string host = lg.p.files.Resolve(StudyAddress::Of(lg.state).CompanionFileName());
      if (::stat(host.c_str(), &st) == 0)
        have = static_cast<int>((st.st_size + kCompanionRecordLength / 2) / kCompanionRecordLength);
    } catch (const SystemError&) {
      // A name that does not resolve counts as no records past the study's own: the line then
      // names every saved sample.
    }
    const int lacking = m + saved - (have > m ? (have < m + saved ? have : m + saved) : m);
    Screen& s = lg.p.screen;
    s.Clear();
    s.PrintAt(12, 10,
              NumberStyle(static_cast<double>(lacking)) + "OF THE" +
                  NumberStyle(static_cast<double>(saved)) +
                  "SAVED SAMPLES HAVE NO COMPANION RECORDS.");
    s.PrintAt(14, 10, "PRESS ANY KEY.");
    WaitKey(*lg.p.keyboard);
    s.Clear();
  }
  return Next::kEnd;
}

// Begins the appends: the study's files locked (F10 on a refused lock waits afresh), the count
// the samples follow taken under the lock. A study that can no longer take samples (deleted or
// filled by another program since the start) is refused, the readings not saved.
Next BeginSave(Loggerin& lg, SampleAppender& app, bool companion) {
  lg.saving = true;
  SampleRefusal refusal = SampleRefusal::kNone;
  if (const Next locked = lg.Guarded(kStepLockStudy, [&] { refusal = app.Begin(companion); });
      locked != Next::kGoOn)
    return locked;
  if (refusal == SampleRefusal::kNone) return Next::kGoOn;
  Refuse(lg, SampleRefusalLines(refusal, lg.control()));
  return Next::kExitStep;
}

// The companion records the study's samples lack, then the samples: SaveCount control samples
// appended (fewer when another program filled the study meanwhile) and flushed. The first step
// given up ends them.
Outcome AppendControlSamples(Loggerin& lg, SampleAppender& app) {
  Screen& s = lg.p.screen;
  const DateTime now = lg.p.clock->Now();
  const std::string date = DateText(now);
  const std::string time = TimeText(now).substr(0, 5);
  // The samples the study already had without companion records get theirs first, so the new
  // samples leave no hole behind them.
  if (const Outcome filled =
          Attempt(lg.traps, kStepCompanion, [&] { app.FillMissingCompanions(); });
      !filled.done)
    return filled;
  const int n = lg.subgroupSize;
  for (int sample = 1; sample <= lg.SaveCount; ++sample) {
    s.PrintAt(6, 10, FormatUsing("SAVING SAMPLE  ##", {static_cast<double>(sample)}));
    SampleRecord record;
    record.sampleDate = date;
    record.sampleTime = time;
    record.sampleComment = std::string(20, ' ');
    for (int c = 1; c <= lg.charCount; ++c) {
      const std::size_t ci = static_cast<std::size_t>(c);
      if (lg.ChannelMap[ci] >= 1) {
        std::vector<float> readings;
        for (int j = 1; j <= n; ++j)
          readings.push_back(
              ReadBack(lg.ReadingBuffer[ci][static_cast<std::size_t>((sample - 1) * n + j)],
                       lg.chars[ci - 1].decimals));
        record.blocks.push_back(CharBlock::Taken(readings));
      } else {
        record.blocks.push_back(CharBlock::Skipped());
      }
    }
    bool taken = true;
    const Outcome appended =
        Attempt(lg.traps, kStepSaveSample, [&] { taken = app.Append(record); });
    if (!appended.done) return appended;
    lg.p.PresentIfChanged();
    if (!taken) break;  // another program filled the study meanwhile
  }
  return Attempt(lg.traps, kStepSaveSample, [&] { app.Flush(); });
}

// The samples' data synced and the study's locks given back.
Next EndSave(Loggerin& lg, SampleAppender& app) {
  if (const Next synced = lg.Guarded(kStepSaveSample, [&] { app.Sync(); }); synced != Next::kGoOn)
    return synced;
  return lg.Guarded(kStepSaveSample, [&] { app.End(); });
}

}  // namespace

bool SavePrompt(Loggerin& lg) {
  Screen& s = lg.p.screen;
  // A key pressed during the transfer must not save unseen: only a key pressed at the prompt does.
  lg.p.keyboard->Flush();
  for (;;) {
    s.PrintAt(3, 2, "<F2> EXIT");
    s.PrintAt(6, 2, "ALL DATA TRANSFERED");
    s.PrintAt(7, 2, "PRESS <RETURN> TO SAVE ON DISK");
    s.PrintAt(9, 2,
              FormatUsing("NOTE, ### SAMPLES WILL BE SAVED", {static_cast<double>(lg.SaveCount)}));
    FieldAnswer a;
    do {
      a = LoggerField(lg, 7, 33, 1);
    } while (!a.extended && !a.text.empty());
    ClearInstructions(lg);
    if (!a.extended || a.code != code_letter::kF2) return true;
    if (AbandonConfirmation(lg)) return false;
  }
}

Next SaveControlSamples(Loggerin& lg) {
  // The sample file and the companion file stay locked from before the count is taken until the
  // companion records of the samples appended are written and synced, so no other program
  // appends in between; the count is taken under the lock (it may have grown since the channel
  // screen showed it).
  SampleAppender app(lg.p.files, StudyAddress::Of(lg.state), lg.charCount, lg.subgroupSize);
  if (const Next begun = BeginSave(lg, app, true); begun != Next::kGoOn) return begun;
  const Outcome appended = AppendControlSamples(lg, app);
  const bool full_disk = appended.Is(Verdict::kQuit) && DataDiskFull(appended.error);
  // Any other quit ends LOGGERIN at once.
  if (appended.Is(Verdict::kQuit) && !full_disk) return Next::kEnd;
  // The samples in the file get their companion records, also when the save stopped part way.
  if (const Next kept = KeepCompanionFile(lg, app, full_disk); kept != Next::kGoOn) return kept;
  if (!appended.done) return Next::kExitStep;
  return EndSave(lg, app);
}

Next SaveCapabilitySamples(Loggerin& lg) {
  Screen& s = lg.p.screen;
  SampleAppender app(lg.p.files, StudyAddress::Of(lg.state), lg.charCount, 1);
  if (const Next begun = BeginSave(lg, app, false); begun != Next::kGoOn) return begun;
  for (int sample = 1; sample <= lg.SaveCount; ++sample) {
    s.PrintAt(6, 10, FormatUsing("SAVING SAMPLE  ##", {static_cast<double>(sample)}));
    SampleRecord record;
    for (int c = 1; c <= lg.charCount; ++c) {
      const std::size_t ci = static_cast<std::size_t>(c);
      record.blocks.push_back(CharBlock::Taken({ReadBack(
          lg.ReadingBuffer[ci][static_cast<std::size_t>(sample)], lg.chars[ci - 1].decimals)}));
    }
    bool taken = true;
    if (const Next appended = lg.Guarded(kStepSaveSample, [&] { taken = app.Append(record); });
        appended != Next::kGoOn)
      return appended;
    lg.p.PresentIfChanged();
    if (!taken) break;
  }
  return EndSave(lg, app);
}

}  // namespace tv::loggerin
