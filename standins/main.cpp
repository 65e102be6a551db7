#include <cstdio>
#include <string>

#include "foundation/format.h"
#include "standins/standins.h"

int main(int argc, char** argv) {
  std::string name = argc > 0 ? argv[0] : "";
  std::size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  tv::standins::StandinMain run = tv::standins::FindStandin(tv::ToUpper(name));
  if (run == nullptr) {
    std::fprintf(stderr, "%s: no stand-in program of this name\n", name.c_str());
    return 2;
  }
  return tv::RunProgram(argc, argv, run);
}
