// LOGGERIN's main module: start-up, loading the product, its characteristics and the study, the
// main loop from the channel screen to the save, LOGGERIN's own error cases and the exit step.
#include "loggerin/loggerin.h"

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
#include "loggerin/channel_screen.h"
#include "loggerin/logger_field.h"
#include "loggerin/saving.h"
#include "loggerin/transfer.h"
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
    case SampleRefusal::kNone:
      return {};
    case SampleRefusal::kNoHeader:
    case SampleRefusal::kNoStudyRecord:
      return {"THE STUDY'S SAMPLE FILE HAS NO", control ? "HEADER RECORD: IT CANNOT TAKE SAMPLES."
                                                        : "STUDY RECORD: IT CANNOT TAKE SAMPLES."};
    case SampleRefusal::kDeleted:
      return {"THE STUDY IS DELETED:", "IT CANNOT TAKE SAMPLES."};
    case SampleRefusal::kFull:
      return {"THE STUDY HOLDS 32767 SAMPLES:", "IT CANNOT TAKE MORE."};
  }
  return {};
}

Next NextAfter(const Outcome& outcome) {
  if (outcome.done) return Next::kGoOn;
  return outcome.verdict == Verdict::kQuit ? Next::kEnd : Next::kExitStep;
}

bool DataDiskFull(int error) { return error == err::kDiskFull || error == err::kTooManyFiles; }

Loggerin::Loggerin(Platform& platform) : p(platform), kit{platform, profile, &traps, {}, nullptr} {}

Next Loggerin::Guarded(int step, const std::function<void()>& op) {
  return NextAfter(Attempt(traps, step, op));
}

void Loggerin::ErrorColours() {
  if (profile.colour()) p.screen.SetColour(kLoggerinRow25.errorFg, kLoggerinRow25.errorBg);
}

void Loggerin::WorkingColours() {
  if (profile.colour()) p.screen.SetColour(kLoggerinRow25.workingFg, kLoggerinRow25.workingBg);
}

bool Loggerin::SpecialError(const SystemError& e, Verdict& verdict) {
  const int n = e.number();
  if (DataDiskFull(n)) {
    Screen& s = p.screen;
    ErrorColours();
    s.PrintAt(25, kLoggerinRow25.column, std::string(kLoggerinRow25.diskFullLine));
    p.keyboard->Flush();
    while (WaitKey(*p.keyboard) != key::kF10) {
    }
    WorkingColours();
    s.Clear();
    verdict = Verdict::kQuit;
    return true;
  }
  if (n == err::kFileLocked || n == err::kLockingUnavailable) {
    verdict = LockRefused(e);
    return true;
  }
  return false;
}

Verdict Loggerin::DeviceError(const SystemError& e) {
  Screen& s = p.screen;
  std::string device;
  if (const auto* termios = dynamic_cast<const TermiosSerialPort*>(port))
    device = termios->device();
  constexpr std::size_t kWidth = 76;  // columns 3 to 78, inside the frame
  std::string reason = DeviceErrorReason(e, device, port != nullptr && port->item_rejected());
  // A long device name loses its beginning; the reason stays whole.
  if (reason.size() > kWidth && !device.empty() && reason.ends_with(device)) {
    const std::size_t head = reason.size() - device.size();
    reason = reason.substr(0, head) + "..." + device.substr(device.size() - (kWidth - head - 3));
  }
  ErrorColours();
  s.PrintAt(kReasonRow, kLoggerinRow25.column, reason);
  WorkingColours();
  p.keyboard->Flush();
  const Verdict verdict = deviceTrap->Handle(e);
  s.PrintAt(kReasonRow, 2, std::string(78, ' '));
  return verdict;
}

Verdict Loggerin::LockRefused(const SystemError& e) {
  Screen& s = p.screen;
  const bool colour = profile.colour();
  const std::string f2 = saving ? "<F2> DROPS THE READINGS" : "<F2> LEAVES";
  const std::string reason = e.number() == err::kFileLocked
                                 ? "IN USE BY ANOTHER PROGRAM. <F10> TRIES AGAIN, " + f2
                                 : "NO FILE LOCKS ON THIS DISK. <F10> TRIES AGAIN, " + f2;
  ErrorColours();
  s.PrintAt(kReasonRow, kLoggerinRow25.column, reason);
  p.keyboard->Flush();
  Verdict verdict = Verdict::kRetry;
  if (e.number() == err::kFileLocked) {
    WorkingColours();
    verdict = deviceTrap->Handle(e);
  } else {
    // The row-25 scheme has no retry for this number; the line is LOGGERIN's own, as a device's,
    // cut at the frame.
    std::string line =
        std::string(FindError(e.number())->row25_line) + std::string(kLoggerinRow25.deviceSuffix);
    line.resize(77, ' ');
    s.PrintAt(25, kLoggerinRow25.column, line);
    for (;;) {
      const std::string k = WaitKey(*p.keyboard);
      if (k == key::kF10) break;
      if (k == key::kF2) {
        verdict = Verdict::kLeaveToExit;
        break;
      }
    }
    if (colour) s.SetColour(profile.FrameFg, profile.FrameBg);
    s.PrintAt(25, kLoggerinRow25.column, std::string(77, pc::kHorizontal));
    WorkingColours();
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
    case err::kDeviceIo:
      return "THE LINE HUNG UP" + on;
    case err::kCommBufferOverflow:
      return "INPUT FROM THE LOGGER WAS LOST" + on;
    case err::kDeviceFault:
      if (item_rejected)
        return "AN ITEM LONGER THAN " + std::to_string(SerialPort::kMaxItemLength) + " CHARACTERS" +
               on;
      return "FAULT ON THE SERIAL LINE" + on;
    default:
      return ToUpper(ErrorText(e.number())) + on;
  }
}

Next Start(Loggerin& lg) {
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
  lg.deviceTrap = std::make_unique<Row25Trap>(p, pr, kLoggerinRow25);
  lg.trap = std::make_unique<Row25Trap>(
      p, pr, kLoggerinRow25,
      [&lg](const SystemError& e, Verdict& v) { return lg.SpecialError(e, v); });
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
  Next next = lg.Guarded(kStepProductLibrary, [&] {
    const StudyAddress& a = study.address();
    for (const std::string& name :
         {a.LibraryName(), a.CharacteristicFileName(), a.SampleFileName(), a.CompanionFileName()}) {
      struct stat link {};
      const std::string host = p.files.Resolve(name);
      if (::lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        throw SystemError(err::kPathFileAccess,
                          "Path/File access error: " + host + " is a symbolic link");
    }
  });
  if (next != Next::kGoOn) return next;

  // The product and its characteristics. A product past the end of the library or in a free slot
  // is refused before anything of its record reaches the shared state, which goes on to the
  // data-entry program as it came.
  StudyProfile profile;
  ProfileRefusal refusal = ProfileRefusal::kNone;
  next = lg.Guarded(kStepProductLibrary, [&] { refusal = study.LoadProfile(profile); });
  if (next != Next::kGoOn) return next;
  const std::string number = NumberStyle(static_cast<double>(st.productNo));
  switch (refusal) {
    case ProfileRefusal::kNoLibrary:
      Refuse(lg, {"NO PRODUCT" + number + "IN THE LIBRARY", "(THE VOLUME HAS NO LIBRARY)."});
      return Next::kExitStep;
    case ProfileRefusal::kProductPastEnd:
      Refuse(lg, {"NO PRODUCT" + number + "IN THE LIBRARY", "(THE LIBRARY ENDS BEFORE IT)."});
      return Next::kExitStep;
    case ProfileRefusal::kFreeSlot:
      Refuse(lg, {"NO PRODUCT" + number + "IN THE LIBRARY", "(ITS SLOT IS FREE: IT WAS DELETED)."});
      return Next::kExitStep;
    default:
      break;
  }
  const ProductRecord& product = profile.product;
  CopyProductRecord(product, st);
  lg.subgroupSize = product.subgroupSize;
  lg.charCount = product.charCount;
  if (lg.charCount < 1 || lg.charCount > kMaxCharCount) {
    Refuse(lg,
           {"THE PRODUCT HAS" + NumberStyle(static_cast<double>(lg.charCount)) + "CHARACTERISTICS:",
            "1 TO 10 CAN BE READ FROM THE LOGGER."});
    return Next::kExitStep;
  }
  // A capability product's sample size counts the readings of a sample too (the transfer's
  // complete samples), so both study types are held to it.
  if (lg.subgroupSize < 1 || lg.subgroupSize > kMaxSubgroupSize) {
    Refuse(lg, {"THE PRODUCT'S SAMPLE SIZE IS" + NumberStyle(static_cast<double>(lg.subgroupSize)) +
                    ":",
                "IT MUST BE 1 TO 6."});
    return Next::kExitStep;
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
  next = lg.Guarded(kStepSampleFile, [&] { facts = study.Facts(lg.charCount); });
  if (next != Next::kGoOn) return next;
  if (facts.records >= 1) CopySampleHeader(facts.header, st);
  if (!lg.control() && facts.records >= 2) CopyStudyRecord(facts.studyRecord, st);
  if (facts.refusal != SampleRefusal::kNone) {
    Refuse(lg, SampleRefusalLines(facts.refusal, lg.control()));
    return Next::kExitStep;
  }
  lg.existingSamples = static_cast<int>(facts.samples);
  lg.ChannelMap.assign(static_cast<std::size_t>(lg.charCount) + 1, 0);
  return Next::kGoOn;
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
  const Outcome started =
      Attempt(lg.traps, kStepStartEntry, [&] { StartWithSharedState(lg.p, program, lg.state); });
  return started.Is(Verdict::kQuit) ? kExitError : kExitOk;
}

namespace {

// The run from the start to the save: where LOGGERIN goes after it.
Next Session(Loggerin& lg) {
  if (const Next started = Start(lg); started != Next::kGoOn) return started;
  TransferResult transfer;
  for (;;) {
    ChannelScreen(lg);
    const char stop = ChannelAssignment(lg);
    if (stop == code_letter::kF2) return Next::kExitStep;
    if (stop == code_letter::kF3) continue;
    if (!ReadinessPrompt(lg)) return Next::kExitStep;
    transfer = TransferRun(lg);
    if (transfer.next != Next::kGoOn) return transfer.next;
    if (!transfer.TransferFailed) break;
  }
  // Only as many samples as the study has room for; the save prompt says how many.
  lg.SaveCount =
      std::min<int>(transfer.MinSamples, static_cast<int>(kMaxSamples) - lg.existingSamples);
  if (!SavePrompt(lg)) return Next::kExitStep;
  return lg.control() ? SaveControlSamples(lg) : SaveCapabilitySamples(lg);
}

}  // namespace

int Run(Platform& p) {
  Loggerin lg(p);
  lg.state = ReceiveSharedState(p, kLoggerinStateFields);
  if (Session(lg) == Next::kEnd) return kExitError;
  return ExitStep(lg);
}

}  // namespace tv::loggerin
