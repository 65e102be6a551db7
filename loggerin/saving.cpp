// The save prompt, the abandon confirmation and the saving of the transferred samples: one
// sample per set of readings appended to the study's sample file through the database layer
// (a sample is appended whole or not at all), and for a control study its companion records.
#include <cmath>

#include "foundation/database.h"
#include "foundation/format.h"
#include "loggerin/loggerin.h"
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

// Writes the companion records after the study grew from m to n samples, once more after a full
// disk; when that fails too, says how many of the saved samples have none and ends LOGGERIN.
void KeepCompanionFile(Loggerin& lg, int m, int saved) {
  const SharedState& st = lg.state;
  CompanionUpdate update(m, m + saved);
  auto run = [&] { update.Run(lg.p.files, st.DataPath, st.studyType, st.volumeLetter, st.productNo, st.studyNo); };
  if (!lg.diskFull) {
    if (Guard(lg.traps, kStepCompanion, run)) return;
    if (!lg.diskFull) throw LeaveToExit{};
  }
  // After "DATA DISK IS FULL" and F10: one more try, then LOGGERIN ends.
  try {
    run();
  } catch (const SystemError&) {
    // The records in place: as the file says, or when it cannot be read as far as the update
    // got before it failed.
    int have = update.last_in_place() >= 0 ? update.last_in_place() : m;
    try {
      RandomFile f = lg.p.files.OpenRandom(
          CompanionFileName(st.DataPath, st.studyType, st.volumeLetter, st.productNo, st.studyNo),
          kCompanionRecordLength, FileMode::kRead);
      have = static_cast<int>(f.RecordCount());
    } catch (const SystemError&) {
    }
    const int lacking = m + saved - (have > m ? (have < m + saved ? have : m + saved) : m);
    Screen& s = lg.p.screen;
    s.Clear();
    s.PrintAt(12, 10, NumberStyle(static_cast<double>(lacking)) + "OF THE" + NumberStyle(static_cast<double>(saved)) +
                          "SAVED SAMPLES HAVE NO COMPANION RECORDS.");
    s.PrintAt(14, 10, "PRESS ANY KEY.");
    WaitKey(*lg.p.keyboard);
    s.Clear();
  }
  throw ProgramEnd{kExitError};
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
    s.PrintAt(9, 2, FormatUsing("NOTE, ### SAMPLES WILL BE SAVED", {static_cast<double>(lg.SaveCount)}));
    FieldAnswer a;
    do {
      a = LoggerField(lg, 7, 33, 1);
    } while (!a.extended && !a.text.empty());
    ClearInstructions(lg);
    if (!a.extended || a.code != code_letter::kF2) return true;
    if (AbandonConfirmation(lg)) return false;
  }
}

void SaveControlSamples(Loggerin& lg) {
  const SharedState& st = lg.state;
  Screen& s = lg.p.screen;
  const DateTime now = lg.p.clock->Now();
  const std::string date = DateText(now);
  const std::string time = TimeText(now).substr(0, 5);
  int saved = 0;
  int m = lg.existingSamples;
  bool whole = true;
  bool locked = false;
  lg.saving = true;
  // The sample file stays locked from before its count is taken until the companion records of
  // the samples appended are written, so no other program appends in between.
  SampleFile file;
  try {
    lg.Guarded(kStepSampleFile, [&] {
      file = SampleFile::Open(lg.p.files, st.DataPath, st.studyType, st.volumeLetter, st.productNo, st.studyNo,
                              lg.charCount, FileMode::kReadWrite);
    });
    lg.Guarded(kStepLockStudy, [&] { file.Lock(LockKind::kExclusive, lg.p.files.lock_wait_ms()); });
    locked = true;
    // The count the samples follow, taken under the lock: another program may have appended since
    // the channel screen showed it.
    m = static_cast<int>(file.RecordCount()) - 1;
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
            readings.push_back(ReadBack(lg.ReadingBuffer[ci][static_cast<std::size_t>((sample - 1) * n + j)],
                                        lg.chars[ci - 1].decimals));
          record.blocks.push_back(CharBlock::Taken(readings));
        } else {
          record.blocks.push_back(CharBlock::Skipped());
        }
      }
      lg.Guarded(kStepSaveSample, [&] { file.AppendSample(record, n); });
      saved = sample;
      lg.p.PresentIfChanged();
    }
    lg.Guarded(kStepSaveSample, [&] { file.Sync(); });
  } catch (const LeaveToExit&) {
    whole = false;
  } catch (const ProgramEnd&) {
    if (!lg.diskFull) throw;
  }
  // The samples appended so far get their companion records, also when the save stopped part way.
  if (locked) KeepCompanionFile(lg, m, saved);
  file.Close();
  if (!whole) throw LeaveToExit{};
}

void SaveCapabilitySamples(Loggerin& lg) {
  const SharedState& st = lg.state;
  Screen& s = lg.p.screen;
  lg.saving = true;
  SampleFile file;
  lg.Guarded(kStepSampleFile, [&] {
    file = SampleFile::Open(lg.p.files, st.DataPath, st.studyType, st.volumeLetter, st.productNo, st.studyNo,
                            lg.charCount, FileMode::kReadWrite);
  });
  lg.Guarded(kStepLockStudy, [&] { file.Lock(LockKind::kExclusive, lg.p.files.lock_wait_ms()); });
  for (int sample = 1; sample <= lg.SaveCount; ++sample) {
    s.PrintAt(6, 10, FormatUsing("SAVING SAMPLE  ##", {static_cast<double>(sample)}));
    SampleRecord record;
    for (int c = 1; c <= lg.charCount; ++c) {
      const std::size_t ci = static_cast<std::size_t>(c);
      record.blocks.push_back(CharBlock::Taken(
          {ReadBack(lg.ReadingBuffer[ci][static_cast<std::size_t>(sample)], lg.chars[ci - 1].decimals)}));
    }
    lg.Guarded(kStepSaveSample, [&] { file.AppendSample(record, 1); });
    lg.p.PresentIfChanged();
  }
  lg.Guarded(kStepSaveSample, [&] { file.Sync(); });
  file.Close();
}

}  // namespace tv::loggerin
