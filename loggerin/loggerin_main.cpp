// LOGGERIN's main module: start-up, loading the product, its characteristics and the study, the
// main loop from the channel screen to the save, LOGGERIN's own error cases and the exit step.
#include <algorithm>
#include <string>

#include "foundation/database.h"
#include "foundation/format.h"
#include "foundation/setup.h"
#include "loggerin/loggerin.h"
#include "platform/keys.h"

namespace tv::loggerin {
namespace {

// A study that cannot take samples: the reason in the instruction window, Enter to go on.
void Refuse(Loggerin& lg, const std::vector<std::string>& lines) {
  LoggerinBanner(lg.kit, lg.state.volumeLetter, lg.state.studyType, "");
  LoggerinTitle(lg.kit, kTitle);
  Screen& s = lg.p.screen;
  s.PrintAt(3, 2, "<F2> EXIT");
  int row = 5;
  for (const std::string& line : lines) s.PrintAt(row++, 2, line);
  s.PrintAt(9, 2, "PRESS <Enter>");
  for (;;) {
    FieldAnswer a = LoggerField(lg, 9, 20, 1);
    if (a.extended ? a.code == code_letter::kF2 : a.text.empty()) break;
  }
  ClearInstructions(lg);
}

}  // namespace

Loggerin::Loggerin(Platform& platform) : p(platform), kit{platform, profile, &traps, {}, nullptr} {}

void Loggerin::Guarded(int step, const std::function<void()>& op) {
  if (Guard(traps, step, op)) return;
  if (diskFull) throw ProgramEnd{kExitError};
  throw LeaveToExit{};
}

bool Loggerin::SpecialError(const SystemError& e, Verdict& verdict) {
  const int n = e.number();
  if (n == err::kDiskFull || n == err::kTooManyFiles) {
    Screen& s = p.screen;
    if (profile.colour()) s.SetColour(0, 8);
    s.PrintAt(25, 3, "DATA DISK IS FULL. <F10> TO CONTINUE.");
    while (WaitKey(*p.keyboard) != key::kF10) {
    }
    if (profile.colour()) s.SetColour(7, 1);
    s.Clear();
    diskFull = true;
    verdict = Verdict::kSkip;
    return true;
  }
  if (n == err::kDeviceIo && inTransfer) {
    // A hang-up: the first one on the logger's first answer restarts the transfer at the open of
    // the port at once; after any other, F10 cannot retry the read of a line that is gone, so it
    // opens the port again and starts the transfer run afresh.
    if (readingFirstAnswer && FirstAnswerRetry) {
      FirstAnswerRetry = false;
      throw RestartTransfer{false};
    }
    verdict = deviceTrap->Handle(e);
    if (verdict == Verdict::kRetry) throw RestartTransfer{true};
    return true;
  }
  return false;
}

bool Start(Loggerin& lg) {
  Platform& p = lg.p;
  SharedState& st = lg.state;
  Profile& pr = lg.profile;
  pr.DataPath = st.DataPath;
  pr.DisplayType = st.DisplayType;
  pr.MonoFlag = st.MonoFlag;
  SetProfileColours(pr);

  // Start-up: screen mode, cursor hidden, function keys cleared, error colours, error trap.
  p.screen.SetMode(pr.colour() ? ScreenMode::kColourText : ScreenMode::kHercules);
  p.screen.ShowCursor(false);
  p.keyboard->ClearFunctionKeyLabels();
  const Row25Options options{3, true};
  lg.deviceTrap = std::make_unique<Row25Trap>(p, pr, options);
  lg.trap = std::make_unique<Row25Trap>(p, pr, options, [&lg](const SystemError& e, Verdict& v) {
    return lg.SpecialError(e, v);
  });
  lg.traps.Install(lg.trap.get());
  if (p.serial != nullptr) {
    lg.port = p.serial;
  } else {
    lg.ownPort = MakeSerialPort(p.settings);
    lg.port = lg.ownPort.get();
  }

  // The product.
  ProductRecord product;
  lg.Guarded(kStepProductLibrary, [&] {
    ProductLibrary lib = ProductLibrary::Open(p.files, st.DataPath, st.studyType, st.volumeLetter);
    product = lib.Read(st.productNo);
    lib.Close();
  });
  CopyProductRecord(product, st);
  lg.subgroupSize = product.subgroupSize;
  lg.charCount = product.charCount;
  if (lg.charCount < 1 || lg.charCount > kMaxCharCount) {
    Refuse(lg, {"THE PRODUCT HAS" + NumberStyle(static_cast<double>(lg.charCount)) + "CHARACTERISTICS:",
                "1 TO 10 CAN BE READ FROM THE LOGGER."});
    return false;
  }
  if (lg.subgroupSize < 1 || lg.subgroupSize > kMaxSubgroupSize) {
    Refuse(lg, {"THE PRODUCT'S SAMPLE SIZE IS" + NumberStyle(static_cast<double>(lg.subgroupSize)) + ":",
                "IT MUST BE 1 TO 6."});
    return false;
  }

  // Its characteristics; the last one read stays in the shared state.
  lg.Guarded(kStepCharacteristics, [&] {
    lg.chars.clear();
    CharacteristicFile file =
        CharacteristicFile::Open(p.files, st.DataPath, st.studyType, st.volumeLetter, st.productNo);
    for (st.charNo = 1; st.charNo <= lg.charCount; ++st.charNo) {
      const CharacteristicRecord r = file.Read(st.charNo);
      lg.chars.push_back({r.charName, r.decimals, r.readingOffset, r.readingFactor});
      CopyCharacteristicRecord(r, st);
    }
    file.Close();
  });

  // The study: its header values (and, for a capability study, its date, time and comment).
  std::int64_t records = 0;
  lg.Guarded(kStepSampleFile, [&] {
    SampleFile file = SampleFile::Open(p.files, st.DataPath, st.studyType, st.volumeLetter, st.productNo,
                                       st.studyNo, lg.charCount);
    records = file.RecordCount();
    if (records >= 1) {
      CopySampleHeader(file.ReadHeader(), st);
    }
    if (!lg.control() && records >= 2) {
      CopyStudyRecord(file.ReadStudyRecord(), st);
    }
    file.Close();
  });
  const int before_samples = lg.control() ? 1 : 2;
  if (records < before_samples) {
    Refuse(lg, {"THE STUDY'S SAMPLE FILE HAS NO",
                lg.control() ? "HEADER RECORD: IT CANNOT TAKE SAMPLES."
                             : "STUDY RECORD: IT CANNOT TAKE SAMPLES."});
    return false;
  }
  if (records - before_samples >= kMaxSamples) {
    Refuse(lg, {"THE STUDY HOLDS 32767 SAMPLES:", "IT CANNOT TAKE MORE."});
    return false;
  }
  lg.existingSamples = static_cast<int>(records - before_samples);
  lg.ChannelMap.assign(static_cast<std::size_t>(lg.charCount) + 1, 0);
  return true;
}

int ExitStep(Loggerin& lg) {
  Screen& s = lg.p.screen;
  s.Clear();
  s.PrintAt(12, 35, "PLEASE WAIT");
  s.PrintAt(14, 30, "LOADING ENTRY PROGRAM");
  if (lg.port != nullptr) lg.port->Close();
  lg.ReadingBuffer.clear();
  if (lg.charCount >= 1) lg.state.charNo = static_cast<std::int16_t>(lg.charCount + 1);
  const std::string& type = lg.state.studyType;
  const char* program = type == "CTL" ? "KEYINCHART" : type == "CAP" ? "KEYINSPREAD" : nullptr;
  if (program == nullptr) return kExitOk;
  // F2 on an error line here has no exit step left to go to: LOGGERIN ends.
  if (!Guard(lg.traps, kStepStartEntry, [&] { StartWithSharedState(lg.p, program, lg.state); }))
    return lg.diskFull ? kExitError : kExitOk;
  return kExitOk;
}

int Run(Platform& p) {
  Loggerin lg(p);
  lg.state = ReceiveSharedState(p, kLoggerinStateFields);
  try {
    if (!Start(lg)) return ExitStep(lg);
    for (;;) {
      ChannelScreen(lg);
      const char stop = ChannelAssignment(lg);
      if (stop == code_letter::kF2) return ExitStep(lg);
      if (stop == code_letter::kF3) continue;
      if (!ReadinessPrompt(lg)) return ExitStep(lg);
      if (TransferRun(lg)) break;
    }
    // Only as many samples as the study has room for; the save prompt says how many.
    lg.SaveCount = std::min<int>(lg.MinSamples, static_cast<int>(kMaxSamples) - lg.existingSamples);
    if (SavePrompt(lg)) {
      if (lg.control())
        SaveControlSamples(lg);
      else
        SaveCapabilitySamples(lg);
    }
  } catch (const LeaveToExit&) {
  }
  return ExitStep(lg);
}

}  // namespace tv::loggerin
