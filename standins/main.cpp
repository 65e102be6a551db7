#include <cstdio>
#include <string>
#include <vector>

#include "foundation/format.h"
#include "standins/standins.h"

int main(int argc, char** argv) {
  std::string name = argc > 0 ? argv[0] : "";
  std::size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  tv::IgnoreWriteSignals();
  tv::standins::StandinMain run = tv::standins::FindStandin(tv::ToUpper(name));
  if (run == nullptr) {
    std::fprintf(stderr, "%s: no stand-in program of this name\n", name.c_str());
    return 2;
  }
  // The print utilities never draw: they run without taking the terminal, so a child RZ leaves
  // its caller's screen alone.
  if (run == tv::standins::RzMain || run == tv::standins::RzhercMain) {
    tv::Settings settings = tv::Settings::Load(".");
    settings.Set(tv::Setting::kSnapshots, "");
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto host = tv::CreateHeadlessPlatform(std::move(settings), std::move(args));
    return tv::RunOn(host->platform(), run);
  }
  return tv::RunProgram(argc, argv, run);
}
