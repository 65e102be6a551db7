// The entry of every program's main(): the platform of the settings in the working directory
// (headless or the terminal) and the program run on it. It lives with the terminal backend so
// that only the programs' executables link the terminal library.
#include <exception>

#include "platform/io.h"
#include "platform/platform.h"

namespace tv {

std::unique_ptr<PlatformHost> CreatePlatform(int argc, char** argv) {
  Settings settings = Settings::Load(".");
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (settings.GetBool(Setting::kHeadless))
    return CreateHeadlessPlatform(std::move(settings), std::move(args));
  return CreateTerminalPlatform(std::move(settings), std::move(args));
}

int RunProgram(int argc, char** argv, const std::function<int(Platform&)>& run) {
  IgnoreWriteSignals();
  std::unique_ptr<PlatformHost> host;
  try {
    host = CreatePlatform(argc, argv);
  } catch (const std::exception& e) {
    WriteErrorOutput(std::string(e.what()) + "\n");
    return kExitError;
  }
  return RunOn(host->platform(), run);
}

}  // namespace tv
