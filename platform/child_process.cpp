#include "platform/child_process.h"

#include <fcntl.h>
#include <linux/sched.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>

#include "platform/io.h"
#include "platform/system_error.h"

extern char** environ;

namespace tv {

namespace {

#if defined(__linux__) && defined(__x86_64__) && defined(CLONE_CLEAR_SIGHAND)
// The start of a child without the C library's posix_spawn, which on this platform's glibc sets
// every one of the 64 signals back one by one in the child (two system calls each, 120-odd per
// start). The kernel's clone3 with CLONE_CLEAR_SIGHAND sets every handled signal to its default
// at once, so the child has only the signals the programs ignore to set back (SIGPIPE, SIGXFSZ)
// before it executes the program. The child shares the parent's memory and runs on a stack of
// its own while the parent waits (CLONE_VM | CLONE_VFORK), with every signal blocked until just
// before the exec, as posix_spawn does. Where the kernel refuses clone3 or the flag (before Linux
// 5.5, or a sandbox), posix_spawn is used.

// What the child needs, prepared by the parent: it makes system calls only.
struct ChildStart {
  const char* path;
  char* const* argv;
  char* const* envp;
  const char* dir;  // nullptr: stay
  int output;
  sigset_t mask;  // the parent's signal mask, the child's at the exec
  int error = 0;  // errno of the step that failed, written by the child
};

// The kernel's struct sigaction for rt_sigaction.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

long Sys(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
  long ret;
  register long r10 asm("r10") = d;
  asm volatile("syscall"
               : "=a"(ret)
               : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
               : "rcx", "r11", "memory");
  return ret;
}

extern "C" [[noreturn]] __attribute__((used, no_sanitize("address", "undefined"))) void
TvChildStart(ChildStart* c) {
  long r = 0;
  if (c->dir != nullptr && (r = Sys(SYS_chdir, reinterpret_cast<long>(c->dir))) < 0) goto fail;
  r = Sys(SYS_open, reinterpret_cast<long>("/dev/null"), O_RDONLY);
  if (r < 0) goto fail;
  if (r != STDIN_FILENO) {
    const long fd = r;
    if ((r = Sys(SYS_dup2, fd, STDIN_FILENO)) < 0) goto fail;
    Sys(SYS_close, fd);
  }
  if ((r = Sys(SYS_dup2, c->output, STDOUT_FILENO)) < 0) goto fail;
  if ((r = Sys(SYS_dup2, c->output, STDERR_FILENO)) < 0) goto fail;
  {
    const KernelSigaction defaults{SIG_DFL, 0, nullptr, 0};
    for (const int signal_number : {SIGPIPE, SIGXFSZ}) {
      if ((r = Sys(SYS_rt_sigaction, signal_number, reinterpret_cast<long>(&defaults), 0, 8)) < 0)
        goto fail;
    }
  }
  if ((r = Sys(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&c->mask), 0, 8)) < 0)
    goto fail;
  r = Sys(SYS_execve, reinterpret_cast<long>(c->path), reinterpret_cast<long>(c->argv),
          reinterpret_cast<long>(c->envp));
fail:
  c->error = static_cast<int>(-r);
  for (;;) Sys(SYS_exit, kToolNotStarted);
}

// clone3 on the given stack: the child calls TvChildStart(start) and never returns here. Returns
// the child's pid, or -errno.
long Clone3OnStack(clone_args* args, ChildStart* start) {
  long ret;
  asm volatile(
      "syscall\n\t"
      "test %%rax, %%rax\n\t"
      "jnz 1f\n\t"
      "xor %%ebp, %%ebp\n\t"
      "and $-16, %%rsp\n\t"
      "mov %%rdx, %%rdi\n\t"
      "call TvChildStart\n\t"
      "hlt\n\t"
      "1:\n\t"
      : "=a"(ret)
      : "a"(static_cast<long>(SYS_clone3)), "D"(args), "S"(sizeof(clone_args)), "d"(start)
      : "rcx", "r11", "memory");
  return ret;
}

// Starts the program; the pid, or -errno of the start (-ENOSYS: this way is not available).
pid_t StartClearingHandlers(const char* path, char* const* argv, const std::string& dir,
                            int output) {
  static bool unavailable = false;
  if (unavailable) return -ENOSYS;
  constexpr std::size_t kStack = 64 * 1024;
  std::unique_ptr<char[]> stack(new char[kStack]);
  ChildStart start{path, argv, environ, dir.empty() ? nullptr : dir.c_str(), output, {}, 0};
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &start.mask);
  clone_args args{};
  args.flags = CLONE_VM | CLONE_VFORK | CLONE_CLEAR_SIGHAND;
  args.exit_signal = SIGCHLD;
  args.stack = reinterpret_cast<std::uint64_t>(stack.get());
  args.stack_size = kStack;
  const long pid = Clone3OnStack(&args, &start);
  pthread_sigmask(SIG_SETMASK, &start.mask, nullptr);
  if (pid == -ENOSYS || pid == -EINVAL || pid == -EPERM) {
    unavailable = true;
    return -ENOSYS;
  }
  if (pid < 0) return static_cast<pid_t>(pid);
  if (start.error != 0) {
    // The child ended without starting the program: reaped here, its errno reported.
    int status = 0;
    while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
    }
    return -start.error;
  }
  return static_cast<pid_t>(pid);
}
#else
pid_t StartClearingHandlers(const char*, char* const*, const std::string&, int) { return -ENOSYS; }
#endif

ChildRun WaitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {0, kToolNotStarted};
  }
  if (WIFEXITED(status)) return {0, WEXITSTATUS(status)};
  return {0, 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0)};
}

}  // namespace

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
      // A log that cannot be made must not keep the program from running: its output is dropped.
    }
  }
  if (!output) output.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!output) return {errno, 0};
  pid_t pid = 0;
  if (!search_path) {
    pid = StartClearingHandlers(file.c_str(), argv.data(), dir, output.get());
    if (pid != -ENOSYS) {
      output.reset();
      if (pid < 0) return {-pid, 0};
      return WaitForChild(pid);
    }
  }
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
  const int rc = search_path
                     ? posix_spawnp(&pid, file.c_str(), &actions, &attributes, argv.data(), environ)
                     : posix_spawn(&pid, file.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  output.reset();
  if (rc != 0) return {rc, 0};
  return WaitForChild(pid);
}

int RunTool(const std::vector<std::string>& argv, const std::string& output_file) {
  if (argv.empty()) return kToolNotStarted;
  const ChildRun run = RunChildProcess(argv[0], argv, output_file, true);
  return run.start_error != 0 ? kToolNotStarted : run.status;
}

}  // namespace tv
