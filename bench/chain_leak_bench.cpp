// A long chain of real program starts, headless: TRANSLATE leaves to CHARTHUB (F2), CHARTHUB starts
// TRANSLATE again for the same study (its data translation entry), and so on, CYCLES times (1,000
// by default), one key script for the whole chain. Every start replaces the process (execve), so
// the chain is one process id throughout; it is watched from outside through /proc: the open file
// descriptors and the resident memory of each program, at the start of the chain and at its end.
// A descriptor left open across a start (one without close-on-exec) would pile up by one a cycle;
// memory taken and never given back would show as a growing peak. Prints the figures and exits 1
// when the descriptors or the peak memory at the end exceed those at the start, or the chain did
// not run its whole script.
//
//   build/plain/bench/chain_leak_bench [CYCLES] [--descriptors]
//
// With --descriptors only the descriptors are judged, with a slack of 3 for files a look caught
// open: the short run CTest makes (20 cycles), where a tenth holds too few looks to compare peaks
// of memory, but a descriptor left open by every start would still stand out by dozens.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/study_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The run folder: the benchmarks' study of three samples, the shared state naming it, TRANSLATE and
// the stand-ins CHARTHUB and SPCHUB from the build.
bool LayOut(const fs::path& dir, const fs::path& build, int cycles) {
  tv::bench::WriteStudy(dir.string(), {1, 3});
  tv::bench::Put((dir / "TVSTATE.DAT").string(), tv::EncodeSharedState(tv::bench::StudyState(3)));
  std::error_code error;
  fs::copy_file(build / "TRANSLATE", dir / "TRANSLATE", error);
  if (!error) fs::copy_file(build / "standins" / "tv-standin", dir / "tv-standin", error);
  if (error) {
    std::fprintf(stderr, "%s: %s (build TRANSLATE and tv-standin first)\n", build.c_str(),
                 error.message().c_str());
    return false;
  }
  for (const char* name : {"CHARTHUB", "SPCHUB"}) fs::create_symlink("tv-standin", dir / name);
  // TRANSLATE: F2 leaves to CHARTHUB; CHARTHUB: 4 (data translation, control study), product,
  // study and volume as offered. The script runs out in TRANSLATE after the last cycle.
  std::string keys;
  for (int i = 0; i < cycles; ++i) keys += "<F2>4<Enter><Enter><Enter><Enter>";
  tv::bench::Put((dir / "keys.txt").string(), keys);
  return true;
}

struct Sample {
  std::string program;  // the executable's name
  int fds = 0;
  long rss_kib = 0;
};

// What /proc shows of the process now; false when it is gone (or between two images).
bool Look(pid_t pid, Sample& s) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  const fs::path exe = fs::read_symlink(proc + "/exe", error);
  if (error) return false;
  s.program = exe.filename().string();
  s.fds = 0;
  for (auto it = fs::directory_iterator(proc + "/fd", error);
       !error && it != fs::directory_iterator(); it.increment(error))
    ++s.fds;
  if (error) return false;
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) s.rss_kib = std::atol(line.c_str() + 6);
  return true;
}

// The highest figures of a program over a part of the chain.
struct Peak {
  int fds = 0;
  long rss_kib = 0;
  int looks = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 1000;
  const bool descriptors_only = argc == 3 && std::string(argv[2]) == "--descriptors";
  if (argc > 3 || (argc == 3 && !descriptors_only) || cycles < 10) {
    std::fprintf(stderr, "usage: %s [CYCLES, at least 10] [--descriptors]\n", argv[0]);
    return 2;
  }
  const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  char dir_template[] = "/tmp/chain-bench-XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 2;
  const fs::path dir = dir_template;
  if (!LayOut(dir, build, cycles)) return 2;

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("TOLVANE_", 0) != 0) env.emplace_back(*e);
  for (const char* e : {"TOLVANE_HEADLESS=1", "TOLVANE_KEYS=keys.txt",
                        "TOLVANE_SNAPSHOTS=", "TOLVANE_DATE=03-15-1991 10:30"})
    env.emplace_back(e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = "./TRANSLATE", state = "TVSTATE.DAT";
  char* args[] = {program.data(), state.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "run.log").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  // The file path is relative to the run folder, where the child starts.
  const int rc =
      posix_spawn(&pid, (dir / "TRANSLATE").c_str(), &actions, nullptr, args, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "posix_spawn: %s\n", std::strerror(rc));
    return 2;
  }

  // Looks at the process until it ends; every look is kept, and each program's first looks are
  // compared with its last ones afterwards.
  std::vector<std::pair<double, Sample>> looks;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    Sample s;
    if (Look(pid, s))
      looks.emplace_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), s);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  // Each program is judged on its own looks: the first and the last tenth of them (at least one
  // each), so that a loaded machine, which gives a program few looks in a tenth of the run time,
  // still compares it with itself.
  std::map<std::string, std::vector<const Sample*>> by_program;
  for (const auto& [t, s] : looks) by_program[s.program].push_back(&s);
  std::map<std::string, Peak> first, last;
  for (const auto& [name, seen] : by_program) {
    const std::size_t tenth = std::max<std::size_t>(1, seen.size() / 10);
    for (std::size_t i = 0; i < seen.size(); ++i) {
      Peak* p = i < tenth ? &first[name] : i >= seen.size() - tenth ? &last[name] : nullptr;
      if (p == nullptr) continue;
      p->fds = std::max(p->fds, seen[i]->fds);
      p->rss_kib = std::max(p->rss_kib, seen[i]->rss_kib);
      ++p->looks;
    }
  }
  // The chain file says how far the script got: every item used.
  std::ifstream chain(dir / "headless.chain");
  std::string chain_text((std::istreambuf_iterator<char>(chain)), std::istreambuf_iterator<char>());
  const std::string used_line = "used " + std::to_string(cycles * 6);
  const bool whole_script = chain_text.find(used_line + "\n") != std::string::npos;

  std::printf("%d cycles (%d program starts) in %.1f s, exit code %d, %zu looks through /proc\n",
              cycles, 2 * cycles, seconds, exit_code, looks.size());
  std::printf("script: %s\n",
              whole_script ? "every key used" : ("not used up: " + chain_text).c_str());
  bool held = whole_script && exit_code == 3;  // the script runs out in TRANSLATE
  for (const auto& [name, p] : first) {
    const Peak& q = last[name];
    std::printf(
        "%-12s first tenth: %3d fds, peak %6ld KiB (%d looks)   last tenth: %3d fds, peak %6ld KiB "
        "(%d looks)\n",
        name.c_str(), p.fds, p.rss_kib, p.looks, q.fds, q.rss_kib, q.looks);
    if (q.looks == 0 || q.fds > p.fds + (descriptors_only ? 3 : 0) ||
        (!descriptors_only && q.rss_kib > p.rss_kib + 512))
      held = false;
  }
  std::printf("%s\n",
              held ? (descriptors_only ? "no descriptor piled up" : "no descriptor or memory grew")
                   : "GREW, or the chain did not finish");
  if (held) {
    std::error_code error;
    fs::remove_all(dir, error);
  } else {
    std::printf("run folder kept: %s\n", dir.c_str());
  }
  return held ? 0 : 1;
}
