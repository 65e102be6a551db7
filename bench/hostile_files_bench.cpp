// Hostile files read through the file layer, one case per run so that `/usr/bin/time -v` reports
// each case's peak memory: a 5 GB sparse state file, the state file as a link to /dev/zero, a
// 1 GiB line read with a bounded line reader, and a 5 GB sparse setup file. Prints what each
// read gave and how long it took; no assertions.
//
//   /usr/bin/time -v build/plain/bench/hostile_files_bench state-huge /tmp/somewhere
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/profile.h"
#include "foundation/setup.h"
#include "foundation/shared_state.h"
#include "platform/files.h"
#include "platform/system_error.h"

namespace {

using tv::FileSystem;

void Sparse(const std::string& path, long long bytes) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f != nullptr) std::fclose(f);
  if (::truncate(path.c_str(), bytes) != 0) std::perror(path.c_str());
}

std::string Outcome(const std::function<void()>& op) {
  try {
    op();
    return "read";
  } catch (const tv::SystemError& e) {
    return "error " + std::to_string(e.number()) + " (" + tv::ErrorText(e.number()) + ")";
  } catch (const tv::SharedStateError& e) {
    return std::string("refused: ") + e.what();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s state-huge|state-zero|line-huge|setup-huge DIR\n", argv[0]);
    return 2;
  }
  const std::string which = argv[1];
  const std::string dir = argv[2];
  FileSystem files(tv::Settings::FromValues({}));
  std::function<void()> op;
  if (which == "state-huge") {
    Sparse(dir + "/TVSTATE.DAT", 5LL << 30);
    op = [&] { tv::ReadSharedStateFile(files, dir + "/TVSTATE.DAT"); };
  } else if (which == "state-zero") {
    ::unlink((dir + "/TVSTATE.DAT").c_str());
    if (::symlink("/dev/zero", (dir + "/TVSTATE.DAT").c_str()) != 0) std::perror("symlink");
    op = [&] { tv::ReadSharedStateFile(files, dir + "/TVSTATE.DAT"); };
  } else if (which == "line-huge") {
    Sparse(dir + "/IMPORT.TXT", 1LL << 30);
    op = [&] {
      tv::LineReader in = files.OpenLines(dir + "/IMPORT.TXT", 255);
      in.ReadLine();
    };
  } else if (which == "setup-huge") {
    Sparse(dir + "/SP.DAT", 5LL << 30);
    op = [&] {
      tv::Profile profile;
      tv::ReadSetup(files, profile, 5);  // SP.DAT is read by its bare name: run in DIR
    };
    if (::chdir(dir.c_str()) != 0) std::perror(dir.c_str());
  } else {
    std::fprintf(stderr, "unknown case %s\n", which.c_str());
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string outcome = Outcome(op);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %s in %.1f ms\n", which.c_str(), outcome.c_str(), ms);
  return 0;
}
