// LOGGERIN's main module: start-up, loading the product, its characteristics and the study, the
// main loop from the channel screen to the save, LOGGERIN's own error cases and the exit step.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "foundation/database_files.h"
#include "foundation/database_names.h"
#include "foundation/database_records.h"
#include "foundation/format.h"
#include "foundation/pc_chars.h"
#include "foundation/setup.h"
#include "foundation/study.h"
#include "loggerin/loggerin.h"
#include "platform/keys.h"

namespace tv::loggerin {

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

std::vector<std::string> SampleRefusalLines(SampleRefusal refusal, bool control) {
  switch (refusal) {
    case SampleRefusal::kNone: return {};
    case SampleRefusal::kNoHeader:
    case SampleRefusal::kNoStudyRecord:
      return {"THE STUDY'S SAMPLE FILE HAS NO",
              control ? "HEADER RECORD: IT CANNOT TAKE SAMPLES." : "STUDY RECORD: IT CANNOT TAKE SAMPLES."};
    case SampleRefusal::kDeleted: return {"THE STUDY IS DELETED:", "IT CANNOT TAKE SAMPLES."};
    case SampleRefusal::kFull: return {"THE STUDY HOLDS 32767 SAMPLES:", "IT CANNOT TAKE MORE."};
  }
  return {};
}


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
    p.keyboard->Flush();
    while (WaitKey(*p.keyboard) != key::kF10) {
    }
    if (profile.colour()) s.SetColour(7, 1);
    s.Clear();
    diskFull = true;
    verdict = Verdict::kSkip;
    return true;
  }
  if (n == err::kFileLocked || n == err::kLockingUnavailable) {
    verdict = LockRefused(e);
    return true;
  }
  if (!inTransfer || !IsDeviceClassError(n)) return false;
  // A hang-up: the first one on the logger's first answer restarts the transfer at the open of
  // the port at once; after any other, F10 cannot retry the read of a line that is gone, so it
  // opens the port again and starts the transfer run afresh.
  if (n == err::kDeviceIo && readingFirstAnswer && FirstAnswerRetry) {
    FirstAnswerRetry = false;
    throw RestartTransfer{false};
  }
  const bool rejected = n == err::kDeviceFault && e.step() == kStepReading && port != nullptr && port->item_rejected();
  verdict = DeviceError(e);
  if (verdict != Verdict::kRetry) return true;
  if (n == err::kDeviceIo) throw RestartTransfer{true};
  if (rejected) {
    // The rest of the item goes, as far as it comes within the time-out.
    try {
      port->SkipRejectedItem();
    } catch (const SystemError&) {
    }
    throw RejectedItem{};
  }
  return true;
}

Verdict Loggerin::DeviceError(const SystemError& e) {
  Screen& s = p.screen;
  std::string device;
  if (const auto* termios = dynamic_cast<const TermiosSerialPort*>(port)) device = termios->device();
  constexpr std::size_t kWidth = 76;  // columns 3 to 78, inside the frame
  std::string reason = DeviceErrorReason(e, device, port != nullptr && port->item_rejected());
  // A long device name loses its beginning; the reason stays whole.
  if (reason.size() > kWidth && !device.empty() && reason.ends_with(device)) {
    const std::size_t head = reason.size() - device.size();
    reason = reason.substr(0, head) + "..." + device.substr(device.size() - (kWidth - head - 3));
  }
  if (profile.colour()) s.SetColour(0, 8);
  s.PrintAt(kReasonRow, 3, reason);
  if (profile.colour()) s.SetColour(7, 1);
  p.keyboard->Flush();
  const Verdict verdict = deviceTrap->Handle(e);
  s.PrintAt(kReasonRow, 2, std::string(78, ' '));
  return verdict;
}

Verdict Loggerin::LockRefused(const SystemError& e) {
  Screen& s = p.screen;
  const bool colour = profile.colour();
  const std::string f2 = saving ? "<F2> DROPS THE READINGS" : "<F2> LEAVES";
  const std::string reason = e.number() == err::kFileLocked ? "IN USE BY ANOTHER PROGRAM. <F10> TRIES AGAIN, " + f2
                                                            : "NO FILE LOCKS ON THIS DISK. <F10> TRIES AGAIN, " + f2;
  if (colour) s.SetColour(0, 8);
  s.PrintAt(kReasonRow, 3, reason);
  p.keyboard->Flush();
  Verdict verdict = Verdict::kRetry;
  if (e.number() == err::kFileLocked) {
    if (colour) s.SetColour(7, 1);
    verdict = deviceTrap->Handle(e);
  } else {
    // The row-25 scheme has no retry for this number; the line is LOGGERIN's own, as a device's.
    std::string line = std::string(FindError(e.number())->row25_line) + " CORRECT AND PRESS <F10>  or  <F2> EXIT";
    line.resize(77, ' ');
    s.PrintAt(25, 3, line);
    for (;;) {
      const std::string k = WaitKey(*p.keyboard);
      if (k == key::kF10) break;
      if (k == key::kF2) {
        verdict = Verdict::kSkip;
        break;
      }
    }
    if (colour) s.SetColour(profile.FrameFg, profile.FrameBg);
    s.PrintAt(25, 3, std::string(77, pc::kHorizontal));
    if (colour) s.SetColour(7, 1);
  }
  s.PrintAt(kReasonRow, 2, std::string(78, ' '));
  return verdict;
}

std::string DeviceErrorReason(const SystemError& e, const std::string& device, bool item_rejected) {
  const std::string on = device.empty() ? "" : " ON " + device;
  const bool write = e.step() == kStepStartCommand || e.step() == kStepChannelCommand;
  switch (e.number()) {
    case err::kDeviceUnavailable: {
      if (e.step() != kStepOpenPort) return "THE SERIAL PORT IS NOT OPEN" + on;
      if (device.empty()) return "CANNOT OPEN THE SERIAL PORT";
      struct stat st {};
      if (::stat(device.c_str(), &st) != 0)
        return errno == EACCES ? "NO PERMISSION FOR " + device : "NO SUCH DEVICE " + device;
      if (!S_ISCHR(st.st_mode)) return "NOT A SERIAL DEVICE " + device;
      if (::access(device.c_str(), R_OK | W_OK) != 0) return "NO PERMISSION FOR " + device;
      return "CANNOT USE AS A SERIAL PORT " + device;
    }
    case err::kDeviceTimeout:
      return write ? "THE LINE DOES NOT TAKE THE COMMAND" + on : "NO ANSWER FROM THE LOGGER" + on;
    case err::kDeviceIo: return "THE LINE HUNG UP" + on;
    case err::kCommBufferOverflow: return "INPUT FROM THE LOGGER WAS LOST" + on;
    case err::kDeviceFault:
      if (item_rejected)
        return "AN ITEM LONGER THAN " + std::to_string(SerialPort::kMaxItemLength) + " CHARACTERS" + on;
      return "FAULT ON THE SERIAL LINE" + on;
    default: return ToUpper(ErrorText(e.number())) + on;
  }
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
  // The transfer reads no key, so the screen is shown while the port waits for the logger.
  lg.port->set_idle([&p] { p.PresentIfChanged(); });

  // The files of the study: one that is a symbolic link is refused now, before any transfer
  // (75), as the first open of it would refuse it.
  const Study study(p.files, StudyAddress::Of(st));
  lg.Guarded(kStepProductLibrary, [&] {
    const StudyAddress& a = study.address();
    for (const std::string& name :
         {a.LibraryName(), a.CharacteristicFileName(), a.SampleFileName(), a.CompanionFileName()}) {
      struct stat link {};
      const std::string host = p.files.Resolve(name);
      if (::lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        throw SystemError(err::kPathFileAccess, "Path/File access error: " + host + " is a symbolic link");
    }
  });

  // The product and its characteristics. A product past the end of the library or in a free slot
  // is refused before anything of its record reaches the shared state, which goes on to the
  // data-entry program as it came.
  StudyProfile profile;
  ProfileRefusal refusal = ProfileRefusal::kNone;
  lg.Guarded(kStepProductLibrary, [&] { refusal = study.LoadProfile(profile); });
  const std::string number = NumberStyle(static_cast<double>(st.productNo));
  switch (refusal) {
    case ProfileRefusal::kNoLibrary:
      Refuse(lg, {"NO PRODUCT" + number + "IN THE LIBRARY", "(THE VOLUME HAS NO LIBRARY)."});
      return false;
    case ProfileRefusal::kProductPastEnd:
      Refuse(lg, {"NO PRODUCT" + number + "IN THE LIBRARY", "(THE LIBRARY ENDS BEFORE IT)."});
      return false;
    case ProfileRefusal::kFreeSlot:
      Refuse(lg, {"NO PRODUCT" + number + "IN THE LIBRARY", "(ITS SLOT IS FREE: IT WAS DELETED)."});
      return false;
    default: break;
  }
  const ProductRecord& product = profile.product;
  CopyProductRecord(product, st);
  lg.subgroupSize = product.subgroupSize;
  lg.charCount = product.charCount;
  if (lg.charCount < 1 || lg.charCount > kMaxCharCount) {
    Refuse(lg, {"THE PRODUCT HAS" + NumberStyle(static_cast<double>(lg.charCount)) + "CHARACTERISTICS:",
                "1 TO 10 CAN BE READ FROM THE LOGGER."});
    return false;
  }
  // A capability product's sample size counts the readings of a sample too (the transfer's
  // complete samples), so both study types are held to it.
  if (lg.subgroupSize < 1 || lg.subgroupSize > kMaxSubgroupSize) {
    Refuse(lg, {"THE PRODUCT'S SAMPLE SIZE IS" + NumberStyle(static_cast<double>(lg.subgroupSize)) + ":",
                "IT MUST BE 1 TO 6."});
    return false;
  }
  // The characteristics; the last one stays in the shared state.
  lg.chars.clear();
  for (st.charNo = 1; st.charNo <= lg.charCount; ++st.charNo) {
    const CharacteristicRecord& r = profile.chars[static_cast<std::size_t>(st.charNo - 1)];
    lg.chars.push_back({r.charName, r.decimals, r.readingOffset, r.readingFactor});
    CopyCharacteristicRecord(r, st);
  }

  // The study: its header values (and, for a capability study, its date, time and comment).
  StudyFacts facts;
  lg.Guarded(kStepSampleFile, [&] { facts = study.Facts(lg.charCount); });
  if (facts.records >= 1) CopySampleHeader(facts.header, st);
  if (!lg.control() && facts.records >= 2) CopyStudyRecord(facts.studyRecord, st);
  if (facts.refusal != SampleRefusal::kNone) {
    Refuse(lg, SampleRefusalLines(facts.refusal, lg.control()));
    return false;
  }
  lg.existingSamples = static_cast<int>(facts.samples);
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
