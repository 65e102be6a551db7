#include "platform/platform.h"

#include <cstdio>
#include <new>

#include "platform/io.h"
#include "platform/system_error.h"

namespace tv {

std::unique_ptr<Clock> MakeClock(const Settings& settings) {
  std::string fixed = settings.Get(Setting::kDate);
  DateTime at;
  if (!fixed.empty() && ParseDateTime(fixed, at)) return std::make_unique<FixedClock>(at);
  return std::make_unique<SystemClock>();
}

std::unique_ptr<ProgramControl> MakeProgramControl(const Settings& settings) {
  std::string record = settings.Get(Setting::kRecordStarts);
  if (!record.empty())
    return std::make_unique<RecordingProgramControl>(settings.Path(record),
                                                     !settings.GetBool(Setting::kRecordMissingOk),
                                                     settings.Get(Setting::kWorkDir));
  // A child's log belongs to the session, beside its open print job, never in a shared folder.
  return std::make_unique<ExecProgramControl>(settings.Get(Setting::kWorkDir),
                                              PrintSessionFolder(settings));
}

void Platform::PresentIfChanged() {
  if (present) present();
}

int RunOn(Platform& platform, const std::function<int(Platform&)>& run) {
  auto release = [&platform] {
    if (platform.release_terminal) platform.release_terminal();
  };
  try {
    int rc = run(platform);
    release();
    return rc;
  } catch (const ProgramEnd& end) {
    release();
    return end.exit_code;
  } catch (const ScriptEnded&) {
    release();
    return kExitScriptEnded;
  } catch (const SystemError& e) {
    release();
    WriteErrorOutput(ErrorText(e.number()) + " (" + e.what() + ")\n");
    return kExitError;
  } catch (const std::bad_alloc&) {
    // Nothing the programs read is unbounded; this is the last line of defence, and it still
    // leaves the terminal as it found it.
    release();
    WriteErrorOutput("Out of memory: the program ended\n");
    return kExitError;
  } catch (const std::exception& e) {
    release();
    WriteErrorOutput(std::string("The program ended on an internal error: ") + e.what() + "\n");
    return kExitError;
  }
}

}  // namespace tv
