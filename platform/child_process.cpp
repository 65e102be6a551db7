#include "platform/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/io.h"
#include "platform/system_error.h"

extern char** environ;

namespace tv {

ChildRun RunChildProcess(const std::string& file, const std::vector<std::string>& argv_in,
                         const std::string& output_file, bool search_path, const std::string& dir) {
  if (file.empty() || argv_in.empty()) return {ENOENT, 0};
  std::vector<std::string> args = argv_in;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Opened here, so that a log that cannot be opened is not taken for a program that cannot run.
  // The log is a file made afresh by the I/O layer's rule: a link in its place is replaced, never
  // written through.
  UniqueFd output;
  if (!output_file.empty()) {
    try {
      output = CreateFresh(output_file, true);
    } catch (const SystemError&) {
    }
  }
  if (!output) output.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!output) return {errno, 0};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.get(), STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = search_path
                     ? posix_spawnp(&pid, file.c_str(), &actions, &attributes, argv.data(), environ)
                     : posix_spawn(&pid, file.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  output.reset();
  if (rc != 0) return {rc, 0};
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {0, kToolNotStarted};
  }
  if (WIFEXITED(status)) return {0, WEXITSTATUS(status)};
  return {0, 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0)};
}

int RunTool(const std::vector<std::string>& argv, const std::string& output_file) {
  if (argv.empty()) return kToolNotStarted;
  const ChildRun run = RunChildProcess(argv[0], argv, output_file, true);
  return run.start_error != 0 ? kToolNotStarted : run.status;
}

}  // namespace tv
