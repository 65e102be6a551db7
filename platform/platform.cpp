#include "platform/platform.h"

#include <cstdio>
#include <iostream>

#include "platform/system_error.h"

namespace tv {

std::unique_ptr<Clock> MakeClock(const Settings& settings) {
  std::string fixed = settings.Get("date");
  DateTime at;
  if (!fixed.empty() && ParseDateTime(fixed, at)) return std::make_unique<FixedClock>(at);
  return std::make_unique<SystemClock>();
}

std::unique_ptr<ProgramControl> MakeProgramControl(const Settings& settings) {
  std::string record = settings.Get("record_starts");
  if (!record.empty())
    return std::make_unique<RecordingProgramControl>(record, !settings.GetBool("record_missing_ok"));
  return std::make_unique<ExecProgramControl>();
}

std::unique_ptr<PlatformHost> CreatePlatform(int argc, char** argv) {
  Settings settings = Settings::Load(".");
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (settings.GetBool("headless")) return CreateHeadlessPlatform(std::move(settings), std::move(args));
  return CreateTerminalPlatform(std::move(settings), std::move(args));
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
    std::cerr << ErrorText(e.number()) << " (" << e.what() << ")\n";
    return kExitError;
  }
}

int RunProgram(int argc, char** argv, const std::function<int(Platform&)>& run) {
  IgnoreFileSizeSignal();
  std::unique_ptr<PlatformHost> host;
  try {
    host = CreatePlatform(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return kExitError;
  }
  return RunOn(host->platform(), run);
}

}  // namespace tv
